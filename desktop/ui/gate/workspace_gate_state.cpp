#include "gate/workspace_gate_state.h"

#include "errors.h"
#include "signal_wait.h"
#include "db/notes_db.h"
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

WorkspaceGateState::WorkspaceGateState(QWidget* parent) : QWidget(parent) {
    pages_ = new QStackedLayout(this);
    pages_->addWidget(buildGatePage());
    connect(createButton_, &QPushButton::clicked, this, [this] { create(); });
    redraw();
    // Restore once the gate is on screen.
    QTimer::singleShot(0, this, [this] { load(); });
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
    messageLabel_->setText(message_);
    progress_->setVisible(busy_);
    createButton_->setVisible(!busy_);
}

void WorkspaceGateState::setState(bool busy, const QString& message) {
    busy_ = busy;
    message_ = message;
    redraw();
}

QCoro::Task<void> WorkspaceGateState::load() {
    QPointer self(this);
    try {
        std::optional<ManagedWorkspace> restored = co_await ManagedWorkspace::restore();
        if (!self) {
            co_return;
        }
        if (restored) {
            co_await openWorkspace(*restored);
            co_return;
        }
    } catch (...) {
        if (self) {
            setState(false, displayForm(std::current_exception()));
        }
        co_return;
    }
    setState(false, message_);
    co_await create();
}

QCoro::Task<std::optional<QString>> WorkspaceGateState::askName() {
    QPointer self(this);
    QPointer dialog = new RootNameDialog(ManagedWorkspace::documents(), this);
    dialog->open();
    const std::optional<int> finished = co_await SignalOrGone<int>(dialog.data(), &QDialog::finished);
    if (!finished || !self || !dialog) {
        co_return std::nullopt;
    }
    dialog->deleteLater();
    if (dialog->result() != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return dialog->chosenName();
}

QCoro::Task<void> WorkspaceGateState::create() {
    QPointer self(this);
    try {
        const std::optional<QString> name = co_await askName();
        // No name first: when the dialog went with the gate, `self` is not safe to test yet.
        if (!name || !self) {
            co_return;
        }
        setState(true, QStringLiteral("로컬 루트 폴더를 만들고 기존 노트를 보존하고 있습니다."));
        ManagedWorkspace created = co_await ManagedWorkspace::create(*name);
        if (!self) {
            co_return;
        }
        co_await openWorkspace(created);
    } catch (...) {
        if (self) {
            setState(false, displayForm(std::current_exception()));
        }
    }
}

QCoro::Task<void> WorkspaceGateState::openWorkspace(ManagedWorkspace workspace) {
    QPointer self(this);
    const AppDatabase database = workspace.openNotesDatabase();
    LegacyMigration migration;
    std::exception_ptr failure;
    try {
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
    if (!self) {
        co_return;
    }
    workspace_ = workspace;
    // An unreadable older database must not keep the root shut; the notice says why its notes
    // are missing, and the next opening tries again.
    const QString notice = migration.failure
        ? QStringLiteral("기존 노트를 ENEX/기존노트로 보존하지 못했습니다: ") + *migration.failure
        : migration.count > 0 ? QStringLiteral("기존 노트 %1개를 ENEX/기존노트로 보존했습니다.").arg(migration.count)
                              : QString();
    mainScreen_ = new ManagedFolderShell(*workspace_, notice, this);
    pages_->addWidget(mainScreen_);
    pages_->setCurrentWidget(mainScreen_);
    setState(false, notice);
}

} // namespace quorvia
