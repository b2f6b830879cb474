#include "platform.h"

#include "errors.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace quorvia::platform {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

} // namespace

const paths::Rules& pathRules() { return paths::posixRules; }

void prepareProcess() {
    // Without TZ, glibc re-examines /etc/localtime on every local-time conversion, which made
    // reading dated notes several times slower than the query itself.
    if (!qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", ":/etc/localtime");
    }
#ifdef __GLIBC__
    // A search result of many notes is freed and rebuilt after every change; handing that
    // memory back to the system each time costs a page fault per page on the next search.
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_TOP_PAD, 64 * 1024 * 1024);
#endif
}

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

EntryType entryType(const QString& path) {
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return EntryType::None;
        }
        throwErrno(QStringLiteral("항목 정보를 읽을 수 없습니다"), path, errno);
    }
    if (S_ISLNK(st.st_mode)) {
        return EntryType::Link;
    }
    if (S_ISDIR(st.st_mode)) {
        return EntryType::Folder;
    }
    if (S_ISREG(st.st_mode)) {
        return EntryType::File;
    }
    return EntryType::Other;
}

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
    DIR* dir = ::opendir(native(path).constData());
    if (!dir) {
        throwErrno(QStringLiteral("폴더를 읽을 수 없습니다"), path, errno);
    }
    std::vector<FolderEntry> entries;
    const QString prefix = pathRules().join(path, QString());
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
            continue;
        }
        EntryType type = EntryType::Other;
        switch (entry->d_type) {
        case DT_LNK: type = EntryType::Link; break;
        case DT_DIR: type = EntryType::Folder; break;
        case DT_REG: type = EntryType::File; break;
        case DT_UNKNOWN: type = entryType(prefix + QFile::decodeName(name)); break;
        default: break;
        }
        entries.push_back({QFile::decodeName(name), type});
        errno = 0;
    }
    const int err = errno;
    ::closedir(dir);
    if (err != 0) {
        throwErrno(QStringLiteral("폴더를 읽을 수 없습니다"), path, err);
    }
    return entries;
}

FileStatus fileStatus(const QString& path) {
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0) {
        throwErrno(QStringLiteral("파일 정보를 읽을 수 없습니다"), path, errno);
    }
    return {static_cast<qint64>(st.st_size),
            static_cast<qint64>(st.st_mtim.tv_sec) * 1000000 + st.st_mtim.tv_nsec / 1000};
}

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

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
[[noreturn]] void discardNewFile(Descriptor& out, const QString& path, const QString& action, const QString& shown,
                                 int err) {
    if (out.get() >= 0) {
        ::close(out.release());
    }
    ::unlink(native(path).constData());
    throwErrno(action, shown, err);
}

// On disk before closing, so that the file that a name points to is never partly written.
void syncAndClose(Descriptor& out, const QString& path) {
    const QString action = QStringLiteral("파일을 쓸 수 없습니다");
    if (::fsync(out.get()) != 0) {
        discardNewFile(out, path, action, path, errno);
    }
    if (::close(out.release()) != 0) {
        const int err = errno;
        ::unlink(native(path).constData());
        throwErrno(action, path, err);
    }
}

} // namespace

void copyToNewFile(const QString& source, const QString& target) {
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
    Descriptor out(::open(native(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (out.get() < 0) {
        throwErrno(QStringLiteral("파일을 만들 수 없습니다"), target, errno);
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
            discardNewFile(out, target, QStringLiteral("파일을 쓸 수 없습니다"), target, err);
        }
    }
    syncAndClose(out, target);
}

void replaceFileContent(const QString& path, const QByteArray& content) {
    const auto& rules = pathRules();
    QByteArray temporary =
        native(rules.join(rules.dirname(path), QStringLiteral(".") + rules.basename(path) + QStringLiteral(".XXXXXX")));
    Descriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (out.get() < 0) {
        throwErrno(QStringLiteral("파일을 쓸 수 없습니다"), path, errno);
    }
    auto fail = [&](int err) {
        if (out.get() >= 0) {
            ::close(out.release());
        }
        ::unlink(temporary.constData());
        throwErrno(QStringLiteral("파일을 쓸 수 없습니다"), path, err);
    };
    if (const int err = writeAll(out.get(), content.constData(), static_cast<size_t>(content.size()))) {
        fail(err);
    }
    if (::fsync(out.get()) != 0 || ::close(out.release()) != 0) {
        fail(errno);
    }
    // rename() replaces the name itself: a link there is not followed.
    if (::rename(temporary.constData(), native(path).constData()) != 0) {
        fail(errno);
    }
}

bool writeNewFile(const QString& path, const QByteArray& content) {
    // O_EXCL refuses a name taken since any earlier look, links included.
    Descriptor out(::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (out.get() < 0) {
        if (errno == EEXIST) {
            return false;
        }
        throwErrno(QStringLiteral("파일을 만들 수 없습니다"), path, errno);
    }
    if (const int err = writeAll(out.get(), content.constData(), static_cast<size_t>(content.size()))) {
        discardNewFile(out, path, QStringLiteral("파일을 쓸 수 없습니다"), path, err);
    }
    syncAndClose(out, path);
    return true;
}

void moveNoReplace(const QString& from, const QString& to) {
    const QByteArray source = native(from);
    const QByteArray target = native(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
        return;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        throwErrno(QStringLiteral("파일을 옮길 수 없습니다"), to, errno);
    }
    // A file system without RENAME_NOREPLACE: a hard link fails just the same when the name is taken.
    if (::link(source.constData(), target.constData()) != 0) {
        throwErrno(QStringLiteral("파일을 옮길 수 없습니다"), to, errno);
    }
    ::unlink(source.constData());
}

void removeFile(const QString& path) {
    if (::unlink(native(path).constData()) != 0 && errno != ENOENT) {
        throwErrno(QStringLiteral("파일을 지울 수 없습니다"), path, errno);
    }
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

QString concatListPath(const QString& path) { return path; }

QString executableSuffix() { return QString(); }

QString openerProgram() { return QStringLiteral("xdg-open"); }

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
