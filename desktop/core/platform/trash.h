#pragma once

#include "platform/platform.h"

#include <QString>

// The system's trash: the Recycle Bin on Windows, the desktop's trash elsewhere (QFile::moveToTrash
// either way), reached for entries inside a root held open.
namespace quorvia::platform {

// Moves the file or folder `relative` below `root` (names separated by '/') to the trash, each
// folder on the way reached from the one before and a link refused, there or on the way. Returns
// where it lies in the trash now.
QString moveToTrash(const Folder& root, const QString& relative);
// Moves what moveToTrash put at `inTrash` back as `name` of `folder`, and forgets it in the trash;
// false, changing nothing, when the name is taken.
bool restoreFromTrash(const QString& inTrash, const Folder& folder, const QString& name);

} // namespace quorvia::platform
