#include "platform.h"

#include "errors.h"
#include "win32_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace quorvia::platform {

namespace {

std::wstring wide(const QString& path) { return path.toStdWString(); }
QString fromWide(const std::wstring& path) { return QString::fromStdWString(path); }

// The file layer's failures as the errors the logic shows: the system's text, the path as given.
template <typename Call>
decltype(auto) translated(Call call) {
    try {
        return call();
    } catch (const win32::Failure& failure) {
        throw FileSystemError(QStringLiteral("%1: %2 (%3, errno = %4)")
                                  .arg(QString::fromUtf8(failure.action), fromWide(failure.path),
                                       fromWide(win32::systemMessage(failure.code)))
                                  .arg(failure.code));
    } catch (const win32::NotRegular& refused) {
        throw ArgumentError(QStringLiteral("일반 파일만 가져올 수 있습니다: ") + fromWide(refused.path));
    }
}

EntryType entryTypeOf(win32::Kind kind) {
    switch (kind) {
    case win32::Kind::None: return EntryType::None;
    case win32::Kind::File: return EntryType::File;
    case win32::Kind::Folder: return EntryType::Folder;
    case win32::Kind::Link: return EntryType::Link;
    case win32::Kind::Other: break;
    }
    return EntryType::Other;
}

} // namespace

const paths::Rules& pathRules() { return paths::windowsRules; }

void prepareProcess() {}

void releaseFreedMemory() {
    // The process heap gives its free blocks back by itself.
}

void limitOwnMemory(qint64 bytes) {
    // A job of its own, nested in the app's, caps the memory this process commits.
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) {
        return;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    info.ProcessMemoryLimit = static_cast<SIZE_T>(bytes);
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info) ||
        !AssignProcessToJobObject(job, GetCurrentProcess())) {
        CloseHandle(job);
    }
}

void binaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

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
    return translated([&] { return entryTypeOf(win32::entryKind(wide(path))); });
}

bool isFolder(const QString& path) { return win32::isFolder(wide(path)); }

bool isFile(const QString& path) { return win32::isFile(wide(path)); }

QString realPath(const QString& path) {
    return translated([&] { return fromWide(win32::finalPath(wide(path))); });
}

void createFolder(const QString& path) {
    translated([&] { win32::createFolder(wide(path)); });
}

void createFolders(const QString& path) {
    translated([&] { win32::createFolders(wide(path)); });
}

std::vector<FolderEntry> listFolder(const QString& path) {
    const std::vector<win32::Entry> listed = translated([&] { return win32::list(wide(path)); });
    std::vector<FolderEntry> entries;
    entries.reserve(listed.size());
    for (const win32::Entry& entry : listed) {
        entries.push_back({fromWide(entry.name), entryTypeOf(entry.kind)});
    }
    return entries;
}

FileStatus fileStatus(const QString& path) {
    const win32::Status status = translated([&] { return win32::status(wide(path)); });
    return {status.size, status.modifiedMicros};
}

FileStatus fileStatus(const QFile& opened) {
    const auto handle = reinterpret_cast<void*>(_get_osfhandle(opened.handle()));
    const win32::Status status = translated([&] { return win32::status(handle, wide(opened.fileName())); });
    return {status.size, status.modifiedMicros};
}

void copyToNewFile(const QString& source, const QString& target) {
    translated([&] { win32::copyToNew(wide(source), wide(target)); });
}

void replaceFileContent(const QString& path, const QByteArray& content) {
    const QString temporary = pathRules().join(pathRules().dirname(path), temporaryName(pathRules().basename(path)));
    translated([&] {
        win32::replaceContent(wide(path), wide(temporary), content.constData(), static_cast<size_t>(content.size()));
    });
}

bool writeNewFile(const QString& path, const QByteArray& content) {
    return translated([&] { return win32::writeNew(wide(path), content.constData(), static_cast<size_t>(content.size())); });
}

void moveNoReplace(const QString& from, const QString& to) {
    translated([&] { win32::moveNoReplace(wide(from), wide(to)); });
}

void removeFile(const QString& path) {
    translated([&] { win32::remove(wide(path)); });
}

// By path: each step is looked at (a link or junction refused) before it is used, which leaves
// the moment between the look and the use open.
struct Folder::Handle {
    QString path;

