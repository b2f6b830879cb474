#pragma once

#include "workspace/scanned_files.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>

class QFile;

namespace quorvia {

namespace platform {
class Folder;
}

class AppDatabase;

// Title and body of a Markdown note file: a level-one heading at the very start gives the
// title, else the file name without its extension does.
struct MarkdownNote {
    QString title;
    QString content;
};
MarkdownNote splitMarkdown(const QString& text, const QString& fileName);

// The outcome of one legacy migration.
struct LegacyMigration {
    // Notes inserted into the root's database.
    int count = 0;
    // Why the older database could not be read (the error's display form); nothing when it was
    // read or there was none. Such a run inserts nothing and writes no marker.
    std::optional<QString> failure;
};

// What an import left in the root: the file that holds the content, and how it came to.
struct ImportedFile {
    enum class How {
        Copied,    // a new file under a free name
        Inside,    // the source itself lies in the root
        SameBytes, // the target folder had the same bytes under the name or a candidate name
    };
    QString file;
    How how = How::Copied;

    bool copied() const { return how == How::Copied; }
};

// What a walk of the root could not look into: a folder that could not be opened or listed (what
// lies beneath it is unknown, not gone), or a file that could not be looked at; and why.
struct Unread {
    QString path;
    bool folder;
    QString reason; // the error's display form
};

// The files a walk found, sorted as scanBlocking sorts them (a walk of every file with each one's
// size and time of change), the folders below the root in walk order (depth first, a folder before
// its sub-folders), and what it could not look into.
struct RootScan {
    ScannedFiles files;
    QStringList folders;
    QList<Unread> unread;
};

// The one managed folder tree of a run. Holds only the root's absolute path. The walk, the note
// readers and the import's target reach their folders and files from the root through held
// folders (platform::Folder), so that no link swapped in after a check is followed; every other
// path that the application lists, reads, opens or writes inside the root passes assertInside or
// containsFile first.
class ManagedWorkspace {
public:
    // The category folders, in the order of creation and of every listing.
    static const QStringList& categories();
    static QString metadataName() { return QStringLiteral(".quorvia"); }
    static QString outputName() { return QStringLiteral("출력"); }

    explicit ManagedWorkspace(QString root) : root_(std::move(root)) {}

    const QString& root() const { return root_; }

    // USERPROFILE joined with "Documents".
    static QString documents();
    // The rules message, or nothing when the name is acceptable.
    static std::optional<QString> validateName(const QString& name);
    static QCoro::Task<ManagedWorkspace> create(QString name);
    static QCoro::Task<std::optional<ManagedWorkspace>> restore();
    // A root that was moved or renamed within Documents, taken up with its notes and index: a
    // folder directly in Documents that holds the notes database, after the checks of restore.
    static QCoro::Task<ManagedWorkspace> takeUp(QString folder);
    // LOCALAPPDATA joined with "Quorvia" and "workspace.json".
    static QString settings();
    // Writes the root into the settings file; its other keys (the window's layout) stay.
    QCoro::Task<void> remember() const;
    // Changes the settings file's object under a lock, keeping the keys the change leaves alone;
    // written as every replaced file is.
    static void updateSettingsBlocking(const std::function<void(nlohmann::ordered_json&)>& change);
    QCoro::Task<void> ensureFolders() const;

    // Raises unless the path is the root or lies inside it, lexically and on disk.
    // Resolves the root on every call: a cached answer could be stale after a link swap.
    void assertInside(const QString& path) const;
    bool containsFile(const QString& path) const;
    // The same answers for many paths at once, for one thread: the root is resolved at the first
    // call and each folder once. Made per request (a list's sources), so nothing stays cached.
    std::function<bool(const QString&)> containsFileTest() const;
    // What containsFileTest says, and of a path inside the root that can't be looked at now (its
    // folder can't be read): that it may well be there.
    enum class FileLook { Inside, NotReadable, Outside };
    std::function<FileLook(const QString&)> fileLookTest() const;
    // Raises unless `path`, a file of the metadata folder, may be opened: inside the root and no
    // link, existing or dangling, through which a read or a write would leave the root.
    void assertMetadataFile(const QString& path) const;
    QString folder(const QString& name) const;
    QString metadata() const;

