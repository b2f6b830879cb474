#pragma once

#include "platform/platform.h"
#include "workspace/workspace.h"

#include <QString>

namespace quorvia {

// A file or folder moved to the trash: where it was and where it lies now.
struct TrashedEntry {
    QString path;
    QString inTrash;
};

// The file view's operations on one file or folder inside the root, blocking, for a worker. Each
// passes assertInside, then reaches the entry's folder from the root one name at a time with no
// link followed, so that a folder swapped for a link since the check is refused when the
// operation acts. Names follow the root's rules, and nothing is ever overwritten: a name that is
// taken gives way to the first free "name (2)" (ManagedWorkspace::candidateName).
class EntryOperations {
public:
    explicit EntryOperations(ManagedWorkspace workspace) : workspace_(std::move(workspace)) {}

    // Renames the file or folder at `path` to `name` in its folder; the new path. The root's fixed
    // folders (the categories, the output folder) keep their names.
    QString rename(const QString& path, const QString& name) const;
    // Creates the folder `name` in the folder `parent`; its path.
    QString createFolder(const QString& parent, const QString& name) const;
    // Moves the file or folder at `path` to the trash; not the root's fixed folders.
    TrashedEntry moveToTrash(const QString& path) const;
    // Puts a trashed entry back where it was; the path it has again.
    QString restore(const TrashedEntry& entry) const;
    // The size and times of the file or folder at `path`.
    platform::EntryStatus status(const QString& path) const;
    // The root or one of its fixed folders (the categories, the output and metadata folders),
    // which keep their names and stay.
    bool fixedFolder(const QString& path) const;

private:
    struct Place;
    // The folder that holds `path`, held open from the root, and the entry's name in it.
    Place placeOf(const QString& path) const;
    void refuseFixedFolder(const QString& path) const;

    ManagedWorkspace workspace_;
};

} // namespace quorvia
