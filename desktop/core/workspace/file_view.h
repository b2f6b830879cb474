#pragma once

#include "workspace/workspace.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>

namespace quorvia {

// The file extensions of a category, lower case, without the dot.
QStringList categoryExtensions(const QString& category);

// True when `path` continues `base` after a separator; ASCII letters compared without case,
// "/" and "\" the same. A path never lies beneath itself.
bool liesBeneath(const QString& path, const QString& base);

// The folders of `folders` that the left pane offers for a category: its folder and those below it, in their order.
QStringList categoryFolders(const QStringList& folders, const QString& categoryFolder);

// What the file view of one category lists: the files of a folder (the root for all of them)
// with the category's extensions whose path relative to the root contains the search text.
struct FileView {
    QString scope;
    QString category;
    QString query;

    // The files of `files` that the view lists, in their order; with `checkFiles` only regular
    // files inside the root. `stale` is asked now and then; when it answers true the work stops
    // early (its result is unused).
    QStringList visibleFiles(const ManagedWorkspace& workspace, const QStringList& files, bool checkFiles = true,
                             const std::function<bool()>& stale = {}) const;
    // The same on a worker thread; `stale` is asked there.
    QCoro::Task<QStringList> visibleFilesOffThread(ManagedWorkspace workspace, QStringList files, bool checkFiles,
                                                   std::function<bool()> stale) const;
};

} // namespace quorvia
