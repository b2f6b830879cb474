#include "shell/managed_folder_shell.h"

#include "async.h"
#include "errors.h"
#include "json_file.h"
#include "db/notes_db.h"
#include "notes_page/home_page.h"
#include "platform/platform.h"
#include "platform/tree_watch.h"
#include "services.h"
#include "text.h"
#include "mp4_panel/mp4_panel.h"
#include "widgets/icons.h"
#include "widgets/parts.h"
#include "widgets/rows.h"
#include "widgets/theme.h"
#include "widgets/user_action.h"

#include <QCoroSignal>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvia {

namespace {

const paths::Rules& rules() { return platform::pathRules(); }

QToolButton* iconButton(icons::Glyph glyph, const QString& tooltip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setIcon(icons::icon(glyph, scheme().onSurfaceVariant));
    b->setIconSize(QSize(22, 22));
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The text cut to `lines` lines of `width`, the last one ending in an ellipsis when cut.
QString elideLines(const QString& text, const QFont& font, int width, int lines) {
    if (width <= 0) {
        return text;
    }
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QString out;
    for (int line = 0; line < lines; ++line) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid()) {
            break;
        }
        textLine.setLineWidth(width);
        if (line == lines - 1 && textLine.textStart() + textLine.textLength() < text.size()) {
            out += metrics.elidedText(text.mid(textLine.textStart()).replace(u'\n', u' '), Qt::ElideRight, width);
        } else {
            out += text.mid(textLine.textStart(), textLine.textLength());
        }
    }
    layout.endLayout();
    return out;
}

} // namespace

QStringList ManagedFolderShell::extensions(const QString& category) {
    if (category == u"DOC") {
        return {QStringLiteral("doc"), QStringLiteral("docx")};
    }
    if (category == u"HWP") {
        return {QStringLiteral("hwp"), QStringLiteral("hwpx")};
    }
    if (category == u"ENEX") {
        return {QStringLiteral("enex"), QStringLiteral("txt"), QStringLiteral("md")};
    }
    return {category.toLower()};
}

bool ManagedFolderShell::liesBeneath(const QString& path, const QString& base) {
    if (path.size() <= base.size()) {
        return false;
    }
    auto fold = [](QChar c) -> char16_t {
        const char16_t u = c.unicode();
        if (u == u'\\') {
            return u'/';
        }
        return (u >= u'A' && u <= u'Z') ? static_cast<char16_t>(u + 32) : u;
    };
    for (qsizetype i = 0; i < base.size(); ++i) {
        if (fold(path[i]) != fold(base[i])) {
            return false;
        }
    }
    // The base itself may end in a separator (a drive root).
    return fold(path[base.size()]) == u'/' || (!base.isEmpty() && fold(base.back()) == u'/');
}

QStringList ManagedFolderShell::visibleFiles(const ManagedWorkspace& workspace, const QStringList& files,
                                            const QString& scope, const QString& category, const QString& query,
                                            bool checkFiles, const std::function<bool()>& stale) {
    const QStringList allowed = extensions(category);
    const QString needle = query.toLower();
    QStringList out;
    // The conditions are all tested; the file-system test comes last because it is the costly one.
    qsizetype seen = 0;
    for (const QString& path : files) {
        if (stale && ++seen % 256 == 0 && stale()) {
            return {};
        }
        if (path != scope && !liesBeneath(path, scope)) {
            continue;
        }
        const QString name = rules().basename(path);
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot <= 0 || !allowed.contains(name.mid(dot + 1).toLower())) {
            continue;
        }
        if (!needle.isEmpty() && !rules().relative(workspace.root(), path).toLower().contains(needle)) {
            continue;
        }
        if (checkFiles && !workspace.containsFile(path)) {
            continue;
        }
        out.append(path);
    }
    return out;
}

QString ManagedFolderShell::scopeFolder() const { return folderByCategory_.value(category_, workspace_.root()); }

