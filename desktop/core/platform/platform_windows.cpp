#include "platform.h"

#include "errors.h"
#include "folder_windows.h"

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

bool ownMemoryLimitApplies() {
    // Wine accepts a job's memory limit but does not enforce it.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr;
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

namespace {


Folder::Handle* newHandle(std::unique_ptr<win32::HeldFolder> held, QString path) {
    return new Folder::Handle{std::move(held), std::move(path)};
}

// The folders `names` (the first `count`) one below the other from `from`, each opened from the
// one before; the last one and its path.
std::pair<std::unique_ptr<win32::HeldFolder>, QString> openFolders(const Folder::Handle& from, const QStringList& names,
                                                                   qsizetype count) {
    std::unique_ptr<win32::HeldFolder> current;
    QString path = from.path;
    for (qsizetype i = 0; i < count; ++i) {
        path = pathRules().join(path, names[i]);
        const win32::HeldFolder& parent = current ? *current : *from.held;
        current = throughHandles([&] { return parent.folder(wide(names[i]), wide(path)); });
    }
    return {std::move(current), path};
}

} // namespace

Folder Folder::open(const QString& path) {
    auto held = throughHandles([&] { return win32::HeldFolder::open(wide(path)); });
    return Folder(std::shared_ptr<const Handle>(newHandle(std::move(held), path)));
}

const QString& Folder::path() const { return handle_->path; }

Folder Folder::folder(const QString& relative) const {
    const QStringList names = namesOf(relative);
    auto [held, path] = openFolders(*handle_, names, names.size());
    return Folder(std::shared_ptr<const Handle>(newHandle(std::move(held), path)));
}

std::optional<Folder> Folder::subFolder(const QString& name) const {
    auto held = throughHandles([&] { return handle_->held->subFolder(wide(name), handle_->shownAt(name)); });
    if (!held) {
        return std::nullopt;
    }
    return Folder(std::shared_ptr<const Handle>(newHandle(std::move(held), handle_->at(name))));
}

std::vector<FolderEntry> Folder::list() const {
    const std::vector<win32::Entry> listed = throughHandles([&] { return handle_->held->list(); });
    std::vector<FolderEntry> entries;
    entries.reserve(listed.size());
    for (const win32::Entry& entry : listed) {
        FolderEntry put{fromWide(entry.name), entryTypeOf(entry.kind)};
        if (put.type == EntryType::File) {
            put.size = entry.size;
            put.modifiedMicros = entry.modifiedMicros;
        }
        entries.push_back(std::move(put));
    }
    return entries;
}

// The listing carries each file's size and time of change.
std::vector<FolderEntry> Folder::listWithStatus() const { return list(); }

EntryType Folder::entryType(const QString& name) const {
    return entryTypeOf(throughHandles([&] { return handle_->held->kind(wide(name), handle_->shownAt(name)); }));
}

std::unique_ptr<QFile> Folder::openFile(const QString& relative) const {
    const QStringList names = namesOf(relative);
    auto [folder, folderPath] = openFolders(*handle_, names, names.size() - 1);
    const win32::HeldFolder& parent = folder ? *folder : *handle_->held;
    const QString path = pathRules().join(folder ? folderPath : handle_->path, names.last());
    win32::OwnedHandle opened = throughHandles([&] {
        try {
            return parent.openFile(wide(names.last()), wide(path));
        } catch (const win32::NotRegular&) {
            throw ArgumentError(QStringLiteral("일반 파일만 읽을 수 있습니다: ") + path);
        }
    });
    // Qt reads it through the C runtime's descriptor, which owns the handle from here on.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(opened.get()), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        throw FileSystemError(QStringLiteral("파일을 읽을 수 없습니다: ") + path);
    }
    opened.release();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        _close(fd);
        throw FileSystemError(QStringLiteral("파일을 읽을 수 없습니다: %1 (%2)").arg(path, file->errorString()));
    }
    return file;
}

void Folder::copyToNewFile(const QString& source, const QString& name, const QString& shownAs) const {
    const std::wstring shown = shownAs.isEmpty() ? handle_->shownAt(name) : wide(shownAs);
    throughHandles([&] { handle_->held->copyToNew(wide(source), wide(name), shown); });
}

void Folder::moveNoReplace(const QString& name, const Folder& to, const QString& toName) const {
    throughHandles([&] { handle_->held->moveNoReplace(wide(name), *to.handle_->held, wide(toName), to.handle_->shownAt(toName)); });
}

void Folder::removeFile(const QString& name) const {
    throughHandles([&] { handle_->held->remove(wide(name), handle_->shownAt(name)); });
}

void Folder::replaceFile(const QString& name, const QByteArray& content) const {
    throughHandles([&] {
        handle_->held->replace(wide(name), wide(temporaryName(name)), handle_->shownAt(name), content.constData(),
                               static_cast<size_t>(content.size()));
    });
}

bool Folder::writeNewFile(const QString& name, const QByteArray& content) const {
    return throughHandles([&] {
        return handle_->held->writeNew(wide(name), handle_->shownAt(name), content.constData(),
                                       static_cast<size_t>(content.size()));
    });
}

Folder Folder::ensureFolder(const QString& name) const {
    auto held = throughHandles([&] { return handle_->held->ensureFolder(wide(name), handle_->shownAt(name)); });
    return Folder(std::shared_ptr<const Handle>(newHandle(std::move(held), handle_->at(name))));
}

bool Folder::createFolder(const QString& name) const {
    return throughHandles([&] { return handle_->held->createFolder(wide(name), handle_->shownAt(name)); });
}

EntryStatus Folder::status(const QString& name) const {
    const win32::EntryStatus entry = throughHandles([&] { return handle_->held->status(wide(name), handle_->shownAt(name)); });
    EntryStatus status;
    status.folder = entry.folder;
    status.size = entry.folder ? 0 : entry.size;
    status.modifiedMicros = entry.modifiedMicros;
    status.createdMicros = entry.createdMicros;
    return status;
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

void runInBackground() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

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

std::optional<qint64> processStartedMicros(qint64 pid) {
    if (pid <= 0 || pid > MAXDWORD) {
        return std::nullopt;
    }
    const HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!h) {
        return std::nullopt;
    }
    FILETIME created{}, exited{}, kernel{}, user{};
    const bool known = GetProcessTimes(h, &created, &exited, &kernel, &user);
    CloseHandle(h);
    if (!known) {
        return std::nullopt;
    }
    // In 100 ns since 1601-01-01.
    const qint64 since1601 = (qint64(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    return since1601 / 10 - 11'644'473'600'000'000LL;
}

// FFmpeg takes "/" on Windows too, and the list then holds one form of path only.
QString concatListPath(const QString& path) { return QString(path).replace(u'\\', u'/'); }

bool nameFitsFolderEntry(const QString& name) { return name.size() <= MAX_PATH - 5; } // 255: NTFS's limit

QString executableSuffix() { return QStringLiteral(".exe"); }

QByteArray sqliteFileName(const QString& path) { return path.toUtf8(); }

QString openerProgram() { return QStringLiteral("explorer.exe"); }

// explorer.exe reads "/select," and the path as two arguments, so the path may be quoted alone.
QStringList showInFolderArguments(const QString& path) { return {QStringLiteral("/select,"), path}; }

std::optional<QString> openerFailure(bool, int) { return std::nullopt; }

} // namespace quorvia::platform
