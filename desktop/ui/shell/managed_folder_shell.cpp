#include "shell/managed_folder_shell.h"

#include "async.h"
#include "coalescing_runner.h"
#include "errors.h"
#include "json_file.h"
#include "db/notes_db.h"
#include "notes_page/home_page.h"
#include "platform/platform.h"
#include "platform/tree_watch.h"
#include "services.h"
#include "shell/folder_order.h"
#include "shell/preview_area.h"
#include "shell/preview_pane.h"
#include "text.h"
#include "mp4_panel/mp4_panel.h"
#include "widgets/icons.h"
#include "widgets/buttons.h"
#include "widgets/busy_indicator.h"
#include "widgets/divider.h"
#include "widgets/drop_target.h"
#include "widgets/labels.h"
#include "widgets/rows_model.h"
#include "widgets/search_list.h"
#include "widgets/theme.h"
#include "user_action.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvia {

namespace {

QToolButton* iconButton(icons::Glyph glyph, const QString& tooltip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setIcon(icons::icon(glyph, scheme().onSurfaceVariant));
    b->setIconSize(QSize(22, 22));
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QString emptyRootHint() {
    return QStringLiteral("루트에 아직 파일이 없습니다.\n\n왼쪽의 \u2018파일 가져오기\u2019로 가져오거나, 파일을 이 창에 끌어다 놓거나, "
                          "루트의 범주 폴더(MP4, MP3, ENEX, PDF, HWP, DOC, MD)에 파일을 넣으세요.");
}

// Asked on a worker thread: true once a newer redraw asked for another list.
std::function<bool()> supersededAfter(std::shared_ptr<std::atomic<quint64>> latest, quint64 generation) {
    return [latest = std::move(latest), generation] { return latest->load() != generation; };
}

} // namespace

QString ManagedFolderShell::scopeFolder() const { return folderByCategory_.value(category_, workspace_.root()); }

ManagedFolderShell::ManagedFolderShell(ManagedWorkspace workspace, QString notice, QWidget* parent)
    : QWidget(parent), workspace_(std::move(workspace)), message_(std::move(notice)),
      refresher_(new CoalescingRunner([this] { return runPass(); }, this)) {
    connect(refresher_, &CoalescingRunner::started, this, [this] { outcome_ = std::make_shared<PassesOutcome>(); });
    connect(refresher_, &CoalescingRunner::ended, this, &ManagedFolderShell::endPasses);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildTitleBar());
    outer->addWidget(buildPathBar());
    outer->addWidget(divider(Qt::Horizontal, this));
    outer->addWidget(buildBanner());
    auto* body = new QHBoxLayout();
    body->setSpacing(0);
    body->addWidget(buildLeftPane());
    body->addWidget(divider(Qt::Vertical, this));
    body->addWidget(buildContent(), 1);
    outer->addLayout(body, 1);
    installShortcuts();
    startWatching();
}

