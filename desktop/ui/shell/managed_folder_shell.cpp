/*
 * Builds the main screen's widgets around one ShellController and draws that controller's state
 * into them. User actions go to the controller, and its `changed` signal runs `redraw`, which sets
 * the banner, folder pane, current page, preview and file table again from the controller. Since
 * `redraw` also writes to widgets that report changes, it does so quietly or only on a difference.
 * The constructor builds the widgets first, then restores the saved layout, then connects
 * `redraw`, and each of these steps relies on the one before. Small helpers above the shell handle
 * saved splitter widths and tell the user's moves in the folder pane from the model's.
 */
#include "shell/managed_folder_shell.h"

#include "list_roles.h"
#include "notes_page/home_page.h"
#include "shell/file_menu.h"
#include "shell/file_table.h"
#include "shell/path_list_models.h"
#include "shell/preview_area.h"
#include "shell/preview_pane.h"
#include "shell/unread_documents_dialog.h"
#include "text.h"
#include "mp4_panel/mp4_panel.h"
#include "widgets/icons.h"
#include "widgets/buttons.h"
#include "widgets/confirm_dialog.h"
#include "widgets/busy_indicator.h"
#include "widgets/divider.h"
#include "widgets/drop_target.h"
#include "widgets/labels.h"
#include "widgets/rows_delegate.h"
#include "widgets/search_field.h"
#include "widgets/search_list.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvia {

