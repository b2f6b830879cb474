/*
 * Does Windows file work in two ways: free functions take a whole path, while HeldFolder methods
 * take one name and resolve it against a folder handle kept open. Paths go through longPath before
 * they reach the system; names go through checkName and then openRelative, so renaming or swapping
 * the folder's own path does not redirect them. Win32 errors are thrown by fail and native
 * statuses by failStatus, both as Failure with a Win32 code, while refused links, bad names and
 * non-regular files have their own exceptions. Code that writes a new file flushes it, and removes
 * it again before raising the error if a step fails.
 */
#include "win32_files.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <utility>

namespace quorvia::win32 {

// The base class is built before the members, so the text is composed while `what` is still intact
// and only then moved into `action`. The path is left out of what(); a handler has to take it from
// `path`.
Failure::Failure(std::string what, std::wstring where, unsigned long error)
    : std::runtime_error(what + " (" + std::to_string(error) + ")"), action(std::move(what)), path(std::move(where)),
      code(error) {}

NotRegular::NotRegular(std::wstring source) : std::runtime_error("not a regular file"), path(std::move(source)) {}

// With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and the caller frees it with
// LocalFree. When no text is found the pointer stays null, the number itself becomes the message,
// and LocalFree accepts the null. Inserts are ignored because no arguments are passed for
// placeholders such as %1.
std::wstring systemMessage(unsigned long code) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = text ? text : std::to_wstring(code);
    LocalFree(text);
    // System messages usually end in a line break, which would split the sentence they are put
    // into.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
        message.pop_back();
    }
    return message;
}

namespace {

// The default argument is evaluated at each call, so it picks up the error of the system call just
// before. A caller that closes or deletes something first has to save the code and pass it,
// because that cleanup can overwrite the last error.
[[noreturn]] void fail(const char* action, const std::wstring& path, DWORD code = GetLastError()) {
    throw Failure(action, path, code);
}

// Errors read as "nothing is there": entryKind turns them into Kind::None and remove into success.
// Other errors, access denied among them, don't count, since the entry may well exist.
bool missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME
        || error == ERROR_BAD_NETPATH || error == ERROR_DIRECTORY;
}

// Lets others read, write, rename and delete the entry while our handle is open.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Closes on every way out.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (valid()) {
            CloseHandle(h_);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // CreateFileW reports failure as INVALID_HANDLE_VALUE while other calls use null, so both
    // count as holding nothing.
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE get() const { return h_; }
    // Leaves the invalid value behind, so the destructor does not close a second time. Needed
    // where a file opened without sharing must be deleted by name: the deletion would be refused
    // while our own handle is open.
    void close() {
        if (valid()) {
            CloseHandle(std::exchange(h_, INVALID_HANDLE_VALUE));
        }
    }

private:
    HANDLE h_;
};

// Opens for looking only; `follow` false opens a link itself.
HANDLE openForAttributes(const std::wstring& longName, bool follow) {
    // FILE_FLAG_BACKUP_SEMANTICS is what allows CreateFileW to open a folder at all; without it
    // only files could be looked at.
    return CreateFileW(longName.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
}

// Length of "\\?\C:\" or "\\?\UNC\server\share\" at the start of a long path.
std::size_t rootLength(const std::wstring& path) {
    // The search starts at 8, just past the UNC prefix. For \\?\UNC\srv\share\a the backslash
    // after the server is at 11 and the one after the share at 17, so the root is 18 long. A path
    // that ends within the server or share is root as a whole.
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        std::size_t at = path.find(L'\\', 8);
        at = at == std::wstring::npos ? at : path.find(L'\\', at + 1);
        return at == std::wstring::npos ? path.size() : at + 1;
    }
    // The drive form, \\?\C:\, is 7 characters; a shorter path counts as root entirely.
    return std::min<std::size_t>(path.size(), 7);
}

// Cuts at the last backslash: \\?\C:\a\b has it at 8 and gives \\?\C:\a. There the last backslash
// is at 6, inside the 7 characters of the root, so the name comes back unchanged. createFolders
// takes an unchanged result as the signal to stop climbing, so this must not return an ever
// shorter string.
std::wstring parentOf(const std::wstring& longName) {
    const std::size_t root = rootLength(longName);
    const std::size_t cut = longName.find_last_of(L'\\');
    return cut == std::wstring::npos || cut < root ? longName : longName.substr(0, std::max(cut, root));
}

} // namespace

// Only symbolic links and mount points (junctions) lead elsewhere by name. Other reparse points,
// such as placeholders of a storage filter, stay ordinary files or folders for classify.
bool isLinkTag(unsigned long reparseTag) {
    return reparseTag == IO_REPARSE_TAG_SYMLINK || reparseTag == IO_REPARSE_TAG_MOUNT_POINT;
}