// The title bar, with the category bar at its trailing end.
QWidget* ManagedFolderShell::buildTitleBar() {
    auto* titleBar = new QWidget(this);
    titleBar->setAttribute(Qt::WA_StyledBackground);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setStyleSheet(QStringLiteral("#titleBar { background: %1; }").arg(scheme().surfaceContainer.name()));
    auto* titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(20, 10, 16, 10);
    auto* product = new QLabel(QStringLiteral("Quorvia"), titleBar);
    product->setProperty("role", "title");
    titleLayout->addWidget(product);
    titleLayout->addStretch();
    for (const QString& name : ManagedWorkspace::categories()) {
        auto* button = makeButton(name, "segment", titleBar);
        button->setCheckable(true);
        connect(button, &QPushButton::clicked, this, [this, name] { selectCategory(name); });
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
    auto* rootPath = new QLabel(workspace_.root(), pathBar);
    rootPath->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    rootPath->setTextFormat(Qt::PlainText);
    rootPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pathLayout->addWidget(rootPath, 1);
    auto* openRoot = iconButton(icons::Glyph::FolderOpen, QStringLiteral("루트 폴더 열기"), pathBar);
    refreshButton_ = iconButton(icons::Glyph::Refresh, QStringLiteral("루트 새로고침"), pathBar);
    refreshBusy_ = new BusyIndicator(pathBar, 22);
    refreshBusy_->setToolTip(QStringLiteral("새로고침 중…"));
    refreshBusy_->hide();
    pathLayout->addWidget(openRoot);
    pathLayout->addWidget(refreshButton_);
    pathLayout->addWidget(refreshBusy_);
    connect(openRoot, &QToolButton::clicked, this, [this] { showRoot(); });
    connect(refreshButton_, &QToolButton::clicked, this, [this] { refresh(); });
    // A pass that ends within a moment shows nothing; a longer one turns the button into an indicator.
    auto* busyDelay = new QTimer(this);
    busyDelay->setSingleShot(true);
    busyDelay->setInterval(300);
    connect(busyDelay, &QTimer::timeout, this, [this] { showRefreshing(true); });
    connect(refresher_, &CoalescingRunner::started, busyDelay, qOverload<>(&QTimer::start));
    connect(refresher_, &CoalescingRunner::ended, this, [this, busyDelay] {
        busyDelay->stop();
        showRefreshing(false);
    });
    return pathBar;
}

void ManagedFolderShell::showRefreshing(bool on) {
    refreshBusy_->setVisible(on);
    refreshButton_->setVisible(!on);
}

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
    bannerText_->setTextFormat(Qt::PlainText);
    bannerText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bannerText_->setStyleSheet(QStringLiteral("color: %1;").arg(c.onSecondaryContainer.name()));
    auto* closeBannerButton = makeButton(QStringLiteral("닫기"), "text", banner_);
    bannerLayout->addWidget(bannerText_, 1);
    bannerLayout->addWidget(closeBannerButton);
    connect(closeBannerButton, &QPushButton::clicked, this, &ManagedFolderShell::closeBanner);
    return banner_;
}

// The category's folders, its hints and its import button.
QWidget* ManagedFolderShell::buildLeftPane() {
    const ColorScheme& c = scheme();
    auto* paneScroll = new QScrollArea(this);
    paneScroll->setFixedWidth(190);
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
    folderList_ = new QListWidget(pane);
    folderList_->setFrameShape(QFrame::NoFrame);
    folderList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    folderList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    folderList_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    folderList_->setTextElideMode(Qt::ElideMiddle);
    folderList_->setStyleSheet(QStringLiteral("QListWidget::item { padding: 6px; border-radius: 12px; }"
                                              "QListWidget::item:selected { background: %1; color: %2; }")
                                   .arg(c.secondaryContainer.name(), c.onSecondaryContainer.name()));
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
    connect(importButton_, &QPushButton::clicked, this, [this] { importFiles(); });
    // A click or the arrow keys: the current folder is the one shown.
    // After the list's own signal: choosing rebuilds the list, which the signal still reads.
    connect(folderList_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item) {
            const QString path = item->data(Qt::UserRole).toString();
            QMetaObject::invokeMethod(
                this, [this, path] { chooseFolder(path.isEmpty() ? std::nullopt : std::optional(path)); },
                Qt::QueuedConnection);
        }
    });
    return paneScroll;
}

// The pages of the categories: the notes archive, the MP4 panel and the file view of the others.
QWidget* ManagedFolderShell::buildContent() {
    content_ = new QStackedWidget(this);
    // Both pages are children of the shell: they never call it after it is gone.
    home_ = new HomePage(workspace_, [this] { return refreshAfterChange(); }, content_);
    mp4_ = new Mp4Panel(workspace_, [this] { return refresh(); }, content_);
    fileView_ = buildFileView(content_);
    content_->addWidget(home_);
    content_->addWidget(mp4_);
    content_->addWidget(fileView_);
    return content_;
}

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
    fileLayout->addWidget(previewArea_, 1);
    fileLayout->addWidget(divider(Qt::Vertical, view));
    auto* column = new SearchList(QStringLiteral("루트 안 파일명·경로 검색"), 1, view);
    column->setFixedWidth(300);
    search_ = column->field();
    count_ = column->count();
    fileList_ = column->list();
    fileRows_ = column->rows();
    fileLayout->addWidget(column);
    connect(search_, &QLineEdit::textChanged, this, &ManagedFolderShell::setQuery);
    new DropTarget(view, [this](const QList<QUrl>& urls) { importDropped(urls); });
    connect(column, &SearchList::chosen, this, [this](int row) {
        if (row < listed_.size()) {
            open(listed_[row]);
        }
    });
    return view;
}