namespace {

// The button shows no text, so the tooltip doubles as the name that assistive tools read out.
QToolButton* iconButton(icons::Glyph glyph, const QString& tooltip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setIcon(icons::icon(glyph, scheme().onSurfaceVariant));
    b->setIconSize(QSize(22, 22));
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A splitter whose handle is drawn as the dividers are.
QSplitter* splitter(QWidget* parent) {
    // The handle is five pixels wide to be easy to grab, but only the stretch from 0.41 to 0.59 is
    // coloured: 0.18 of 5 pixels, about one pixel in the middle.
    auto* s = new QSplitter(Qt::Horizontal, parent);
    s->setChildrenCollapsible(false);
    s->setHandleWidth(5);
    s->setStyleSheet(QStringLiteral("QSplitter::handle { background: qlineargradient(x1:0, x2:1, stop:0 transparent, "
                                    "stop:0.4 transparent, stop:0.41 %1, stop:0.59 %1, stop:0.6 transparent); }")
                         .arg(scheme().outlineVariant.name()));
    return s;
}

// Gives a splitter the widths of the last run once it has its own size, and at every resize
// until the user moves it: the first pane keeps its width (`firstFixed`), or every pane its share.
class SavedSizes : public QObject {
public:
    // Owned by the splitter it serves, so it goes with it at the latest. The widths are applied
    // once at construction, where the splitter may still lack its final size, and again at each
    // resize.
    SavedSizes(QSplitter* splitter, QList<int> wanted, bool firstFixed)
        : QObject(splitter), splitter_(splitter), wanted_(std::move(wanted)), firstFixed_(firstFixed) {
        splitter->installEventFilter(this);
        // A drag of a handle emits `splitterMoved`, while `setSizes` does not, so `apply` never
        // ends the object by itself. The deletion is deferred because the object is still handling
        // the signal.
        connect(splitter, &QSplitter::splitterMoved, this, [this] { deleteLater(); });
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The splitter already has its new width when the resize event arrives, so `apply` can
        // measure it here. The event is then passed on for the splitter's own handling.
        if (watched == splitter_ && event->type() == QEvent::Resize) {
            apply();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void apply() {
        // The handles take their part of the width: two panes in a splitter of 1280 pixels with a
        // handle of 5 leave 1275 to share.
        const int room = splitter_->width() - splitter_->handleWidth() * (splitter_->count() - 1);
        int total = 0;
        for (const int width : std::as_const(wanted_)) {
            total += width;
        }
        // Without any room there is nothing to share out yet, and a total of zero would be divided
        // by below. The splitter then keeps the sizes it has.
        if (room <= 0 || total <= 0) {
            return;
        }
        QList<int> sizes;
        if (firstFixed_) {
            // Meant for two panes: with wanted widths of 190 and 1090 and a room of 1495 the
            // result is 190 and 1305. The lower bound of zero holds when the splitter is narrower
            // than the first pane.
            sizes = {wanted_.constFirst(), std::max(0, room - wanted_.constFirst())};
        } else {
            for (const int width : std::as_const(wanted_)) {
                // Widened to 64 bits so that the product cannot overflow an int. Wanted widths of
                // 400 and 600 in a room of 795 give 318 and 477; a pixel lost to rounding is given
                // out by the splitter itself.
                sizes << static_cast<int>(static_cast<qint64>(width) * room / total);
            }
        }
        splitter_->setSizes(sizes);
    }

    QSplitter* splitter_;
    QList<int> wanted_;
    bool firstFixed_;
};

QString emptyRootHint() {
    return QStringLiteral("루트에 아직 파일이 없습니다.\n\n왼쪽의 \u2018파일 가져오기\u2019로 가져오거나, 파일을 이 창에 끌어다 놓거나, "
                          "루트의 범주 폴더(MP4, MP3, ENEX, PDF, HWP, DOC, MD)에 파일을 넣으세요.");
}

// The folder pane: a move of the current row by a key or the mouse chooses a folder; a move that
// the model's change of rows brings chooses nothing.
class FolderPane : public QListView {
public:
    using QListView::QListView;
    // Called with the new current row after the view has handled the move; while it is unset,
    // moves are simply not reported.
    std::function<void(const QModelIndex&)> chosen;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        QListView::currentChanged(current, previous);
        if (byUser_ && current.isValid() && chosen) {
            chosen(current);
        }
    }
    void keyPressEvent(QKeyEvent* event) override { byUser([&] { QListView::keyPressEvent(event); }); }
    void mousePressEvent(QMouseEvent* event) override { byUser([&] { QListView::mousePressEvent(event); }); }
    // Moving the mouse with the button held can carry the current row along, so this counts as a
    // move by the user as well.
    void mouseMoveEvent(QMouseEvent* event) override { byUser([&] { QListView::mouseMoveEvent(event); }); }

private:
    // The selection model reports a new current row while the event handler still runs, so the
    // flag needs to stand only for the length of that call. Changes that arrive outside it, such
    // as rows being removed, find it false.
    template <typename Handle>
    void byUser(Handle handle) {
        byUser_ = true;
        handle();
        byUser_ = false;
    }
    bool byUser_ = false;
};

// The folder pane's rows with the folder icon beside each folder.
class FolderIcons : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Adds the icon and the wrapped tooltip on top of the source model; other roles pass through
    // unchanged. Row 0 gets no folder icon.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::ToolTipRole) {
            return wrappingToolTip(QIdentityProxyModel::data(index, role).toString());
        }
        if (role == Qt::DecorationRole && index.row() > 0) {
            // Made once, at the first request, since views ask for the decoration at every paint.
            // It keeps the colour the scheme had at that moment.
            static const QIcon folderIcon = icons::icon(icons::Glyph::Folder, scheme().primary, 18);
            return folderIcon;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

// The controller comes first because the builders read its workspace and connect to it. `FileMenu`
// and `restoreLayout` need widgets that the builders create, so they follow them. `redraw` is
// connected only after the layout is restored, and the call at the end draws the first state in
// one go.
ManagedFolderShell::ManagedFolderShell(ManagedWorkspace workspace, QString notice, QWidget* parent)
    : QWidget(parent), controller_(new ShellController(std::move(workspace), std::move(notice), this)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildTitleBar());
    outer->addWidget(buildPathBar());
    outer->addWidget(divider(Qt::Horizontal, this));
    outer->addWidget(buildBanner());
    body_ = splitter(this);
    body_->addWidget(buildLeftPane());
    body_->addWidget(buildContent());
    // Only the content stretches, so a wider window leaves the folder pane at its width.
    body_->setStretchFactor(1, 1);
    // The widths of a first run; `restoreLayout` replaces them if it has a saved width for each
    // pane.
    body_->setSizes({190, 1090});
    outer->addWidget(body_, 1);
    installShortcuts();
    restoreLayout();
    new FileMenu(controller_, fileTable_, folderList_, this);
    connect(controller_, &ShellController::changed, this, &ManagedFolderShell::redraw);
    connect(controller_, &ShellController::fileListShown, this, &ManagedFolderShell::fileListShown);
    connect(controller_, &ShellController::scrollTo, this,
            [this](int row) { fileTable_->showRow(row); });
    connect(controller_, &ShellController::notesImported, home_, &HomePage::showImportProgress);
    // Coming back to the window: what changed meanwhile is read.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            controller_->refresh();
        }
    });
    redraw();
}

