/*
 * Reports changes in a folder tree through inotify, which watches single folders, so each
 * subfolder needs its own watch. The constructor watches the root and leaves the folders below it
 * to a worker; a notifier calls read(), which turns events into paths and adds watches for folders
 * that appear. Both sides share Private, where `folders` maps watch numbers to paths and `stopped`
 * ends the walk early.
 */
#include "tree_watch.h"

#include "errors.h"
#include "platform.h"

#include "async.h"

#include <QFile>
#include <QHash>
#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <cstring>
#include <mutex>

namespace quorvia::platform {

namespace {

// The last two are flags, not events: a symbolic link is not followed and then refused as no
// folder, with ENOTDIR, which add() takes as nothing to watch.
constexpr uint32_t watchedEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM
    | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW | IN_ONLYDIR;

} // namespace

// One inotify watch per folder, added as folders appear. The folders below the root are first
// watched on a worker thread, so a large tree does not hold up the screen that asked.
struct TreeWatch::Private {
    QPointer<TreeWatch> q;
    int fd = -1;
    QString root;
    QString skipBeneath;
    std::mutex lock; // guards `folders`, which the first walk fills from its thread
    QHash<int, QString> folders;
    std::atomic<bool> stopped{false};

    ~Private() {
        if (fd >= 0) {
            ::close(fd);
        }
    }

    bool skipped(const QString& path) const {
        return !skipBeneath.isEmpty() && pathRules().isWithin(skipBeneath, path, QString());
    }

    // Watches the folder and, with `deep`, every folder beneath it.
    void add(const QString& folder, bool throwOnFailure, bool deep = true) {
        if (skipped(folder) || stopped) {
            return;
        }
        // A folder that is already watched gives the same number again, so the worker and read()
        // may both add it without doubling its entry.
        const int wd = inotify_add_watch(fd, QFile::encodeName(folder).constData(), watchedEvents);
        if (wd < 0) {
            if (errno == ENOENT || errno == ENOTDIR) {
                return; // gone again, or a link: nothing to watch
            }
            // Saved at once, since building the message below may change errno.
            const int err = errno;
            if (throwOnFailure) {
                throwErrno(QStringLiteral("폴더를 감시할 수 없습니다"), folder, err);
            }
            const QString error = QStringLiteral("폴더를 감시할 수 없습니다: %1 (%2)")
                                      .arg(folder, QString::fromLocal8Bit(std::strerror(err)));
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [watch = q, error] {
                    if (watch) {
                        Q_EMIT watch->failed(error);
                    }
                },
                Qt::QueuedConnection);
            return;
        }
        {
            std::lock_guard guard(lock);
            folders.insert(wd, folder);
        }
        if (!deep) {
            return;
        }
        // The watch is set before the listing, so a folder created in between shows up in the
        // listing or as an event.
        std::vector<FolderEntry> entries;
        try {
            entries = listFolder(folder);
        } catch (const std::exception&) {
            return; // unreadable or gone; the refresh reports what it can't read
        }
        for (const FolderEntry& entry : entries) {
            if (entry.type == EntryType::Folder) {
                add(pathRules().join(folder, entry.name), throwOnFailure);
            }
        }
    }

    void read() {
        alignas(inotify_event) char buffer[64 * 1024];
        while (true) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            // The descriptor is non-blocking: once the queue is drained, read gives -1 and control
            // returns to the event loop.
            if (got <= 0) {
                return;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // An event is a 16-byte header plus its padded name, so a `len` of 16 moves on by
                // 32.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                // An overflow event has watch number -1; the lookup below would find no folder and
                // drop it.
                if (event->mask & IN_Q_OVERFLOW) {
                    Q_EMIT q->changed(root); // events were lost: something changed somewhere
                    continue;
                }
                QString folder;
                {
                    std::lock_guard guard(lock);
                    folder = folders.value(event->wd);
                    // IN_IGNORED says the kernel has dropped this watch, so its number leaves the
                    // map.
                    if (!folder.isEmpty() && (event->mask & IN_IGNORED)) {
                        folders.remove(event->wd);
                        continue;
                    }
                }
                if (folder.isEmpty()) {
                    continue;
                }
                // Without a name the event is about the watched folder itself; with the name c in
                // /a/b it is about /a/b/c.
                const QString path = event->len > 0 ? pathRules().join(folder, QFile::decodeName(event->name)) : folder;
                // Added with its subfolders, since a folder moved in may already hold some.
                if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO))) {
                    add(path, false);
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
    // The root alone is watched here, so a failure reaches the caller as an exception.
    d->add(root, true, false);
    auto* notifier = new QSocketNotifier(d->fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { d->read(); });
    // The lambda's copy of `d` keeps the descriptor and the map alive if the TreeWatch is
    // destroyed during the walk.
    runOnWorkerPool([state = d] {
        std::vector<FolderEntry> entries;
        try {
            entries = listFolder(state->root);
        } catch (const std::exception&) {
            return;
        }
        for (const FolderEntry& entry : entries) {
            if (entry.type == EntryType::Folder) {
                state->add(pathRules().join(state->root, entry.name), false);
            }
        }
    });
}

// Doesn't wait for the worker: its next add() returns at once, and the last holder of Private
// closes the descriptor.
TreeWatch::~TreeWatch() { d->stopped = true; }

} // namespace quorvia::platform
