#pragma once

#include "workspace/workspace.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace quorvia {

class BusyIndicator;

// The gate's state and its page: the message, the progress and the create button, then the
// main screen once the root is open.
class WorkspaceGateState : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceGateState(QWidget* parent);

    const std::optional<ManagedWorkspace>& workspace() const { return workspace_; }
    bool busy() const { return busy_; }
    const QString& message() const { return message_; }
    // The main screen, once the root is open.
    QWidget* mainScreen() const { return mainScreen_; }

    QCoro::Task<void> load();
    QCoro::Task<void> create();
    QCoro::Task<void> openWorkspace(ManagedWorkspace workspace);

private:
    QWidget* buildGatePage();
    void redraw();
    void setState(bool busy, const QString& message);
    // Shows the root-name dialog; the accepted name, or nothing.
    QCoro::Task<std::optional<QString>> askName();

    std::optional<ManagedWorkspace> workspace_;
    bool busy_ = true;
    QString message_ = QStringLiteral("루트 폴더 설정 확인 중");

    QStackedLayout* pages_;
    QLabel* messageLabel_ = nullptr;
    BusyIndicator* progress_ = nullptr;
    QPushButton* createButton_ = nullptr;
    QWidget* mainScreen_ = nullptr;
};

} // namespace quorvia