    QString at(const QString& name) const { return pathRules().join(path, name); }
};

namespace {

[[noreturn]] void refuseLink(const QString& path) {
    throw StateError(QStringLiteral("외부 연결은 사용할 수 없습니다: ") + path);
}

QStringList namesOf(const QString& relative) {
    const QStringList names = QString(relative).replace(u'\\', u'/').split(u'/');
    for (const QString& name : names) {
        if (name.isEmpty() || name == u"." || name == u"..") {
            throw ArgumentError(QStringLiteral("폴더 안의 경로가 아닙니다: ") + relative);
        }
    }
    return names;
}

void expectFolder(const QString& path) {
    switch (entryType(path)) {
    case EntryType::Folder: return;
    case EntryType::Link: refuseLink(path);
    default: listFolder(path); // the system's own error for what is there
    }
    throw FileSystemError(QStringLiteral("폴더를 읽을 수 없습니다: ") + path);
}

} // namespace

Folder Folder::open(const QString& path) {
    expectFolder(path);
    return Folder(std::make_shared<const Handle>(Handle{path}));
}

const QString& Folder::path() const { return handle_->path; }

Folder Folder::folder(const QString& relative) const {
    QString path = handle_->path;
    for (const QString& name : namesOf(relative)) {
        path = pathRules().join(path, name);
        expectFolder(path);
    }
    return Folder(std::make_shared<const Handle>(Handle{path}));
}

std::optional<Folder> Folder::subFolder(const QString& name) const {
    const QString path = handle_->at(name);
    if (platform::entryType(path) != EntryType::Folder) {
        return std::nullopt;
    }
    return Folder(std::make_shared<const Handle>(Handle{path}));
}

std::vector<FolderEntry> Folder::list() const { return listFolder(handle_->path); }

EntryType Folder::entryType(const QString& name) const { return platform::entryType(handle_->at(name)); }

std::unique_ptr<QFile> Folder::openFile(const QString& relative) const {
    const QStringList names = namesOf(relative);
    QString path = handle_->path;
    for (qsizetype i = 0; i + 1 < names.size(); ++i) {
        path = pathRules().join(path, names[i]);
        expectFolder(path);
    }
    path = pathRules().join(path, names.last());
    const EntryType type = platform::entryType(path);
    if (type == EntryType::Link) {
        refuseLink(path);
    }
    if (type != EntryType::File && type != EntryType::None) {
        throw ArgumentError(QStringLiteral("일반 파일만 읽을 수 있습니다: ") + path);
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        throw FileSystemError(QStringLiteral("파일을 읽을 수 없습니다: %1 (%2)").arg(path, file->errorString()));
    }
    return file;
}

void Folder::copyToNewFile(const QString& source, const QString& name, const QString& shownAs) const {
    const std::wstring target = wide(handle_->at(name));
    translated([&] {
        try {
            win32::copyToNew(wide(source), target);
        } catch (win32::Failure& failure) {
            if (!shownAs.isEmpty() && failure.path == target) {
                failure.path = wide(shownAs);
            }
            throw;
        }
    });
}

void Folder::moveNoReplace(const QString& name, const Folder& to, const QString& toName) const {
    platform::moveNoReplace(handle_->at(name), to.handle_->at(toName));
}

void Folder::removeFile(const QString& name) const { platform::removeFile(handle_->at(name)); }

void Folder::replaceFile(const QString& name, const QByteArray& content) const {
    platform::replaceFileContent(handle_->at(name), content);
}

bool Folder::writeNewFile(const QString& name, const QByteArray& content) const {
    return platform::writeNewFile(handle_->at(name), content);
}

Folder Folder::ensureFolder(const QString& name) const {
    if (entryType(name) == EntryType::None) {
        try {
            createFolder(handle_->at(name));
        } catch (const FileSystemError&) {
            // Made meanwhile by another: the look below decides.
        }
    }
    return folder(name);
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

QByteArray sqliteFileName(const QString& path) { return path.toUtf8(); }

QString openerProgram() { return QStringLiteral("explorer.exe"); }

std::optional<QString> openerFailure(bool, int) { return std::nullopt; }

} // namespace quorvia::platform
