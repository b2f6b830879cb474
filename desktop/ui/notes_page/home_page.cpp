#include "notes_page/home_page.h"

#include "async.h"
#include "errors.h"
#include "signal_wait.h"
#include "db/notes_db.h"
#include "platform/platform.h"
#include "services.h"
#include "workspace/notes_scope.h"
#include "widgets/icons.h"
#include "widgets/buttons.h"
#include "widgets/confirm_dialog.h"
#include "widgets/divider.h"
#include "widgets/drop_target.h"
#include "widgets/labels.h"
#include "widgets/rows_model.h"
#include "widgets/search_list.h"
#include "widgets/theme.h"
#include "widgets/user_action.h"
#include "workspace/import_report.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace quorvia {

HomePage::HomePage(ManagedWorkspace workspace, Refresh refresh, QWidget* parent)
    : QWidget(parent), workspace_(std::move(workspace)), refresh_(std::move(refresh)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildTitleBar());
    outer->addWidget(divider(Qt::Horizontal, this));
    auto* body = new QHBoxLayout();
    body->setSpacing(0);
    body->addWidget(buildDetail(), 1);
    body->addWidget(divider(Qt::Vertical, this));
    body->addWidget(buildListPane());
    outer->addLayout(body, 1);
    new DropTarget(this, [this](const QList<QUrl>& urls) { importDropped(urls); });
    outer->addWidget(buildSnack());
    watch();
    redraw();
}

// The title with the actions, or the import's running count in their place.
QWidget* HomePage::buildTitleBar() {
    const ColorScheme& c = scheme();
    auto* titleBar = new QWidget(this);
    auto* titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(20, 12, 20, 12);
    auto* title = new QLabel(QStringLiteral("ENEX 보관함"), titleBar);
    title->setProperty("role", "title");
    titleLayout->addWidget(title);
    titleLayout->addStretch();
    actions_ = new QWidget(titleBar);
    auto* actionsLayout = new QHBoxLayout(actions_);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    auto* deleteAllButton = makeButton(QStringLiteral("전체 삭제"), "text", actions_, icons::Glyph::Delete, c.primary);
    actionsLayout->addWidget(deleteAllButton, 0, Qt::AlignTop);
    auto* importColumn = new QVBoxLayout();
    auto* enexButton = makeButton(QStringLiteral("ENEX 가져오기"), "filled", actions_, icons::Glyph::FileOpen, c.onPrimary);
    auto* kakaoButton = makeButton(QStringLiteral("카카오톡 파일 가져오기"), "tonal", actions_, icons::Glyph::Chat,
                                   c.onSecondaryContainer);
    // A changed export of the same name is kept beside the earlier one, never over it.
    kakaoButton->setToolTip(QStringLiteral("카카오톡에서 내보낸 TXT 파일을 선택하세요. 이미 가져온 파일은 다시 복사하지 "
                                           "않고, 같은 이름의 바뀐 파일은 \u2018이름 (2)\u2019처럼 새 이름의 노트가 됩니다. "
                                           "대화방마다 다른 이름을 사용하세요."));
    importColumn->addWidget(enexButton);
    importColumn->addWidget(kakaoButton);
    actionsLayout->addLayout(importColumn);
    titleLayout->addWidget(actions_);
    busyLine_ = new QLabel(titleBar);
    busyLine_->setTextFormat(Qt::PlainText);
    titleLayout->addWidget(busyLine_);
    connect(deleteAllButton, &QPushButton::clicked, this, [this] { deleteAll(); });
    connect(enexButton, &QPushButton::clicked, this, [this] { import(false); });
    connect(kakaoButton, &QPushButton::clicked, this, [this] { import(true); });
    return titleBar;
}