namespace {

// A file time (100-nanosecond ticks since 1601-01-01) in microseconds since 1970-01-01.
std::int64_t micros(std::int64_t ticks) { return ticks / 10 - 11644473600000000LL; }

// Joins the two unsigned halves before converting. 116444736000000000 ticks divide to
// 11644473600000000 microseconds, which is exactly the offset, so 1970-01-01 gives 0. The division
// drops the last tenth of a microsecond.
std::int64_t micros(const FILETIME& time) {
    return micros((static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

} // namespace

// The link test must come first: a junction or a link to a folder carries the directory attribute
// too, and would otherwise pass for a folder that a walk could enter. Callers pass 0 as the tag
// when the entry is no reparse point.
Kind classify(unsigned long attributes, unsigned long reparseTag) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && isLinkTag(reparseTag)) {
        return Kind::Link;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return Kind::Folder;
    }
    return (attributes & FILE_ATTRIBUTE_DEVICE) ? Kind::Other : Kind::File;
}

// Expects an absolute path with backslashes: C:\f becomes \\?\C:\f and \\srv\share\f becomes
// \\?\UNC\srv\share\f. The two prefixes are tested before the plain double backslash, which they
// also start with; otherwise a path already in long form would be wrapped again. Anything else is
// returned as it is.
std::wstring longForm(const std::wstring& fullPath) {
    if (fullPath.rfind(L"\\\\?\\", 0) == 0 || fullPath.rfind(L"\\\\.\\", 0) == 0) {
        return fullPath;
    }
    if (fullPath.rfind(L"\\\\", 0) == 0) {
        return L"\\\\?\\UNC\\" + fullPath.substr(2);
    }
    if (fullPath.size() >= 3 && fullPath[1] == L':' && fullPath[2] == L'\\') {
        return L"\\\\?\\" + fullPath;
    }
    return fullPath;
}

// Undoes longForm for messages and results. The UNC form is tested first, because the shorter
// prefix matches it as well and would leave UNC\srv\share instead of \\srv\share.
std::wstring shortForm(const std::wstring& path) {
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        return L"\\\\" + path.substr(8);
    }
    if (path.rfind(L"\\\\?\\", 0) == 0) {
        return path.substr(4);
    }
    return path;
}

std::wstring longPath(const std::wstring& path) {
    if (path.rfind(L"\\\\?\\", 0) == 0) {
        return path; // taken literally by the system: no "." or ".." to resolve
    }
    // Makes it absolute, turns "/" into "\" and resolves "." and ".."; no length limit.
    std::wstring full(std::max<std::size_t>(path.size() + 1, MAX_PATH), L'\0');
    DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // On success the call returns the length without the terminator; for a buffer that is too
    // small it returns the size needed, terminator included. A result of at least the buffer's
    // size therefore means "too small", and one retry with that size follows.
    if (length >= full.size()) {
        full.resize(length);
        length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    // The second call can still come up short: a relative path depends on the process's current
    // directory, which another thread may have changed in between. That counts as a failure, so a
    // truncated path is not used.
    if (length == 0 || length >= full.size()) {
        fail("경로를 해석할 수 없습니다", path);
    }
    full.resize(length);
    return longForm(full);
}

// Tells what the path itself names, without following a link at its end; isFolder and isFile
// follow it. Only errors listed in missing give Kind::None, and the rest are raised.
Kind entryKind(const std::wstring& path) {
    const std::wstring name = longPath(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (missing(GetLastError())) {
            return Kind::None;
        }
        fail("항목 정보를 읽을 수 없습니다", path);
    }
    // The attributes say that an entry is a reparse point but not which sort, so only those
    // entries need the second look through a handle that reads the tag.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return classify(attributes, 0);
    }
    Handle h(openForAttributes(name, false));
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!h.valid() || !GetFileInformationByHandleEx(h.get(), FileAttributeTagInfo, &info, sizeof info)) {
        fail("항목 정보를 읽을 수 없습니다", path);
    }
    return classify(info.FileAttributes, info.ReparseTag);
}

namespace {

// Attributes of what the path leads to; INVALID_FILE_ATTRIBUTES when it leads nowhere.
DWORD followedAttributes(const std::wstring& path) {
    // Opened with links followed, so the attributes belong to the target. A dangling link fails to
    // open and is treated like a path that does not exist.
    Handle h(openForAttributes(longPath(path), true));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h.valid() || !GetFileInformationByHandle(h.get(), &info)) {
        return INVALID_FILE_ATTRIBUTES;
    }
    // A pipe or console handle is reduced to the device attribute alone, which makes both isFolder
    // and isFile answer no.
    return GetFileType(h.get()) == FILE_TYPE_DISK ? info.dwFileAttributes : FILE_ATTRIBUTE_DEVICE;
}

} // namespace