// The application object outlives the shell. QWidget's destructor deletes the children before
// QObject's drops the connections, so a change of the application's state in between would reach a
// controller that is gone.
ManagedFolderShell::~ManagedFolderShell() { disconnect(qApp, nullptr, this, nullptr); }

// The last run's category and pane widths; from here on, the user's changes to them and to the
// window are kept for the next.
void ManagedFolderShell::restoreLayout() {
    // The saved values are applied before the connections at the end are made, so that signals
    // sent while restoring are not recorded as the user's changes.
    const WindowLayout saved = WindowLayout::readBlocking();
    layout_ = new LayoutMemory(saved, this);
    if (saved.category) {
        controller_->selectCategory(*saved.category);
    }
    controller_->setFileSorts(saved.sorts);
    // Used only if there is one width for each pane; an empty list or one of another length leaves
    // the default widths in place.
    if (saved.panes.size() == body_->count()) {
        // The folder pane keeps its width in pixels here, while the file view below splits its
        // room in proportion.
        new SavedSizes(body_, saved.panes, true);
    }
    if (saved.fileView.size() == fileSplit_->count()) {
        new SavedSizes(fileSplit_, saved.fileView, false);
    }
    // Dragging a handle emits this signal and setting sizes from the program does not, so only
    // widths the user chose are recorded.
    connect(body_, &QSplitter::splitterMoved, layout_, [this] { layout_->setPanes(body_->sizes()); });
    connect(fileSplit_, &QSplitter::splitterMoved, layout_, [this] { layout_->setFileView(fileSplit_->sizes()); });
    connect(controller_, &ShellController::changed, layout_, [this] {
        layout_->setCategory(controller_->category());
        layout_->setSorts(controller_->fileSorts());
    });
}

// The top-level window is looked up on showing, since the shell may be put into another widget
// after its construction. If it is a window of its own, `window()` is the shell itself. The filter
// is installed once, and again only if the watched window has been destroyed.
void ManagedFolderShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!watchedWindow_) {
        watchedWindow_ = window();
        watchedWindow_->installEventFilter(this);
    }
}

bool ManagedFolderShell::eventFilter(QObject* watched, QEvent* event) {
    // The count line is cut to the label's width, so another width needs another cut.
    if (watched == count_ && event->type() == QEvent::Resize) {
        redrawCount();
    }
    // Moves and resizes before the window is visible come from setting it up, and are not
    // recorded.
    if (watched == watchedWindow_ && watchedWindow_->isVisible()
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange)) {
        // The normal geometry is the one the window returns to when it is no longer maximized, so
        // maximizing does not overwrite the size the user had given it.
        layout_->setWindow(watchedWindow_->normalGeometry(), watchedWindow_->isMaximized());
    }
    return QWidget::eventFilter(watched, event);
}

// The title bar, with the category bar at its trailing end.
QWidget* ManagedFolderShell::buildTitleBar() {
    auto* titleBar = new QWidget(this);
    titleBar->setAttribute(Qt::WA_StyledBackground);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    // Selected by object name, as a rule without a selector would give the same background to the
    // buttons and the label inside.
    titleBar->setStyleSheet(QStringLiteral("#titleBar { background: %1; }").arg(scheme().surfaceContainer.name()));
    auto* titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(20, 10, 16, 10);
    auto* product = new QLabel(QStringLiteral("Quorvia"), titleBar);
    product->setProperty("role", "title");
    titleLayout->addWidget(product);
    titleLayout->addStretch();
    for (const QString& name : ManagedWorkspace::categories()) {
        // The button's text must stay the category's name: `redraw` compares the two to decide
        // which button is checked.
        auto* button = makeButton(name, "segment", titleBar);
        button->setCheckable(true);
        connect(button, &QPushButton::clicked, this, [this, name] { controller_->selectCategory(name); });
        categoryButtons_ << button;
        titleLayout->addWidget(button);
    }
    return titleBar;
}

