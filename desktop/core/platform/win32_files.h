#pragma once

// The Windows file system in plain C++ and Win32, without Qt, so that it is compiled and run
// with its tests under Wine. Paths are wide strings in any form the caller has ("C:/…", "C:\…",
// relative, "\\server\share\…"); every call goes through the long "\\?\" form, so no path is
// limited to 260 characters.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvia::win32 {

// A failed system call: what we tried (UTF-8), on which path, and the system's error code.
class Failure : public std::runtime_error {
public:
    Failure(std::string action, std::wstring path, unsigned long code);
    std::string action;
    std::wstring path;
    unsigned long code;
};

// The source of a copy is no regular file (a folder, a device, a pipe).
class NotRegular : public std::runtime_error {
public:
    explicit NotRegular(std::wstring source);
    std::wstring path;
};

// The system's text for an error code.
std::wstring systemMessage(unsigned long code);

enum class Kind { None, File, Folder, Link, Other };

// Only symbolic links and junctions (mount points) lead elsewhere. Other reparse points (cloud
// placeholders, deduplicated and compressed files) are the files they stand for.
bool isLinkTag(unsigned long reparseTag);
// What an entry is from its attributes and, for a reparse point, its tag.
Kind classify(unsigned long attributes, unsigned long reparseTag);

// "\\?\C:\…" or "\\?\UNC\server\share\…" of a full path; other forms are returned as they are.
std::wstring longForm(const std::wstring& fullPath);
// The usual form of a long path ("\\?\C:\a" -> "C:\a").
std::wstring shortForm(const std::wstring& path);
// The full, normalised long form of any path (made absolute against the current folder).
std::wstring longPath(const std::wstring& path);

// What is at the path, links not followed; None when nothing is there.
Kind entryKind(const std::wstring& path);
// Folder (resp. regular file) at the path, following links.
bool isFolder(const std::wstring& path);
bool isFile(const std::wstring& path);
// The path with every link followed, in the usual (short) form.
std::wstring finalPath(const std::wstring& path);

void createFolder(const std::wstring& path);
// Creates the folder and every missing parent; an existing folder is fine.
void createFolders(const std::wstring& path);

struct Entry {
    std::wstring name;
    Kind kind;
    // As the listing gives them, of a file.
    std::int64_t size = 0;
    std::int64_t modifiedMicros = 0; // since 1970-01-01 UTC
};
std::vector<Entry> list(const std::wstring& folder);

struct Status {
    std::int64_t size = 0;
    std::int64_t modifiedMicros = 0; // since 1970-01-01 UTC
};
Status status(const std::wstring& path);
// The status of an open file's handle; `shown` names it in a failure.
Status status(void* handle, const std::wstring& shown);

// Copies into a new file, which must not exist; on disk when this returns. A failed copy leaves
// no target behind; a read-only source gives an ordinary copy.
void copyToNew(const std::wstring& source, const std::wstring& target);
// Replaces the file's content in one step (the new file `temporary` beside it, flushed, moved
// over it).
void replaceContent(const std::wstring& path, const std::wstring& temporary, const char* data, std::size_t size);
// Creates a new file with the content; false, changing nothing, when the name is taken.
bool writeNew(const std::wstring& path, const char* data, std::size_t size);
// Renames; fails, changing nothing, when the target name is taken.
void moveNoReplace(const std::wstring& from, const std::wstring& to);
// Removes a file; a missing one is fine.
void remove(const std::wstring& path);

// A link (symbolic link or junction) met where no link is followed.
class LinkRefused : public std::runtime_error {
public:
    explicit LinkRefused(std::wstring link);
    std::wstring path;
};

// A name that is no single entry of a folder (empty, ".", "..", or holding a separator).
class BadName : public std::runtime_error {
public:
    explicit BadName(std::wstring shown);
    std::wstring path;
};

// An open handle of the system, closed with the object.
class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(void* handle) : handle_(handle) {}
    ~OwnedHandle();
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept;
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    bool valid() const;
    void* get() const { return handle_; }
    void* release();

private:
    void* handle_ = nullptr;
};