ManagedFolderShell::ManagedFolderShell(ManagedWorkspace workspace, QString notice, QWidget* parent)
    : QWidget(parent), workspace_(std::move(workspace)), message_(std::move(notice)) {
    const ColorScheme& c = scheme();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Title bar with the category bar at its trailing end.
    auto* titleBar = new QWidget(this);
    titleBar->setAttribute(Qt::WA_StyledBackground);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setStyleSheet(QStringLiteral("#titleBar { background: %1; }").arg(c.surfaceContainer.name()));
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
    outer->addWidget(titleBar);

    // Path bar.
    auto* pathBar = new QWidget(this);
    auto* pathLayout = new QHBoxLayout(pathBar);
    pathLayout->setContentsMargins(20, 6, 12, 6);
    auto* folderIcon = new QLabel(pathBar);
    folderIcon->setPixmap(icons::pixmap(icons::Glyph::FolderOutline, c.onSurfaceVariant, 20));
    pathLayout->addWidget(folderIcon);
    auto* rootPath = new QLabel(workspace_.root(), pathBar);
    rootPath->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    rootPath->setTextFormat(Qt::PlainText);
    rootPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pathLayout->addWidget(rootPath, 1);
    auto* openRoot = iconButton(icons::Glyph::FolderOpen, QStringLiteral("루트 폴더 열기"), pathBar);
    auto* refreshButton = iconButton(icons::Glyph::Refresh, QStringLiteral("루트 새로고침"), pathBar);
    pathLayout->addWidget(openRoot);
    pathLayout->addWidget(refreshButton);
    outer->addWidget(pathBar);
    outer->addWidget(divider(Qt::Horizontal, this));

    // Banner.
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
    outer->addWidget(banner_);

    // Body: left pane, divider, content.
    auto* body = new QHBoxLayout();
    body->setSpacing(0);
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
    body->addWidget(paneScroll);
    body->addWidget(divider(Qt::Vertical, this));

    content_ = new QStackedWidget(this);
    // Both pages are children of the shell: they never call it after it is gone.
    home_ = new HomePage(workspace_, [this] { return refreshAfterChange(); }, content_);
    mp4_ = new Mp4Panel(workspace_, [this] { return refresh(); }, content_);
    fileView_ = new QWidget(content_);
    auto* fileLayout = new QHBoxLayout(fileView_);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->setSpacing(0);
    previewPane_ = new QPlainTextEdit(fileView_);
    previewPane_->setReadOnly(true);
    previewPane_->setFrameShape(QFrame::NoFrame);
    previewPane_->setPlaceholderText(QStringLiteral("오른쪽에서 루트 내부 파일을 선택하세요."));
    previewPane_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    previewPane_->document()->setDocumentMargin(20);
    fileLayout->addWidget(previewPane_, 1);
    fileLayout->addWidget(divider(Qt::Vertical, fileView_));
    auto* column = new SearchList(QStringLiteral("루트 안 파일명·경로 검색"), 1, fileView_);
    column->setFixedWidth(300);
    search_ = column->field();
    count_ = column->count();
    fileList_ = column->list();
    fileRows_ = column->rows();
    fileLayout->addWidget(column);
    content_->addWidget(home_);
    content_->addWidget(mp4_);
    content_->addWidget(fileView_);
    body->addWidget(content_, 1);
    outer->addLayout(body, 1);

    connect(openRoot, &QToolButton::clicked, this, [this] { showRoot(); });
    connect(refreshButton, &QToolButton::clicked, this, [this] { refresh(); });
    connect(closeBannerButton, &QPushButton::clicked, this, &ManagedFolderShell::closeBanner);
    connect(importButton_, &QPushButton::clicked, this, [this] { importFiles(); });
    connect(search_, &QLineEdit::textChanged, this, &ManagedFolderShell::setQuery);
    connect(folderList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QString path = item->data(Qt::UserRole).toString();
        chooseFolder(path.isEmpty() ? std::nullopt : std::optional(path));
    });
    connect(fileList_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.row() < listed_.size()) {
            open(listed_[index.row()]);
        }
    });

    // Creation order: lifecycle, notice (above), the first refresh, the change notification.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            refresh();
        }
    });
    watchDebounce_ = new QTimer(this);
    watchDebounce_->setSingleShot(true);
    watchDebounce_->setInterval(500);
    connect(watchDebounce_, &QTimer::timeout, this, [this] { refresh(); });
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

bool ManagedFolderShell::idle() const { return !refreshing_ && !watchDebounce_->isActive(); }

ManagedFolderShell::~ManagedFolderShell() {
    disconnect(qApp, nullptr, this, nullptr);
    watchDebounce_->stop();
    delete watchSubscription_;
}

void ManagedFolderShell::onChange(const QString& path) {
    if (liesBeneath(path, workspace_.metadata())) {
        return;
    }
    watchDebounce_->start(); // restarts a pending timer
}

void ManagedFolderShell::selectCategory(const QString& category) {
    category_ = category;
    query_.clear();
    preview_.clear();
    selectedFile_.reset();
    redraw();
}

