#pragma once

// The Windows file system in plain C++ and Win32, without Qt, so that it is compiled and run
// with its tests under Wine. Paths are wide strings in any form the caller has ("C:/…", "C:\…",
// relative, "\\server\share\…"); every call goes through the long "\\?\" form, so no path is
// limited to 260 characters.

#include <cstddef>
#include <cstdint>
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

} // namespace quorvia::win32