void ManagedFolderShell::installShortcuts() {
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, &ManagedFolderShell::focusSearch);
    auto* reload = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(reload, &QShortcut::activated, this, [this] { refresh(); });
}

void ManagedFolderShell::focusSearch() {
    QLineEdit* field = content_->currentWidget() == home_ ? home_->searchField()
        : content_->currentWidget() == fileView_           ? search_
                                                           : nullptr;
    if (field) {
        field->setFocus(Qt::ShortcutFocusReason);
        field->selectAll();
    }
}

// Creation order: lifecycle, notice (set before), the first refresh, the change notification.
void ManagedFolderShell::startWatching() {
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            refresh();
        }
    });
    // Half a second without changes, and no more than five seconds while they keep coming.
    watchDebounce_ = new ChangeDebounce(500, 5000, this);
    connect(watchDebounce_, &ChangeDebounce::due, this, [this] { refresh(); });
    redraw();
    refresh();
    try {
        watchSubscription_ = new platform::TreeWatch(workspace_.root(), workspace_.metadata(), this);
        connect(watchSubscription_, &platform::TreeWatch::changed, this, &ManagedFolderShell::onChange);
        connect(watchSubscription_, &platform::TreeWatch::failed, this, [this](const QString& error) {
            showBanner(QStringLiteral("폴더 감시: ") + error + QStringLiteral(" · 새로고침으로 다시 확인하세요."));
        });
    } catch (const std::exception&) {
        // Without change notification the refresh button and window activation still work.
    }
}

bool ManagedFolderShell::idle() const { return !refresher_->running() && !watchDebounce_->pending(); }

ManagedFolderShell::~ManagedFolderShell() {
    disconnect(qApp, nullptr, this, nullptr);
    watchDebounce_->cancel();
    delete watchSubscription_;
}

void ManagedFolderShell::onChange(const QString& path) {
    if (liesBeneath(path, workspace_.metadata())) {
        return;
    }
    watchDebounce_->notify();
}

void ManagedFolderShell::selectCategory(const QString& category) {
    category_ = category;
    query_.clear();
    preview_.clear();
    selectedFile_.reset();
    brought_.clear();
    redraw();
}

void ManagedFolderShell::chooseFolder(const std::optional<QString>& folder) {
    if (folder) {
        folderByCategory_.insert(category_, *folder);
    } else {
        folderByCategory_.remove(category_);
    }
    brought_.clear();
    redraw();
}

void ManagedFolderShell::setQuery(const QString& query) {
    if (query == query_) {
        return;
    }
    query_ = query;
    redraw();
}

void ManagedFolderShell::closeBanner() {
    message_.clear();
    redraw();
}

void ManagedFolderShell::showBanner(const QString& text) {
    message_ = text;
    redraw();
}

std::function<void(const QString&)> ManagedFolderShell::banner() {
    return [this](const QString& text) { showBanner(text); };
}

QCoro::Task<void> ManagedFolderShell::refresh() { return refresher_->request(); }

QCoro::Task<void> ManagedFolderShell::runPass() {
    QPointer self(this);
    ++passes_;
    auto progress = [self](int notes) {
        if (self) {
            self->home_->showImportProgress(notes);
        }
    };
    // One walk serves the file view, the folder pane and the notes.
    RootScan scan = co_await workspace_.walkRoot();
    if (!self) {
        co_return;
    }
    files_ = scan.files;
    folders_ = scan.folders;
    scanned_ = true;
    readFailed_ = false;
    updateFileList();
    redraw();
    const QStringList failures = co_await workspace_.syncNotes(db(), std::move(scan), progress);
    if (!self) {
        co_return;
    }
    outcome_->failures += failures;
    if (!failures.isEmpty()) {
        showBanner(QStringLiteral("일부 파일을 색인하지 못했습니다: ") + failures.constFirst());
    }
}

