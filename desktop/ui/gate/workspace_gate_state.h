#pragma once

#include "gate/gate_controller.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace quorvia {

class BusyIndicator;

// The gate's page, drawn from its controller: the message, the progress and the create button,
// then the main screen once the root is open. Asks for names with the root-name dialog.
class WorkspaceGateState : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceGateState(QWidget* parent);

    GateController* controller() const { return controller_; }
    const std::optional<ManagedWorkspace>& workspace() const { return controller_->workspace(); }
    bool busy() const { return controller_->busy(); }
    const QString& message() const { return controller_->message(); }
    // The main screen, once the root is open.
    QWidget* mainScreen() const { return mainScreen_; }

    // Asks for a name, then creates the root, or takes up an existing one.
    QCoro::Task<void> create();

private:
    QWidget* buildGatePage();
    void redraw();
    void showMainScreen();

    GateController* controller_;
    QStackedLayout* pages_;
    QLabel* messageLabel_ = nullptr;
    BusyIndicator* progress_ = nullptr;
    QPushButton* createButton_ = nullptr;
    QWidget* mainScreen_ = nullptr;
};

} // namespace quorvia
