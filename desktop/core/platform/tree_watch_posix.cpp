#include "tree_watch.h"

#include "errors.h"
#include "platform.h"

#include "async.h"
#include "diagnostics.h"
#include "folder_posix.h"
#include "steps.h"

#include <QFile>
#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace quorvia::platform {

namespace {

// No IN_DONT_FOLLOW: the watch is added through /proc/self/fd, whose link leads to the folder
// held open; the folders themselves are opened without following links.
constexpr uint32_t watchedEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM
    | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

QString watchFailure() { return QStringLiteral("폴더를 감시할 수 없습니다"); }

// Watches a test lets the system give before it answers as when its limit is reached; -1: no such limit.
std::atomic<int> watchesBeforeLimit{-1};

int addWatch(int fd, const QByteArray& path) {
    for (int left = watchesBeforeLimit.load(); left >= 0; left = watchesBeforeLimit.load()) {
        if (left == 0) {
            errno = ENOSPC;
            return -1;
        }
        if (watchesBeforeLimit.compare_exchange_weak(left, left - 1)) {
            break;
        }
    }
    return inotify_add_watch(fd, path.constData(), watchedEvents);
}


} // namespace

// One inotify watch per folder, added as folders appear. Every watched folder is held open and
// reached from its parent, never through a link, and its watch is added on the descriptor: a
// folder swapped for a link meanwhile is neither listed nor watched through. The folders below
// the root are first watched on a worker thread, so a large tree does not hold up the screen
// that asked.
struct TreeWatch::Private {
    QPointer<TreeWatch> q;
    int fd = -1;
    QString root;
    QString skipBeneath;
    std::mutex lock; // guards `folders`, which the first walk fills from its thread
    std::unordered_map<int, Folder> folders; // by watch
    std::atomic<bool> stopped{false};
    // The system's limit of watches was reached: said once, and no more folders are tried.
    std::atomic<bool> full{false};

    ~Private() {
        if (fd >= 0) {
            ::close(fd);
        }
    }

    bool skipped(const QString& path) const {
        return !skipBeneath.isEmpty() && pathRules().isWithin(skipBeneath, path, QString());
    }

    void report(const QString& error) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self = q, error] {
                if (self) {
                    Q_EMIT self->failed(error);
                }
            },
            Qt::QueuedConnection);
    }

    // Watches the folder held open; false when it is not watched.
    bool watch(const Folder& folder, bool throwOnFailure) {
        if (skipped(folder.path()) || stopped || full) {
            return false;
        }
        const QByteArray held = "/proc/self/fd/" + QByteArray::number(folder.handle().fd);
        const int wd = addWatch(fd, held);
        if (wd < 0) {
            const int err = errno;
            if (throwOnFailure) {
                throwErrno(watchFailure(), folder.path(), err);
            }
            qCWarning(log::watch) << "not watched:" << folder.path() << std::strerror(err);
            if (err == ENOSPC) {
                // Every folder after this one would fail alike: one notice for all of them.
                if (!full.exchange(true)) {
                    report(QStringLiteral("폴더 변경 감시 한도를 넘었습니다: 새로고침으로 확인하세요"));
                }
            } else {
                report(QStringLiteral("폴더 감시: %1: %2 (%3) · 새로고침으로 다시 확인하세요.")
                           .arg(watchFailure(), folder.path(), QString::fromLocal8Bit(std::strerror(err))));
            }
            return false;
        }
        std::lock_guard guard(lock);
        folders.insert_or_assign(wd, folder);
        return true;
    }

    // Watches the sub-folder `name` of `parent` and every folder beneath it.
    void watchBelow(const Folder& parent, const QString& name) {
        if (skipped(pathRules().join(parent.path(), name)) || stopped) {
            return;
        }
        steps::reached("watch.folder");
        std::optional<Folder> folder;
        try {
            folder = parent.subFolder(name);
        } catch (const std::exception& error) {
            report(QStringLiteral("폴더 감시: ") + displayForm(error) + QStringLiteral(" · 새로고침으로 다시 확인하세요."));
            return;
        }
        if (folder && watch(*folder, false)) {
            watchBeneath(*folder);
        }
    }

    void watchBeneath(const Folder& folder) {
        std::vector<FolderEntry> entries;
        try {
            entries = folder.list();
        } catch (const std::exception& error) {
            // Unreadable or gone; the refresh reports what it can't read.
            qCWarning(log::watch) << "not listed:" << folder.path() << displayForm(error);
            return;
        }
        for (const FolderEntry& entry : entries) {
            if (entry.type == EntryType::Folder) {
                watchBelow(folder, entry.name);
            }
        }
    }

    void read() {
        alignas(inotify_event) char buffer[64 * 1024];
        while (true) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) {
                return;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    Q_EMIT q->changed(root); // events were lost: something changed somewhere
                    continue;
                }
                std::optional<Folder> folder;
                {
                    std::lock_guard guard(lock);
                    const auto found = folders.find(event->wd);
                    if (found == folders.end()) {
                        continue;
                    }
                    if (event->mask & IN_IGNORED) {
                        folders.erase(found);
                        continue;
                    }
                    folder = found->second;
                }
                const QString name = event->len > 0 ? QFile::decodeName(event->name) : QString();
                const QString path = name.isEmpty() ? folder->path() : pathRules().join(folder->path(), name);
                if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) && !name.isEmpty()) {
                    watchBelow(*folder, name);
                }
                Q_EMIT q->changed(path);
            }
        }
    }
};

TreeWatch::TreeWatch(const QString& root, const QString& skipBeneath, QObject* parent)
    : QObject(parent), d(std::make_shared<Private>()) {
    d->q = this;
    d->root = root;
    d->skipBeneath = skipBeneath;
    d->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (d->fd < 0) {
        throwErrno(QStringLiteral("폴더 감시를 시작할 수 없습니다"), root, errno);
    }
    const Folder top = Folder::open(root);
    d->watch(top, true);
    auto* notifier = new QSocketNotifier(d->fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { d->read(); });
    runOnWorkerPool([state = d, top] {
        state->watchBeneath(top);
        steps::reached("watch.walked");
    });
}

// Doesn't wait for the worker: its next add() returns at once, and the last holder of Private
// closes the descriptor.
TreeWatch::~TreeWatch() { d->stopped = true; }

void limitWatchesForTest(int watches) { watchesBeforeLimit = watches; }

} // namespace quorvia::platform
