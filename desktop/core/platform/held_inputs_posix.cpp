#include "platform/held_inputs.h"

#include "errors.h"
#include "platform/folder_posix.h"

#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace quorvia::platform {

struct HeldInputs::State {
    // Opened with close-on-exec: a child started meanwhile by any other code inherits none.
    std::vector<std::unique_ptr<QFile>> files;
};

HeldInputs::HeldInputs() : state_(std::make_unique<State>()) {}

HeldInputs::~HeldInputs() = default;

void HeldInputs::holdInside(const Folder& root, const QString& relative) {
    state_->files.push_back(root.openFile(relative));
}

void HeldInputs::holdChosen(const QString& path) {
    // Not blocking on open: a pipe without a writer would hold us forever.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        throwErrno(QStringLiteral("파일을 읽을 수 없습니다"), path, errno);
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileSystemError(QStringLiteral("파일을 읽을 수 없습니다: %1 (%2)").arg(path, file->errorString()));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        throwErrno(QStringLiteral("파일 정보를 읽을 수 없습니다"), path, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        throw ArgumentError(QStringLiteral("일반 파일만 읽을 수 있습니다: ") + path);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    state_->files.push_back(std::move(file));
}

qsizetype HeldInputs::createIn(const Folder& folder, const QString& name) {
    const Place place = folder.handle().place(name);
    // O_EXCL with O_NOFOLLOW: a name taken by anything, a link included, is refused.
    const int fd = ::openat(place.dir, place.name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        throwErrno(QStringLiteral("파일을 만들 수 없습니다"), place.shown, errno);
    }
    auto file = std::make_unique<QFile>(place.shown);
    if (!file->open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileSystemError(QStringLiteral("파일을 만들 수 없습니다: %1 (%2)").arg(place.shown, file->errorString()));
    }
    state_->files.push_back(std::move(file));
    return size() - 1;
}

void HeldInputs::flush(qsizetype index) const {
    const QFile& file = *state_->files.at(static_cast<size_t>(index));
    if (::fsync(file.handle()) != 0) {
        throwErrno(QStringLiteral("파일을 쓸 수 없습니다"), file.fileName(), errno);
    }
}

void HeldInputs::release(qsizetype index) { state_->files.at(static_cast<size_t>(index)).reset(); }

qsizetype HeldInputs::size() const { return static_cast<qsizetype>(state_->files.size()); }

QString HeldInputs::childPath(qsizetype index) const {
    return QStringLiteral("/dev/fd/%1").arg(state_->files.at(static_cast<size_t>(index))->handle());
}

void HeldInputs::passTo(QProcess& process) const {
    std::vector<int> fds;
    for (const std::unique_ptr<QFile>& file : state_->files) {
        if (file) {
            fds.push_back(file->handle());
        }
    }
    // One modifier per process: it runs in the child between fork and exec, where only the
    // child's copies of the descriptors lose close-on-exec.
    process.setChildProcessModifier([before = process.childProcessModifier(), fds = std::move(fds)] {
        if (before) {
            before();
        }
        for (const int fd : fds) {
            const int flags = ::fcntl(fd, F_GETFD);
            if (flags < 0 || ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC) != 0) {
                ::_exit(127);
            }
        }
    });
}

} // namespace quorvia::platform