QWidget* ManagedFolderShell::buildPathBar() {
    auto* pathBar = new QWidget(this);
    auto* pathLayout = new QHBoxLayout(pathBar);
    pathLayout->setContentsMargins(20, 6, 12, 6);
    auto* folderIcon = new QLabel(pathBar);
    folderIcon->setPixmap(icons::pixmap(icons::Glyph::FolderOutline, scheme().onSurfaceVariant, 20));
    pathLayout->addWidget(folderIcon);
    auto* rootPath = new QLabel(controller_->workspace().root(), pathBar);
    rootPath->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Plain text, so that characters of a folder name that look like markup are shown as they are.
    rootPath->setTextFormat(Qt::PlainText);
    // The label's text has no say in the width, so a long path is clipped instead of forcing the
    // window wider.
    rootPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pathLayout->addWidget(rootPath, 1);
    auto* openRoot = iconButton(icons::Glyph::FolderOpen, QStringLiteral("루트 폴더 열기"), pathBar);
    refreshButton_ = iconButton(icons::Glyph::Refresh, QStringLiteral("루트 새로고침"), pathBar);
    // As large as the icons of the buttons, and shown in place of the refresh button, so the bar
    // keeps its look when `showRefreshing` swaps the two.
    refreshBusy_ = new BusyIndicator(pathBar, 22);
    refreshBusy_->setToolTip(QStringLiteral("새로고침 중…"));
    refreshBusy_->hide();
    pathLayout->addWidget(openRoot);
    pathLayout->addWidget(refreshButton_);
    pathLayout->addWidget(refreshBusy_);
    connect(openRoot, &QToolButton::clicked, controller_, &ShellController::showRoot);
    connect(refreshButton_, &QToolButton::clicked, controller_, &ShellController::refresh);
    // A pass that ends within a moment shows nothing; a longer one turns the button into an indicator.
    auto* busyDelay = new QTimer(this);
    // Single shot and started by each `passesStarted`. A pass of 200 ms stops it before it fires;
    // one of a second shows the indicator from 300 ms until its end.
    busyDelay->setSingleShot(true);
    busyDelay->setInterval(300);
    connect(busyDelay, &QTimer::timeout, this, [this] { showRefreshing(true); });
    connect(controller_, &ShellController::passesStarted, busyDelay, qOverload<>(&QTimer::start));
    // The timer is stopped first; a timeout still pending would otherwise turn the indicator on
    // after the work had ended, with nothing left to turn it off.
    connect(controller_, &ShellController::passesEnded, this, [this, busyDelay] {
        busyDelay->stop();
        showRefreshing(false);
    });
    if (controller_->refreshing()) {
        busyDelay->start(); // the first pass started with the controller
    }
    return pathBar;
}

void ManagedFolderShell::showRefreshing(bool on) {
    refreshBusy_->setVisible(on);
    refreshButton_->setVisible(!on);
}

// Visibility includes that of the parents, so this is false while the shell itself is hidden, even
// during a long pass.
bool ManagedFolderShell::refreshIndicatorShown() const { return refreshBusy_->isVisible(); }

