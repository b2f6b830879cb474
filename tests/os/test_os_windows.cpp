#include "test_os.h"

namespace quorvia::test::os {

// Folder permissions are access lists on Windows (and Wine does not enforce them); there are no
// FIFOs in the file system, no per-process size limit, and names are UTF-16 throughout.
bool isWindows() { return true; }

// Handles count more than files (threads, events), and Wine's count is not exact.
std::optional<int> openFiles() { return std::nullopt; }

bool permissionsDoNotBind() { return false; }

QString folderPermissionsUnsupported() { return QStringLiteral("Windows has no permission bits (Wine enforces no access lists)"); }

QString makeFifo(const QString&) { return QStringLiteral("Windows has no FIFOs in the file system"); }

QString setFolderMode(const QString&, int) { return folderPermissionsUnsupported(); }

QString writeRawName(const QString&, const QByteArray&, const QByteArray&) {
    return QStringLiteral("Windows names are UTF-16: there is no name that is not text");
}

struct FileSizeLimit::Saved {};

FileSizeLimit::FileSizeLimit(qint64) : unsupported_(QStringLiteral("Windows has no file size limit per process")) {}

FileSizeLimit::~FileSizeLimit() = default;

} // namespace quorvia::test::os