// Which file an entry is: its volume and its index there.
struct FileId {
    unsigned long volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileId& other) const { return volume == other.volume && index == other.index; }
};
// The identity of the entry at the path, a link not followed.
FileId idOf(const std::wstring& path);

// An entry's size and times, as its properties show them (microseconds since 1970-01-01 UTC).
struct EntryStatus {
    bool folder = false;
    std::int64_t size = 0;
    std::int64_t modifiedMicros = 0;
    std::int64_t createdMicros = 0;
};

// Ordinary held entries let others rename and remove them (the user keeps using the folders);
// entries held for a child process refuse that for as long as they are held.
enum class Sharing { All, NoDelete };

// A folder held open by its handle. Entries are reached from it one name at a time, relative to
// the handle, with no link followed at any step: what is done through it happens in the folder
// that was opened, wherever its path leads since. `shown` names things in failures only.
class HeldFolder {
public:
    // The folder at `path` (its parents as the system resolves them); a link there is refused.
    static std::unique_ptr<HeldFolder> open(const std::wstring& path, Sharing sharing = Sharing::All);

    HeldFolder(OwnedHandle handle, std::wstring shown) : handle_(std::move(handle)), shown_(std::move(shown)) {}
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    void* handle() const { return handle_.get(); }
    const std::wstring& shown() const { return shown_; }

    // The sub-folder `name`; a link there is refused, anything else fails.
    std::unique_ptr<HeldFolder> folder(const std::wstring& name, const std::wstring& shown,
                                       Sharing sharing = Sharing::All) const;
    // The sub-folder `name`; nothing when no folder (a link included) has that name.
    std::unique_ptr<HeldFolder> subFolder(const std::wstring& name, const std::wstring& shown) const;
    // The sub-folder `name`, created first when nothing has that name; a link there is refused.
    std::unique_ptr<HeldFolder> ensureFolder(const std::wstring& name, const std::wstring& shown) const;
    // The direct entries, "." and ".." left out; one listing of the handle at a time.
    std::vector<Entry> list() const;
    // What the entry is, a link not followed; None when nothing is there.
    Kind kind(const std::wstring& name, const std::wstring& shown) const;
    // The regular file `name`, open for reading; a link is refused, anything else is NotRegular.
    OwnedHandle openFile(const std::wstring& name, const std::wstring& shown, Sharing sharing = Sharing::All) const;
    // A new file `name`, open for reading and writing, that others may open to read and write
    // too (a child that writes it by its path) but never to rename or remove; a taken name fails.
    OwnedHandle createShared(const std::wstring& name, const std::wstring& shown) const;
    // copyToNew of the file at the path `source` into the new entry `name`.
    void copyToNew(const std::wstring& source, const std::wstring& name, const std::wstring& shown) const;
    // writeNew for the entry `name`.
    bool writeNew(const std::wstring& name, const std::wstring& shown, const char* data, std::size_t size) const;
    // replaceContent for the entry `name`: the new file `temporary` made here, flushed, renamed
    // over the name (a link there is replaced, never followed).
    void replace(const std::wstring& name, const std::wstring& temporary, const std::wstring& shown, const char* data,
                 std::size_t size) const;
    // Renames the entry `name` to `toName` in `to`; fails, changing nothing, when that is taken.
    void moveNoReplace(const std::wstring& name, const HeldFolder& to, const std::wstring& toName,
                       const std::wstring& shown) const;
    // Removes the file `name`; a missing one is fine.
    void remove(const std::wstring& name, const std::wstring& shown) const;
    // Creates the folder `name`; false, changing nothing, when the name is taken.
    bool createFolder(const std::wstring& name, const std::wstring& shown) const;
    // The file or folder `name`; a link is refused.
    EntryStatus status(const std::wstring& name, const std::wstring& shown) const;
    FileId id(const std::wstring& name, const std::wstring& shown) const;
    // Moves the entry at the path `from` (on this folder's volume) here as `name`; false, changing
    // nothing, when the name is taken.
    bool moveHere(const std::wstring& from, const std::wstring& name, const std::wstring& shown) const;

private:
    OwnedHandle handle_;
    std::wstring shown_;
    mutable std::mutex listing_;
};

} // namespace quorvia::win32
