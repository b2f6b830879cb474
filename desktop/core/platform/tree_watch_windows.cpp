#include "tree_watch.h"

#include "errors.h"
#include "platform.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <windows.h>

#include <atomic>
#include <thread>

namespace quorvia::platform {

// ReadDirectoryChangesW over the whole subtree, on a thread of its own.
struct TreeWatch::Private {
    HANDLE folder = INVALID_HANDLE_VALUE;
    HANDLE stop = nullptr;
    std::thread reader;
};

namespace {

// Emits on the UI thread; nothing when the watch is gone by then. The pointer is only read
// there: this thread reading it would race with the watch's destruction.
template <typename Signal>
void post(const QPointer<TreeWatch>& self, Signal send) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, send] {
            if (self) {
                send(*self);
            }
        },
        Qt::QueuedConnection);
}

// Reports each change of one filled buffer, except those beneath `skipBeneath`.
void reportChanges(const QPointer<TreeWatch>& self, const char* buffer, const QString& root, const QString& skipBeneath) {
    for (DWORD at = 0;;) {
        const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer + at);
        const QString path = pathRules().join(
            root, QString::fromWCharArray(info->FileName, static_cast<int>(info->FileNameLength / sizeof(wchar_t))));
        if (skipBeneath.isEmpty() || !pathRules().isWithin(skipBeneath, path, QString())) {
            post(self, [path](TreeWatch& watch) { Q_EMIT watch.changed(path); });
        }
        if (info->NextEntryOffset == 0) {
            break;
        }
        at += info->NextEntryOffset;
    }
}

// The reader thread's loop, until `stop` is set or the watch breaks.
void readChanges(const QPointer<TreeWatch>& self, HANDLE folder, HANDLE stop, const QString& root,
                 const QString& skipBeneath) {
    alignas(DWORD) char buffer[64 * 1024];
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const DWORD filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_ATTRIBUTES
        | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION;
    while (true) {
        ResetEvent(overlapped.hEvent);
        if (!ReadDirectoryChangesW(folder, buffer, sizeof buffer, TRUE, filter, nullptr, &overlapped, nullptr)) {
            post(self, [](TreeWatch& watch) { Q_EMIT watch.failed(QStringLiteral("폴더 감시가 중단되었습니다.")); });
            break;
        }
        HANDLE waits[2] = {overlapped.hEvent, stop};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
            CancelIo(folder);
            break;
        }
        DWORD got = 0;
        if (!GetOverlappedResult(folder, &overlapped, &got, FALSE)) {
            break;
        }
        if (got == 0) { // the buffer overflowed: something changed somewhere
            post(self, [root](TreeWatch& watch) { Q_EMIT watch.changed(root); });
            continue;
        }
        reportChanges(self, buffer, root, skipBeneath);
    }
    CloseHandle(overlapped.hEvent);
}

} // namespace

TreeWatch::TreeWatch(const QString& root, const QString& skipBeneath, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>()) {
    d->folder = CreateFileW(reinterpret_cast<const wchar_t*>(root.utf16()), FILE_LIST_DIRECTORY,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (d->folder == INVALID_HANDLE_VALUE) {
        throw FileSystemError(QStringLiteral("폴더 감시를 시작할 수 없습니다: ") + root);
    }
    d->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    d->reader = std::thread(readChanges, QPointer<TreeWatch>(this), d->folder, d->stop, root, skipBeneath);
}

TreeWatch::~TreeWatch() {
    SetEvent(d->stop);
    if (d->reader.joinable()) {
        d->reader.join();
    }
    CloseHandle(d->stop);
    CloseHandle(d->folder);
}

} // namespace quorvia::platform