// A placeholder until a note is selected, then the note.
QWidget* HomePage::buildDetail() {
    auto* detailHost = new QWidget(this);
    detail_ = new QStackedLayout(detailHost);
    auto* placeholder = new QLabel(QStringLiteral("오른쪽 검색 목록에서 노트를 선택하세요"), detailHost);
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setProperty("role", "muted");
    detail_->addWidget(placeholder);
    auto* detailScroll = new QScrollArea(detailHost);
    detailScroll->setWidgetResizable(true);
    detailScroll->setFrameShape(QFrame::NoFrame);
    detailScroll->setWidget(buildNotePage(detailScroll));
    detail_->addWidget(detailScroll);
    return detailHost;
}

QWidget* HomePage::buildNotePage(QWidget* parent) {
    auto* detailPage = new QWidget(parent);
    auto* detailLayout = new QVBoxLayout(detailPage);
    detailLayout->setContentsMargins(28, 24, 28, 24);
    detailLayout->setSpacing(10);
    detailTitle_ = makeLabel(QString(), detailPage, "headline");
    detailMeta_ = makeLabel(QString(), detailPage, "muted");
    detailSource_ = makeLabel(QString(), detailPage, "muted");
    detailSource_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    detailBody_ = new QTextEdit(detailPage);
    detailBody_->setReadOnly(true);
    detailBody_->setFrameShape(QFrame::NoFrame);
    detailBody_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont bodyFont = detailBody_->font();
    bodyFont.setPixelSize(16);
    detailBody_->setFont(bodyFont);
    detailLayout->addWidget(detailTitle_);
    detailLayout->addWidget(detailMeta_);
    detailLayout->addWidget(detailSource_);
    detailLayout->addWidget(divider(Qt::Horizontal, detailPage));
    detailLayout->addWidget(detailBody_, 1);
    return detailPage;
}

QWidget* HomePage::buildListPane() {
    auto* listPane = new SearchList(QStringLiteral("루트 안 제목·본문·태그 검색"), 2, this);
    listPane->setFixedWidth(360);
    search_ = listPane->field();
    count_ = listPane->count();
    list_ = listPane->list();
    rows_ = listPane->rows();
    connect(search_, &QLineEdit::textChanged, this, &HomePage::setQuery);
    connect(listPane, &SearchList::chosen, this, [this](int row) {
        if (row < scoped_.size()) {
            select(scoped_[row].id);
        }
    });
    return listPane;
}

QWidget* HomePage::buildSnack() {
    const ColorScheme& c = scheme();
    snack_ = new QLabel(this);
    snack_->setWordWrap(true);
    snack_->setTextFormat(Qt::PlainText);
    snack_->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 4px; padding: 12px 16px;")
                              .arg(c.onSurface.name(), c.surface.name()));
    snack_->hide();
    snackTimer_ = new QTimer(this);
    snackTimer_->setSingleShot(true);
    snackTimer_->setInterval(4000);
    connect(snackTimer_, &QTimer::timeout, snack_, &QWidget::hide);
    return snack_;
}

