#include "platform.h"

#include "errors.h"
#include "folder_posix.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace quorvia::platform {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(-1); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

Place placeOf(const QString& path) { return {AT_FDCWD, native(path), path}; }

EntryType typeOfMode(mode_t mode) {
    if (S_ISLNK(mode)) {
        return EntryType::Link;
    }
    if (S_ISDIR(mode)) {
        return EntryType::Folder;
    }
    if (S_ISREG(mode)) {
        return EntryType::File;
    }
    return EntryType::Other;
}

EntryType typeAt(const Place& place) {
    struct stat st {};
    if (::fstatat(place.dir, place.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return EntryType::None;
        }
        throwErrno(QStringLiteral("항목 정보를 읽을 수 없습니다"), place.shown, errno);
    }
    return typeOfMode(st.st_mode);
}

QString listingFailure() { return QStringLiteral("폴더를 읽을 수 없습니다"); }

qint64 modifiedMicros(const struct stat& st) {
    return static_cast<qint64>(st.st_mtim.tv_sec) * 1000000 + st.st_mtim.tv_nsec / 1000;
}

// The entries of the folder open at `fd`, which this takes over; with `status` each regular file
// is looked at, relative to the folder, without following a link.
std::vector<FolderEntry> listDescriptor(int fd, const QString& path, bool status = false) {
    DirHandle dir(::fdopendir(fd));
    if (!dir) {
        const int err = errno;
        ::close(fd);
        throwErrno(listingFailure(), path, err);
    }
    std::vector<FolderEntry> entries;
    errno = 0;
    while (dirent* entry = ::readdir(dir.get())) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
            continue;
        }
        EntryType type = EntryType::Other;
        switch (entry->d_type) {
        case DT_LNK: type = EntryType::Link; break;
        case DT_DIR: type = EntryType::Folder; break;
        case DT_REG: type = EntryType::File; break;
        case DT_UNKNOWN: {
            // A file system that leaves the type out. An entry that can't be looked at is one
            // entry of unknown kind, not a folder that can't be listed.
            struct stat st {};
            if (::fstatat(::dirfd(dir.get()), name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                type = typeOfMode(st.st_mode);
            }
            break;
        }
        default: break;
        }
        FolderEntry listed{QFile::decodeName(name), type};
        if (status && type == EntryType::File) {
            struct stat st {};
            if (::fstatat(::dirfd(dir.get()), name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                listed.type = typeOfMode(st.st_mode);
                listed.size = static_cast<qint64>(st.st_size);
                listed.modifiedMicros = modifiedMicros(st);
            } else if (errno != ENOENT) {
                // A folder that can be listed but not searched hides its files.
                const int err = errno;
                try {
                    throwErrno(QStringLiteral("항목 정보를 읽을 수 없습니다"), pathRules().join(path, listed.name), err);
                } catch (const FileSystemError& error) {
                    listed.failure = displayForm(error);
                }
            }
        }
        entries.push_back(std::move(listed));
        errno = 0;
    }
    if (errno != 0) {
        throwErrno(listingFailure(), path, errno);
    }
    return entries;
}

} // namespace

const paths::Rules& pathRules() { return paths::posixRules; }

void prepareProcess() {
    // Without TZ, glibc re-examines /etc/localtime on every local-time conversion, which made
    // reading dated notes several times slower than the query itself.
    if (!qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", ":/etc/localtime");
    }
    // The tree watch holds each folder of the root open: as many descriptors as the system allows.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

void releaseFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void limitOwnMemory(qint64 bytes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    (void)bytes;
#else
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    ::setrlimit(RLIMIT_AS, &limit);
#endif
}

bool ownMemoryLimitApplies() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}

void binaryStandardStreams() {}

std::optional<QString> profileFolder() {
    if (auto profile = environment("USERPROFILE")) {
        return profile;
    }
    return environment("HOME");
}

