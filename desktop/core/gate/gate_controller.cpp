#include "gate/gate_controller.h"

#include "db/notes_db.h"
#include "errors.h"
#include "services.h"

namespace quorvia {

GateController::GateController(QObject* parent) : QObject(parent) {}

void GateController::setState(bool busy, const QString& message) {
    busy_ = busy;
    message_ = message;
    Q_EMIT changed();
}

QCoro::Task<void> GateController::reporting(QCoro::Task<void> open, WorkScope::Token token) {
    try {
        co_await std::move(open);
    } catch (...) {
        if (!token.ended()) {
            setState(false, displayForm(std::current_exception()));
        }
    }
}

QCoro::Task<void> GateController::load() {
    const WorkScope::Token token = work_.token();
    return reporting(restoreRemembered(token), token);
}

QCoro::Task<void> GateController::restoreRemembered(WorkScope::Token token) {
    std::optional<ManagedWorkspace> restored = co_await ManagedWorkspace::restore();
    if (token.ended()) {
        co_return;
    }
    if (restored) {
        co_await openRoot(*restored, token);
        co_return;
    }
    setState(false, message_);
    Q_EMIT nameWanted();
}

QCoro::Task<void> GateController::create(QString name) {
    const WorkScope::Token token = work_.token();
    return reporting(createRoot(std::move(name), token), token);
}

QCoro::Task<void> GateController::createRoot(QString name, WorkScope::Token token) {
    setState(true, QStringLiteral("로컬 루트 폴더를 만들고 기존 노트를 보존하고 있습니다."));
    ManagedWorkspace created = co_await ManagedWorkspace::create(name);
    if (token.ended()) {
        co_return;
    }
    co_await openRoot(created, token);
}

QCoro::Task<void> GateController::chooseExisting() {
    const WorkScope::Token token = work_.token();
    const std::optional<QString> folder = co_await services::filePicker().pickFolder(
        QStringLiteral("기존 루트 폴더 선택"), ManagedWorkspace::documents());
    if (folder && !token.ended()) {
        co_await reporting(takeUpRoot(*folder, token), token);
    }
}

QCoro::Task<void> GateController::useExisting(QString folder) {
    const WorkScope::Token token = work_.token();
    return reporting(takeUpRoot(std::move(folder), token), token);
}

QCoro::Task<void> GateController::takeUpRoot(QString folder, WorkScope::Token token) {
    setState(true, QStringLiteral("기존 루트 폴더를 확인하고 있습니다."));
    ManagedWorkspace found = co_await ManagedWorkspace::takeUp(folder);
    if (token.ended()) {
        co_return;
    }
    co_await openRoot(found, token);
}

QCoro::Task<void> GateController::openWorkspace(ManagedWorkspace workspace) {
    return openRoot(std::move(workspace), work_.token());
}

QCoro::Task<void> GateController::openRoot(ManagedWorkspace workspace, WorkScope::Token token) {
    const AppDatabase database = workspace.openNotesDatabase();
    LegacyMigration migration;
    std::exception_ptr failure;
    try {
        co_await workspace.followMovedRoot(database);
        migration = co_await workspace.migrateLegacy(database);
        co_await workspace.remember();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // No database stays open for a root that did not open.
        co_await database.close();
        std::rethrow_exception(failure);
    }
    setDb(database);
    if (token.ended()) {
        co_return;
    }
    workspace_ = workspace;
    // An unreadable older database must not keep the root shut; the notice says why its notes
    // are missing, and the next opening tries again.
    const QString notice = migration.failure
        ? QStringLiteral("기존 노트를 ENEX/기존노트로 보존하지 못했습니다: ") + *migration.failure
        : migration.count > 0 ? QStringLiteral("기존 노트 %1개를 ENEX/기존노트로 보존했습니다.").arg(migration.count)
                              : QString();
    busy_ = false;
    message_ = notice;
    Q_EMIT opened();
    Q_EMIT changed();
}

} // namespace quorvia