QWidget* ManagedFolderShell::buildBanner() {
    const ColorScheme& c = scheme();
    banner_ = new QWidget(this);
    banner_->setObjectName(QStringLiteral("banner"));
    banner_->setAttribute(Qt::WA_StyledBackground);
    banner_->setStyleSheet(QStringLiteral("#banner { background: %1; }").arg(c.secondaryContainer.name()));
    auto* bannerLayout = new QHBoxLayout(banner_);
    bannerLayout->setContentsMargins(20, 8, 12, 8);
    bannerText_ = new QLabel(banner_);
    bannerText_->setObjectName(QStringLiteral("bannerText"));
    bannerText_->setTextFormat(Qt::PlainText);
    bannerText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // By name: a rule without a selector would also colour the label's tooltip, dark on dark.
    bannerText_->setStyleSheet(QStringLiteral("#bannerText { color: %1; }").arg(c.onSecondaryContainer.name()));
    auto* closeBannerButton = makeButton(QStringLiteral("닫기"), "text", banner_);
    // Created without text; `redrawBanner` fills it in and hides the button while the controller
    // offers no action.
    bannerAction_ = makeButton(QString(), "text", banner_);
    bannerLayout->addWidget(bannerText_, 1);
    bannerLayout->addWidget(bannerAction_);
    bannerLayout->addWidget(closeBannerButton);
    connect(bannerAction_, &QPushButton::clicked, controller_, &ShellController::runBannerAction);
    connect(closeBannerButton, &QPushButton::clicked, controller_, &ShellController::closeBanner);
    return banner_;
}

// The category's folders, its hints and its import button.
QWidget* ManagedFolderShell::buildLeftPane() {
    const ColorScheme& c = scheme();
    // The pane scrolls as a whole. The folder list inside has its scroll bars off and grows to the
    // height of its rows, so the heading, hints and import button move along with it.
    auto* paneScroll = new QScrollArea(this);
    paneScroll->setMinimumWidth(150);
    paneScroll->setWidgetResizable(true);
    paneScroll->setFrameShape(QFrame::NoFrame);
    paneScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* pane = new QWidget(paneScroll);
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(8, 12, 8, 12);
    paneHeading_ = new QLabel(pane);
    paneHeading_->setTextFormat(Qt::PlainText);
    paneHeading_->setStyleSheet(QStringLiteral("font-weight: 600; padding: 0 6px;"));
    paneLayout->addWidget(paneHeading_);
    auto* folderPane = new FolderPane(pane);
    folderList_ = folderPane;
    folderList_->setObjectName(QStringLiteral("folderPane"));
    // The view's model is the proxy with the icons, not the controller's list. The proxy keeps
    // rows one to one, which is why `redrawLeftPane` can use a row number of the controller's list
    // on it.
    folderList_->setModel(new FolderIcons(folderList_));
    static_cast<QIdentityProxyModel*>(folderList_->model())->setSourceModel(controller_->folderList());
    folderList_->setFrameShape(QFrame::NoFrame);
    folderList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    folderList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    folderList_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    folderList_->setItemDelegate(new ElidingDelegate(RowText::Path, folderList_));
    // The current row of a focused pane is ringed as every focused control is.
    folderList_->setStyleSheet(QStringLiteral("QListView::item { padding: 6px; border-radius: 12px; }"
                                              "QListView::item:selected { background: %1; color: %2; }"
                                              "QListView::item:focus { border: 2px solid %3; padding: 4px; }")
                                   .arg(c.secondaryContainer.name(), c.onSecondaryContainer.name(), c.primary.name()));
    paneLayout->addWidget(folderList_);
    paneLayout->addWidget(divider(Qt::Horizontal, pane));
    mp4Hint_ = new QLabel(QStringLiteral("루트의 MP4 파일을 선택하거나 외부 영상을 가져오세요. 외부 원본은 MP4 폴더에 복사합니다."), pane);
    enexHint_ = new QLabel(QStringLiteral("ENEX 원본: 루트/ENEX\n기존 DB 노트: ENEX/기존노트\n가져오기 시 원본을 이 루트에 복사합니다."), pane);
    for (QLabel* hint : {mp4Hint_, enexHint_}) {
        hint->setWordWrap(true);
        hint->setProperty("role", "muted");
        paneLayout->addWidget(hint);
    }
    importButton_ = makeButton(QStringLiteral("파일 가져오기"), "text", pane, icons::Glyph::Add, c.primary);
    paneLayout->addWidget(importButton_);
    paneLayout->addStretch();
    paneScroll->setWidget(pane);
    connect(importButton_, &QPushButton::clicked, controller_, &ShellController::importFiles);
    // A click or the arrow keys: the current folder is the one shown. After the view's own
    // handling of the move, which the redraw's selection would disturb.
    folderPane->chosen = [this](const QModelIndex& current) {
        // The path is read now, as the index may no longer be valid when the queued call runs. An
        // empty path becomes no folder at all. With the controller as the receiver, a call still
        // waiting is dropped if the controller is destroyed.
        const QString path = current.data(PathRole).toString();
        QMetaObject::invokeMethod(
            controller_, [this, path] { controller_->chooseFolder(path.isEmpty() ? std::nullopt : std::optional(path)); },
            Qt::QueuedConnection);
    };
    return paneScroll;
}

