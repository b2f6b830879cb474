#include "tree_watch.h"

#include "errors.h"
#include "platform.h"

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

TreeWatch::TreeWatch(const QString& root, const QString& skipBeneath, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>()) {
    d->folder = CreateFileW(reinterpret_cast<const wchar_t*>(root.utf16()), FILE_LIST_DIRECTORY,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (d->folder == INVALID_HANDLE_VALUE) {
        throw FileSystemError(QStringLiteral("폴더 감시를 시작할 수 없습니다: ") + root);
    }
    d->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    QPointer<TreeWatch> self(this);
    d->reader = std::thread([self, folder = d->folder, stop = d->stop, root, skipBeneath] {
        alignas(DWORD) char buffer[64 * 1024];
        OVERLAPPED overlapped{};
        overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        const DWORD filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_ATTRIBUTES
            | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION;
        auto post = [&self](auto call) { QMetaObject::invokeMethod(self.data(), call, Qt::QueuedConnection); };
        while (true) {
            ResetEvent(overlapped.hEvent);
            if (!ReadDirectoryChangesW(folder, buffer, sizeof buffer, TRUE, filter, nullptr, &overlapped, nullptr)) {
                post([self] {
                    if (self) {
                        Q_EMIT self->failed(QStringLiteral("폴더 감시가 중단되었습니다."));
                    }
                });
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
                post([self, root] {
                    if (self) {
                        Q_EMIT self->changed(root);
                    }
                });
                continue;
            }
            for (DWORD at = 0;;) {
                const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer + at);
                const QString path = pathRules().join(
                    root, QString::fromWCharArray(info->FileName, static_cast<int>(info->FileNameLength / sizeof(wchar_t))));
                if (skipBeneath.isEmpty() || !pathRules().isWithin(skipBeneath, path, QString())) {
                    post([self, path] {
                        if (self) {
                            Q_EMIT self->changed(path);
                        }
                    });
                }
                if (info->NextEntryOffset == 0) {
                    break;
                }
                at += info->NextEntryOffset;
            }
        }
        CloseHandle(overlapped.hEvent);
    });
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
