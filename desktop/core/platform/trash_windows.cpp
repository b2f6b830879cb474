#include "platform/trash.h"

#include "errors.h"
#include "steps.h"
#include "folder_windows.h"

#include <QFile>

#include <windows.h>

#include <vector>

namespace quorvia::platform {

namespace {

// The Recycle Bin keeps an entry "$R…" with its record "$I…" beside it.
QString recordOf(const QString& inTrash) {
    const QString name = pathRules().basename(inTrash);
    return pathRules().join(pathRules().dirname(inTrash), QStringLiteral("$I") + name.mid(2));
}

} // namespace

QString moveToTrash(const Folder& root, const QString& relative) {
    const QStringList names = namesOf(relative);
    // Every folder on the way is held without delete sharing while the entry moves, so the path
    // below names the folders that were just checked. QFile::moveToTrash takes a path (the
    // Recycle Bin is reached by no handle); a path whose every folder is held is the best there is.
    QString shown;
    const std::vector<std::unique_ptr<win32::HeldFolder>> way = holdWay(root, names, shown);
    const win32::HeldFolder& parent = *way.back();
    const QString name = names.last();
    shown = pathRules().join(shown, name);
    const win32::FileId checked = throughHandles([&] {
        (void)parent.status(wide(name), wide(shown)); // a link is refused
        return parent.id(wide(name), wide(shown));
    });
    const QString path = pathRules().join(finalPathOf(parent.handle(), shown), name);
    steps::reached("trash.move");
    QString inTrash;
    if (!QFile::moveToTrash(path, &inTrash)) {
        throw FileSystemError(QStringLiteral("휴지통으로 옮길 수 없습니다: %1 (휴지통에 넣지 못했습니다)").arg(shown));
    }
    inTrash = QString(inTrash).replace(u'/', u'\\');
    // The entry's own name can have been swapped since the look above: what moved must be what
    // was looked at, or it goes back.
    bool same = false;
    try {
        same = win32::idOf(wide(inTrash)) == checked;
    } catch (const win32::Failure&) {
    }
    if (!same) {
        throughHandles([&] { parent.moveHere(wide(inTrash), wide(name), wide(shown)); });
        throw StateError(QStringLiteral("외부 연결은 사용할 수 없습니다: ") + shown);
    }
    return inTrash;
}

bool restoreFromTrash(const QString& inTrash, const Folder& folder, const QString& name) {
    const bool moved =
        throughHandles([&] { return folder.handle().held->moveHere(wide(inTrash), wide(name), folder.handle().shownAt(name)); });
    if (moved) {
        DeleteFileW(win32::longPath(wide(recordOf(inTrash))).c_str());
    }
    return moved;
}

} // namespace quorvia::platform
