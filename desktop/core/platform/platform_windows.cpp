#include "platform.h"

#include "errors.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace quorvia::platform {

namespace {

std::wstring wide(const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); }

[[noreturn]] void throwLastError(const QString& action, const QString& path) {
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString system = text ? QString::fromWCharArray(text).trimmed() : QString::number(code);
    LocalFree(text);
    throw FileSystemError(QStringLiteral("%1: %2 (%3, errno = %4)").arg(action, path, system).arg(code));
}

DWORD attributes(const QString& path) { return GetFileAttributesW(wide(path).c_str()); }

bool missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME
        || error == ERROR_BAD_NETPATH;
}

} // namespace

const paths::Rules& pathRules() { return paths::windowsRules; }

void prepareProcess() {}

std::optional<QString> profileFolder() { return environment("USERPROFILE"); }

std::optional<QString> localAppData() { return environment("LOCALAPPDATA"); }

QString currentFolder() { return QDir::toNativeSeparators(QDir::currentPath()); }

QString documentsKnownFolder() {
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path);
    if (FAILED(result)) {
        CoTaskMemFree(path);
        throw StateError(QStringLiteral("Documents 폴더 위치를 알 수 없습니다. (HRESULT 0x%1)")
                             .arg(static_cast<quint32>(result), 8, 16, QLatin1Char('0')));
    }
    const QString folder = QString::fromWCharArray(path);
    CoTaskMemFree(path);
    return folder;
}

EntryType entryType(const QString& path) {
    const DWORD attrs = attributes(path);
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        if (missing(GetLastError())) {
            return EntryType::None;
        }
        throwLastError(QStringLiteral("항목 정보를 읽을 수 없습니다"), path);
    }
    // Symbolic links and junctions are both reparse points.
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
        return EntryType::Link;
    }
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
        return EntryType::Folder;
    }
    return (attrs & FILE_ATTRIBUTE_DEVICE) ? EntryType::Other : EntryType::File;
}

bool isFolder(const QString& path) {
    const DWORD attrs = attributes(path);
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool isFile(const QString& path) {
    HANDLE h = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool file = GetFileInformationByHandle(h, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(h);
    return file;
}

QString realPath(const QString& path) {
    HANDLE h = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        throwLastError(QStringLiteral("실제 경로를 확인할 수 없습니다"), path);
    }
    wchar_t buffer[32768];
    const DWORD length = GetFinalPathNameByHandleW(h, buffer, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(h);
    if (length == 0 || length >= 32768) {
        throwLastError(QStringLiteral("실제 경로를 확인할 수 없습니다"), path);
    }
    QString result = QString::fromWCharArray(buffer, length);
    if (result.startsWith(QStringLiteral("\\\\?\\UNC\\"))) {
        result = QStringLiteral("\\\\") + result.mid(8);
    } else if (result.startsWith(QStringLiteral("\\\\?\\"))) {
        result = result.mid(4);
    }
    return result;
}

void createFolder(const QString& path) {
    if (!CreateDirectoryW(wide(path).c_str(), nullptr)) {
        throwLastError(QStringLiteral("폴더를 만들 수 없습니다"), path);
    }
}

void createFolders(const QString& path) {
    if (isFolder(path)) {
        return;
    }
    const QString parent = pathRules().dirname(path);
    if (parent != path) {
        createFolders(parent);
    }
    if (!CreateDirectoryW(wide(path).c_str(), nullptr)
        && !(GetLastError() == ERROR_ALREADY_EXISTS && isFolder(path))) {
        throwLastError(QStringLiteral("폴더를 만들 수 없습니다"), path);
    }
}

std::vector<FolderEntry> listFolder(const QString& path) {
    WIN32_FIND_DATAW data{};
    const std::wstring pattern = wide(pathRules().join(path, QStringLiteral("*")));
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        throwLastError(QStringLiteral("폴더를 읽을 수 없습니다"), path);
    }
    std::vector<FolderEntry> entries;
    do {
        const QString name = QString::fromWCharArray(data.cFileName);
        if (name == u"." || name == u"..") {
            continue;
        }
        EntryType type = EntryType::File;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            type = EntryType::Link;
        } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            type = EntryType::Folder;
        } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) {
            type = EntryType::Other;
        }
        entries.push_back({name, type});
    } while (FindNextFileW(find, &data));
    const DWORD error = GetLastError();
    FindClose(find);
    if (error != ERROR_NO_MORE_FILES) {
        SetLastError(error);
        throwLastError(QStringLiteral("폴더를 읽을 수 없습니다"), path);
    }
    return entries;
}

FileStatus fileStatus(const QString& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) {
        throwLastError(QStringLiteral("파일 정보를 읽을 수 없습니다"), path);
    }
    const qint64 size = (static_cast<qint64>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    const qint64 ticks = (static_cast<qint64>(data.ftLastWriteTime.dwHighDateTime) << 32)
        | data.ftLastWriteTime.dwLowDateTime;
    // 100-nanosecond ticks since 1601-01-01.
    return {size, ticks / 10 - 11644473600000000LL};
}