std::optional<QString> localAppData() {
    if (auto local = environment("LOCALAPPDATA")) {
        return local;
    }
    if (auto xdg = environment("XDG_DATA_HOME"); xdg && !xdg->isEmpty()) {
        return xdg;
    }
    if (auto home = environment("HOME")) {
        return pathRules().join(pathRules().join(*home, QStringLiteral(".local")), QStringLiteral("share"));
    }
    return std::nullopt;
}

QString currentFolder() { return QDir::currentPath(); }

QString documentsKnownFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) {
        throw StateError(QStringLiteral("Documents 폴더 위치를 알 수 없습니다."));
    }
    return folder;
}

EntryType entryType(const QString& path) { return typeAt(placeOf(path)); }

bool isFolder(const QString& path) {
    struct stat st {};
    return ::stat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const QString& path) {
    struct stat st {};
    return ::stat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString realPath(const QString& path) {
    // The kernel names what an O_PATH descriptor refers to in three calls, where realpath()
    // walks and reads every component; a scan asks this once or twice per entry.
    const int fd = ::open(native(path).constData(), O_PATH | O_CLOEXEC);
    if (fd >= 0) {
        char buffer[PATH_MAX];
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer);
        ::close(fd);
        if (length > 0 && length < static_cast<ssize_t>(sizeof buffer) && buffer[0] == '/') {
            return QFile::decodeName(QByteArray(buffer, length));
        }
    }
    char buffer[PATH_MAX];
    if (::realpath(native(path).constData(), buffer) == nullptr) {
        throwErrno(QStringLiteral("실제 경로를 확인할 수 없습니다"), path, errno);
    }
    return QFile::decodeName(buffer);
}

void createFolder(const QString& path) {
    if (::mkdir(native(path).constData(), 0777) != 0) {
        throwErrno(QStringLiteral("폴더를 만들 수 없습니다"), path, errno);
    }
}

void createFolders(const QString& path) {
    if (isFolder(path)) {
        return;
    }
    const auto& rules = pathRules();
    const QString parent = rules.dirname(path);
    if (parent != path) {
        createFolders(parent);
    }
    if (::mkdir(native(path).constData(), 0777) != 0 && !(errno == EEXIST && isFolder(path))) {
        throwErrno(QStringLiteral("폴더를 만들 수 없습니다"), path, errno);
    }
}

std::vector<FolderEntry> listFolder(const QString& path) {
    const int fd = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throwErrno(listingFailure(), path, errno);
    }
    return listDescriptor(fd, path);
}

FileStatus fileStatus(const QString& path) {
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0) {
        throwErrno(QStringLiteral("파일 정보를 읽을 수 없습니다"), path, errno);
    }
    return {static_cast<qint64>(st.st_size), modifiedMicros(st)};
}

FileStatus fileStatus(const QFile& opened) {
    struct stat st {};
    if (::fstat(opened.handle(), &st) != 0) {
        throwErrno(QStringLiteral("파일 정보를 읽을 수 없습니다"), opened.fileName(), errno);
    }
    return {static_cast<qint64>(st.st_size), modifiedMicros(st)};
}