void ManagedFolderShell::endPasses(std::exception_ptr failure) {
    if (failure) {
        readFailed_ = true; // the banner says why; nothing claims to be reading, or an empty root
        outcome_->error = QStringLiteral("폴더 읽기 실패: ") + displayForm(failure);
        showBanner(outcome_->error);
    }
    Q_EMIT passesEnded(outcome_->failures, outcome_->error);
}

QCoro::Task<QStringList> ManagedFolderShell::refreshAfterChange() {
    QPointer self(this);
    QCoro::Task<void> waiting = refresher_->requestAndWait();
    // The run that the request started or will repeat: its outcome is the one to answer with.
    const std::shared_ptr<const PassesOutcome> outcome = outcome_;
    try {
        co_await std::move(waiting);
    } catch (...) {
        // Its banner text is in the outcome.
    }
    if (!self) {
        co_return QStringList{};
    }
    if (!outcome->error.isEmpty()) {
        throw ReportedError(outcome->error);
    }
    co_return outcome->failures;
}

QCoro::Task<void> ManagedFolderShell::open(QString path) {
    return reportFailure(this, QStringLiteral("파일 열기 실패: "), openFile(std::move(path)), banner());
}

QCoro::Task<void> ManagedFolderShell::openFile(QString path) {
    QPointer self(this);
    const bool markdown = category_ == u"MD";
    workspace_.assertInside(path);
    if (!workspace_.containsFile(path)) {
        throw StateError(QStringLiteral("루트 안의 일반 파일만 열 수 있습니다."));
    }
    QString text = path;
    if (markdown) {
        auto read = [path] { return decodeUtf8Strict(readWholeFile(path)); };
        text = co_await offThread(std::move(read));
        if (!self) {
            co_return;
        }
    }
    selectedFile_ = path;
    preview_ = text;
    brought_.clear();
    redraw();
    if (!markdown) {
        // Shown first: the opener may stay until its viewer closes; its failure still comes here.
        co_await services::programOpener().open(path);
    }
}

QCoro::Task<void> ManagedFolderShell::showRoot() {
    return reportFailure(this, QString(), showRootFolder(), banner());
}

QCoro::Task<void> ManagedFolderShell::showRootFolder() {
    workspace_.assertInside(workspace_.root());
    co_await services::programOpener().open(workspace_.root());
}

void ManagedFolderShell::redraw() {
    for (QPushButton* button : std::as_const(categoryButtons_)) {
        button->setChecked(button->text() == category_);
    }
    redrawBanner();
    redrawLeftPane();
    home_->setSelectedFolder(folderByCategory_.contains(QStringLiteral("ENEX"))
                                 ? std::optional(folderByCategory_.value(QStringLiteral("ENEX")))
                                 : std::nullopt);
    content_->setCurrentWidget(category_ == u"ENEX" ? static_cast<QWidget*>(home_)
                               : category_ == u"MP4" ? static_cast<QWidget*>(mp4_)
                                                     : fileView_);
    if (search_->text() != query_) {
        search_->setText(query_);
    }
    // An empty root says what to do instead of asking for a selection.
    previewArea_->setPlaceholderText(scanned_ && !readFailed_ && files_.isEmpty() ? emptyRootHint()
                                                                   : QStringLiteral("오른쪽에서 루트 내부 파일을 선택하세요."));
    previewArea_->showText(preview_, selectedFile_ && category_ == u"MD");
    updateFileList();
    Q_EMIT redrawn();
}

void ManagedFolderShell::redrawBanner() {
    banner_->setVisible(!message_.isEmpty());
    bannerText_->setToolTip(message_);
    bannerText_->setText(elideLines(message_, bannerText_->font(), bannerText_->width(), 2));
}

void ManagedFolderShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    redrawBanner();
}

