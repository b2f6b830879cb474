#pragma once

#include "platform/platform.h"
#include "work_scope.h"
#include "workspace/entry_operations.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace quorvia {

class ShellController;

// What "속성" shows of a file: its size and times, and the pages of a document when the contents
// index knows them.
struct FileProperties {
    QString path;
    platform::EntryStatus status;
    std::optional<int> pages;
};

// The operations of the context menus on the file view's files and the folder pane's folders:
// open, show in its folder, rename, move to the trash and back, a new folder, properties. Each
// acts on the root through EntryOperations on a worker (its checks at the moment it acts), then
// refreshes the view; a failure goes to the shell's banner with its own prefix. The menus bind to
// it; a test drives it without them.
class FileActions : public QObject {
    Q_OBJECT
public:
    explicit FileActions(ShellController* shell);

    QCoro::Task<void> open(QString path);
    QCoro::Task<void> showInFolder(QString path);
    QCoro::Task<void> rename(QString path, QString name);
    // "휴지통으로 옮겼습니다" with "되돌리기", which puts it back while the banner shows.
    QCoro::Task<void> moveToTrash(QString path);
    // A folder "새 폴더" (or the first free "새 폴더 (2)") in `parent`; `folderMade` names it.
    QCoro::Task<void> newFolder(QString parent);
    // Nothing when they could not be read (the banner says why).
    QCoro::Task<std::optional<FileProperties>> properties(QString path);
    // What is in the trash and can be put back now, or nothing.
    const std::optional<TrashedEntry>& lastTrashed() const { return trashed_; }
    // The fixed folders of the root are neither renamed nor removed.
    bool fixedFolder(const QString& path) const;

Q_SIGNALS:
    void renamed(const QString& from, const QString& to);
    void folderMade(const QString& path);
    void trashed(const QString& path);
    void restored(const QString& path);

private:
    QCoro::Task<void> doShowInFolder(QString path);
    QCoro::Task<void> doRename(QString path, QString name, WorkScope::Token token);
    QCoro::Task<void> doMoveToTrash(QString path, WorkScope::Token token);
    QCoro::Task<void> doRestore(TrashedEntry entry, WorkScope::Token token);
    QCoro::Task<void> doNewFolder(QString parent, WorkScope::Token token);
    std::function<void(const QString&)> banner();
    // The view after a change of ours.
    QCoro::Task<void> showChange();

    ShellController* shell_;
    EntryOperations operations_;
    std::optional<TrashedEntry> trashed_;
    WorkScope work_; // ends with the shell
};

} // namespace quorvia