// True for a link that leads to a folder, and false whenever the path can't be opened, whatever
// the cause. The test for INVALID_FILE_ATTRIBUTES is needed because that value has all bits set,
// the directory bit included.
bool isFolder(const std::wstring& path) {
    const DWORD attributes = followedAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool isFile(const std::wstring& path) {
    const DWORD attributes = followedAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

// The target must exist, since the system works the name out from an open handle. Links along the
// path are resolved, and the result comes back without the long prefix.
std::wstring finalPath(const std::wstring& path) {
    Handle h(openForAttributes(longPath(path), true));
    if (!h.valid()) {
        fail("실제 경로를 확인할 수 없습니다", path);
    }
    std::wstring buffer(1024, L'\0');
    DWORD length = 0;
    // Too small a buffer is reported by the size it needs, or (Wine) as ERROR_MORE_DATA.
    while (true) {
        // A success returns the length without the terminator, so it is smaller than the buffer; a
        // result at or above the buffer's size is the size to grow to.
        length = GetFinalPathNameByHandleW(h.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length >= buffer.size()) {
            buffer.resize(length + 1);
        } else if (length == 0 && GetLastError() == ERROR_MORE_DATA && buffer.size() < 65536) {
            // Doubling goes from 1024 up to 65536 at most. At that size the loop ends with length
            // 0 and the failure below is raised, so it can't run forever.
            buffer.resize(buffer.size() * 2);
        } else {
            break;
        }
    }
    if (length == 0) {
        fail("실제 경로를 확인할 수 없습니다", path);
    }
    buffer.resize(length);
    return shortForm(buffer);
}

// Makes only the last folder of the path. A missing parent or a name already taken is an error
// here, while createFolders accepts a folder that exists.
void createFolder(const std::wstring& path) {
    if (!CreateDirectoryW(longPath(path).c_str(), nullptr)) {
        fail("폴더를 만들 수 없습니다", path);
    }
}

void createFolders(const std::wstring& path) {
    // Up to the nearest folder that exists, then down again creating each one.
    std::vector<std::wstring> missingFolders;
    for (std::wstring at = longPath(path); !isFolder(at);) {
        missingFolders.push_back(at);
        const std::wstring parent = parentOf(at);
        // Nothing is left to climb to, and not even the topmost name is a folder. The creation
        // below then starts with it and reports the system's reason if that fails.
        if (parent == at) {
            break;
        }
        at = parent;
    }
    for (auto it = missingFolders.rbegin(); it != missingFolders.rend(); ++it) {
        // Names were collected from the deepest up, so they are created in reverse: for C:\a\b\c
        // with only C:\a present, b comes first and then c. Another process may create one
        // meanwhile; that is accepted if a folder, or a link to one, is there now, but a file of
        // that name is an error.
        if (!CreateDirectoryW(it->c_str(), nullptr) && !(GetLastError() == ERROR_ALREADY_EXISTS && isFolder(*it))) {
            fail("폴더를 만들 수 없습니다", shortForm(*it));
        }
    }
}

// Entries come in the order the system gives them and describe links themselves, not their
// targets. FindExInfoBasic leaves out the short 8.3 names, which are not used here.
std::vector<Entry> list(const std::wstring& folder) {
    WIN32_FIND_DATAW data{};
    const std::wstring pattern = longPath(folder) + L"\\*";
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        fail("폴더를 읽을 수 없습니다", folder);
    }
    std::vector<Entry> entries;
    // The first entry is already in `data` after the opening call, hence the test at the end.
    // `continue` jumps to that test, so skipping "." still moves on to the next entry.
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        // For a reparse point the listing carries its tag.
        const DWORD tag = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? data.dwReserved0 : 0;
        entries.push_back({name, classify(data.dwFileAttributes, tag),
                           (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
                           micros(data.ftLastWriteTime)});
    } while (FindNextFileW(find, &data));
    // Saved before FindClose, which may overwrite it. FindNextFileW returns false both at the end
    // and on an error; for anything but ERROR_NO_MORE_FILES the entries gathered so far are
    // dropped, so a caller does not take a partial listing for a full one.
    const DWORD error = GetLastError();
    FindClose(find);
    if (error != ERROR_NO_MORE_FILES) {
        fail("폴더를 읽을 수 없습니다", folder, error);
    }
    return entries;
}

// A link at the end of the path is not followed: size and time are those of the link.
Status status(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(longPath(path).c_str(), GetFileExInfoStandard, &data)) {
        fail("파일 정보를 읽을 수 없습니다", path);
    }
    const std::int64_t size = (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return {size, micros(data.ftLastWriteTime)};
}

// Reads from the open handle, so the answer belongs to that file even if its name has changed
// hands. `shown` serves only the error.
Status status(void* handle, const std::wstring& shown) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(static_cast<HANDLE>(handle), &info)) {
        fail("파일 정보를 읽을 수 없습니다", shown);
    }
    const std::int64_t size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return {size, micros(info.ftLastWriteTime)};
}

namespace {

// Writes all of it in pieces the system takes (a DWORD each).
bool writeAll(HANDLE h, const char* data, std::size_t size) {
    // WriteFile takes a 32-bit count, so a piece is at most 1 GiB: 2.5 GiB goes out as 1, 1 and
    // 0.5. Advancing by what was really written lets a short write continue where it stopped. With
    // size 0 nothing is written and the result is true.
    for (std::size_t done = 0; done < size;) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD put = 0;
        if (!WriteFile(h, data + done, chunk, &put, nullptr)) {
            return false;
        }
        done += put;
    }
    return true;
}

// The flush runs only after a full write, so on false the last error belongs to the step that
// failed. Callers must read it before closing the handle.
bool writeAndFlush(HANDLE h, const char* data, std::size_t size) {
    return writeAll(h, data, size) && FlushFileBuffers(h) != 0;
}

// Removes a file of ours that is being abandoned, read-only or not; the error that made us
// abandon it is raised.
[[noreturn]] void discard(const std::wstring& longName, const char* action, const std::wstring& shown, DWORD error) {
    // DeleteFileW refuses a read-only file, hence the reset first. The results of both calls are
    // ignored, as the original error matters more. A caller's handle that shares nothing must be
    // closed before this, or the deletion is refused.
    SetFileAttributesW(longName.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(longName.c_str());
    fail(action, shown, error);
}

} // namespace

// Follows a link at the source. The target must not exist, and a copy that can't be flushed to
// disk is removed again. The handle used for the check closes before the copy starts.
void copyToNew(const std::wstring& source, const std::wstring& target) {
    const std::wstring from = longPath(source);
    const std::wstring to = longPath(target);
    {
        // Looked at through an open handle: pipes and devices are no files to copy.
        Handle in(CreateFileW(from.c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr));
        if (!in.valid()) {
            fail("파일을 읽을 수 없습니다", source);
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileType(in.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(in.get(), &info)
            || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            throw NotRegular(source);
        }
    }
    // TRUE refuses an existing target. No discard follows a failure here, because the file of that
    // name may belong to someone else.
    if (!CopyFileW(from.c_str(), to.c_str(), TRUE)) {
        fail("파일을 복사할 수 없습니다", target);
    }
    // The copy takes the source's read-only attribute, which would refuse the flush below and
    // the removal of a failed copy: our copy is an ordinary file.
    const DWORD attributes = GetFileAttributesW(to.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES
        || ((attributes & FILE_ATTRIBUTE_READONLY)
            && !SetFileAttributesW(to.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}))) {
        discard(to, "파일을 쓸 수 없습니다", target, GetLastError());
    }
    // Opened only to flush, which needs write access. It shares nothing, so on failure it is
    // closed before discard deletes by name, with the error saved ahead of both.
    Handle out(CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.valid() || !FlushFileBuffers(out.get())) {
        const DWORD error = GetLastError();
        out.close();
        discard(to, "파일을 쓸 수 없습니다", target, error);
    }
}

