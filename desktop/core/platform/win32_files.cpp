#include "win32_files.h"

#include <windows.h>

#include <algorithm>
#include <utility>

namespace quorvia::win32 {

Failure::Failure(std::string what, std::wstring where, unsigned long error)
    : std::runtime_error(what + " (" + std::to_string(error) + ")"), action(std::move(what)), path(std::move(where)),
      code(error) {}

NotRegular::NotRegular(std::wstring source) : std::runtime_error("not a regular file"), path(std::move(source)) {}

std::wstring systemMessage(unsigned long code) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = text ? text : std::to_wstring(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
        message.pop_back();
    }
    return message;
}

namespace {

[[noreturn]] void fail(const char* action, const std::wstring& path, DWORD code = GetLastError()) {
    throw Failure(action, path, code);
}

bool missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME
        || error == ERROR_BAD_NETPATH || error == ERROR_DIRECTORY;
}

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
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE get() const { return h_; }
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
    return CreateFileW(longName.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
}

// Length of "\\?\C:\" or "\\?\UNC\server\share\" at the start of a long path.
std::size_t rootLength(const std::wstring& path) {
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        std::size_t at = path.find(L'\\', 8);
        at = at == std::wstring::npos ? at : path.find(L'\\', at + 1);
        return at == std::wstring::npos ? path.size() : at + 1;
    }
    return std::min<std::size_t>(path.size(), 7);
}

std::wstring parentOf(const std::wstring& longName) {
    const std::size_t root = rootLength(longName);
    const std::size_t cut = longName.find_last_of(L'\\');
    return cut == std::wstring::npos || cut < root ? longName : longName.substr(0, std::max(cut, root));
}

} // namespace

bool isLinkTag(unsigned long reparseTag) {
    return reparseTag == IO_REPARSE_TAG_SYMLINK || reparseTag == IO_REPARSE_TAG_MOUNT_POINT;
}

Kind classify(unsigned long attributes, unsigned long reparseTag) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && isLinkTag(reparseTag)) {
        return Kind::Link;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return Kind::Folder;
    }
    return (attributes & FILE_ATTRIBUTE_DEVICE) ? Kind::Other : Kind::File;
}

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
    if (length >= full.size()) {
        full.resize(length);
        length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (length == 0 || length >= full.size()) {
        fail("경로를 해석할 수 없습니다", path);
    }
    full.resize(length);
    return longForm(full);
}

Kind entryKind(const std::wstring& path) {
    const std::wstring name = longPath(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (missing(GetLastError())) {
            return Kind::None;
        }
        fail("항목 정보를 읽을 수 없습니다", path);
    }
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
    Handle h(openForAttributes(longPath(path), true));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h.valid() || !GetFileInformationByHandle(h.get(), &info)) {
        return INVALID_FILE_ATTRIBUTES;
    }
    return GetFileType(h.get()) == FILE_TYPE_DISK ? info.dwFileAttributes : FILE_ATTRIBUTE_DEVICE;
}

} // namespace

bool isFolder(const std::wstring& path) {
    const DWORD attributes = followedAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool isFile(const std::wstring& path) {
    const DWORD attributes = followedAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

std::wstring finalPath(const std::wstring& path) {
    Handle h(openForAttributes(longPath(path), true));
    if (!h.valid()) {
        fail("실제 경로를 확인할 수 없습니다", path);
    }
    std::wstring buffer(1024, L'\0');
    DWORD length = 0;
    // Too small a buffer is reported by the size it needs, or (Wine) as ERROR_MORE_DATA.
    while (true) {
        length = GetFinalPathNameByHandleW(h.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length >= buffer.size()) {
            buffer.resize(length + 1);
        } else if (length == 0 && GetLastError() == ERROR_MORE_DATA && buffer.size() < 65536) {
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
        if (parent == at) {
            break;
        }
        at = parent;
    }
    for (auto it = missingFolders.rbegin(); it != missingFolders.rend(); ++it) {
        if (!CreateDirectoryW(it->c_str(), nullptr) && !(GetLastError() == ERROR_ALREADY_EXISTS && isFolder(*it))) {
            fail("폴더를 만들 수 없습니다", shortForm(*it));
        }
    }
}

std::vector<Entry> list(const std::wstring& folder) {
    WIN32_FIND_DATAW data{};
    const std::wstring pattern = longPath(folder) + L"\\*";
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        fail("폴더를 읽을 수 없습니다", folder);
    }
    std::vector<Entry> entries;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        // For a reparse point the listing carries its tag.
        const DWORD tag = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? data.dwReserved0 : 0;
        entries.push_back({name, classify(data.dwFileAttributes, tag)});
    } while (FindNextFileW(find, &data));
    const DWORD error = GetLastError();
    FindClose(find);
    if (error != ERROR_NO_MORE_FILES) {
        fail("폴더를 읽을 수 없습니다", folder, error);
    }
    return entries;
}

Status status(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(longPath(path).c_str(), GetFileExInfoStandard, &data)) {
        fail("파일 정보를 읽을 수 없습니다", path);
    }
    const std::int64_t size = (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    const std::int64_t ticks =
        (static_cast<std::int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    // 100-nanosecond ticks since 1601-01-01.
    return {size, ticks / 10 - 11644473600000000LL};
}

Status status(void* handle, const std::wstring& shown) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(static_cast<HANDLE>(handle), &info)) {
        fail("파일 정보를 읽을 수 없습니다", shown);
    }
    const std::int64_t size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const std::int64_t ticks =
        (static_cast<std::int64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    return {size, ticks / 10 - 11644473600000000LL};
}

namespace {

// Writes all of it in pieces the system takes (a DWORD each), then flushes.
bool writeAndFlush(HANDLE h, const char* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD put = 0;
        if (!WriteFile(h, data + done, chunk, &put, nullptr)) {
            return false;
        }
        done += put;
    }
    return FlushFileBuffers(h) != 0;
}

// Removes a file of ours that is being abandoned, read-only or not; the error that made us
// abandon it is raised.
[[noreturn]] void discard(const std::wstring& longName, const char* action, const std::wstring& shown, DWORD error) {
    SetFileAttributesW(longName.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(longName.c_str());
    fail(action, shown, error);
}

} // namespace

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
    Handle out(CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.valid() || !FlushFileBuffers(out.get())) {
        const DWORD error = GetLastError();
        out.close();
        discard(to, "파일을 쓸 수 없습니다", target, error);
    }
}

void replaceContent(const std::wstring& path, const std::wstring& temporaryPath, const char* data, std::size_t size) {
    const std::wstring name = longPath(path);
    const std::wstring temporary = longPath(temporaryPath);
    Handle out(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.valid()) {
        fail("파일을 쓸 수 없습니다", path);
    }
    const bool written = writeAndFlush(out.get(), data, size);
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

void moveNoReplace(const std::wstring& from, const std::wstring& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    if (!MoveFileExW(longPath(from).c_str(), longPath(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
        fail("파일을 옮길 수 없습니다", to);
    }
}

void remove(const std::wstring& path) {
    if (!DeleteFileW(longPath(path).c_str()) && !missing(GetLastError())) {
        fail("파일을 지울 수 없습니다", path);
    }
}

} // namespace quorvia::win32
