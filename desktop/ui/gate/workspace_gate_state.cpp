#include "gate/workspace_gate_state.h"

#include "errors.h"
#include "signal_wait.h"
#include "gate/root_name_dialog.h"
#include "shell/managed_folder_shell.h"
#include "widgets/busy_indicator.h"
#include "widgets/buttons.h"
#include "widgets/icons.h"
#include "widgets/labels.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvia {

WorkspaceGateState::WorkspaceGateState(QWidget* parent) : QWidget(parent), controller_(new GateController(this)) {
    pages_ = new QStackedLayout(this);
    pages_->addWidget(buildGatePage());
    connect(createButton_, &QPushButton::clicked, this, [this] { create(); });
    connect(controller_, &GateController::changed, this, &WorkspaceGateState::redraw);
    connect(controller_, &GateController::nameWanted, this, [this] { create(); });
    connect(controller_, &GateController::opened, this, &WorkspaceGateState::showMainScreen);
    redraw();
    // Restore once the gate is on screen.
    QTimer::singleShot(0, controller_, [this] { controller_->load(); });
}

// A centred column: icon, title, message, then the progress or the create button.
QWidget* WorkspaceGateState::buildGatePage() {
    auto* gatePage = new QWidget(this);
    auto* outer = new QHBoxLayout(gatePage);
    auto* column = new QWidget(gatePage);
    column->setMaximumWidth(600);
    outer->addStretch();
    outer->addWidget(column, 1);
    outer->addStretch();

    auto* v = new QVBoxLayout(column);
    v->setSpacing(16);
    v->addStretch();
    auto* icon = new QLabel(column);
    icon->setPixmap(icons::pixmap(icons::Glyph::FolderOutline, scheme().primary, 56));
    icon->setAlignment(Qt::AlignCenter);
    v->addWidget(icon);
    auto* title = makeLabel(QStringLiteral("Quorvia 루트 폴더 설정"), column, "headline");
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    messageLabel_ = makeLabel(QString(), column);
    messageLabel_->setAlignment(Qt::AlignCenter);
    messageLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    messageLabel_->setTextFormat(Qt::PlainText);
    v->addWidget(messageLabel_);
    progress_ = new BusyIndicator(column);
    v->addWidget(progress_, 0, Qt::AlignCenter);
    createButton_ = makeButton(QStringLiteral("루트 폴더 만들기"), "filled", column);
    v->addWidget(createButton_, 0, Qt::AlignCenter);
    v->addStretch();
    return gatePage;
}

void WorkspaceGateState::redraw() {
    messageLabel_->setText(controller_->message());
    progress_->setVisible(controller_->busy());
    createButton_->setVisible(!controller_->busy());
}

QCoro::Task<void> WorkspaceGateState::create() {
    QPointer dialog = new RootNameDialog(ManagedWorkspace::documents(), this);
    dialog->open();
    const std::optional<int> finished = co_await SignalOrGone<int>(dialog.data(), &QDialog::finished);
    // The dialog is a child: with it gone, so is this page.
    if (!finished || !dialog) {
        co_return;
    }
    dialog->deleteLater();
    if (dialog->result() != QDialog::Accepted) {
        co_return;
    }
    if (dialog->existingWanted()) {
        co_await controller_->chooseExisting();
    } else {
        co_await controller_->create(dialog->chosenName());
    }
}

void WorkspaceGateState::showMainScreen() {
    mainScreen_ = new ManagedFolderShell(*controller_->workspace(), controller_->message(), this);
    pages_->addWidget(mainScreen_);
    pages_->setCurrentWidget(mainScreen_);
}

} // namespace quorvia