void copyToNewFile(const QString& source, const QString& target) {
    // The source is looked at through an open handle: pipes and devices are no files to copy.
    HANDLE in = CreateFileW(wide(source).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (in == INVALID_HANDLE_VALUE) {
        throwLastError(QStringLiteral("파일을 읽을 수 없습니다"), source);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular = GetFileType(in) == FILE_TYPE_DISK && GetFileInformationByHandle(in, &info)
        && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(in);
    if (!regular) {
        throw ArgumentError(QStringLiteral("일반 파일만 가져올 수 있습니다: ") + source);
    }
    if (!CopyFileW(wide(source).c_str(), wide(target).c_str(), TRUE)) {
        throwLastError(QStringLiteral("파일을 복사할 수 없습니다"), target);
    }
    // The copy takes the source's read-only attribute, which would refuse the flush below and
    // the removal of a failed copy: our copy is an ordinary file.
    const DWORD attributes = GetFileAttributesW(wide(target).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetFileAttributesW(wide(target).c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    HANDLE h = CreateFileW(wide(target).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool flushed = h != INVALID_HANDLE_VALUE && FlushFileBuffers(h);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
    }
    if (!flushed) {
        const DWORD error = GetLastError();
        SetFileAttributesW(wide(target).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(wide(target).c_str());
        SetLastError(error);
        throwLastError(QStringLiteral("파일을 쓸 수 없습니다"), target);
    }
}

void replaceFileContent(const QString& path, const QByteArray& content) {
    const QString temporary = path + QStringLiteral(".%1.tmp").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    HANDLE out = CreateFileW(wide(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        throwLastError(QStringLiteral("파일을 쓸 수 없습니다"), path);
    }
    DWORD written = 0;
    const bool ok = WriteFile(out, content.constData(), static_cast<DWORD>(content.size()), &written, nullptr)
        && written == static_cast<DWORD>(content.size()) && FlushFileBuffers(out);
    const DWORD error = GetLastError();
    CloseHandle(out);
    // Replacing moves over the name itself; a link there is replaced, not followed.
    if (!ok || !MoveFileExW(wide(temporary).c_str(), wide(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD failure = ok ? GetLastError() : error;
        DeleteFileW(wide(temporary).c_str());
        SetLastError(failure);
        throwLastError(QStringLiteral("파일을 쓸 수 없습니다"), path);
    }
}

bool writeNewFile(const QString& path, const QByteArray& content) {
    // CREATE_NEW refuses a name taken since any earlier look.
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            return false;
        }
        throwLastError(QStringLiteral("파일을 만들 수 없습니다"), path);
    }
    bool written = true;
    for (qsizetype done = 0; written && done < content.size();) {
        const DWORD chunk = static_cast<DWORD>(std::min<qsizetype>(content.size() - done, 1 << 30));
        DWORD put = 0;
        written = WriteFile(h, content.constData() + done, chunk, &put, nullptr) != 0;
        done += put;
    }
    written = written && FlushFileBuffers(h);
    const DWORD error = GetLastError();
    CloseHandle(h);
    if (!written) {
        DeleteFileW(wide(path).c_str());
        SetLastError(error);
        throwLastError(QStringLiteral("파일을 쓸 수 없습니다"), path);
    }
    return true;
}

void moveNoReplace(const QString& from, const QString& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    if (!MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
        throwLastError(QStringLiteral("파일을 옮길 수 없습니다"), to);
    }
}

void removeFile(const QString& path) {
    if (!DeleteFileW(wide(path).c_str()) && !missing(GetLastError())) {
        throwLastError(QStringLiteral("파일을 지울 수 없습니다"), path);
    }
}

namespace {

// One job for all children, closed only by the system when the app ends, which ends them too.
HANDLE killOnCloseJob() {
    static const HANDLE job = [] {
        HANDLE h = CreateJobObjectW(nullptr, nullptr);
        if (!h) {
            return HANDLE(nullptr);
        }
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(h, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(h);
            return HANDLE(nullptr);
        }
        return h;
    }();
    return job;
}

} // namespace

void bindChildToProcess(QProcess& process) {
    // A process joins a job only once it exists; `started` comes before the child can be waited on.
    QObject::connect(&process, &QProcess::started, &process, [&process] {
        const HANDLE job = killOnCloseJob();
        if (!job) {
            return;
        }
        const HANDLE child = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(process.processId()));
        if (child) {
            AssignProcessToJobObject(job, child);
            CloseHandle(child);
        }
    });
}

bool processExists(qint64 pid) {
    if (pid <= 0 || pid > MAXDWORD) {
        return false;
    }
    const HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!h) {
        // Someone else's process: it exists, we just may not look at it.
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    DWORD code = 0;
    const bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return running;
}

// FFmpeg takes "/" on Windows too, and the list then holds one form of path only.
QString concatListPath(const QString& path) { return QString(path).replace(u'\\', u'/'); }

QString executableSuffix() { return QStringLiteral(".exe"); }

QString openerProgram() { return QStringLiteral("explorer.exe"); }

std::optional<QString> openerFailure(bool, int) { return std::nullopt; }

} // namespace quorvia::platform
