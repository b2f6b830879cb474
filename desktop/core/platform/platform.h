#pragma once

#include "path_rules.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QFile;
class QProcess;

// Everything that differs between Windows and POSIX. One implementation file per side,
// chosen by the build; nothing outside this module tests the platform.
namespace quorvia::platform {

const paths::Rules& pathRules();

// Process-wide preparation, once at start-up before any thread is started.
void prepareProcess();
// Hands memory that large work freed back to the system (the allocator keeps it otherwise).
void releaseFreedMemory();
// Caps what this process may allocate; past it an allocation fails (std::bad_alloc). Not under
// the sanitizers, whose shadow memory the cap would count.
void limitOwnMemory(qint64 bytes);
// Does limitOwnMemory take effect here (not under the sanitizers, nor under Wine, which takes a
// job's memory limit without enforcing it).
bool ownMemoryLimitApplies();
// Standard input and output carry bytes as they are (no line-end translation on Windows).
void binaryStandardStreams();

// Environment variable, or nothing when unset.
std::optional<QString> environment(const char* name);
// USERPROFILE; on POSIX falls back to HOME.
std::optional<QString> profileFolder();
// LOCALAPPDATA; on POSIX falls back to the XDG data folder.
std::optional<QString> localAppData();
QString currentFolder();
// The user's Documents known folder as the system reports it (it may have been moved away
// from the profile folder). Throws when the system has none.
QString documentsKnownFolder();

enum class EntryType { None, File, Folder, Link, Other };

// What is at the path, links not followed (junctions count as links).
// A missing path is None; other failures throw.
EntryType entryType(const QString& path);
// Is there a folder (resp. regular file) at the path, following links.
bool isFolder(const QString& path);
bool isFile(const QString& path);
// Absolute path with every link followed; throws when the path can't be resolved.
QString realPath(const QString& path);
// Creates the folder and every missing parent; an existing folder is fine.
void createFolders(const QString& path);
// Creates exactly this folder; fails when anything exists there.
void createFolder(const QString& path);

// Whether `name` fits one entry of a folder: at most 255 units of the system's encoding of names
// (bytes of UTF-8 on Linux, UTF-16 units on Windows).
bool nameFitsFolderEntry(const QString& name);

// The suffix of an executable's file name: ".exe" on Windows, nothing elsewhere.
QString executableSuffix();

// The file name as SQLite's open takes it: the system's bytes on POSIX, UTF-8 on Windows (where
// SQLite makes the wide name from UTF-8, and the ANSI code page can't hold every name).
QByteArray sqliteFileName(const QString& path);

// The program that opens a file with its associated program or shows a folder.
QString openerProgram();
struct FolderEntry {
    QString name;
    EntryType type; // links not followed
    // Of a regular file as listWithStatus looked at it: its size and time of change, or a size of
    // -1 when it could not be looked at (`failure` says why; empty when it was gone).
    qint64 size = -1;
    qint64 modifiedMicros = 0; // since 1970-01-01 UTC
    QString failure;
};
// What an entry is, as its properties show it.
struct EntryStatus {
    bool folder = false;
    qint64 size = 0;
    qint64 modifiedMicros = 0;               // since 1970-01-01 UTC
    std::optional<qint64> createdMicros;     // where the file system keeps it
};
// The folder's direct entries in the order the file system returns them, "." and ".." left out.
std::vector<FolderEntry> listFolder(const QString& path);

// A folder held open. What is done through it happens in the folder that was opened, wherever
// its path leads since: a check made when it was opened still holds when it is used. Entries are
// reached from it one name at a time and no link is followed at any step; a link where a folder
// or a file is expected is refused with a StateError.
class Folder {
public:
    // The folder at `path`; a link there is refused (the path's parents are taken as they are).
    static Folder open(const QString& path);

    // The path it was opened by and the names below it, for messages and results.
    const QString& path() const;
    // The folder `relative` below this one, names separated by '/', each opened from the one
    // before; "." and ".." are refused.
    Folder folder(const QString& relative) const;
    // The direct sub-folder `name`; nothing when no folder has that name any more (a link there
    // included). Throws when it is there but can't be opened.
    std::optional<Folder> subFolder(const QString& name) const;
    std::vector<FolderEntry> list() const;
    // The same, each regular file looked at once (not following a link) for its size and time of
    // change, relative to this folder. A file that turned out to be something else has that type.
    std::vector<FolderEntry> listWithStatus() const;
    // What the entry `name` is, a link not followed; None when nothing is there.
    EntryType entryType(const QString& name) const;
    // The regular file `relative` below this one, open for reading; anything else is refused.
    std::unique_ptr<QFile> openFile(const QString& relative) const;
    // copyToNewFile into the new entry `name` of this folder. A failure names `shownAs` when
    // given: the user's file that a temporary of ours stands for.
    void copyToNewFile(const QString& source, const QString& name, const QString& shownAs = QString()) const;
    // Renames the entry `name` to `toName` in `to`, failing, changing nothing, when that is taken.
    void moveNoReplace(const QString& name, const Folder& to, const QString& toName) const;
    // Removes the file `name`; a missing one is fine.
    void removeFile(const QString& name) const;
    // Creates the folder `name`; false, changing nothing, when anything has that name.
    bool createFolder(const QString& name) const;
    // The size and times of the file or folder `name`; a link there is refused.
    EntryStatus status(const QString& name) const;
    // replaceFileContent for the entry `name` of this folder: the temporary and the rename both
    // happen in the folder that was opened.
    void replaceFile(const QString& name, const QByteArray& content) const;
    // writeNewFile for the entry `name` of this folder.
    bool writeNewFile(const QString& name, const QByteArray& content) const;
    // The sub-folder `name`, created first when nothing has that name; a link there is refused.
    Folder ensureFolder(const QString& name) const;