QString HomePage::formatDate(const std::optional<QDateTime>& date) {
    return date ? date->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

void HomePage::setSelectedFolder(std::optional<QString> folder) {
    if (folder == folder_) {
        return;
    }
    folder_ = std::move(folder);
    rescope();
}

void HomePage::setQuery(const QString& query) {
    if (query == query_) {
        return;
    }
    query_ = query;
    if (search_->text() != query) {
        search_->setText(query);
    }
    watch();
}

// A new watched search replaces the old one; the old list stays until the new one arrives.
void HomePage::watch() {
    delete watch_;
    NotesWatch* watch = db().watchNotes(query_, this);
    watch_ = watch;
    connect(watch, &NotesWatch::results, this, [this](const QList<Note>& notes) {
        listed_ = true;
        QList<Note> old = std::exchange(latest_, notes);
        rescope();
        releaseOffThread(std::move(old));
        if (selected_) {
            loadSelected(selected_->id); // the change may have been to it
        }
    });
    connect(watch, &NotesWatch::failed, this, [this](const QString&) {
        listed_ = true;
        QList<Note> old = std::exchange(latest_, {}); // not shown; the list is empty until the search delivers again
        rescope();
        releaseOffThread(std::move(old));
    });
}

// The last reference to a list of 100,000 notes frees them all: not on the UI thread.
void HomePage::releaseOffThread(QList<Note> notes) {
    if (!notes.isEmpty()) {
        runOnWorkerPool([notes = std::move(notes)]() mutable { notes = {}; });
    }
}

// The scope is narrowed by folder at once, then by the file test off the UI thread: a large
// archive asks the file system about every note.
void HomePage::rescope() {
    const quint64 generation = ++scopeGeneration_;
    const NotesScope scope{folder_};
    QList<Note> old = std::exchange(scoped_, scope.notesIn(workspace_, latest_, false));
    redraw();
    releaseOffThread(std::move(old));
    checkScope(scope, latest_, generation);
}

QCoro::Task<void> HomePage::checkScope(NotesScope scope, QList<Note> notes, quint64 generation) {
    QPointer self(this);
    QList<Note> checked = co_await scope.checkedOffThread(workspace_, std::move(notes));
    if (!self || scopeGeneration_ != generation) {
        co_return;
    }
    QList<Note> old = std::exchange(scoped_, std::move(checked));
    redraw();
    releaseOffThread(std::move(old));
}

// The list's row at once, the whole note (its full text) as soon as it is read.
void HomePage::select(qint64 id) {
    for (const Note& note : scoped_) {
        if (note.id == id) {
            selected_ = note;
            redraw();
            loadSelected(id);
            return;
        }
    }
}

QCoro::Task<void> HomePage::loadSelected(qint64 id) {
    QPointer self(this);
    std::optional<Note> whole;
    try {
        whole = co_await db().note(id);
    } catch (const std::exception&) {
        co_return; // the row stays shown; the watch reports a database that fails
    }
    if (self && whole && selected_ && selected_->id == id) {
        selected_ = std::move(whole);
        redraw();
    }
}

void HomePage::showImportProgress(int notes) {
    if (busy_) {
        counter_ = notes;
        redraw();
    }
}

QString HomePage::snackBar() const { return snack_->isVisible() ? snack_->text() : QString(); }

void HomePage::showSnack(const QString& text) {
    snack_->setText(text);
    snack_->show();
    snackTimer_->start();
}

void HomePage::redraw() {
    if (selected_) {
        const bool present = std::any_of(scoped_.cbegin(), scoped_.cend(),
                                          [id = selected_->id](const Note& note) { return note.id == id; });
        if (!present) {
            selected_.reset();
        }
    }
    actions_->setVisible(!busy_);
    busyLine_->setVisible(busy_);
    busyLine_->setText(QStringLiteral("가져오는 중… %1개").arg(counter_));
    // Until the first list arrives the count is unknown, not zero: a large archive takes a moment.
    count_->setText(listed_ ? QStringLiteral("노트 %1개").arg(scoped_.size()) : QStringLiteral("노트 불러오는 중…"));
    const QList<Note> notes = scoped_;
    const qint64 selectedId = selected_ ? selected_->id : -1;
    rows_->reset(static_cast<int>(notes.size()), [notes, selectedId](int row) {
        const Note& note = notes[row];
        QString body = note.content.left(400);
        body.replace(u'\n', u' ');
        return RowsModel::Row{note.title, formatDate(note.updated) + QStringLiteral("  ") + body, note.id == selectedId};
    });
    if (selected_) {
        detailTitle_->setText(selected_->title);
        QString meta = QStringLiteral("작성 %1  ·  수정 %2").arg(formatDate(selected_->created), formatDate(selected_->updated));
        if (!selected_->tags.isEmpty()) {
            meta += QStringLiteral("  ·  태그: ") + selected_->tags;
        }
        detailMeta_->setText(meta);
        detailSource_->setText(QStringLiteral("관리 파일: ") + selected_->sourceFile);
        if (shownBody_ != selected_->content) {
            shownBody_ = selected_->content;
            detailBody_->setPlainText(shownBody_);
            QTextCursor cursor(detailBody_->document());
            cursor.select(QTextCursor::Document);
            QTextBlockFormat spacing;
            spacing.setLineHeight(160, QTextBlockFormat::ProportionalHeight);
            cursor.mergeBlockFormat(spacing);
        }
        detail_->setCurrentIndex(1);
    } else {
        detail_->setCurrentIndex(0);
    }
    Q_EMIT redrawn();
}

QCoro::Task<void> HomePage::import(bool kakao) {
    co_await untilImported(importChosenFiles(kakao));
}

QCoro::Task<void> HomePage::importDropped(QList<QUrl> urls) {
    co_await untilImported(importFromDrop(std::move(urls)));
}

QCoro::Task<void> HomePage::untilImported(QCoro::Task<void> action) {
    QPointer self(this);
    co_await reportFailure(this, QStringLiteral("가져오기 실패: "), std::move(action), snack());
    if (self && busy_) {
        busy_ = false;
        redraw();
    }
}

QCoro::Task<void> HomePage::importChosenFiles(bool kakao) {
    QPointer self(this);
    const QStringList extensions{kakao ? QStringLiteral("txt") : QStringLiteral("enex")};
    const QStringList chosen = co_await services::filePicker().pickFiles(extensions, workspace_.folder(QStringLiteral("ENEX")));
    if (!self || chosen.isEmpty()) {
        co_return;
    }
    co_await importCopies(chosen);
}

// ENEX exports and chat exports by their extension; the refused ones are named in the same line.
QCoro::Task<void> HomePage::importFromDrop(QList<QUrl> urls) {
    const DroppedFiles dropped = sortDropped(urls, {QStringLiteral("enex"), QStringLiteral("txt")});
    if (!dropped.anyTaken()) {
        co_return;
    }
    co_await importCopies(dropped.files, dropped.refusal);
}

QCoro::Task<void> HomePage::importCopies(QStringList chosen, QString refusal) {
    QPointer self(this);
    busy_ = true;
    redraw();
    const QString folder = workspace_.folder(QStringLiteral("ENEX"));
    ImportReport report;
    report.refuse(refusal);
    chosen.removeDuplicates(); // the file dialog may name a typed file twice
    for (const QString& file : std::as_const(chosen)) {
        if (!platform::isFile(file)) {
            continue; // not a local file
        }
        report.add(co_await workspace_.importFile(file, QStringLiteral("ENEX")), folder);
        if (!self) {
            co_return;
        }
    }
    const QStringList failures = co_await refresh_();
    if (!self) {
        co_return;
    }
    // A file whose notes could not be read is no success, whatever else the refresh did.
    for (const QString& file : report.files()) {
        if (const std::optional<QString> failure = workspace_.noteFailure(failures, file)) {
            throw ReportedError(*failure);
        }
    }
    showSnack(report.line(folder, QStringLiteral("루트의 ENEX 폴더에 원본을 복사하고 검색에 반영했습니다.")));
}

QCoro::Task<void> HomePage::deleteAll() {
    return reportFailure(this, QStringLiteral("삭제 실패: "), deleteAllConfirmed(), snack());
}

QCoro::Task<void> HomePage::deleteAllConfirmed() {
    QPointer self(this);
    const bool yes = co_await askToConfirm(this, QStringLiteral("전체 삭제"),
                                           QStringLiteral("가져온 노트를 모두 삭제할까요? (원본 ENEX 파일은 그대로입니다)"),
                                           QStringLiteral("취소"), QStringLiteral("삭제"));
    if (!yes || !self) {
        co_return;
    }
    co_await db().deleteAllNotes();
    if (self) {
        selected_.reset();
        redraw();
    }
}

std::function<void(const QString&)> HomePage::snack() {
    return [this](const QString& text) { showSnack(text); };
}

} // namespace quorvia
