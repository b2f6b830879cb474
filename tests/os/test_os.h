#pragma once
// What some tests do to the system beyond Qt: permissions, special files, limits. A POSIX and a
// Windows side; where a system has no such thing, the call gives the reason and the test is
// skipped with it (QUORVIA_SKIP_UNLESS_SUPPORTED).

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace quorvia::test::os {

// Whether the tests run on Windows (its rules for names apply).
bool isWindows();

// The number of files this process holds open; nothing where the system gives no such count.
std::optional<int> openFiles();

// Whether permissions do not bind this process (root on POSIX).
bool permissionsDoNotBind();

// Empty where a folder's permissions can keep this process from listing it, else why not.
QString folderPermissionsUnsupported();

// Each returns an empty text when done, else why this system cannot.
QString makeFifo(const QString& path);
// Sets the folder's permission bits (`mode` as for chmod).
QString setFolderMode(const QString& path, int mode);
// A file whose name's last part is `rawName` as bytes, not necessarily valid text.
QString writeRawName(const QString& folder, const QByteArray& rawName, const QByteArray& content);

// Files this process writes may not grow past `bytes` while the object lives (a full disk).
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // Empty when in force, else why not.
    QString unsupported() const { return unsupported_; }

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
    QString unsupported_;
};

} // namespace quorvia::test::os

// Skips the calling test with the reason when `reason` (a QString) is not empty.
#define QUORVIA_SKIP_UNLESS_SUPPORTED(reason)                                                                   \
    do {                                                                                                     \
        const QString quorviaReason_ = (reason);                                                             \
        if (!quorviaReason_.isEmpty()) {                                                                     \
            QSKIP(qPrintable(quorviaReason_));                                                               \
        }                                                                                                    \
    } while (false)
