#include "mp4_panel/mp4_panel.h"

#include "errors.h"
#include "platform/platform.h"
#include "services.h"
#include "video/merge_checks.h"
#include "video/video_tools.h"
#include "widgets/icons.h"
#include "widgets/buttons.h"
#include "widgets/drop_target.h"
#include "widgets/theme.h"
#include "user_action.h"
#include "workspace/import_flow.h"
#include "workspace/import_report.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvia {

Mp4Panel::Mp4Panel(std::optional<ManagedWorkspace> workspace, Refresh onRefresh, QWidget* parent)
    : QWidget(parent), workspace_(std::move(workspace)), onRefresh_(std::move(onRefresh)) {
    if (workspace_) {
        outputFolder_ = rules().join(workspace_->folder(QStringLiteral("MP4")), ManagedWorkspace::outputName());
    }
    QWidget* page = buildPage();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    buildHeading(page, layout);
    buildFileList(page, layout);
    buildOutput(page, layout);
    buildProgress(page, layout);
    new DropTarget(this, [this](const QList<QUrl>& urls) { addDropped(urls); });
    connectActions();
    updateOutput();
}

QWidget* Mp4Panel::buildPage() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* page = new QWidget(scroll);
    page->setMinimumHeight(560);
    scroll->setWidget(page);
    return page;
}

void Mp4Panel::buildHeading(QWidget* page, QVBoxLayout* layout) {
    auto* heading = new QLabel(QStringLiteral("MP4 순서 지정 · 병합"), page);
    heading->setProperty("role", "title");
    layout->addWidget(heading);
    auto* note = new QLabel(QStringLiteral("로컬 PC에서 처리합니다. 원본은 유지되며 기존 출력 파일을 덮어쓰지 않습니다."), page);
    note->setProperty("role", "muted");
    note->setWordWrap(true);
    layout->addWidget(note);
}

void Mp4Panel::buildFileList(QWidget* page, QVBoxLayout* layout) {
    auto* row = new QHBoxLayout();
    addButton_ = makeButton(QStringLiteral("MP4 파일 추가"), "filled", page, icons::Glyph::Add, scheme().onPrimary);
    checkButton_ = makeButton(QStringLiteral("FFmpeg 확인"), "text", page);
    row->addWidget(addButton_);
    row->addWidget(checkButton_);
    row->addStretch();
    layout->addLayout(row);

    auto* cardsScroll = new QScrollArea(page);
    cardsScroll->setWidgetResizable(true);
    cardsScroll->setFrameShape(QFrame::NoFrame);
    cards_ = new QWidget(cardsScroll);
    cardsLayout_ = new QVBoxLayout(cards_);
    cardsLayout_->setContentsMargins(0, 0, 0, 0);
    cardsLayout_->setSpacing(8);
    cardsScroll->setWidget(cards_);
    layout->addWidget(cardsScroll, 1);
}

void Mp4Panel::buildOutput(QWidget* page, QVBoxLayout* layout) {
    saveButton_ = makeButton(QStringLiteral("저장 폴더 선택"), "segment", page, icons::Glyph::Save, scheme().primary);
    layout->addWidget(saveButton_, 0, Qt::AlignLeft);
    auto* nameLabel = new QLabel(QStringLiteral("출력 파일명"), page);
    nameLabel->setProperty("role", "muted");
    layout->addWidget(nameLabel);
    nameField_ = new QLineEdit(outputName_, page);
    nameField_->setAccessibleName(QStringLiteral("출력 파일명"));
    nameLabel->setBuddy(nameField_);
    layout->addWidget(nameField_);
    pathLabel_ = new QLabel(page);
    pathLabel_->setTextFormat(Qt::PlainText);
    pathLabel_->setWordWrap(true);
    pathLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(pathLabel_);
}

void Mp4Panel::buildProgress(QWidget* page, QVBoxLayout* layout) {
    mergeButton_ = makeButton(QStringLiteral("병합"), "filled", page, icons::Glyph::Merge, scheme().onPrimary);
    layout->addWidget(mergeButton_, 0, Qt::AlignLeft);
    progressBar_ = new QProgressBar(page);
    progressBar_->setRange(0, 1000);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedHeight(6);
    layout->addWidget(progressBar_);
    messageBox_ = new QPlainTextEdit(page);
    messageBox_->setReadOnly(true);
    messageBox_->setFixedHeight(84);
    messageBox_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(messageBox_);
}

