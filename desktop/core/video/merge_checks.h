#pragma once

#include "workspace/workspace.h"

#include <QString>
#include <QStringList>

#include <optional>

// What a merge started from the app may read and write: inside the workspace only, when there
// is one. The merge's own checks (VideoTools::merge) come on top.
namespace quorvia::merge_checks {

// The file a merge writes for the chosen folder and the typed name, ".mp4" added unless the name
// ends so in any case; empty when no folder is chosen, or the name is blank, holds a folder part
// or a character that Windows forbids in file names.
QString outputPath(const QString& folder, const QString& name);
// Raises unless a chosen save folder lies inside the workspace.
void checkOutputFolder(const std::optional<ManagedWorkspace>& workspace, const QString& folder);
// Raises unless the output (outputPath(folder, name), checked even when empty) lies inside the
// workspace and every input is a regular file inside it, reached without a link. Returns the output.
QString checkMerge(const std::optional<ManagedWorkspace>& workspace, const QStringList& inputs, const QString& folder,
                   const QString& name);

} // namespace quorvia::merge_checks