// Until the move, `path` keeps its old content, so a failed write does not leave it half written.
// The temporary name must be free, since CREATE_NEW refuses a leftover, and on the same volume,
// since the move is not allowed to turn into a copy.
void replaceContent(const std::wstring& path, const std::wstring& temporaryPath, const char* data, std::size_t size) {
    const std::wstring name = longPath(path);
    const std::wstring temporary = longPath(temporaryPath);
    Handle out(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.valid()) {
        fail("파일을 쓸 수 없습니다", path);
    }
    const bool written = writeAndFlush(out.get(), data, size);
    // Read before close, which could change it; it means something only when `written` is false.
    const DWORD error = GetLastError();
    out.close();
    if (!written) {
        discard(temporary, "파일을 쓸 수 없습니다", path, error);
    }
    // Moving replaces the name itself: a link there is replaced, not followed.
    if (!MoveFileExW(temporary.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        discard(temporary, "파일을 쓸 수 없습니다", path, GetLastError());
    }
}

// Returns false when the name is taken, leaving what is there untouched, and throws for other
// failures. The caller can then try another name.
bool writeNew(const std::wstring& path, const char* data, std::size_t size) {
    const std::wstring name = longPath(path);
    // CREATE_NEW refuses a name taken since any earlier look.
    Handle out(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            return false;
        }
        // A folder of that name refuses the creation with "access denied".
        if (error == ERROR_ACCESS_DENIED && GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) {
            // Only when something really has that name. If nothing does, the refusal is about
            // rights, and trying other names would not help, so it is raised below.
            return false;
        }
        fail("파일을 만들 수 없습니다", path, error);
    }
    const bool written = writeAndFlush(out.get(), data, size);
    const DWORD error = GetLastError();
    out.close();
    if (!written) {
        discard(name, "파일을 쓸 수 없습니다", path, error);
    }
    return true;
}

// Moving to another volume fails as well, because a copy in place of a rename is not allowed.
void moveNoReplace(const std::wstring& from, const std::wstring& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    if (!MoveFileExW(longPath(from).c_str(), longPath(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
        fail("파일을 옮길 수 없습니다", to);
    }
}

// A file that is already gone counts as removed. A link is deleted itself, not its target; a
// read-only file is refused and raises the error.
void remove(const std::wstring& path) {
    if (!DeleteFileW(longPath(path).c_str()) && !missing(GetLastError())) {
        fail("파일을 지울 수 없습니다", path);
    }
}

} // namespace quorvia::win32

// ---- Held folders: every entry opened relative to its folder's handle, through the native call
// that takes a parent handle and one name.

namespace quorvia::win32 {

LinkRefused::LinkRefused(std::wstring link) : std::runtime_error("a link is not followed"), path(std::move(link)) {}

BadName::BadName(std::wstring shown) : std::runtime_error("not a name in the folder"), path(std::move(shown)) {}

OwnedHandle::~OwnedHandle() {
    if (valid()) {
        CloseHandle(handle_);
    }
}

// The handle held so far is closed before the new one is taken over, which is how discardOpened
// closes a file by assigning an empty object. Without the self check, a self-move would close the
// handle and then keep it.
OwnedHandle& OwnedHandle::operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
        if (valid()) {
            CloseHandle(handle_);
        }
        handle_ = other.release();
    }
    return *this;
}

bool OwnedHandle::valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

// Hands the handle to the caller, who must close it from now on; the null left behind keeps the
// destructor from doing so.
void* OwnedHandle::release() { return std::exchange(handle_, nullptr); }

namespace {

constexpr NTSTATUS statusNoMoreFiles = static_cast<NTSTATUS>(0x80000006L);
constexpr NTSTATUS statusNameNotFound = static_cast<NTSTATUS>(0xC0000034L);
constexpr NTSTATUS statusPathNotFound = static_cast<NTSTATUS>(0xC000003AL);
constexpr NTSTATUS statusNameCollision = static_cast<NTSTATUS>(0xC0000035L);
constexpr NTSTATUS statusNotADirectory = static_cast<NTSTATUS>(0xC0000103L);
constexpr NTSTATUS statusFileIsADirectory = static_cast<NTSTATUS>(0xC00000BAL);
constexpr NTSTATUS statusDeletePending = static_cast<NTSTATUS>(0xC0000056L);

// The rights a held folder is opened with: its listing (which also makes the sharing hold against
// others), the steps below it and its attributes.
constexpr ACCESS_MASK folderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// Anything but Sharing::All withholds delete sharing: while the handle is open, others can't
// rename or delete the entry, though they may read and write it.
DWORD sharingOf(Sharing sharing) {
    return sharing == Sharing::All ? shareAll : FILE_SHARE_READ | FILE_SHARE_WRITE;
}

// Native calls return their status and do not set the last error. Converting it here keeps
// Failure::code a Win32 code in both layers, so systemMessage can put it into words.
[[noreturn]] void failStatus(const char* action, const std::wstring& shown, NTSTATUS status) {
    throw Failure(action, shown, RtlNtStatusToDosError(status));
}

// An entry marked for deletion but still open somewhere can't be opened any more, so it counts as
// gone.
bool isMissing(NTSTATUS status) {
    return status == statusNameNotFound || status == statusPathNotFound || status == statusDeletePending;
}

// One name of the folder: never a path, which the relative open would walk itself.
void checkName(const std::wstring& name, const std::wstring& shown) {
    // A colon would address a stream of a file, as in name:stream, and a separator would reach
    // past the folder. The length limit keeps the byte count within the 16 bits of UNICODE_STRING:
    // 32767 characters make 65534 bytes, while 32768 would wrap to 0. openRelative relies on this
    // check and does not repeat it.
    if (name.empty() || name == L"." || name == L".." || name.find_first_of(L"\\/:") != std::wstring::npos
        || name.find(L'\0') != std::wstring::npos || name.size() > 32767) {
        throw BadName(shown);
    }
}

// The entry `name` of the folder open at `folder`, opened without following a reparse point
// (unless `entryItself` is false).
NTSTATUS openRelative(HANDLE folder, const std::wstring& name, ACCESS_MASK access, DWORD sharing, ULONG disposition,
                      ULONG options, OwnedHandle& opened, ULONG attributes = FILE_ATTRIBUTE_NORMAL,
                      bool entryItself = true) {
    // The name goes with its length in bytes and needs no terminator. The const_cast only
    // satisfies the structure's type, as the call reads the buffer.
    UNICODE_STRING text{};
    text.Buffer = const_cast<PWSTR>(name.c_str());
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES object{};
    // The folder handle as root directory is what makes the name relative: the system starts from
    // the open folder, wherever its path leads by now.
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    // FILE_SYNCHRONOUS_IO_NONALERT needs SYNCHRONIZE among the access rights, which is why the
    // callers ask for it. `opened` changes only on success.
    const NTSTATUS status =
        NtCreateFile(&handle, access, &object, &io, nullptr, attributes, sharing, disposition,
                     options | (entryItself ? FILE_OPEN_REPARSE_POINT : 0) | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (NT_SUCCESS(status)) {
        opened = OwnedHandle(handle);
    }
    return status;
}

FILE_ATTRIBUTE_TAG_INFO tagInfo(HANDLE handle, const std::wstring& shown) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) {
        fail("항목 정보를 읽을 수 없습니다", shown);
    }
    return info;
}

