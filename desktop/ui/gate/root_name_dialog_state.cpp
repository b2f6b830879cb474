#include "gate/root_name_dialog_state.h"

#include "platform/platform.h"
#include "widgets/buttons.h"
#include "widgets/labels.h"
#include "workspace/workspace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace quorvia {

RootNameDialogState::RootNameDialogState(const QString& documents, QWidget* parent)
    : QWidget(parent), documents_(documents) {
    setFixedWidth(520);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(makeLabel(QStringLiteral("로컬 루트 폴더 만들기"), this, "title"));
    v->addWidget(makeLabel(QStringLiteral("Documents 아래에 만들 폴더 이름을 정하세요. 이 폴더 안의 파일만 조회·검색합니다."), this));
    buildNameField(v);
    v->addWidget(makeLabel(QStringLiteral("MP4 · MP3 · ENEX · PDF · HWP · DOC · MD 폴더를 생성합니다. 다음 실행부터 이 위치를 "
                                          "기억합니다. 기존 노트는 ENEX/기존노트에 보존합니다."),
                           this));
    v->addSpacing(8);
    v->addLayout(buildActions());
    redraw();
    field_->setFocus();
}

// The field with its label, the rules message and the path preview below it.
void RootNameDialogState::buildNameField(QVBoxLayout* layout) {
    auto* fieldLabel = makeLabel(QStringLiteral("루트 폴더 이름"), this, "muted");
    layout->addWidget(fieldLabel);
    field_ = new QLineEdit(name_, this);
    field_->setAccessibleName(QStringLiteral("루트 폴더 이름"));
    fieldLabel->setBuddy(field_);
    layout->addWidget(field_);
    error_ = makeLabel(QString(), this, "error");
    layout->addWidget(error_);
    preview_ = makeLabel(QString(), this, "muted");
    preview_->setTextFormat(Qt::PlainText);
    preview_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(preview_);
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        name_ = text;
        redraw();
    });
}

QHBoxLayout* RootNameDialogState::buildActions() {
    auto* actions = new QHBoxLayout();
    actions->addStretch();
    later_ = makeButton(QStringLiteral("나중에"), "text", this);
    useExisting_ = makeButton(QStringLiteral("기존 폴더 사용"), "text", this);
    useExisting_->setToolTip(QStringLiteral("옮기거나 이름을 바꾼 루트 폴더를 Documents에서 골라 노트와 색인째 엽니다."));
    create_ = makeButton(QStringLiteral("폴더 생성"), "filled", this);
    actions->addWidget(later_);
    actions->addWidget(useExisting_);
    actions->addWidget(create_);
    return actions;
}

void RootNameDialogState::redraw() {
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
