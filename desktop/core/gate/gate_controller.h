#pragma once

#include "work_scope.h"
#include "workspace/workspace.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

namespace quorvia {

// The gate's state and commands: restoring the remembered root, creating a new one or taking up
// one that was moved, then opening its notes database, preserving older notes and remembering
// it. The gate's screen binds to it and asks the user for names and folders; its work ends with it.
class GateController : public QObject {
    Q_OBJECT
public:
    explicit GateController(QObject* parent = nullptr);

    // The open root; once set, the main screen is shown.
    const std::optional<ManagedWorkspace>& workspace() const { return workspace_; }
    // A restore, a creation or a taking-up runs.
    bool busy() const { return busy_; }
    // The gate's line; once the root is open, the notice for the main screen.
    const QString& message() const { return message_; }

    // Run once when the gate is first shown: opens the remembered root, or asks for a name.
    QCoro::Task<void> load();
    // Creates the root `name` in Documents and opens it.
    QCoro::Task<void> create(QString name);
    // Asks for a folder of Documents and takes it up as the root (useExisting with the answer).
    QCoro::Task<void> chooseExisting();
    // Opens `folder`, a root moved or renamed within Documents, with its notes and index.
    QCoro::Task<void> useExisting(QString folder);
    // Opens the notes database of `workspace`, preserves older notes and remembers the root;
    // raises after closing the database when one of those fails.
    QCoro::Task<void> openWorkspace(ManagedWorkspace workspace);

Q_SIGNALS:
    void changed();
    // Nothing is remembered: the screen asks for a name (and calls create with it).
    void nameWanted();
    // The root is open: the screen shows the main screen with `message` as its notice.
    void opened();

private:
    void setState(bool busy, const QString& message);
    // Shows what `open` raises as the gate's line.
    QCoro::Task<void> reporting(QCoro::Task<void> open, WorkScope::Token token);
    QCoro::Task<void> restoreRemembered(WorkScope::Token token);
    QCoro::Task<void> createRoot(QString name, WorkScope::Token token);
    QCoro::Task<void> takeUpRoot(QString folder, WorkScope::Token token);
    QCoro::Task<void> openRoot(ManagedWorkspace workspace, WorkScope::Token token);

    std::optional<ManagedWorkspace> workspace_;
    bool busy_ = true;
    QString message_ = QStringLiteral("루트 폴더 설정 확인 중");
    WorkScope work_;
};

} // namespace quorvia