namespace {

// Writes all of `data`; 0, or the errno of the failed write.
int writeAll(int fd, const char* data, size_t size) {
    for (size_t done = 0; done < size;) {
        const ssize_t put = ::write(fd, data + done, size - done);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        done += static_cast<size_t>(put);
    }
    return 0;
}

// Ends the writing of a file that this call created: the file goes and the error is raised.
[[noreturn]] void discardNewFile(Descriptor& out, const Place& created, const QString& action, const QString& shown,
                                 int err) {
    if (out.get() >= 0) {
        ::close(out.release());
    }
    ::unlinkat(created.dir, created.name.constData(), 0);
    throwErrno(action, shown, err);
}

// On disk before closing, so that the file that a name points to is never partly written.
void syncAndClose(Descriptor& out, const Place& created) {
    const QString action = QStringLiteral("파일을 쓸 수 없습니다");
    if (::fsync(out.get()) != 0) {
        discardNewFile(out, created, action, created.shown, errno);
    }
    if (::close(out.release()) != 0) {
        const int err = errno;
        ::unlinkat(created.dir, created.name.constData(), 0);
        throwErrno(action, created.shown, err);
    }
}

void copyToNew(const QString& source, const Place& target) {
    // Not blocking on open: a pipe without a writer would hold the worker forever.
    Descriptor in(::open(native(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (in.get() < 0) {
        throwErrno(QStringLiteral("파일을 읽을 수 없습니다"), source, errno);
    }
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) {
        throwErrno(QStringLiteral("파일 정보를 읽을 수 없습니다"), source, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        throw ArgumentError(QStringLiteral("일반 파일만 가져올 수 있습니다: ") + source);
    }
    ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);
    Descriptor out(::openat(target.dir, target.name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0666));
    if (out.get() < 0) {
        throwErrno(QStringLiteral("파일을 만들 수 없습니다"), target.shown, errno);
    }
    std::vector<char> buffer(1 << 20);
    while (true) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            discardNewFile(out, target, QStringLiteral("파일을 읽을 수 없습니다"), source, errno);
        }
        if (got == 0) {
            break;
        }
        if (const int err = writeAll(out.get(), buffer.data(), static_cast<size_t>(got))) {
            discardNewFile(out, target, QStringLiteral("파일을 쓸 수 없습니다"), target.shown, err);
        }
    }
    syncAndClose(out, target);
}

void moveWithoutReplacing(const Place& from, const Place& to) {
    if (::renameat2(from.dir, from.name.constData(), to.dir, to.name.constData(), RENAME_NOREPLACE) == 0) {
        return;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        throwErrno(QStringLiteral("파일을 옮길 수 없습니다"), to.shown, errno);
    }
    // A file system without RENAME_NOREPLACE: a hard link fails just the same when the name is taken.
    if (::linkat(from.dir, from.name.constData(), to.dir, to.name.constData(), 0) != 0) {
        throwErrno(QStringLiteral("파일을 옮길 수 없습니다"), to.shown, errno);
    }
    ::unlinkat(from.dir, from.name.constData(), 0);
}

void removeAt(const Place& place) {
    if (::unlinkat(place.dir, place.name.constData(), 0) != 0 && errno != ENOENT) {
        throwErrno(QStringLiteral("파일을 지울 수 없습니다"), place.shown, errno);
    }
}

} // namespace

void copyToNewFile(const QString& source, const QString& target) { copyToNew(source, placeOf(target)); }

namespace {

// A temporary named for this process in the folder of `target`, flushed, then renamed over the
// name itself (a link there is replaced, never followed): a run that dies before the rename
// leaves debris a later run removes.
void replaceAt(const Place& target, const QByteArray& content) {
    const Place temporary{target.dir, native(temporaryName(QFile::decodeName(target.name))), target.shown};
    Descriptor out(::openat(temporary.dir, temporary.name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0600));
    if (out.get() < 0) {
        throwErrno(QStringLiteral("파일을 쓸 수 없습니다"), target.shown, errno);
    }
    auto fail = [&](int err) {
        if (out.get() >= 0) {
            ::close(out.release());
        }
        ::unlinkat(temporary.dir, temporary.name.constData(), 0);
        throwErrno(QStringLiteral("파일을 쓸 수 없습니다"), target.shown, err);
    };
    if (const int err = writeAll(out.get(), content.constData(), static_cast<size_t>(content.size()))) {
        fail(err);
    }
    if (::fsync(out.get()) != 0 || ::close(out.release()) != 0) {
        fail(errno);
    }
    if (::renameat(temporary.dir, temporary.name.constData(), target.dir, target.name.constData()) != 0) {
        fail(errno);
    }
}

} // namespace