void ManagedFolderShell::chooseFolder(const std::optional<QString>& folder) {
    if (folder) {
        folderByCategory_.insert(category_, *folder);
    } else {
        folderByCategory_.remove(category_);
    }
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

QCoro::Task<void> ManagedFolderShell::refresh() {
    if (refreshing_) {
        refreshAgain_ = true;
        co_return;
    }
    QPointer self(this);
    refreshing_ = true;
    lastFailures_.clear();
    lastError_.clear();
    co_await reportFailure(this, QStringLiteral("폴더 읽기 실패: "), runPasses(), [this](const QString& text) {
        lastError_ = text;
        showBanner(text);
    });
    if (self) {
        refreshing_ = false;
        Q_EMIT passesEnded(lastFailures_, lastError_);
    }
}

QCoro::Task<void> ManagedFolderShell::runPasses() {
    QPointer self(this);
    do {
        refreshAgain_ = false;
        ++passes_;
        auto progress = [self](int notes) {
            if (self) {
                self->home_->showImportProgress(notes);
            }
        };
        const QStringList failures = co_await workspace_.syncNotes(db(), progress);
        if (!self) {
            co_return;
        }
        lastFailures_ += failures;
        if (!failures.isEmpty()) {
            showBanner(QStringLiteral("일부 파일을 색인하지 못했습니다: ") + failures.constFirst());
        }
        QStringList files = co_await workspace_.scan();
        if (!self) {
            co_return;
        }
        auto walk = [workspace = workspace_] { return workspace.foldersBlocking(); };
        QStringList folders = co_await offThread(std::move(walk));
        if (!self) {
            co_return;
        }
        files_ = std::move(files);
        folders_ = std::move(folders);
        redraw();
    } while (refreshAgain_);
}

QCoro::Task<QStringList> ManagedFolderShell::refreshAfterChange() {
    QPointer self(this);
    QStringList failures;
    QString error;
    if (refreshing_) {
        // The running pass may have listed the root before the change: wait for the one after it.
        refreshAgain_ = true;
        std::tie(failures, error) = co_await qCoro(this, &ManagedFolderShell::passesEnded);
    } else {
        co_await refresh();
        if (!self) {
            co_return QStringList{};
        }
        failures = lastFailures_;
        error = lastError_;
    }
    if (!error.isEmpty()) {
        throw ReportedError(error);
    }
    co_return failures;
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
    QString text;
    if (markdown) {
        auto read = [path] { return decodeUtf8Strict(readWholeFile(path)); };
        text = co_await offThread(std::move(read));
    } else {
        co_await services::programOpener().open(path);
        text = path;
    }
    if (!self) {
        co_return;
    }
    selectedFile_ = path;
    preview_ = text;
    redraw();
}

QCoro::Task<void> ManagedFolderShell::showRoot() {
    return reportFailure(this, QString(), showRootFolder(), banner());
}

QCoro::Task<void> ManagedFolderShell::showRootFolder() {
    workspace_.assertInside(workspace_.root());
    co_await services::programOpener().open(workspace_.root());
}

QCoro::Task<void> ManagedFolderShell::importFiles() {
    return reportFailure(this, QStringLiteral("가져오기 실패: "), importChosenFiles(), banner());
}

QCoro::Task<void> ManagedFolderShell::importChosenFiles() {
    QPointer self(this);
    const QString category = category_;
    const QString folder = workspace_.folder(category);
    const QStringList chosen = co_await services::filePicker().pickFiles(extensions(category), folder);
    if (!self || chosen.isEmpty()) {
        co_return;
    }
    for (const QString& file : chosen) {
        if (!platform::isFile(file)) {
            continue;
        }
        co_await workspace_.importFile(file, category);
        if (!self) {
            co_return;
        }
    }
    co_await refresh();
    if (self) {
        showBanner(folder + QStringLiteral(" 안에 가져왔습니다. 원본은 그대로 유지됩니다."));
    }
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
    if (previewPane_->toPlainText() != preview_) {
        previewPane_->setPlainText(preview_);
    }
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
    folderList_->clear();
    auto* all = new QListWidgetItem(QStringLiteral("루트 전체"), folderList_);
    all->setSelected(!chosen);
    for (const QString& folder : std::as_const(folders_)) {
        if (folder != categoryFolder && !liesBeneath(folder, categoryFolder)) {
            continue;
        }
        static const QIcon folderIcon = icons::icon(icons::Glyph::Folder, scheme().primary, 18);
        auto* item = new QListWidgetItem(folderIcon,
                                         rules().relative(workspace_.root(), folder), folderList_);
        item->setData(Qt::UserRole, folder);
        item->setToolTip(item->text());
        item->setSelected(chosen == folder);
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
    [](QPointer<ManagedFolderShell> shell, std::shared_ptr<std::atomic<quint64>> latest, quint64 wanted,
       ManagedWorkspace root, QStringList all, QString folder, QString kind, QString text) -> QCoro::Task<void> {
        // Locals, not the parameters: g++ 12 captures a coroutine's parameters wrongly in lambdas.
        const QPointer<ManagedFolderShell> self = shell;
        const std::shared_ptr<std::atomic<quint64>> current = latest;
        const quint64 generation = wanted;
        const ManagedWorkspace workspace = root;
        const QStringList files = all;
        const QString scope = folder;
        const QString category = kind;
        const QString query = text;
        for (const bool check : {false, true}) {
            auto work = [workspace, files, scope, category, query, check, current, generation] {
                return visibleFiles(workspace, files, scope, category, query, check,
                                    [&current, generation] { return current->load() != generation; });
            };
            QStringList listed = co_await offThread(std::move(work));
            if (!self || current->load() != generation) {
                co_return;
            }
            self->listed_ = std::move(listed);
            const QString root = workspace.root();
            const QStringList shown = self->listed_;
            const std::optional<QString> selected = self->selectedFile_;
            self->fileRows_->reset(static_cast<int>(shown.size()), [shown, root, selected](int row) {
                const QString& path = shown[row];
                return RowsModel::Row{rules().basename(path), rules().relative(root, path), selected == path};
            });
            self->count_->setText(QStringLiteral("%1개 파일 · 루트 내부만 검색").arg(shown.size()));
            if (check) {
                Q_EMIT self->fileListShown();
            }
        }
    }(QPointer(this), listGeneration_, generation, workspace_, files_, scopeFolder(), category_, query_);
}

} // namespace quorvia
