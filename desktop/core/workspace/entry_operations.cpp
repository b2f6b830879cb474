/*
 * Renames, creates, trashes, restores and reads the status of entries below a workspace root. A
 * path is made absolute and checked against the root, then turned into open folder handles, and
 * the operation acts on names within those handles. Operations that need a name go through one
 * search that tries numbered candidates until one is taken. The methods are const and share only
 * the workspace, so nothing carries over between calls.
 */
#include "workspace/entry_operations.h"

#include "errors.h"
#include "platform/trash.h"
#include "steps.h"

#include <algorithm>

namespace quorvia {

namespace {

QString absolute(const QString& path) { return rules().absolute(path, platform::currentFolder()); }

// A free name for `name` in `folder`, tried by `take` (false: taken meanwhile) until one holds.
template <typename Take>
QString firstFree(const platform::Folder& folder, const QString& name, Take take) {
    // Counter 1 gives the name itself, so "a.txt" is tried first, then "a (2).txt". An exception
    // from `take` ends the search.
    for (int counter = 1;; ++counter) {
        const QString candidate = ManagedWorkspace::candidateName(name, counter);
        if (folder.entryType(candidate) == platform::EntryType::None && take(candidate)) {
            return candidate;
        }
    }
}

void checkName(const QString& name) {
    if (const std::optional<QString> message = ManagedWorkspace::validateName(name)) {
        throw ArgumentError(*message);
    }
    // The view leaves dot-named entries out: such a name would hide the file.
    if (name.startsWith(u'.')) {
        throw ArgumentError(QStringLiteral("점(.)으로 시작하는 이름은 목록에 보이지 않습니다. 다른 이름을 입력하세요."));
    }
}

} // namespace

// Both handles are kept because trashing works from `root` with `relative`, while the other
// operations act in `folder` by `name`.
struct EntryOperations::Place {
    platform::Folder root;
    platform::Folder folder;
    QString name;
    QString relative; // below the root, names separated by '/'
    QString path;     // as the caller gave it, made absolute
};

EntryOperations::Place EntryOperations::placeOf(const QString& given) const {
    const QString path = absolute(rules().native(given));
    workspace_.assertInside(path);
    // The root has no entry name below itself. Restore and status come here without the
    // fixed-folder test, so the root must be refused here too.
    if (rules().same(path, workspace_.root())) {
        throw StateError(QStringLiteral("루트와 그 기본 폴더는 이름을 바꾸거나 지울 수 없습니다: ") + path);
    }
    // Between the check and the act: where a test swaps a folder for a link.
    steps::reached("entry.act");
    QString relative = rules().relative(workspace_.root(), path);
    relative.replace(rules().separator(), u'/');
    const platform::Folder root = platform::Folder::open(workspace_.root());
    // For "MP4/a/b.mp4" the cut is 5: the folder is "MP4/a" and the name "b.mp4". With no
    // separator the cut is -1, so the root is the folder and the whole text is the name.
    const qsizetype cut = relative.lastIndexOf(u'/');
    platform::Folder folder = cut < 0 ? root : root.folder(relative.left(cut));
    return Place{root, std::move(folder), relative.mid(cut + 1), relative, path};
}

// Only the folders themselves match; entries below them can still be renamed or trashed.
bool EntryOperations::fixedFolder(const QString& path) const {
    QStringList fixed = ManagedWorkspace::categories();
    fixed << ManagedWorkspace::metadataName() << rules().join(QStringLiteral("MP4"), ManagedWorkspace::outputName());
    return rules().same(path, workspace_.root()) || std::any_of(fixed.cbegin(), fixed.cend(), [&](const QString& name) {
               return rules().same(path, workspace_.folder(name));
           });
}

void EntryOperations::refuseFixedFolder(const QString& path) const {
    if (fixedFolder(path)) {
        throw StateError(QStringLiteral("루트와 그 기본 폴더는 이름을 바꾸거나 지울 수 없습니다: ") + path);
    }
}

QString EntryOperations::rename(const QString& path, const QString& name) const {
    checkName(name);
    refuseFixedFolder(absolute(rules().native(path)));
    const Place place = placeOf(path);
    if (place.folder.entryType(place.name) == platform::EntryType::Link) {
        throw StateError(QStringLiteral("외부 연결은 사용할 수 없습니다: ") + place.path);
    }
    // Without this return the search would find the entry itself under that name and rename it to
    // "name (2)".
    if (name == place.name) {
        return place.path;
    }
    const auto move = [&](const QString& to) {
        try {
            place.folder.moveNoReplace(place.name, place.folder, to);
            return true;
        } catch (const FileSystemError&) {
            // A failed move counts as a taken name only if something now stands there; any other
            // failure is passed on, since trying more names would not cure it.
            if (place.folder.entryType(to) == platform::EntryType::None) {
                throw;
            }
            return false; // taken meanwhile: the next candidate
        }
    };
    QString taken;
    // Only the case differs where names don't: the entry's own name is no other's.
    if (!rules().caseSensitive() && rules().same(name, place.name)) {
        // Moved directly, because the search would see the entry itself as an obstacle: "A.txt" to
        // "a.txt" would end as "a (2).txt".
        place.folder.moveNoReplace(place.name, place.folder, name);
        taken = name;
    } else {
        taken = firstFree(place.folder, name, move);
    }
    return rules().join(rules().dirname(place.path), taken);
}

QString EntryOperations::createFolder(const QString& parent, const QString& name) const {
    checkName(name);
    const QString folderPath = absolute(rules().native(parent));
    workspace_.assertInside(folderPath);
    steps::reached("entry.act");
    const platform::Folder root = platform::Folder::open(workspace_.root());
    QString relative = rules().relative(workspace_.root(), folderPath);
    relative.replace(rules().separator(), u'/');
    // Here the path names the folder to create in, so it is opened whole; an empty relative path
    // means the root.
    const platform::Folder folder = relative.isEmpty() ? root : root.folder(relative);
    const QString made = firstFree(folder, name, [&](const QString& candidate) { return folder.createFolder(candidate); });
    return rules().join(folderPath, made);
}

TrashedEntry EntryOperations::moveToTrash(const QString& path) const {
    refuseFixedFolder(absolute(rules().native(path)));
    const Place place = placeOf(path);
    return {place.path, platform::moveToTrash(place.root, place.relative)};
}

// The place is worked out afresh from the recorded path, and a name reused since then gives a
// numbered one, so the result can differ from `entry.path`.
QString EntryOperations::restore(const TrashedEntry& entry) const {
    const Place place = placeOf(entry.path);
    const QString name = firstFree(place.folder, place.name, [&](const QString& candidate) {
        return platform::restoreFromTrash(entry.inTrash, place.folder, candidate);
    });
    return rules().join(rules().dirname(place.path), name);
}

platform::EntryStatus EntryOperations::status(const QString& path) const {
    const Place place = placeOf(path);
    return place.folder.status(place.name);
}

} // namespace quorvia