    // Every regular file of the root, depth first, without dot-named entries and links, sorted
    // by the lower-cased path. A root that can't be listed fails the scan; other folders that
    // can't be are left out.
    QCoro::Task<QStringList> scan() const;
    // Copies a file into a category folder under a free name; never overwrites, never changes
    // the source. Copies nothing when the source lies in the root or the folder holds its bytes
    // already under its name or a candidate name: a re-import is no new file.
    QCoro::Task<ImportedFile> importFile(QString source, QString category) const;
    // The name that an import tries after `name` is taken: "name (2).ext", "name (3).ext", ...
    static QString candidateName(const QString& name, int counter);

    // Brings the notes in line with the note files of the root (".enex" and ".md" anywhere,
    // ".txt" inside ENEX): imports new and changed files, deletes notes whose file is gone.
    // Returns one error text per file that could not be imported.
    // `onImported` hears the running number of notes imported by this run (large ENEX exports
    // report every batch), so a screen can show progress.
    QCoro::Task<QStringList> syncNotes(AppDatabase db, std::function<void(int)> onImported = {}) const;
    // The same from a walk that the caller made with walkRoot (a refresh walks the tree once).
    QCoro::Task<QStringList> syncNotes(AppDatabase db, RootScan scan, std::function<void(int)> onImported = {}) const;
    // One walk of the whole tree, off the UI thread: every file, every folder, what it could not read.
    QCoro::Task<RootScan> walkRoot() const;
    QString notesIndex() const;
    // The line of `failures`, as syncNotes returns them, that concerns `file`; nothing if none does.
    std::optional<QString> noteFailure(const QStringList& failures, const QString& file) const;

    // Preserves the notes of the older root-less database (Documents known folder,
    // "quorvia.sqlite") as Markdown files in ENEX\기존노트 and as notes of `db`, once per root.
    // An older database that can't be read is reported, not raised, so the root still opens;
    // every other failure raises.
    QCoro::Task<LegacyMigration> migrateLegacy(AppDatabase db) const;
    QString legacyMarker() const;
    // The notes of a root that was moved or renamed name their files where they were: they are
    // made to name the same files in this root, so that the sync keeps them instead of reading
    // every file again. Nothing changes when every note's file lies in this root.
    QCoro::Task<void> followMovedRoot(AppDatabase db) const;
    // Where the root lay before, as the notes' `sources` tell; nothing when they tell no other place.
    std::optional<QString> formerRootBlocking(const QStringList& sources) const;
    QString notesDatabase() const;
    // The notes database of this root once its files (the database and its journals) passed the
    // metadata folder's rules; it opens on its first request.
    AppDatabase openNotesDatabase() const;

    // Blocking forms, for worker threads.
    static ManagedWorkspace createBlocking(const QString& name);
    static std::optional<ManagedWorkspace> restoreBlocking();
    static ManagedWorkspace takeUpBlocking(const QString& folder);
    void rememberBlocking() const;
    void ensureFoldersBlocking() const;
    QStringList scanBlocking() const;
    // The same, of the files whose name `wanted` accepts; the others cost no system call.
    QStringList scanBlocking(const std::function<bool(const QString& name)>& wanted) const;
    // The same, with what the walk could not look into.
    RootScan scanRootBlocking(const std::function<bool(const QString& name)>& wanted) const;
    // The regular file at `path` inside the root, open for reading; reached from the root one
    // entry at a time without following a link, so a folder swapped for a link is refused.
    std::unique_ptr<QFile> openFileBlocking(const QString& path) const;
    ImportedFile importFileBlocking(const QString& source, const QString& category) const;
    // The name of the file of `folder` called `name` or a candidateName of it that holds the same
    // bytes as `source`, if any; sizes are compared first, then the bytes, streamed.
    static std::optional<QString> sameFileBlocking(const QString& source, const platform::Folder& folder,
                                                   const QString& name);
    // Removes the temporaries that ended runs left in the metadata folder (imports, replaced files).
    void removeEndedTemporariesBlocking() const;
    // Writes `content` as a new file at `path`, or under the next candidateName when the name
    // is taken, also when it was taken only a moment ago; never overwrites. Returns the file.
    QString writeNewFileBlocking(const QString& path, const QByteArray& content) const;

private:
    static bool _same(const QString& a, const QString& b);
    QString root_;
};

} // namespace quorvia
