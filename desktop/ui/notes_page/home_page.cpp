/*
 * Lays out the notes archive and keeps it in step with a NotesPageController. Clicks, typing,
 * drops and chosen rows go to the controller; its changed signal comes back to redraw, which
 * rewrites the title bar, the count and the detail pane from the controller's state. The build
 * functions store the widget pointers that redraw and showSnack use, so they must all have run
 * before the first redraw. Messages take their own route, from the controller's message signal to
 * a timed label at the bottom. The page remembers the body text and folder it showed last, so that
 * a repeated update does not disturb the reader's place.
 */
#include "notes_page/home_page.h"

#include "async.h"
#include "errors.h"
#include "signal_wait.h"
#include "db/notes_db.h"
#include "platform/platform.h"
#include "services.h"
#include "widgets/icons.h"
#include "widgets/buttons.h"
#include "widgets/confirm_dialog.h"
#include "widgets/divider.h"
#include "widgets/drop_target.h"
#include "widgets/labels.h"
#include "widgets/search_field.h"
#include "widgets/search_list.h"
#include "widgets/theme.h"
#include "user_action.h"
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
    : QWidget(parent), controller_(new NotesPageController(std::move(workspace), db(), std::move(refresh), this)) {
    // The controller is made in the initializer list because buildListPane already needs its list.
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
    // The returned task is dropped here and in the button handlers: a QCoro task starts at once
    // and runs on without its handle.
    new DropTarget(this, [this](const QList<QUrl>& urls) { importDropped(urls); });
    outer->addWidget(buildSnack());
    // Connected only after the build functions: the widget pointers have no initial value, and
    // redraw uses them without a check.
    connect(controller_, &NotesPageController::changed, this, &HomePage::redraw);
    connect(controller_, &NotesPageController::message, this, &HomePage::showSnack);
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
    // The buttons share one parent widget so that redraw can swap them all for the running count
    // with a single setVisible.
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
    // The flag picks the kind of import: false for ENEX, true for a KakaoTalk text export.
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
    // The order of the two addWidget calls matters: redraw switches pages by number, 0 for this
    // placeholder and 1 for the scrolled note.
    detail_->addWidget(placeholder);
    auto* detailScroll = new QScrollArea(detailHost);
    detailScroll->setWidgetResizable(true);
    detailScroll->setFrameShape(QFrame::NoFrame);
    detailScroll->setWidget(buildNotePage(detailScroll));
    detail_->addWidget(detailScroll);
    return detailHost;
}

// Builds the empty fields of the note page; redraw fills them when a note is selected. The body
// takes all the spare height, so the title, dates and source keep to the top.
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

// The search field, count and list belong to the SearchList; the page keeps pointers to them for
// setQuery, redraw and the scrolling to the top.
QWidget* HomePage::buildListPane() {
    auto* listPane = new SearchList(QStringLiteral("루트 안 제목·본문·태그 검색"), RowText::NoteTitle, 2, controller_->list(), this);
    listPane->setFixedWidth(360);
    search_ = listPane->field();
    count_ = listPane->count();
    list_ = listPane->list();
    connect(search_, &SearchField::shownTextChanged, this, &HomePage::setQuery);
    // The row number is turned into a note id through the rows read so far. A row at or past their
    // end is ignored, since there is no note to look up.
    connect(listPane, &SearchList::chosen, this, [this](int row) {
        if (row < scopedNotes().size()) {
            select(scopedNotes()[row].id);
        }
    });
    return listPane;
}

// Starts hidden; showSnack fills and shows it, and the timer hides it after 4 seconds. Plain text
// keeps any markup in a message from being interpreted.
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

// Serves both directions. Text typed by the user already equals the field's text and goes straight
// on to the controller; a query set from code is first written into the field, whose signal calls
// back in here. By the time that outer call goes on, the controller has the query, so the list is
// not scrolled twice.
void HomePage::setQuery(const QString& query) {
    if (search_->shownText() != query) {
        search_->setText(query); // which sets the controller's query
    }
    if (query != controller_->query()) {
        list_->scrollToTop(); // a new list starts at its top
    }
    controller_->setQuery(query);
}

// The controller is told every time, but the list jumps to its top only when the folder differs
// from the last one, so choosing the same folder again keeps the scroll position. No folder means
// the whole root, which is also the starting value.
void HomePage::setSelectedFolder(std::optional<QString> folder) {
    if (folder != shownFolder_) {
        shownFolder_ = folder;
        list_->scrollToTop();
    }
    // Moved from only now, after the comparison and the copy into shownFolder_.
    controller_->setSelectedFolder(std::move(folder));
}

// Visibility counts the ancestors too, so this is also empty while the page itself is not shown.
QString HomePage::snackBar() const { return snack_->isVisible() ? snack_->text() : QString(); }

// Starting a running timer restarts it: a message at 0 s replaced by another at 3 s disappears at
// 7 s, not at 4 s.
void HomePage::showSnack(const QString& text) {
    snack_->setText(text);
    snack_->show();
    snackTimer_->start();
}

// Runs on each change the controller reports, import progress included, so it must be cheap to
// repeat and must not disturb what the user is reading.
void HomePage::redraw() {
    const bool busy = controller_->busy();
    actions_->setVisible(!busy);
    busyLine_->setVisible(busy);
    busyLine_->setText(QStringLiteral("가져오는 중… %1개").arg(controller_->importCounter()));
    count_->setText(controller_->countLine());
    const std::optional<Note>& selected = controller_->selectedNote();
    if (selected) {
        detailTitle_->setText(selected->title);
        QString meta = QStringLiteral("작성 %1  ·  수정 %2").arg(formatDate(selected->created), formatDate(selected->updated));
        if (!selected->tags.isEmpty()) {
            meta += QStringLiteral("  ·  태그: ") + selected->tags;
        }
        detailMeta_->setText(meta);
        detailSource_->setText(QStringLiteral("관리 파일: ") + selected->sourceFile);
        // Setting the text again would lose the scroll position and the selection, so it is done
        // only when the body differs. With no note selected the old text stays behind the
        // placeholder and still matches shownBody_.
        if (shownBody_ != selected->content) {
            shownBody_ = selected->content;
            detailBody_->setPlainText(shownBody_);
            QTextCursor cursor(detailBody_->document());
            cursor.select(QTextCursor::Document);
            QTextBlockFormat spacing;
            spacing.setLineHeight(160, QTextBlockFormat::ProportionalHeight);
            // The line height of 160% is a format of the text blocks, which setPlainText has just
            // replaced, so it has to be merged in again after each new text.
            cursor.mergeBlockFormat(spacing);
        }
        detail_->setCurrentIndex(1);
    } else {
        detail_->setCurrentIndex(0);
    }
    Q_EMIT redrawn();
}

// The page may be destroyed while the question is open. The guarded pointer is tested before
// controller_ is touched, because the controller is the page's child and goes with it.
QCoro::Task<void> HomePage::deleteAll() {
    QPointer self(this);
    const bool yes = co_await askToConfirm(this, QStringLiteral("전체 삭제"),
                                           QStringLiteral("가져온 노트를 모두 삭제할까요? (원본 ENEX 파일은 그대로입니다)"),
                                           QStringLiteral("취소"), QStringLiteral("삭제"));
    if (!yes || !self) {
        co_return;
    }
    co_await controller_->deleteAll();
}

} // namespace quorvia