void Mp4Panel::connectActions() {
    connect(addButton_, &QPushButton::clicked, this, [this] { add(); });
    connect(checkButton_, &QPushButton::clicked, this, [this] { checkFfmpeg(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
    connect(mergeButton_, &QPushButton::clicked, this, [this] { merge(); });
    connect(nameField_, &QLineEdit::textChanged, this, &Mp4Panel::setOutputName);
}

void Mp4Panel::setOutputName(const QString& name) {
    outputName_ = name;
    updateOutput();
}

void Mp4Panel::updateOutput() {
    outputPath_ = merge_checks::outputPath(outputFolder_, outputName_);
    redraw();
}

void Mp4Panel::moveFile(int position, int step) {
    if (position < 0 || position >= files_.size() || position + step < 0 || position + step >= files_.size()) {
        return;
    }
    files_.insert(position + step, files_.takeAt(position));
    redraw();
}

void Mp4Panel::remove(int position) {
    if (position >= 0 && position < files_.size()) {
        files_.removeAt(position);
        redraw();
    }
}

std::function<void(const QString&)> Mp4Panel::inPlace(QString suffix) {
    return [this, suffix](const QString& text) {
        message_ = text + suffix;
        redraw();
    };
}

QCoro::Task<void> Mp4Panel::untilDone(QString prefix, QCoro::Task<void> action) {
    QPointer self(this);
    co_await reportFailure(this, std::move(prefix), std::move(action), inPlace());
    if (self) {
        busy_ = false;
        redraw();
    }
}

QCoro::Task<void> Mp4Panel::add() { return untilDone(QStringLiteral("가져오기 실패: "), addChosenFiles()); }

QCoro::Task<void> Mp4Panel::addChosenFiles() {
    QPointer self(this);
    const QStringList extensions{QStringLiteral("mp4")};
    const QString start = workspace_ ? workspace_->folder(QStringLiteral("MP4")) : QString();
    const QStringList chosen = co_await services::filePicker().pickFiles(extensions, start);
    if (!self) {
        co_return;
    }
    co_await addFiles(chosen);
}

QCoro::Task<void> Mp4Panel::addDropped(QList<QUrl> urls) {
    return untilDone(QStringLiteral("가져오기 실패: "), addFromDrop(std::move(urls)));
}

// MP4 files join the list as if chosen in the dialog; the refused ones are named in the same line.
QCoro::Task<void> Mp4Panel::addFromDrop(QList<QUrl> urls) {
    const DroppedFiles dropped = sortDropped(urls, {QStringLiteral("mp4")});
    if (!dropped.anyTaken()) {
        co_return;
    }
    co_await addFiles(dropped.files, dropped.refusal);
}

QCoro::Task<void> Mp4Panel::addFiles(QStringList chosen, QString refusal) {
    QPointer self(this);
    busy_ = true;
    redraw();
    QStringList collected;
    ImportReport report;
    report.refuse(refusal);
    // A clip of the root joins the list as it is, unnamed; one whose bytes the root holds already is named.
    const QString folder = workspace_ ? workspace_->folder(QStringLiteral("MP4")) : QString();
    if (workspace_) {
        // Locals, not temporaries of the co_await (g++ 12 destroys those twice).
        const std::function<QString(const QString&)> intoMp4 = [](const QString&) { return QStringLiteral("MP4"); };
        const std::function<void(const ImportedFile&, const QString&)> brought =
            [&collected, &report, &folder](const ImportedFile& imported, const QString&) {
                collected << imported.file;
                if (imported.how != ImportedFile::How::Inside) {
                    report.add(imported, folder);
                }
            };
        co_await importEach(*workspace_, chosen, intoMp4, imports_.token(), brought);
        if (!self) {
            co_return;
        }
    } else {
        for (const QString& file : std::as_const(chosen)) {
            if (platform::isFile(file)) {
                collected << file;
            }
        }
    }
    files_ += collected;
    if (!report.plain()) {
        message_ = report.line(folder);
    }
    redraw();
    if (onRefresh_) {
        co_await onRefresh_();
    }
}

QCoro::Task<void> Mp4Panel::save() {
    return reportFailure(this, QString(), chooseOutputFolder(), inPlace());
}

QCoro::Task<void> Mp4Panel::chooseOutputFolder() {
    QPointer self(this);
    const std::optional<QString> folder =
        co_await services::filePicker().pickFolder(QStringLiteral("병합 영상 저장 폴더"), QString());
    if (!self || !folder) {
        co_return;
    }
    merge_checks::checkOutputFolder(workspace_, *folder);
    outputFolder_ = *folder;
    updateOutput();
}

QCoro::Task<void> Mp4Panel::checkFfmpeg() {
    message_ = QStringLiteral("FFmpeg 확인 중");
    redraw();
    return reportFailure(this, QStringLiteral("FFmpeg 확인 실패: "), checkTools(),
                         inPlace(QStringLiteral("\nFFmpeg를 설치하거나 QUORVIA_FFMPEG에 bin 폴더를 지정하세요.")));
}

QCoro::Task<void> Mp4Panel::checkTools() {
    QPointer self(this);
    VideoTools tools;
    const QString encoder = co_await tools.check();
    if (self) {
        message_ = QStringLiteral("FFmpeg · ffprobe 사용 가능 / ") + encoder;
        redraw();
    }
}

QCoro::Task<void> Mp4Panel::merge() {
    busy_ = true;
    progress_ = 0;
    message_ = QStringLiteral("준비 중");
    redraw();
    return untilDone(QStringLiteral("실패: "), mergeListed());
}

QCoro::Task<void> Mp4Panel::mergeListed() {
    QPointer self(this);
    const QStringList inputs = files_;
    const QString output = merge_checks::checkMerge(workspace_, inputs, outputFolder_, outputName_);
    const VideoTools::Progress onProgress = [self](double fraction, const QString& label) {
        if (self) {
            self->progress_ = fraction;
            self->message_ = label;
            self->redraw();
        }
    };
    VideoTools tools;
    co_await tools.merge(inputs, output, onProgress);
    if (self && onRefresh_) {
        co_await onRefresh_();
    }
}

void Mp4Panel::redraw() {
    addButton_->setEnabled(!busy_);
    checkButton_->setEnabled(!busy_);
    saveButton_->setEnabled(!busy_);
    nameField_->setEnabled(!busy_);
    if (nameField_->text() != outputName_) {
        nameField_->setText(outputName_);
    }
    pathLabel_->setText(outputPath_.isEmpty() ? QStringLiteral("저장 위치 미지정") : outputPath_);
    mergeButton_->setText(busy_ ? QStringLiteral("병합 중…") : QStringLiteral("병합"));
    mergeButton_->setEnabled(!busy_ && !files_.isEmpty() && !outputPath_.isEmpty());
    progressBar_->setVisible(busy_ || progress_ > 0);
    progressBar_->setValue(static_cast<int>(progress_ * 1000));
    if (messageBox_->toPlainText() != message_) {
        messageBox_->setPlainText(message_);
    }
    redrawCards();
    Q_EMIT redrawn();
}

void Mp4Panel::redrawCards() {
    const ColorScheme& c = scheme();
    while (QLayoutItem* item = cardsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (files_.isEmpty()) {
        auto* empty = new QLabel(QStringLiteral("MP4 파일을 여러 개 선택하세요."), cards_);
        empty->setAlignment(Qt::AlignCenter);
        empty->setProperty("role", "muted");
        cardsLayout_->addWidget(empty, 1);
        return;
    }
    for (int i = 0; i < files_.size(); ++i) {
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
        auto* texts = new QVBoxLayout();
        auto* name = new QLabel(rules().basename(files_[i]), card);
        name->setStyleSheet(QStringLiteral("font-weight: 600;"));
        name->setTextFormat(Qt::PlainText);
        auto* path = new QLabel(files_[i], card);
        path->setProperty("role", "muted");
        path->setTextFormat(Qt::PlainText);
        path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(name);
        texts->addWidget(path);
        row->addLayout(texts, 1);
        const struct {
            icons::Glyph glyph;
            QString tip;
            bool enabled;
            std::function<void()> action;
        } actions[] = {
            {icons::Glyph::ArrowUp, QStringLiteral("위로"), !busy_ && i > 0, [this, i] { moveFile(i, -1); }},
            {icons::Glyph::ArrowDown, QStringLiteral("아래로"), !busy_ && i < files_.size() - 1, [this, i] { moveFile(i, 1); }},
            {icons::Glyph::Close, QStringLiteral("목록에서 제거"), !busy_, [this, i] { remove(i); }},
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
}

} // namespace quorvia
