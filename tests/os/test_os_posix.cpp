/*
 * Carries out on a POSIX system the special requests that tests make of it. The functions answer
 * by a value or, when a call fails, by a reason text, so a test can skip itself. A FileSizeLimit
 * keeps the process's earlier limit and signal handler from its construction to its destruction,
 * so such objects must end in reverse order.
 */
#include "test_os.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvia::test::os {

bool isWindows() { return false; }

std::optional<int> openFiles() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

bool permissionsDoNotBind() { return ::geteuid() == 0; }

QString folderPermissionsUnsupported() { return {}; }

QString makeFifo(const QString& path) {
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? QString() : QStringLiteral("mkfifo failed");
}

QString setFolderMode(const QString& path, int mode) {
    return ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)) == 0 ? QString() : QStringLiteral("chmod failed");
}

QString writeRawName(const QString& folder, const QByteArray& rawName, const QByteArray& content) {
    // The folder goes through Qt's file name encoding, but the last part is joined as raw bytes,
    // so a name that is not valid text arrives unchanged.
    const QByteArray path = QFile::encodeName(folder) + '/' + rawName;
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0) {
        return QStringLiteral("open failed");
    }
    const bool written = ::write(fd, content.constData(), static_cast<size_t>(content.size())) == content.size();
    ::close(fd);
    return written ? QString() : QStringLiteral("write failed");
}

struct FileSizeLimit::Saved {
    rlimit limit{};
    void (*signal)(int) = SIG_DFL;
};

FileSizeLimit::FileSizeLimit(qint64 bytes) : saved_(std::make_unique<Saved>()) {
    if (::getrlimit(RLIMIT_FSIZE, &saved_->limit) != 0) {
        unsupported_ = QStringLiteral("getrlimit failed");
        return;
    }
    rlimit small = saved_->limit;
    // Only the soft limit shrinks; a process without privileges could not raise a lowered hard
    // limit again.
    small.rlim_cur = static_cast<rlim_t>(bytes);
    // Past the limit a write fails with EFBIG instead of ending the process.
    saved_->signal = std::signal(SIGXFSZ, SIG_IGN);
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) {
        unsupported_ = QStringLiteral("setrlimit failed");
    }
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_->limit);
    std::signal(SIGXFSZ, saved_->signal);
}

} // namespace quorvia::test::os
