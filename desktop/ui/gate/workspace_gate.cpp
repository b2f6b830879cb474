#include "gate/workspace_gate.h"

#include "errors.h"
#include "db/notes_db.h"
#include "shell/managed_folder_shell.h"
#include "platform/platform.h"
#include "widgets/busy_indicator.h"
#include "widgets/dialog_end.h"
#include "widgets/icons.h"
#include "widgets/parts.h"
#include "widgets/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <coroutine>

namespace quorvia {

namespace {

QLabel* label(const QString& text, QWidget* parent, const char* role = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (role) {
        l->setProperty("role", role);
    }
    return l;
}

} // namespace

WorkspaceGate::WorkspaceGate(QWidget* parent) : QWidget(parent), state_(new _WorkspaceGateState(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(state_);
}

_WorkspaceGateState::_WorkspaceGateState(QWidget* parent) : QWidget(parent) {
    pages_ = new QStackedLayout(this);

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
    auto* title = label(QStringLiteral("Quorvia 루트 폴더 설정"), column, "headline");
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    messageLabel_ = label(QString(), column);
    messageLabel_->setAlignment(Qt::AlignCenter);
    messageLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    messageLabel_->setTextFormat(Qt::PlainText);
    v->addWidget(messageLabel_);
    progress_ = new BusyIndicator(column);
    v->addWidget(progress_, 0, Qt::AlignCenter);
    createButton_ = makeButton(QStringLiteral("루트 폴더 만들기"), "filled", column);
    v->addWidget(createButton_, 0, Qt::AlignCenter);
    v->addStretch();
    pages_->addWidget(gatePage);

    connect(createButton_, &QPushButton::clicked, this, [this] { create(); });
    redraw();
    // Restore once the gate is on screen.
    QTimer::singleShot(0, this, [this] { load(); });
}

void _WorkspaceGateState::redraw() {
    messageLabel_->setText(message_);
    progress_->setVisible(busy_);
    createButton_->setVisible(!busy_);
}

void _WorkspaceGateState::setState(bool busy, const QString& message) {
    busy_ = busy;
    message_ = message;
    redraw();
}

QCoro::Task<void> _WorkspaceGateState::load() {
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

QCoro::Task<std::optional<QString>> _WorkspaceGateState::askName() {
    QPointer self(this);
    QPointer dialog = new RootNameDialog(ManagedWorkspace::documents(), this);
    dialog->open();
    const bool finished = co_await DialogEnd(dialog.data());
    if (!finished || !self || !dialog) {
        co_return std::nullopt;
    }
    dialog->deleteLater();
    if (dialog->result() != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return dialog->chosenName();
}

QCoro::Task<void> _WorkspaceGateState::create() {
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

QCoro::Task<void> _WorkspaceGateState::openWorkspace(ManagedWorkspace workspace) {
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

RootNameDialog::RootNameDialog(const QString& documents, QWidget* parent)
    : QDialog(parent), state_(new _RootNameDialogState(documents, this)) {
    setWindowTitle(QStringLiteral("로컬 루트 폴더 만들기"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->addWidget(state_);
    connect(state_->laterButton(), &QPushButton::clicked, this, &QDialog::reject);
    connect(state_->createButton(), &QPushButton::clicked, this, [this] {
        if (!ManagedWorkspace::validateName(state_->name())) {
            chosen_ = state_->name();
            accept();
        }
    });
}

_RootNameDialogState::_RootNameDialogState(const QString& documents, QWidget* parent)
    : QWidget(parent), documents_(documents) {
    setFixedWidth(520);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(label(QStringLiteral("로컬 루트 폴더 만들기"), this, "title"));
    v->addWidget(label(QStringLiteral("Documents 아래에 만들 폴더 이름을 정하세요. 이 폴더 안의 파일만 조회·검색합니다."), this));

    auto* fieldLabel = label(QStringLiteral("루트 폴더 이름"), this, "muted");
    v->addWidget(fieldLabel);
    field_ = new QLineEdit(name_, this);
    field_->setAccessibleName(QStringLiteral("루트 폴더 이름"));
    fieldLabel->setBuddy(field_);
    v->addWidget(field_);
    error_ = label(QString(), this, "error");
    v->addWidget(error_);
    preview_ = label(QString(), this, "muted");
    preview_->setTextFormat(Qt::PlainText);
    preview_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    v->addWidget(preview_);
    v->addWidget(label(QStringLiteral("MP4 · MP3 · ENEX · PDF · HWP · DOC · MD 폴더를 생성합니다. 다음 실행부터 이 위치를 "
                                      "기억합니다. 기존 노트는 ENEX/기존노트에 보존합니다."),
                       this));

    auto* actions = new QHBoxLayout();
    actions->addStretch();
    later_ = makeButton(QStringLiteral("나중에"), "text", this);
    create_ = makeButton(QStringLiteral("폴더 생성"), "filled", this);
    actions->addWidget(later_);
    actions->addWidget(create_);
    v->addSpacing(8);
    v->addLayout(actions);

    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        name_ = text;
        redraw();
    });
    redraw();
    field_->setFocus();
}

void _RootNameDialogState::redraw() {
    const std::optional<QString> problem = ManagedWorkspace::validateName(name_);
    error_->setText(problem.value_or(QString()));
    error_->setVisible(problem.has_value());
    field_->setProperty("invalid", problem.has_value());
    field_->style()->unpolish(field_);
    field_->style()->polish(field_);
    preview_->setText(platform::pathRules().join(documents_, name_));
    create_->setEnabled(!problem);
}

} // namespace quorvia