// What the handle holds, read on the handle itself.
Kind kindOf(HANDLE handle, const std::wstring& shown) {
    // Attributes alone can't tell a pipe or device from a file, so what looks like a file is also
    // checked by its handle type.
    const FILE_ATTRIBUTE_TAG_INFO info = tagInfo(handle, shown);
    const Kind kind = classify(info.FileAttributes, info.ReparseTag);
    return kind == Kind::File && GetFileType(handle) != FILE_TYPE_DISK ? Kind::Other : kind;
}

// Sets the file open at `handle` to go when its last handle closes (our own new files only).
bool markForDeletion(HANDLE handle) {
    // Needs a handle opened with the DELETE right, as createNew and HeldFolder::remove open
    // theirs.
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Removes a new file of ours that is being abandoned, through its own handle (never by a name,
// which may name something else by now); the error that made us abandon it is raised.
[[noreturn]] void discardOpened(OwnedHandle& file, const char* action, const std::wstring& shown, DWORD error) {
    // The order matters: marked first, then closed by the assignment, and that close removes the
    // file. createNew shares nothing, so ours is the only handle. The error arrives as a value
    // taken before these calls can change it.
    markForDeletion(file.get());
    file = OwnedHandle();
    fail(action, shown, error);
}

// Renames the file open at `file` to `name` in the folder open at `folder`.
NTSTATUS renameOpened(HANDLE file, HANDLE folder, const std::wstring& name, bool replace) {
    // The structure ends in a one-character name array, so room for the rest of the name is added
    // behind it. Its length is in bytes, 4 for "ab", with no terminator. The handle needs the
    // DELETE right, and the target folder must be on the same volume.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFORMATION) + name.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = folder;
    rename->FileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), rename->FileName);
    IO_STATUS_BLOCK io{};
    return NtSetInformationFile(file, &io, rename, static_cast<ULONG>(buffer.size()), FileRenameInformation);
}

// A new file `name` in the folder, for writing and for its own removal; nothing when the name is
// taken (by anything: a folder, a link, a file).
NTSTATUS createNew(HANDLE folder, const std::wstring& name, OwnedHandle& created) {
    // Sharing 0 keeps others from opening the file until it is finished. DELETE is asked for at
    // creation so that the same handle can later rename the file or mark it for deletion.
    return openRelative(folder, name, GENERIC_WRITE | DELETE | SYNCHRONIZE, 0, FILE_CREATE, FILE_NON_DIRECTORY_FILE,
                        created);
}

// An opened handle held as a folder if it is one; a link in its place is refused as such.
std::unique_ptr<HeldFolder> heldFolder(OwnedHandle handle, const std::wstring& shown, const char* action) {
    // The kind is read from the handle that will be kept, so nothing can be swapped between the
    // check and the use. If this throws, the parameter still owns the handle and closes it.
    switch (kindOf(handle.get(), shown)) {
    case Kind::Folder: break;
    case Kind::Link: throw LinkRefused(shown);
    default: fail(action, shown, ERROR_DIRECTORY);
    }
    return std::make_unique<HeldFolder>(std::move(handle), shown);
}

} // namespace