    struct Handle;
    // What the platform layer holds; its content is known only there.
    const Handle& handle() const { return *handle_; }

private:
    explicit Folder(std::shared_ptr<const Handle> handle) : handle_(std::move(handle)) {}
    std::shared_ptr<const Handle> handle_;
};

struct FileStatus {
    qint64 size = 0;
    qint64 modifiedMicros = 0; // since 1970-01-01 UTC
};
FileStatus fileStatus(const QString& path);
// The status of a file already open: what was read from it, whatever its name leads to since.
FileStatus fileStatus(const QFile& opened);

// Copies `source` into a new file `target`, which must not exist yet; the data is on disk when
// this returns. A failed copy leaves no target behind. A source that is not a regular file (a
// pipe, a device, a folder; checked on the opened file) is refused with an ArgumentError.
void copyToNewFile(const QString& source, const QString& target);
// Replaces the file at `path` with `content` in one step: a new temporary file beside it, flushed
// to disk, then renamed over the path itself. A link at the path is replaced, never followed.
void replaceFileContent(const QString& path, const QByteArray& content);
// The name of a temporary of ours for `base`: hidden, and carrying this process's id, so that a
// later run can tell an ended process's debris from work in progress.
QString temporaryName(const QString& base);
// The process id that one of our temporary names carries; nothing for any other name.
std::optional<qint64> temporaryOwner(const QString& name);
// Whether the process `owner` that the temporary `name` of `folder` names has ended, or is not
// the one that wrote it (processMayHaveWritten with the file's last change).
bool temporaryOwnerEnded(const Folder& folder, const QString& name, qint64 owner);
// Removes the temporaries of ended processes (by their names and processMayHaveWritten) directly
// in `folder`. Quiet: what can't be listed or removed now is tried again another time.
void removeEndedTemporaries(const QString& folder);
// Creates `path` as a new file holding `content`, on disk when this returns; false, changing
// nothing, when anything (a dangling link too) already has that name. A failed write leaves no
// file behind.
bool writeNewFile(const QString& path, const QByteArray& content);
// Renames `from` to `to` in one step that fails, changing nothing, when `to` is taken.
void moveNoReplace(const QString& from, const QString& to);
// Removes a file; a missing one is fine.
void removeFile(const QString& path);

// Makes the child that `process` starts end when this process ends, however it ends. Call before
// starting it. A child that can't be bound still runs; only that clean-up is lost.
void bindChildToProcess(QProcess& process);
// Makes the calling thread background work: it yields the processor to the others (those the
// user waits for), and so do the processes it starts after this where the system passes that on.
void runInBackground();
// Is a process with this id running (one that has ended but not been reaped counts as gone).
bool processExists(qint64 pid);
// When the process with this id started, in microseconds since 1970-01-01 UTC (to the clock's
// tick, never later than it did); nothing when there is no such process or it can't be asked.
std::optional<qint64> processStartedMicros(qint64 pid);
// Could the process with this id have written a file last changed at `writtenMicros`: it runs, and
// it did not start after then (an id that a later process took over, after a restart, did not).
bool processMayHaveWritten(qint64 pid, qint64 writtenMicros);

// A path as FFmpeg's concatenation list must name it, before quoting.
QString concatListPath(const QString& path);

// Opens a file with its associated program, or shows a folder, and waits for the opener to end.
// Throws when the opener can't start, or when its exit says that nothing opened the path.
QCoro::Task<void> openWithAssociatedProgram(QString path);
// Shows the file or folder at `path` in its folder (Explorer with it selected; on Linux the
// folder, where the opener can select nothing) and waits for the opener to end.
QCoro::Task<void> showInFolder(QString path);
// The opener's arguments for showInFolder.
QStringList showInFolderArguments(const QString& path);
// Why nothing opened the path, from the opener's exit; nothing when the exit says no such thing
// (explorer.exe's exit status says nothing reliable and is ignored).
std::optional<QString> openerFailure(bool crashed, int exitCode);

} // namespace quorvia::platform

namespace quorvia {

// The running platform's path rules, as the logic and the screens use them everywhere.
inline const paths::Rules& rules() { return platform::pathRules(); }

} // namespace quorvia