// The pages of the categories: the notes archive, the MP4 panel and the file view of the others.
QWidget* ManagedFolderShell::buildContent() {
    content_ = new QStackedWidget(this);
    // Both pages are children of the shell: they never call it after it is gone.
    home_ = new HomePage(controller_->workspace(), [this] { return controller_->refreshAfterChange(); }, content_);
    mp4_ = new Mp4Panel(controller_->workspace(), [this] { return controller_->refresh(); }, content_);
    fileView_ = buildFileView(content_);
    // `redraw` chooses the page by its pointer, so the order in which the pages are added does not
    // matter.
    content_->addWidget(home_);
    content_->addWidget(mp4_);
    content_->addWidget(fileView_);
    return content_;
}

// Builds the preview on the left and the search column with the file table on the right, and
// connects them to the controller. `restoreLayout` compares the number of these two panes with the
// saved widths.
QWidget* ManagedFolderShell::buildFileView(QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* fileLayout = new QHBoxLayout(view);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->setSpacing(0);
    previewArea_ = new PreviewArea(view);
    PreviewPane* pane = previewArea_->textPane();
    pane->setReadOnly(true);
    pane->setFrameShape(QFrame::NoFrame);
    pane->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    pane->document()->setDocumentMargin(20);
    fileSplit_ = splitter(view);
    fileLayout->addWidget(fileSplit_);
    fileSplit_->addWidget(previewArea_);
    fileTable_ = new FileTable(controller_->fileList(), view);
    auto* column = new SearchList(QStringLiteral("루트 안 파일명·경로 검색"), fileTable_, view);
    column->setMinimumWidth(300);
    // Drawn as the category buttons are: filled while it is chosen.
    everywhere_ = makeButton(QStringLiteral("모든 분류"), "segment", column);
    everywhere_->setToolTip(QStringLiteral("모든 분류의 파일 이름과 내용에서 찾습니다"));
    everywhere_->setCheckable(true);
    column->addBesideField(everywhere_);
    search_ = column->field();
    count_ = column->count();
    // The width comes from the column and not from the text. If the text counted, cutting it could
    // change the label's width, and that resize would ask for another cut.
    count_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    count_->installEventFilter(this);
    // "읽지 못한 문서 N개" opens their list.
    connect(count_, &QLabel::linkActivated, this, [this] {
        auto* dialog = new UnreadDocumentsDialog(controller_, this);
        // `open` returns at once while the dialog stays up, so the dialog lives on the heap and
        // deletes itself when closed.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    fileSplit_->addWidget(column);
    // The stretch of 2 to 3 matches the starting widths of 400 and 600, so the shares stay the
    // same as the window grows.
    fileSplit_->setStretchFactor(0, 2);
    fileSplit_->setStretchFactor(1, 3);
    fileSplit_->setSizes({400, 600});
    connect(search_, &SearchField::shownTextChanged, controller_, &ShellController::setQuery);
    // `toggled` is also sent when the program checks the button, so `redraw` has to block the
    // button's signals while it does that.
    connect(everywhere_, &QPushButton::toggled, controller_, &ShellController::setSearchEverywhere);
    new DropTarget(view, [this](const QList<QUrl>& urls) { controller_->importDropped(urls); });
    controller_->setOthersConfirmation([this](QString folder, QStringList names) {
        // Both values go into one `arg` call, which replaces the markers in a single pass: a file
        // name that contains "%2" is shown as it is and not filled with the folder.
        return askToConfirm(this, QStringLiteral("다른 형식의 파일"),
                            QStringLiteral("%1: 이 분류의 형식이 아닙니다. %2 안에 넣을까요?")
                                .arg(names.join(QStringLiteral(", ")), folder),
                            QStringLiteral("취소"), QStringLiteral("넣기"));
    });
    // From the search straight to its results; the choice of categories after them.
    QWidget::setTabOrder(search_, fileTable_);
    QWidget::setTabOrder(fileTable_, everywhere_);
    connect(fileTable_, &FileTable::selected, controller_, &ShellController::select);
    connect(fileTable_, &FileTable::opened, controller_, &ShellController::open);
    connect(fileTable_, &FileTable::sorted, controller_, &ShellController::sortFiles);
    // A new order loses the current row: it goes back to the file shown.
    connect(controller_->fileList(), &QAbstractItemModel::modelReset, fileTable_, [this] {
        // `showSelected` does not report the row, so putting it back does not select the file a
        // second time through the controller. Without a selected file the table is left with no
        // current row.
        if (const std::optional<QString>& shown = controller_->selectedFile()) {
            fileTable_->showSelected(*shown);
        }
    });
    return view;
}

void ManagedFolderShell::installShortcuts() {
    // A shortcut works by default in the whole window of its parent, so these do not depend on
    // which widget of the shell has the focus.
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, &ManagedFolderShell::focusSearch);
    auto* reload = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(reload, &QShortcut::activated, controller_, &ShellController::refresh);
}

// The MP4 page has no search field here, so the shortcut does nothing on it. Elsewhere the old
// query is selected, and typing replaces it.
void ManagedFolderShell::focusSearch() {
    QLineEdit* field = content_->currentWidget() == home_ ? home_->searchField()
        : content_->currentWidget() == fileView_           ? search_
                                                           : nullptr;
    if (field) {
        field->setFocus(Qt::ShortcutFocusReason);
        field->selectAll();
    }
}

// Draws the whole state anew and not just what changed, so it can be run at any time and in any
// state. A widget added here must not report the value it is given back to the controller as if
// the user had entered it.
void ManagedFolderShell::redraw() {
    const ShellController& c = *controller_;
    for (QPushButton* button : std::as_const(categoryButtons_)) {
        button->setChecked(button->text() == c.category());
    }
    redrawBanner();
    redrawLeftPane();
    const QString enex = QStringLiteral("ENEX");
    // Set whichever category is shown, so the notes page is already right when it comes up. The
    // check with `contains` keeps "no folder chosen" apart from a folder that is stored.
    home_->setSelectedFolder(c.folderByCategory().contains(enex) ? std::optional(c.folderByCategory().value(enex))
                                                                 : std::nullopt);
    // Categories other than ENEX and MP4 share the file view. The casts give the branches of the
    // conditional one common type.
    content_->setCurrentWidget(c.category() == u"ENEX" ? static_cast<QWidget*>(home_)
                               : c.category() == u"MP4" ? static_cast<QWidget*>(mp4_)
                                                        : fileView_);
    // Against what is shown: the syllable being composed is part of the query.
    if (search_->shownText() != c.query()) {
        // `setText` puts the cursor at the end, so doing it for an equal text would disturb
        // someone typing in the middle of the query.
        search_->setText(c.query());
    }
    previewArea_->setPlaceholderText(c.rootEmpty() ? emptyRootHint()
                                                   : QStringLiteral("오른쪽에서 루트 내부 파일을 선택하세요."));
    previewArea_->showText(c.preview(), c.previewIsMarkdown());
    fileTable_->showSort(c.fileSort());
    fileTable_->showSnippets(c.fileList()->hasSnippets());
    {
        // Ends with the braces, so clicks by the user are reported again right after.
        const QSignalBlocker quiet(everywhere_);
        everywhere_->setChecked(c.searchesEverywhere());
    }
    redrawCount();
    // A new list starts at its top, not where the last one was left.
    const std::tuple<QString, std::optional<QString>, QString> list{c.category(), c.chosenFolder(), c.query()};
    // A new sort order or another selected file leaves the three values equal, and the table stays
    // where the user scrolled it. One more letter in the query changes the third and sends the
    // table to its top.
    if (list != shownList_) {
        // The folder pane depends on the category alone here: a new query or folder does not move
        // it.
        if (std::get<0>(list) != std::get<0>(shownList_)) {
            folderList_->scrollToTop();
        }
        shownList_ = list;
        fileTable_->scrollToTop();
    }
    // Sent last, so a listener finds the widgets already up to date.
    Q_EMIT redrawn();
}

// The count line cut in its middle to the column's width, "읽지 못한 문서 N개" kept whole as the
// link to their list; the whole line in its tooltip.
void ManagedFolderShell::redrawCount() {
    const QString count = controller_->countLine();
    const QFontMetricsF metrics(count_->font(), count_);
    // Cut to the width it was laid out to; a label not shown yet has none.
    const qreal width = count_->isVisible() ? count_->contentsRect().width() : 0;
    count_->setToolTip(wrappingToolTip(count));
    // The phrase and what follows it to the end of the line form the link; what stands before it
    // is the head, which alone is cut. In a label 200 pixels wide, a link of 120 leaves 80 for the
    // head, and a link wider than the label leaves it 0.
    if (const qsizetype unread = count.indexOf(QStringLiteral("읽지 못한 문서")); unread >= 0) {
        const QString link = count.mid(unread);
        const QString head = width > 0 ? elideRow(count.left(unread), RowText::Middle, metrics,
                                                  std::max<qreal>(0, width - metrics.horizontalAdvance(link)))
                                       : count.left(unread);
        // The link needs rich text, so both parts are escaped; otherwise characters such as "<" in
        // them would be read as markup.
        count_->setTextFormat(Qt::RichText);
        count_->setText(head.toHtmlEscaped() + QStringLiteral("<a href=\"unread\">") + link.toHtmlEscaped() +
                        QStringLiteral("</a>"));
    } else {
        // The label is reused, so the format has to be set back after a line that had the link.
        count_->setTextFormat(Qt::PlainText);
        count_->setText(width > 0 ? elideRow(count, RowText::Middle, metrics, width) : count);
    }
}

void ManagedFolderShell::redrawBanner() {
    const QString& message = controller_->message();
    // An empty message means no banner; it is hidden rather than removed, and the next message
    // brings it back.
    banner_->setVisible(!message.isEmpty());
    bannerAction_->setText(controller_->bannerAction());
    bannerAction_->setVisible(!controller_->bannerAction().isEmpty());
    bannerText_->setToolTip(wrappingToolTip(message));
    // Cut to two lines at the width the label has now, with the full message in the tooltip.
    // `resizeEvent` therefore calls this again whenever the shell's size changes.
    bannerText_->setText(elideLines(message, bannerText_->font(), bannerText_->width(), 2));
}

void ManagedFolderShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    redrawBanner();
}

