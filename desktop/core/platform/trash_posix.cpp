#include "platform/trash.h"

#include "errors.h"
#include "steps.h"
#include "folder_posix.h"

#include <QFile>
#include <QUrl>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvia::platform {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

bool sameEntry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The record the trash keeps beside what it holds ("info/<name>.trashinfo"), from which the
// desktop puts an entry back.
QString infoFileOf(const QString& inTrash) {
    const QString trash = pathRules().dirname(pathRules().dirname(inTrash));
    return pathRules().join(pathRules().join(trash, QStringLiteral("info")),
                            pathRules().basename(inTrash) + QStringLiteral(".trashinfo"));
}

// The record names the path it was moved from: the user's path, not the held folder's.
void recordOrigin(const QString& inTrash, const QString& shown) {
    const QString info = infoFileOf(inTrash);
    QByteArray content;
    {
        QFile file(info);
        if (!file.open(QIODevice::ReadOnly)) {
            return; // the entry is in the trash all the same
        }
        content = file.readAll();
    }
    QList<QByteArray> lines = content.split('\n');
    for (QByteArray& line : lines) {
        if (line.startsWith("Path=")) {
            line = "Path=" + QUrl::toPercentEncoding(shown, "/");
        }
    }
    try {
        replaceFileContent(info, lines.join('\n'));
    } catch (const std::exception&) {
        // Only the desktop's own "restore" reads it.
    }
}

} // namespace

QString moveToTrash(const Folder& root, const QString& relative) {
    const qsizetype cut = relative.lastIndexOf(u'/');
    const Folder parent = cut < 0 ? root : root.folder(relative.left(cut));
    const QString name = relative.mid(cut + 1);
    const Place place = parent.handle().place(name);
    struct stat checked {};
    if (::fstatat(place.dir, place.name.constData(), &checked, AT_SYMLINK_NOFOLLOW) != 0) {
        throwErrno(QStringLiteral("휴지통으로 옮길 수 없습니다"), place.shown, errno);
    }
    if (S_ISLNK(checked.st_mode)) {
        throw StateError(QStringLiteral("외부 연결은 사용할 수 없습니다: ") + place.shown);
    }
    // QFile::moveToTrash takes a path, and the trash is reached by no descriptor. The best there
    // is: a path through the folder just checked and held open. /proc/self/fd/N names the held
    // folder itself, so whatever its own path leads to by now (a folder on the way swapped for a
    // link), the entry moves out of the folder that was checked and nothing else.
    const QString held = QStringLiteral("/proc/self/fd/%1/").arg(parent.handle().fd) + name;
    steps::reached("trash.move");
    QString inTrash;
    if (!QFile::moveToTrash(held, &inTrash)) {
        throw FileSystemError(QStringLiteral("휴지통으로 옮길 수 없습니다: %1 (휴지통에 넣지 못했습니다)").arg(place.shown));
    }
    // The entry's own name can still have been swapped, for a link, since the look above: what
    // moved must be what was looked at, or it goes back.
    struct stat moved {};
    if (::lstat(native(inTrash).constData(), &moved) != 0 || !sameEntry(moved, checked)) {
        restoreFromTrash(inTrash, parent, name);
        throw StateError(QStringLiteral("외부 연결은 사용할 수 없습니다: ") + place.shown);
    }
    recordOrigin(inTrash, place.shown);
    return inTrash;
}

bool restoreFromTrash(const QString& inTrash, const Folder& folder, const QString& name) {
    const Place target = folder.handle().place(name);
    const QByteArray from = native(inTrash);
    if (::renameat2(AT_FDCWD, from.constData(), target.dir, target.name.constData(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) {
            return false;
        }
        throwErrno(QStringLiteral("휴지통에서 되돌릴 수 없습니다"), target.shown, errno);
    }
    ::unlink(native(infoFileOf(inTrash)).constData());
    return true;
}

} // namespace quorvia::platform
