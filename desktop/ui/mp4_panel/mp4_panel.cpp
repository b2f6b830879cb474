#include "mp4_panel/mp4_panel.h"

#include "mp4_panel/clip_cards.h"

#include "platform/platform.h"

#include "widgets/icons.h"
#include "widgets/buttons.h"
#include "widgets/drop_target.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quorvia {

Mp4Panel::Mp4Panel(std::optional<ManagedWorkspace> workspace, Refresh onRefresh, QWidget* parent)
    : QWidget(parent), controller_(new Mp4Controller(std::move(workspace), std::move(onRefresh), this)) {
    QWidget* page = buildPage();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(8);
    buildHeading(page, layout);
    buildFileList(page, layout);
    buildOutput(page, layout);
    buildProgress(page, layout);
    new DropTarget(this, [this](const QList<QUrl>& urls) { addDropped(urls); });
    connectActions();
    connect(controller_, &Mp4Controller::changed, this, &Mp4Panel::redraw);
    redraw();
}

QWidget* Mp4Panel::buildPage() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    // The page scrolls only when the window is too low for its controls and three cards.
    auto* page = new QWidget(scroll);
    scroll->setWidget(page);
    return page;
}

// The title with the list's actions beside it: every row above and below the list is one line, so
// that the list keeps the height.
void Mp4Panel::buildHeading(QWidget* page, QVBoxLayout* layout) {
    auto* row = new QHBoxLayout();
    auto* heading = new QLabel(QStringLiteral("MP4 순서 지정 · 병합"), page);
    heading->setProperty("role", "title");
    addButton_ = makeButton(QStringLiteral("MP4 파일 추가"), "filled", page, icons::Glyph::Add, scheme().onPrimary);
    checkButton_ = makeButton(QStringLiteral("FFmpeg 확인"), "text", page);
    row->addWidget(heading);
    row->addStretch();
    row->addWidget(checkButton_);
    row->addWidget(addButton_);
    layout->addLayout(row);
    auto* note = new QLabel(QStringLiteral("로컬 PC에서 처리합니다. 원본은 유지되며 기존 출력 파일을 덮어쓰지 않습니다."), page);
    note->setProperty("role", "muted");
    note->setWordWrap(true);
    layout->addWidget(note);
}

void Mp4Panel::buildFileList(QWidget* page, QVBoxLayout* layout) {
    cards_ = new ClipView(page);
    cards_->setModel(controller_->clips());
    layout->addWidget(cards_, 1);
}

void Mp4Panel::buildOutput(QWidget* page, QVBoxLayout* layout) {
    auto* row = new QHBoxLayout();
    saveButton_ = makeButton(QStringLiteral("저장 폴더 선택"), "segment", page, icons::Glyph::Save, scheme().primary);
    auto* nameLabel = new QLabel(QStringLiteral("출력 파일명"), page);
    nameLabel->setProperty("role", "muted");
    nameField_ = new QLineEdit(controller_->outputName(), page);
    nameField_->setAccessibleName(QStringLiteral("출력 파일명"));
    nameLabel->setBuddy(nameField_);
    row->addWidget(saveButton_);
    row->addSpacing(12);
    row->addWidget(nameLabel);
    row->addWidget(nameField_, 1);
    layout->addLayout(row);
    pathLabel_ = new QLabel(page);
    pathLabel_->setTextFormat(Qt::PlainText);
    pathLabel_->setWordWrap(true);
    pathLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(pathLabel_);
}

void Mp4Panel::buildProgress(QWidget* page, QVBoxLayout* layout) {
    auto* row = new QHBoxLayout();
    mergeButton_ = makeButton(QStringLiteral("병합"), "filled", page, icons::Glyph::Merge, scheme().onPrimary);
    progressBar_ = new QProgressBar(page);
    progressBar_->setRange(0, 1000);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedHeight(6);
    // Holds the row's place while the bar is hidden.
    QSizePolicy keep = progressBar_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    progressBar_->setSizePolicy(keep);
    cancelButton_ = makeButton(QStringLiteral("취소"), "text", page);
    playButton_ = makeButton(QStringLiteral("재생"), "text", page);
    folderButton_ = makeButton(QStringLiteral("폴더 열기"), "text", page);
    row->addWidget(mergeButton_);
    row->addSpacing(12);
    row->addWidget(progressBar_, 1);
    row->addWidget(cancelButton_);
    row->addWidget(playButton_);
    row->addWidget(folderButton_);
    layout->addLayout(row);
    messageBox_ = new QPlainTextEdit(page);
    messageBox_->setReadOnly(true);
    messageBox_->setFixedHeight(64);
    messageBox_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(messageBox_);
}

void Mp4Panel::connectActions() {
    connect(addButton_, &QPushButton::clicked, this, [this] { add(); });
    connect(checkButton_, &QPushButton::clicked, this, [this] { checkFfmpeg(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
    connect(mergeButton_, &QPushButton::clicked, this, [this] { merge(); });
    connect(cancelButton_, &QPushButton::clicked, controller_, &Mp4Controller::cancel);
    connect(playButton_, &QPushButton::clicked, this, [this] { controller_->play(); });
    connect(folderButton_, &QPushButton::clicked, this, [this] { controller_->openFolder(); });
    connect(nameField_, &QLineEdit::textChanged, controller_, &Mp4Controller::setOutputName);
    connect(cards_, &ClipView::actionTriggered, controller_, [this](int row, CardAction action) {
        if (action == CardAction::Remove) {
            controller_->remove(row);
        } else {
            controller_->moveFile(row, action == CardAction::Up ? -1 : 1);
        }
    });
}

void Mp4Panel::redraw() {
    const Mp4Controller& c = *controller_;
    addButton_->setEnabled(!c.busy());
    checkButton_->setEnabled(!c.busy());
    saveButton_->setEnabled(!c.busy());
    nameField_->setEnabled(!c.busy());
    if (nameField_->text() != c.outputName()) {
        nameField_->setText(c.outputName());
    }
    pathLabel_->setText(c.outputPath().isEmpty() ? QStringLiteral("저장 위치 미지정") : c.outputPath());
    mergeButton_->setText(c.busy() ? QStringLiteral("병합 중…") : QStringLiteral("병합"));
    mergeButton_->setEnabled(c.canMerge());
    progressBar_->setVisible(c.busy() || c.progress() > 0);
    progressBar_->setValue(static_cast<int>(c.progress() * 1000));
    cancelButton_->setVisible(c.canCancel());
    playButton_->setVisible(!c.busy() && !c.finished().isEmpty());
    folderButton_->setVisible(!c.busy() && !c.finished().isEmpty());
    if (messageBox_->toPlainText() != c.message()) {
        messageBox_->setPlainText(c.message());
    }
    Q_EMIT redrawn();
}

} // namespace quorvia