void replaceFileContent(const QString& path, const QByteArray& content) {
    const auto& rules = pathRules();
    const QString folder = rules.dirname(path);
    Descriptor dir(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) {
        throwErrno(QStringLiteral("파일을 쓸 수 없습니다"), path, errno);
    }
    replaceAt({dir.get(), native(rules.basename(path)), path}, content);
}

namespace {

bool writeNewAt(const Place& target, const QByteArray& content) {
    // O_EXCL refuses a name taken since any earlier look, links included.
    Descriptor out(::openat(target.dir, target.name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0666));
    if (out.get() < 0) {
        if (errno == EEXIST) {
            return false;
        }
        throwErrno(QStringLiteral("파일을 만들 수 없습니다"), target.shown, errno);
    }
    if (const int err = writeAll(out.get(), content.constData(), static_cast<size_t>(content.size()))) {
        discardNewFile(out, target, QStringLiteral("파일을 쓸 수 없습니다"), target.shown, err);
    }
    syncAndClose(out, target);
    return true;
}

} // namespace

bool writeNewFile(const QString& path, const QByteArray& content) { return writeNewAt(placeOf(path), content); }

void moveNoReplace(const QString& from, const QString& to) { moveWithoutReplacing(placeOf(from), placeOf(to)); }

void removeFile(const QString& path) { removeAt(placeOf(path)); }

Place Folder::Handle::place(const QString& name) const { return {fd, native(name), pathRules().join(path, name)}; }

namespace {

const int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A link where an entry was opened without following links: O_DIRECTORY reports it as
// ENOTDIR, a plain open as ELOOP.
bool refusedAsLink(const Place& place, int err) {
    if (err != ELOOP && err != ENOTDIR) {
        return false;
    }
    struct stat st {};
    return ::fstatat(place.dir, place.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

[[noreturn]] void refuseLink(const QString& path) {
    throw StateError(QStringLiteral("외부 연결은 사용할 수 없습니다: ") + path);
}

// The names of a path below a folder; a name that would step elsewhere is refused.
QStringList namesOf(const QString& relative) {
    const QStringList names = relative.split(u'/');
    for (const QString& name : names) {
        if (name.isEmpty() || name == u"." || name == u"..") {
            throw ArgumentError(QStringLiteral("폴더 안의 경로가 아닙니다: ") + relative);
        }
    }
    return names;
}

// Opens the folders `names` one below the other from `from`, none through a link; the last
// one's descriptor and path.
std::pair<int, QString> openFolders(const Folder::Handle& from, const QStringList& names, qsizetype count) {
    Descriptor current(-1);
    int at = from.fd;
    QString path = from.path;
    for (qsizetype i = 0; i < count; ++i) {
        const Place place{at, native(names[i]), pathRules().join(path, names[i])};
        const int fd = ::openat(place.dir, place.name.constData(), folderFlags);
        if (fd < 0) {
            const int err = errno;
            if (refusedAsLink(place, err)) {
                refuseLink(place.shown);
            }
            throwErrno(listingFailure(), place.shown, err);
        }
        current.reset(fd);
        at = current.get();
        path = place.shown;
    }
    return {current.release(), path};
}

} // namespace

Folder Folder::open(const QString& path) {
    const int fd = ::open(native(path).constData(), folderFlags);
    if (fd < 0) {
        const int err = errno;
        if (refusedAsLink(placeOf(path), err)) {
            refuseLink(path);
        }
        throwErrno(listingFailure(), path, err);
    }
    return Folder(std::make_shared<const Handle>(fd, path));
}

const QString& Folder::path() const { return handle_->path; }

Folder Folder::folder(const QString& relative) const {
    const QStringList names = namesOf(relative);
    auto [fd, path] = openFolders(*handle_, names, names.size());
    return Folder(std::make_shared<const Handle>(fd, path));
}

std::optional<Folder> Folder::subFolder(const QString& name) const {
    const Place place = handle_->place(name);
    const int fd = ::openat(place.dir, place.name.constData(), folderFlags);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) {
            return std::nullopt;
        }
        throwErrno(listingFailure(), place.shown, errno);
    }
    return Folder(std::make_shared<const Handle>(fd, place.shown));
}