// The pane's rows change by the controller's model; only the selection follows here.
void ManagedFolderShell::redrawLeftPane() {
    const QString& category = controller_->category();
    paneHeading_->setText(category + QStringLiteral(" · 관리 폴더"));
    const int chosenRow = controller_->folderList()->rowOf(controller_->chosenFolder()); // -1: a folder gone
    QItemSelectionModel* selection = folderList_->selectionModel();
    // Changed without reporting: only the user's moves choose a folder.
    const QSignalBlocker quiet(selection);
    // A row of -1 gives an invalid index. Selecting that clears the selection and adds nothing, so
    // a folder that is gone leaves no row marked.
    const QModelIndex chosen = folderList_->model()->index(chosenRow, 0);
    selection->select(chosen, QItemSelectionModel::ClearAndSelect);
    if (chosen.isValid()) {
        // The arrow keys go on from the current row, so it must follow the chosen folder too.
        // `NoUpdate` leaves the selection made above as it is.
        selection->setCurrentIndex(chosen, QItemSelectionModel::NoUpdate);
    }
    folderList_->viewport()->update(); // the quiet selection sends the view nothing to redraw by
    mp4Hint_->setVisible(category == u"MP4");
    enexHint_->setVisible(category == u"ENEX");
    // Shown for the same categories that `redraw` gives the file view; the other two have a hint
    // in its place.
    importButton_->setVisible(category != u"MP4" && category != u"ENEX");
}

} // namespace quorvia
