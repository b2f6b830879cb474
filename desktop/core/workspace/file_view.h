#pragma once

#include "search/search_query.h"
#include "workspace/workspace.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace quorvia {

// The file extensions of a category, lower case, without the dot.
QStringList categoryExtensions(const QString& category);

// The category whose folder takes a file of this extension (lower case, no dot) offered to the
// view of another category: the one of its own kind. A text file is a chat export only where the
// notes page takes it, so it has none.
std::optional<QString> categoryOfExtension(const QString& extension);
// The extensions that a category's file view takes: its own, then those of every other kind.
QStringList importableExtensions(const QString& category);

// Whether the file name's extension (lower case, no dot) is one of `extensions`.
bool hasFileExtension(const QString& path, const QStringList& extensions);

// True when `path` continues `base` after a separator; ASCII letters compared without case,
// "/" and "\" the same. A path never lies beneath itself.
bool liesBeneath(const QString& path, const QString& base);

// The folders of `folders` that the left pane offers for a category: its folder and those below it, in their order.
QStringList categoryFolders(const QStringList& folders, const QString& categoryFolder);

// The extensions of every category's own kinds: what a search of all of them takes.
QStringList everyCategoryExtensions();

// What the file view of one category lists: the files of a folder (the root for all of them)
// with the category's extensions whose path relative to the root contains the search text.
struct FileView {
    QString scope;
    QString category; // empty: every category at once
    QString query;
    // When set, a category folder: its files of other kinds (within the scope) follow the view's own.
    QString othersIn;

    // The extensions of the view's own kinds.
    QStringList extensions() const;
    // Whether `path` is of the view's own kinds (not one of the other files).
    bool ownKind(const QString& path) const;

    // The places in `files` of those that the view lists by their place, kind and path (all but
    // the file-system test), in their order. `stale` is asked now and then; when it answers true
    // the work stops early (its result is unused).
    std::vector<quint32> listedIn(const ScannedFiles& files, const std::function<bool()>& stale = {}) const;
    // The paths of `files` that the view lists, in their order; with `checkFiles` only regular
    // files inside the root.
    QStringList visibleFiles(const ManagedWorkspace& workspace, const QStringList& files, bool checkFiles = true,
                             const std::function<bool()>& stale = {}) const;
    // Whether the view lists `path` by its place, kind and name (all but the file-system test);
    // `search` is SearchQuery(query), made once by the caller.
    bool listsByPath(const ManagedWorkspace& workspace, const QString& path, const SearchQuery& search) const;
    // visibleFiles on a worker thread; `stale` is asked there.
    QCoro::Task<QStringList> visibleFilesOffThread(ManagedWorkspace workspace, QStringList files, bool checkFiles,
                                                   std::function<bool()> stale) const;
};

} // namespace quorvia