namespace {

std::vector<FolderEntry> listHeld(const Folder::Handle& handle, bool status) {
    // A copy of a descriptor shares its position in the listing: one listing at a time, from
    // the start. (Opening "." afresh would need the right to search the folder, not only to list it.)
    const std::lock_guard<std::mutex> lock(handle.listing);
    const int fd = ::fcntl(handle.fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        throwErrno(listingFailure(), handle.path, errno);
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        const int err = errno;
        ::close(fd);
        throwErrno(listingFailure(), handle.path, err);
    }
    return listDescriptor(fd, handle.path, status);
}

} // namespace

std::vector<FolderEntry> Folder::list() const { return listHeld(*handle_, false); }

std::vector<FolderEntry> Folder::listWithStatus() const { return listHeld(*handle_, true); }

EntryType Folder::entryType(const QString& name) const { return typeAt(handle_->place(name)); }

std::unique_ptr<QFile> Folder::openFile(const QString& relative) const {
    const QStringList names = namesOf(relative);
    auto [folderFd, folderPath] = openFolders(*handle_, names, names.size() - 1);
    Descriptor folder(folderFd);
    const Place place{names.size() > 1 ? folder.get() : handle_->fd, native(names.last()),
                      pathRules().join(names.size() > 1 ? folderPath : handle_->path, names.last())};
    // Not blocking on open: a pipe without a writer would hold the reader forever.
    Descriptor in(::openat(place.dir, place.name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (in.get() < 0) {
        const int err = errno;
        if (refusedAsLink(place, err)) {
            refuseLink(place.shown);
        }
        throwErrno(QStringLiteral("파일을 읽을 수 없습니다"), place.shown, err);
    }
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) {
        throwErrno(QStringLiteral("파일 정보를 읽을 수 없습니다"), place.shown, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        throw ArgumentError(QStringLiteral("일반 파일만 읽을 수 있습니다: ") + place.shown);
    }
    ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>(place.shown);
    if (!file->open(in.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        throw FileSystemError(QStringLiteral("파일을 읽을 수 없습니다: %1 (%2)").arg(place.shown, file->errorString()));
    }
    in.release();
    return file;
}

void Folder::copyToNewFile(const QString& source, const QString& name, const QString& shownAs) const {
    Place place = handle_->place(name);
    if (!shownAs.isEmpty()) {
        place.shown = shownAs;
    }
    copyToNew(source, place);
}

void Folder::moveNoReplace(const QString& name, const Folder& to, const QString& toName) const {
    moveWithoutReplacing(handle_->place(name), to.handle_->place(toName));
}

void Folder::removeFile(const QString& name) const { removeAt(handle_->place(name)); }

void Folder::replaceFile(const QString& name, const QByteArray& content) const {
    replaceAt(handle_->place(name), content);
}

bool Folder::writeNewFile(const QString& name, const QByteArray& content) const {
    return writeNewAt(handle_->place(name), content);
}

Folder Folder::ensureFolder(const QString& name) const {
    const Place place = handle_->place(name);
    if (::mkdirat(place.dir, place.name.constData(), 0777) != 0 && errno != EEXIST) {
        throwErrno(QStringLiteral("폴더를 만들 수 없습니다"), place.shown, errno);
    }
    return folder(name);
}

bool Folder::createFolder(const QString& name) const {
    const Place place = handle_->place(name);
    if (::mkdirat(place.dir, place.name.constData(), 0777) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    throwErrno(QStringLiteral("폴더를 만들 수 없습니다"), place.shown, errno);
}

EntryStatus Folder::status(const QString& name) const {
    const Place place = handle_->place(name);
    struct statx st {};
    if (::statx(place.dir, place.name.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
        throwErrno(QStringLiteral("항목 정보를 읽을 수 없습니다"), place.shown, errno);
    }
    if (S_ISLNK(st.stx_mode)) {
        refuseLink(place.shown);
    }
    const auto micros = [](const statx_timestamp& t) { return static_cast<qint64>(t.tv_sec) * 1000000 + t.tv_nsec / 1000; };
    EntryStatus status;
    status.folder = S_ISDIR(st.stx_mode);
    status.size = static_cast<qint64>(st.stx_size);
    status.modifiedMicros = micros(st.stx_mtime);
    if (st.stx_mask & STATX_BTIME) {
        status.createdMicros = micros(st.stx_btime);
    }
    return status;
}

void bindChildToProcess(QProcess& process) {
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec. The signal follows the thread that forks: our
    // children are started on the event loop's thread, which lives as long as the app.
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The app may have died before the call above took effect.
        if (::getppid() != parent) {
            ::_exit(127);
        }
    });
}

void runInBackground() {
    // Linux keeps a nice value per thread, and a child forked by the thread takes it over.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
}

bool processExists(qint64 pid) {
    if (pid <= 0 || pid != static_cast<pid_t>(pid)) {
        return false;
    }
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) {
        return false;
    }
    // A zombie has ended; it waits only for a parent that may never reap it.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    const char state = close >= 0 && close + 2 < line.size() ? line[close + 2] : 'R';
    return state != 'Z' && state != 'X';
}

std::optional<qint64> processStartedMicros(qint64 pid) {
    if (pid <= 0 || pid != static_cast<pid_t>(pid)) {
        return std::nullopt;
    }
    // The start in clock ticks after boot, the 22nd field; the name before it may hold anything
    // but its closing parenthesis is the last.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QFile system(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly) || !system.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    constexpr qsizetype startField = 22 - 3; // counted from the state, the 3rd
    bool ticksRead = false;
    const qint64 ticks = close >= 0 && fields.size() > startField ? fields[startField].toLongLong(&ticksRead) : 0;
    qint64 bootSeconds = -1;
    for (const QByteArray& entry : system.readAll().split('\n')) {
        if (entry.startsWith("btime ")) {
            bootSeconds = entry.mid(6).trimmed().toLongLong();
        }
    }
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (!ticksRead || bootSeconds < 0 || perSecond <= 0) {
        return std::nullopt;
    }
    return bootSeconds * 1'000'000 + ticks * 1'000'000 / perSecond;
}

QString concatListPath(const QString& path) { return path; }

bool nameFitsFolderEntry(const QString& name) { return QFile::encodeName(name).size() <= NAME_MAX; }

QString executableSuffix() { return QString(); }

QByteArray sqliteFileName(const QString& path) { return native(path); }

QString openerProgram() { return QStringLiteral("xdg-open"); }

// xdg-open has no way to select an entry: the folder that holds it is shown.
QStringList showInFolderArguments(const QString& path) { return {pathRules().dirname(path)}; }

std::optional<QString> openerFailure(bool crashed, int exitCode) {
    if (crashed) {
        return QStringLiteral("xdg-open이 비정상적으로 끝났습니다.");
    }
    // xdg-open's documented exit codes.
    switch (exitCode) {
    case 0:
        return std::nullopt;
    case 2:
        return QStringLiteral("열 파일이 없습니다 (xdg-open 종료 코드 2).");
    case 3:
        return QStringLiteral("이 파일을 여는 데 필요한 프로그램을 찾지 못했습니다 (xdg-open 종료 코드 3).");
    case 4:
        return QStringLiteral("이 파일과 연결된 프로그램이 없거나 실행에 실패했습니다 (xdg-open 종료 코드 4).");
    default:
        return QStringLiteral("xdg-open이 종료 코드 %1(으)로 끝났습니다.").arg(exitCode);
    }
}

} // namespace quorvia::platform