// The starting point for relative work. Only the last part of the path is kept from being followed
// as a link; links among its parents are resolved as usual. Steps below the folder then go through
// its handle.
std::unique_ptr<HeldFolder> HeldFolder::open(const std::wstring& path, Sharing sharing) {
    OwnedHandle handle(CreateFileW(longPath(path).c_str(), folderAccess, sharingOf(sharing), nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.valid()) {
        fail("폴더를 읽을 수 없습니다", path);
    }
    return heldFolder(std::move(handle), path, "폴더를 읽을 수 없습니다");
}

// For a folder that has to be there: absence, a file or a link raises an error. A link to a folder
// opens as itself and is refused by heldFolder, while a link to a file already fails the open and
// is recognised by asking for its kind.
std::unique_ptr<HeldFolder> HeldFolder::folder(const std::wstring& name, const std::wstring& shown,
                                               Sharing sharing) const {
    checkName(name, shown);
    OwnedHandle handle;
    const NTSTATUS status =
        openRelative(handle_.get(), name, folderAccess, sharingOf(sharing), FILE_OPEN, FILE_DIRECTORY_FILE, handle);
    if (!NT_SUCCESS(status)) {
        // A link to a file is no folder to the open: it is refused as the link it is.
        if (status == statusNotADirectory && kind(name, shown) == Kind::Link) {
            throw LinkRefused(shown);
        }
        failStatus("폴더를 읽을 수 없습니다", shown, status);
    }
    return heldFolder(std::move(handle), shown, "폴더를 읽을 수 없습니다");
}

// The forgiving counterpart of folder, suited to walking a tree: an entry that has vanished since
// it was listed, or is a file or a link, gives null. Errors such as denied access are still
// raised.
std::unique_ptr<HeldFolder> HeldFolder::subFolder(const std::wstring& name, const std::wstring& shown) const {
    checkName(name, shown);
    OwnedHandle handle;
    const NTSTATUS status =
        openRelative(handle_.get(), name, folderAccess, shareAll, FILE_OPEN, FILE_DIRECTORY_FILE, handle);
    if (!NT_SUCCESS(status)) {
        if (isMissing(status) || status == statusNotADirectory) {
            return nullptr;
        }
        failStatus("폴더를 읽을 수 없습니다", shown, status);
    }
    if (kindOf(handle.get(), shown) != Kind::Folder) {
        return nullptr;
    }
    return std::make_unique<HeldFolder>(std::move(handle), shown);
}

// FILE_OPEN_IF opens or creates in one call, so no other process can slip in between a look and
// the creation. The directory attribute applies only when the folder is created. An existing link
// is refused, not entered.
std::unique_ptr<HeldFolder> HeldFolder::ensureFolder(const std::wstring& name, const std::wstring& shown) const {
    checkName(name, shown);
    OwnedHandle handle;
    const NTSTATUS status = openRelative(handle_.get(), name, folderAccess, shareAll, FILE_OPEN_IF, FILE_DIRECTORY_FILE,
                                         handle, FILE_ATTRIBUTE_DIRECTORY);
    if (!NT_SUCCESS(status)) {
        if (status == statusNotADirectory && kind(name, shown) == Kind::Link) {
            throw LinkRefused(shown);
        }
        failStatus("폴더를 만들 수 없습니다", shown, status);
    }
    return heldFolder(std::move(handle), shown, "폴더를 만들 수 없습니다");
}

std::vector<Entry> HeldFolder::list() const {
    // The listing's position belongs to the handle: one listing at a time, each from the start.
    const std::lock_guard<std::mutex> lock(listing_);
    std::vector<Entry> entries;
    std::vector<unsigned char> buffer(64 * 1024);
    // The first call uses the restart class to rewind the handle, which an earlier listing may
    // have left at its end; the later calls continue from there, one buffer of up to 64 KiB at a
    // time.
    for (FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;; kind = FileIdBothDirectoryInfo) {
        if (!GetFileInformationByHandleEx(handle_.get(), kind, buffer.data(), static_cast<DWORD>(buffer.size()))) {
            const DWORD error = GetLastError();
            // "File not found" before any entry has been read means an empty folder; after that it
            // is an error like the others.
            if (error == ERROR_NO_MORE_FILES || (error == ERROR_FILE_NOT_FOUND && entries.empty())) {
                return entries;
            }
            fail("폴더를 읽을 수 없습니다", shown_, error);
        }
        for (std::size_t at = 0;;) {
            const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
            // The name in the record has no terminator and its length is in bytes: 10 bytes are 5
            // characters.
            const std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                // For a reparse point the listing carries its tag where extended attributes' size goes.
                const DWORD tag = (info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info->EaSize : 0;
                entries.push_back({name, classify(info->FileAttributes, tag), info->EndOfFile.QuadPart,
                                   micros(info->LastWriteTime.QuadPart)});
            }
            // Each record gives the distance to the next one, and 0 marks the last in this buffer.
            // The outer loop then asks for more until the system reports the end.
            if (info->NextEntryOffset == 0) {
                break;
            }
            at += info->NextEntryOffset;
        }
    }
}

Kind HeldFolder::kind(const std::wstring& name, const std::wstring& shown) const {
    checkName(name, shown);
    OwnedHandle handle;
    // Without a folder or file option the open accepts either, and a link is opened as itself, so
    // the answer can be Kind::Link. A missing name gives Kind::None instead of an error.
    const NTSTATUS status = openRelative(handle_.get(), name, FILE_READ_ATTRIBUTES | SYNCHRONIZE, shareAll, FILE_OPEN, 0, handle);
    if (!NT_SUCCESS(status)) {
        if (isMissing(status)) {
            return Kind::None;
        }
        failStatus("항목 정보를 읽을 수 없습니다", shown, status);
    }
    return kindOf(handle.get(), shown);
}

OwnedHandle HeldFolder::openFile(const std::wstring& name, const std::wstring& shown, Sharing sharing) const {
    checkName(name, shown);
    OwnedHandle handle;
    const NTSTATUS status =
        openRelative(handle_.get(), name, GENERIC_READ | SYNCHRONIZE, sharingOf(sharing), FILE_OPEN, FILE_NON_DIRECTORY_FILE, handle);
    if (!NT_SUCCESS(status)) {
        // A link to a folder carries the directory attribute and is refused with the same status
        // as a real folder; asking for the kind tells which exception fits.
        if (status == statusFileIsADirectory) {
            if (kind(name, shown) == Kind::Link) {
                throw LinkRefused(shown);
            }
            throw NotRegular(shown);
        }
        failStatus("파일을 읽을 수 없습니다", shown, status);
    }
    switch (kindOf(handle.get(), shown)) {
    case Kind::File: break;
    case Kind::Link: throw LinkRefused(shown);
    default: throw NotRegular(shown);
    }
    // An ordinary file is finished here. Links were refused above, so what goes on is a reparse
    // point of another sort.
    if (!(tagInfo(handle.get(), shown).FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return handle;
    }
    // A placeholder, deduplicated or compressed file gives its data only to an open that lets its
    // filter act: opened again so, and kept only when it is the very file looked at.
    OwnedHandle data;
    const NTSTATUS again = openRelative(handle_.get(), name, GENERIC_READ | SYNCHRONIZE, sharingOf(sharing), FILE_OPEN,
                                        FILE_NON_DIRECTORY_FILE, data, FILE_ATTRIBUTE_NORMAL, false);
    if (!NT_SUCCESS(again)) {
        failStatus("파일을 읽을 수 없습니다", shown, again);
    }
    BY_HANDLE_FILE_INFORMATION looked{};
    BY_HANDLE_FILE_INFORMATION opened{};
    if (!GetFileInformationByHandle(handle.get(), &looked) || !GetFileInformationByHandle(data.get(), &opened)) {
        fail("파일 정보를 읽을 수 없습니다", shown);
    }
    // Volume serial number and both halves of the file index together identify a file. The first
    // handle is still open at this point, so the index of the file looked at can't have passed to
    // a new one.
    if (looked.dwVolumeSerialNumber != opened.dwVolumeSerialNumber || looked.nFileIndexHigh != opened.nFileIndexHigh
        || looked.nFileIndexLow != opened.nFileIndexLow) {
        throw LinkRefused(shown); // swapped between the two opens
    }
    return data;
}

// A taken name is an error. Others may read and write the file while the handle is open but can't
// rename or delete it, because delete sharing is withheld.
OwnedHandle HeldFolder::createShared(const std::wstring& name, const std::wstring& shown) const {
    checkName(name, shown);
    OwnedHandle created;
    const NTSTATUS status = openRelative(handle_.get(), name, GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_CREATE, FILE_NON_DIRECTORY_FILE, created);
    if (!NT_SUCCESS(status)) {
        failStatus("파일을 만들 수 없습니다", shown, status);
    }
    return created;
}

// Copies the content only: attributes and times of the source are not carried over, so a read-only
// source gives a writable copy. Unlike writeNew, a taken name is raised as an error.
void HeldFolder::copyToNew(const std::wstring& source, const std::wstring& name, const std::wstring& shown) const {
    checkName(name, shown);
    // Looked at through the handle that is read: pipes and devices are no files to copy.
    Handle in(CreateFileW(longPath(source).c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in.valid()) {
        fail("파일을 읽을 수 없습니다", source);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(in.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(in.get(), &info)
        || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        throw NotRegular(source);
    }
    OwnedHandle out;
    if (const NTSTATUS status = createNew(handle_.get(), name, out); !NT_SUCCESS(status)) {
        failStatus("파일을 만들 수 없습니다", shown, status);
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            discardOpened(out, "파일을 읽을 수 없습니다", source, GetLastError());
        }
        // A successful read of 0 bytes is the end of the file. With the 1 MiB buffer, 2.5 MiB
        // usually takes three reads and a fourth that returns 0; an empty source gives an empty
        // file.
        if (got == 0) {
            break;
        }
        if (!writeAll(out.get(), buffer.data(), got)) {
            discardOpened(out, "파일을 쓸 수 없습니다", shown, GetLastError());
        }
    }
    if (!FlushFileBuffers(out.get())) {
        discardOpened(out, "파일을 쓸 수 없습니다", shown, GetLastError());
    }
}

// Returns false when a file, folder or link already has the name, and leaves it alone. After a
// failed write or flush the new file is removed, so no partial file stays under the name.
bool HeldFolder::writeNew(const std::wstring& name, const std::wstring& shown, const char* data, std::size_t size) const {
    checkName(name, shown);
    OwnedHandle out;
    if (const NTSTATUS status = createNew(handle_.get(), name, out); !NT_SUCCESS(status)) {
        if (status == statusNameCollision || status == statusFileIsADirectory) {
            return false;
        }
        failStatus("파일을 만들 수 없습니다", shown, status);
    }
    if (!writeAndFlush(out.get(), data, size)) {
        discardOpened(out, "파일을 쓸 수 없습니다", shown, GetLastError());
    }
    return true;
}

// `name` keeps its old content until the rename, which swaps in a file already flushed. Both names
// lie in the held folder, so the rename stays on one volume. The temporary name must be free; a
// leftover makes this fail with `name` untouched.
void HeldFolder::replace(const std::wstring& name, const std::wstring& temporary, const std::wstring& shown,
                         const char* data, std::size_t size) const {
    checkName(name, shown);
    checkName(temporary, shown);
    OwnedHandle out;
    if (const NTSTATUS status = createNew(handle_.get(), temporary, out); !NT_SUCCESS(status)) {
        failStatus("파일을 쓸 수 없습니다", shown, status);
    }
    if (!writeAndFlush(out.get(), data, size)) {
        discardOpened(out, "파일을 쓸 수 없습니다", shown, GetLastError());
    }
    // The file we wrote, renamed through its own handle into the held folder.
    if (const NTSTATUS status = renameOpened(out.get(), handle_.get(), name, true); !NT_SUCCESS(status)) {
        // Even now the handle refers to our temporary file, so discarding it can't touch the file
        // under `name`.
        discardOpened(out, "파일을 쓸 수 없습니다", shown, RtlNtStatusToDosError(status));
    }
}

// Works for folders too, as the open sets no kind. Both folders must be on one volume, because a
// rename does not copy. A taken target name ends in the same Failure as other errors.
void HeldFolder::moveNoReplace(const std::wstring& name, const HeldFolder& to, const std::wstring& toName,
                               const std::wstring& shown) const {
    checkName(name, shown);
    checkName(toName, shown);
    OwnedHandle moving;
    // The entry itself, a link too (as a rename of its name does).
    NTSTATUS status = openRelative(handle_.get(), name, DELETE | SYNCHRONIZE, shareAll, FILE_OPEN, 0, moving);
    if (NT_SUCCESS(status)) {
        status = renameOpened(moving.get(), to.handle(), toName, false);
    }
    if (!NT_SUCCESS(status)) {
        failStatus("파일을 옮길 수 없습니다", shown, status);
    }
}

// A folder is refused, and a link to a file is removed itself. A missing name is no error.
void HeldFolder::remove(const std::wstring& name, const std::wstring& shown) const {
    checkName(name, shown);
    OwnedHandle file;
    const NTSTATUS status = openRelative(handle_.get(), name, DELETE | SYNCHRONIZE, shareAll, FILE_OPEN, FILE_NON_DIRECTORY_FILE, file);
    if (!NT_SUCCESS(status)) {
        if (isMissing(status)) {
            return;
        }
        failStatus("파일을 지울 수 없습니다", shown, status);
    }
    // The file goes when `file` closes on return, or later if another process still has it open;
    // until then the name stays taken.
    if (!markForDeletion(file.get())) {
        fail("파일을 지울 수 없습니다", shown);
    }
}

namespace {

// Times before 1970 come out negative: 0 ticks give -11644473600000000.
std::int64_t microsOf(const FILETIME& time) {
    const std::int64_t ticks = (static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return ticks / 10 - 11644473600000000LL; // 100-nanosecond ticks since 1601-01-01
}

// The index is unique only within its volume, so the serial number belongs to the identity. It
// holds while the file exists; after a deletion the file system may give the index to another
// file.
FileId idOfHandle(HANDLE handle, const std::wstring& shown) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
        fail("항목 정보를 읽을 수 없습니다", shown);
    }
    return {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

} // namespace

// Does not follow a link at the end of the path, so a link and its target have different ids.
FileId idOf(const std::wstring& path) {
    Handle h(openForAttributes(longPath(path), false));
    if (!h.valid()) {
        fail("항목 정보를 읽을 수 없습니다", path);
    }
    return idOfHandle(h.get(), path);
}

// Returns false if anything has the name, even a folder, where ensureFolder would open it. True
// thus means this call made the folder. The handle obtained on the way is closed on return.
bool HeldFolder::createFolder(const std::wstring& name, const std::wstring& shown) const {
    checkName(name, shown);
    OwnedHandle handle;
    const NTSTATUS status = openRelative(handle_.get(), name, folderAccess, shareAll, FILE_CREATE, FILE_DIRECTORY_FILE,
                                         handle, FILE_ATTRIBUTE_DIRECTORY);
    if (status == statusNameCollision) {
        return false;
    }
    if (!NT_SUCCESS(status)) {
        failStatus("폴더를 만들 수 없습니다", shown, status);
    }
    return true;
}

namespace {

// The entry `name` of the folder, itself (a link too), open for looking at.
OwnedHandle openToLook(HANDLE folder, const std::wstring& name, const std::wstring& shown) {
    checkName(name, shown);
    OwnedHandle handle;
    const NTSTATUS status = openRelative(folder, name, FILE_READ_ATTRIBUTES | SYNCHRONIZE, shareAll, FILE_OPEN, 0, handle);
    if (!NT_SUCCESS(status)) {
        // Unlike HeldFolder::kind, a missing entry is an error here, since callers want facts
        // about something that exists.
        failStatus("항목 정보를 읽을 수 없습니다", shown, status);
    }
    return handle;
}

} // namespace

EntryStatus HeldFolder::status(const std::wstring& name, const std::wstring& shown) const {
    // One handle serves both the kind and the details, so they describe the same entry even if the
    // name is reused meanwhile.
    const OwnedHandle handle = openToLook(handle_.get(), name, shown);
    const Kind kind = kindOf(handle.get(), shown);
    if (kind == Kind::Link) {
        throw LinkRefused(shown);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle.get(), &info)) {
        fail("항목 정보를 읽을 수 없습니다", shown);
    }
    EntryStatus entry;
    entry.folder = kind == Kind::Folder;
    entry.size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    entry.modifiedMicros = microsOf(info.ftLastWriteTime);
    entry.createdMicros = microsOf(info.ftCreationTime);
    return entry;
}

FileId HeldFolder::id(const std::wstring& name, const std::wstring& shown) const {
    // The temporary handle lives until the end of the full expression, so it is still open while
    // the id is read. A link gives its own id.
    return idOfHandle(openToLook(handle_.get(), name, shown).get(), shown);
}

// Brings an entry in from a full path, file, folder or link alike. False means the name is taken
// and the source stays where it was. The source must be on the held folder's volume; otherwise the
// rename fails and is raised.
bool HeldFolder::moveHere(const std::wstring& from, const std::wstring& name, const std::wstring& shown) const {
    checkName(name, shown);
    // The entry itself, a link too, renamed into the held folder through its own handle.
    Handle moving(CreateFileW(longPath(from).c_str(), DELETE | SYNCHRONIZE, shareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!moving.valid()) {
        fail("파일을 옮길 수 없습니다", from);
    }
    const NTSTATUS status = renameOpened(moving.get(), handle_.get(), name, false);
    if (status == statusNameCollision) {
        return false;
    }
    if (!NT_SUCCESS(status)) {
        failStatus("파일을 옮길 수 없습니다", shown, status);
    }
    return true;
}

} // namespace quorvia::win32
