#include "tree_watch.h"

#include "errors.h"
#include "platform.h"

#include <QFile>
#include <QHash>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvia::platform {

namespace {

constexpr uint32_t watchedEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM
    | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW | IN_ONLYDIR;

} // namespace

// One inotify watch per folder, added as folders appear.
struct TreeWatch::Private {
    TreeWatch* q = nullptr;
    int fd = -1;
    QString root;
    QString skipBeneath;
    QHash<int, QString> folders;
    QSocketNotifier* notifier = nullptr;

    bool skipped(const QString& path) const {
        return !skipBeneath.isEmpty() && pathRules().isWithin(skipBeneath, path, QString());
    }

    // Watches the folder and every folder beneath it; false when the system refuses more watches.
    void add(const QString& folder, bool throwOnFailure) {
        if (skipped(folder)) {
            return;
        }
        const int wd = inotify_add_watch(fd, QFile::encodeName(folder).constData(), watchedEvents);
        if (wd < 0) {
            if (errno == ENOENT || errno == ENOTDIR) {
                return; // gone again, or a link: nothing to watch
            }
            const int err = errno;
            if (throwOnFailure) {
                throwErrno(QStringLiteral("폴더를 감시할 수 없습니다"), folder, err);
            }
            Q_EMIT q->failed(QStringLiteral("폴더를 감시할 수 없습니다: %1 (%2)")
                                 .arg(folder, QString::fromLocal8Bit(std::strerror(err))));
            return;
        }
        folders.insert(wd, folder);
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
                const QString folder = folders.value(event->wd);
                if (folder.isEmpty()) {
                    continue;
                }
                if (event->mask & IN_IGNORED) {
                    folders.remove(event->wd);
                    continue;
                }
                const QString path = event->len > 0 ? pathRules().join(folder, QFile::decodeName(event->name)) : folder;
                if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO))) {
                    add(path, false);
                }
                Q_EMIT q->changed(path);
            }
        }
    }
};

TreeWatch::TreeWatch(const QString& root, const QString& skipBeneath, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>()) {
    d->q = this;
    d->root = root;
    d->skipBeneath = skipBeneath;
    d->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (d->fd < 0) {
        throwErrno(QStringLiteral("폴더 감시를 시작할 수 없습니다"), root, errno);
    }
    try {
        d->add(root, true);
    } catch (...) {
        ::close(d->fd);
        d->fd = -1;
        throw;
    }
    d->notifier = new QSocketNotifier(d->fd, QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, [this] { d->read(); });
}

TreeWatch::~TreeWatch() {
    if (d->fd >= 0) {
        ::close(d->fd);
    }
}

} // namespace quorvia::platform
