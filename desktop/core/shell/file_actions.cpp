#include "shell/file_actions.h"

#include "async.h"
#include "documents/document_indexer.h"
#include "errors.h"
#include "services.h"
#include "shell/shell_controller.h"
#include "user_action.h"

namespace quorvia {

FileActions::FileActions(ShellController* shell)
    : QObject(shell), shell_(shell), operations_(shell->workspace()) {}

std::function<void(const QString&)> FileActions::banner() {
    return [shell = shell_](const QString& text) { shell->showBanner(text); };
}

bool FileActions::fixedFolder(const QString& path) const { return operations_.fixedFolder(path); }

QCoro::Task<void> FileActions::showChange() {
    try {
        co_await shell_->refreshAfterChange();
    } catch (const ReportedError&) {
        // The refresh's own failure is in the banner; the operation itself succeeded.
    }
}

QCoro::Task<void> FileActions::open(QString path) { return shell_->open(std::move(path)); }

QCoro::Task<void> FileActions::showInFolder(QString path) {
    return reportFailure(this, QStringLiteral("폴더 열기 실패: "), doShowInFolder(std::move(path)), banner());
}

QCoro::Task<void> FileActions::doShowInFolder(QString path) {
    const ManagedWorkspace& workspace = shell_->workspace();
    workspace.assertInside(path);
    if (platform::entryType(path) == platform::EntryType::None) {
        throw StateError(QStringLiteral("파일이나 폴더가 더 이상 없습니다: ") + path);
    }
    co_await services::programOpener().showInFolder(path);
}

QCoro::Task<void> FileActions::rename(QString path, QString name) {
    return reportFailure(this, QStringLiteral("이름 바꾸기 실패: "), doRename(std::move(path), std::move(name), work_.token()),
                         banner());
}

QCoro::Task<void> FileActions::doRename(QString path, QString name, WorkScope::Token token) {
    // Made before the wait: g++ 12 mishandles a coroutine parameter captured inside co_await.
    auto work = [operations = operations_, path, name] { return operations.rename(path, name); };
    const QString now = co_await offThread(std::move(work));
    if (token.ended()) {
        co_return;
    }
    if (now != path) {
        shell_->entryRenamed(path, now);
        co_await showChange();
        if (token.ended()) {
            co_return;
        }
    }
    Q_EMIT renamed(path, now);
}

QCoro::Task<void> FileActions::moveToTrash(QString path) {
    return reportFailure(this, QStringLiteral("삭제 실패: "), doMoveToTrash(std::move(path), work_.token()), banner());
}

QCoro::Task<void> FileActions::doMoveToTrash(QString path, WorkScope::Token token) {
    auto work = [operations = operations_, path] { return operations.moveToTrash(path); };
    const TrashedEntry entry = co_await offThread(std::move(work));
    if (token.ended()) {
        co_return;
    }
    trashed_ = entry;
    shell_->entryRemoved(entry.path);
    shell_->showBanner(QStringLiteral("휴지통으로 옮겼습니다"), QStringLiteral("되돌리기"), [this, entry, token] {
        reportFailure(this, QStringLiteral("되돌리기 실패: "), doRestore(entry, token), banner());
    });
    Q_EMIT trashed(entry.path);
    co_await showChange();
}

QCoro::Task<void> FileActions::doRestore(TrashedEntry entry, WorkScope::Token token) {
    auto work = [operations = operations_, entry] { return operations.restore(entry); };
    const QString back = co_await offThread(std::move(work));
    if (token.ended()) {
        co_return;
    }
    if (trashed_ && trashed_->inTrash == entry.inTrash) {
        trashed_.reset();
    }
    if (back == entry.path) {
        shell_->closeBanner();
    } else {
        shell_->showBanner(QStringLiteral("같은 이름이 있어 다른 이름으로 되돌렸습니다: ") + back);
    }
    Q_EMIT restored(back);
    co_await showChange();
}

QCoro::Task<void> FileActions::newFolder(QString parent) {
    return reportFailure(this, QStringLiteral("폴더 만들기 실패: "), doNewFolder(std::move(parent), work_.token()), banner());
}

QCoro::Task<void> FileActions::doNewFolder(QString parent, WorkScope::Token token) {
    auto work = [operations = operations_, parent] { return operations.createFolder(parent, QStringLiteral("새 폴더")); };
    const QString made = co_await offThread(std::move(work));
    if (token.ended()) {
        co_return;
    }
    co_await showChange();
    if (token.ended()) {
        co_return;
    }
    Q_EMIT folderMade(made);
}

QCoro::Task<std::optional<FileProperties>> FileActions::properties(QString path) {
    const WorkScope::Token token = work_.token();
    FileProperties properties{path, {}, {}};
    try {
        auto work = [operations = operations_, path] { return operations.status(path); };
        properties.status = co_await offThread(std::move(work));
        if (!properties.status.folder && DocumentIndexer::indexes(path)) {
            properties.pages = co_await shell_->documents()->knownPages(path);
        }
    } catch (const std::exception& error) {
        if (!token.ended()) {
            shell_->showBanner(QStringLiteral("속성 읽기 실패: ") + displayForm(error));
        }
        co_return std::nullopt;
    }
    if (token.ended()) {
        co_return std::nullopt;
    }
    co_return properties;
}

} // namespace quorvia
