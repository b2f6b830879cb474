#include "mp4_panel/mp4_panel.h"

#include "platform/platform.h"

#include "widgets/icons.h"
#include "widgets/buttons.h"
#include "widgets/drop_target.h"
#include "widgets/labels.h"
#include "widgets/theme.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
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
    connect(controller_, &Mp4Controller::filesChanged, this, &Mp4Panel::redrawCards);
    // A clip's description arrives: its card shows it (progress still leaves the cards alone).
    connect(controller_->clips(), &QAbstractItemModel::dataChanged, this, &Mp4Panel::redrawCards);
    redrawCards();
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
    cardsScroll_ = new QScrollArea(page);
    cardsScroll_->setWidgetResizable(true);
    cardsScroll_->setFrameShape(QFrame::NoFrame);
    cardsScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cards_ = new QWidget(cardsScroll_);
    cardsLayout_ = new QVBoxLayout(cards_);
    cardsLayout_->setContentsMargins(0, 0, 0, 0);
    cardsLayout_->setSpacing(8);
    cardsScroll_->setWidget(cards_);
    layout->addWidget(cardsScroll_, 1);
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

// Only when the list changes: a merge's progress leaves the cards alone.
void Mp4Panel::redrawCards() {
    const ColorScheme& c = scheme();
    const QStringList& files = controller_->files();
    const bool busy = controller_->busy();
    while (QLayoutItem* item = cardsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (files.isEmpty()) {
        cardsScroll_->setMinimumHeight(0);
        auto* empty = new QLabel(QStringLiteral("MP4 파일을 여러 개 선택하세요."), cards_);
        empty->setAlignment(Qt::AlignCenter);
        empty->setProperty("role", "muted");
        cardsLayout_->addWidget(empty, 1);
        return;
    }
    for (int i = 0; i < files.size(); ++i) {
        auto* card = new QFrame(cards_);
        card->setObjectName(QStringLiteral("card"));
        card->setStyleSheet(QStringLiteral("#card { background: %1; border-radius: 12px; }").arg(c.surfaceContainer.name()));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(12, 8, 8, 8);
        auto* badge = new QLabel(QString::number(i + 1), card);
        badge->setFixedSize(28, 28);
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 14px; font-weight: 600;")
                                 .arg(c.primaryContainer.name(), c.onPrimaryContainer.name()));
        row->addWidget(badge);
        // The clip's frame, upright, in the height of the two lines beside it.
        const QModelIndex clip = controller_->clips()->index(i);
        auto* thumbnail = new QLabel(card);
        thumbnail->setFixedSize(64, 36);
        thumbnail->setAlignment(Qt::AlignCenter);
        QPixmap frame;
        if (frame.loadFromData(clip.data(ClipList::ThumbnailRole).toByteArray(), "PNG")) {
            QPixmap shown = frame.scaled(thumbnail->size() * devicePixelRatioF(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            shown.setDevicePixelRatio(devicePixelRatioF());
            thumbnail->setPixmap(shown);
        }
        row->addWidget(thumbnail);
        auto* texts = new QVBoxLayout();
        auto* name = new ElidedLabel(rules().basename(files[i]), RowText::FileName, card);
        name->setStyleSheet(QStringLiteral("font-weight: 600;"));
        name->setToolTip(files[i]);
        // Length, shown size and codec, and whether it joins without re-encoding or why not.
        const QString join = clip.data(ClipList::JoinRole).toString();
        const QString detail = clip.data(ClipList::DetailRole).toString();
        auto* path = new ElidedLabel(join.isEmpty() ? detail : detail + QStringLiteral(" · ") + join, RowText::Plain, card);
        path->setProperty("role", "muted");
        texts->addWidget(name);
        texts->addWidget(path);
        row->addLayout(texts, 1);
        const struct {
            icons::Glyph glyph;
            QString tip;
            bool enabled;
            std::function<void()> action;
        } actions[] = {
            {icons::Glyph::ArrowUp, QStringLiteral("위로"), !busy && i > 0, [this, i] { moveFile(i, -1); }},
            {icons::Glyph::ArrowDown, QStringLiteral("아래로"), !busy && i < files.size() - 1, [this, i] { moveFile(i, 1); }},
            {icons::Glyph::Close, QStringLiteral("목록에서 제거"), !busy, [this, i] { remove(i); }},
        };
        for (const auto& action : actions) {
            auto* tool = new QToolButton(card);
            tool->setIcon(icons::icon(action.glyph, c.onSurfaceVariant, 20));
            tool->setToolTip(action.tip);
            tool->setAccessibleName(action.tip);
            tool->setEnabled(action.enabled);
            // Queued: the button is deleted by the redraw that the action causes.
            connect(tool, &QToolButton::clicked, this, [this, run = action.action] { QTimer::singleShot(0, this, run); });
            row->addWidget(tool);
        }
        cardsLayout_->addWidget(card);
    }
    cardsLayout_->addStretch();
    // Up to three cards in view at the least; more scroll.
    const int shown = std::min<int>(files.size(), 3);
    const int cardHeight = cardsLayout_->itemAt(0)->widget()->sizeHint().height();
    cardsScroll_->setMinimumHeight(shown * cardHeight + (shown - 1) * cardsLayout_->spacing());
}

} // namespace quorvia
