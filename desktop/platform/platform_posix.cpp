#include "platform.h"

#include "errors.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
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

QString openerProgram() { return QStringLiteral("xdg-open"); }

} // namespace quorvia::platform