void ManagedFolderShell::redrawLeftPane() {
    paneHeading_->setText(category_ + QStringLiteral(" · 관리 폴더"));
    const QString categoryFolder = workspace_.folder(category_);
    const std::optional<QString> chosen =
        folderByCategory_.contains(category_) ? std::optional(folderByCategory_.value(category_)) : std::nullopt;
    const QStringList folders = sortedByName(categoryFolders(folders_, categoryFolder), workspace_.root());
    // Changed without reporting: only the user's moves choose a folder.
    const QSignalBlocker quiet(folderList_);
    // The rows stay as they are unless the folders changed (a keystroke or a refresh that found
    // nothing new rebuilds nothing); only the selection follows.
    if (folders != shownFolders_ || folderList_->count() != folders.size() + 1) {
        shownFolders_ = folders;
        folderList_->clear();
        new QListWidgetItem(QStringLiteral("루트 전체"), folderList_);
        static const QIcon folderIcon = icons::icon(icons::Glyph::Folder, scheme().primary, 18);
        for (const QString& folder : folders) {
            auto* item = new QListWidgetItem(folderIcon, rules().relative(workspace_.root(), folder), folderList_);
            item->setData(Qt::UserRole, folder);
            item->setToolTip(folder); // the whole path, where the pane cuts the name
        }
    }
    const qsizetype found = chosen ? folders.indexOf(*chosen) : -1;
    const int chosenRow = !chosen ? 0 : found >= 0 ? static_cast<int>(found) + 1 : -1; // -1: a folder gone
    for (int row = 0; row < folderList_->count(); ++row) {
        folderList_->item(row)->setSelected(row == chosenRow);
    }
    if (chosenRow >= 0) {
        folderList_->setCurrentRow(chosenRow, QItemSelectionModel::NoUpdate);
    }
    mp4Hint_->setVisible(category_ == u"MP4");
    enexHint_->setVisible(category_ == u"ENEX");
    importButton_->setVisible(category_ != u"MP4" && category_ != u"ENEX");
}

// The file view's list: first the cheap tests, shown at once, then the file-system test for each
// entry, off the UI thread; a result that arrives after a newer redraw is dropped.
void ManagedFolderShell::updateFileList() {
    if (category_ == u"ENEX" || category_ == u"MP4") {
        return;
    }
    const quint64 generation = ++*listGeneration_;
    listFiles(FileView{scopeFolder(), category_, query_}, files_, generation);
}

QCoro::Task<void> ManagedFolderShell::listFiles(FileView view, QStringList files, quint64 generation) {
    QPointer self(this);
    const std::shared_ptr<std::atomic<quint64>> latest = listGeneration_;
    for (const bool check : {false, true}) {
        QStringList listed =
            co_await view.visibleFilesOffThread(workspace_, files, check, supersededAfter(latest, generation));
        if (!self || latest->load() != generation) {
            co_return;
        }
        showListed(std::move(listed), check);
    }
}

void ManagedFolderShell::showListed(QStringList listed, bool checked) {
    listed_ = std::move(listed);
    const QString root = workspace_.root();
    const QStringList shown = listed_;
    const std::optional<QString> selected = selectedFile_;
    const QStringList brought = brought_;
    fileRows_->reset(static_cast<int>(shown.size()), [shown, root, selected, brought](int row) {
        const QString& path = shown[row];
        return RowsModel::Row{rules().basename(path), rules().relative(root, path),
                              selected == path || brought.contains(path)};
    });
    if (checked && scrollToBrought_ && !brought_.isEmpty()) {
        if (const qsizetype first = listed_.indexOf(brought_.constFirst()); first >= 0) {
            scrollToBrought_ = false;
            fileList_->scrollTo(fileRows_->index(static_cast<int>(first)));
        }
    }
    count_->setText(scanned_ || readFailed_ ? QStringLiteral("%1개 파일 · 루트 내부만 검색").arg(shown.size())
                             : QStringLiteral("파일 목록을 읽는 중…"));
    if (checked) {
        Q_EMIT fileListShown();
    }
}

} // namespace quorvia
