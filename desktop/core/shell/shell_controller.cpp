#include "shell/shell_controller.h"

#include "async.h"
#include "change_debounce.h"
#include "coalescing_runner.h"
#include "diagnostics.h"
#include "documents/text_encoding.h"
#include "errors.h"
#include "json_file.h"
#include "memory_release.h"
#include "db/notes_db.h"
#include "documents/document_indexer.h"
#include "shell/file_actions.h"
#include "platform/platform.h"
#include "platform/tree_watch.h"
#include "services.h"
#include "steps.h"
#include "shell/folder_order.h"
#include "shell/path_list_models.h"
#include "text.h"
#include "user_action.h"

#include <QFile>
#include <QLocale>
#include <QThreadPool>

#include <algorithm>
#include <tuple>

namespace quorvia {

namespace {

// Dropped on a worker: freeing a million strings would stall the UI thread.
template <typename... T>
void freeOffThread(T... lists) {
    QThreadPool::globalInstance()->start([held = std::make_tuple(std::move(lists)...)] { (void)held; });
}

// The kinds whose text the view's search looks through: its own, and, in a folder of the category,
// the plain texts among its other files, which the contents index reads too. (Over the whole root
// the index's plain texts would include those of other categories' folders.)
QStringList contentKinds(const FileView& view) {
    QStringList kinds = view.extensions();
    if (!view.othersIn.isEmpty() && (view.scope == view.othersIn || liesBeneath(view.scope, view.othersIn))) {
        kinds << QStringLiteral("txt");
    }
    return kinds;
}

// The size and time of the root's regular file `path`, reached as every file of the root is;
// nothing when it is not one now.
std::optional<platform::FileStatus> statusInRoot(const ManagedWorkspace& workspace, const QString& path) {
    try {
        return platform::fileStatus(*workspace.openFileBlocking(path));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

ShellController::ShellController(ManagedWorkspace workspace, QString notice, QObject* parent)
    : QObject(parent), workspace_(std::move(workspace)), message_(std::move(notice)),
      fileList_(new FileListModel(workspace_.root(), this)), folderList_(new FolderListModel(workspace_.root(), this)),
      refresher_(new CoalescingRunner([this] { return runPass(work_.token()); }, this)),
      // Half a second without changes, and no more than five seconds while they keep coming.
      watchDebounce_(new ChangeDebounce(500, 5000, this)),
      documents_(new DocumentIndexer(workspace_, DocumentExtractor::defaultProgram(), this)),
      fileActions_(new FileActions(this)) {
    connect(refresher_, &CoalescingRunner::started, this, [this] {
        outcome_ = std::make_shared<PassesOutcome>();
        Q_EMIT passesStarted();
    });
    connect(refresher_, &CoalescingRunner::ended, this, &ShellController::endPasses);
    connect(watchDebounce_, &ChangeDebounce::due, this, [this] { refresh(); });
    // The file of each row the view draws is looked at, not those of every row listed.
    fileList_->setOnShown([this](int row, const QString& path) { checkShownRow(row, path); });
    connect(documents_, &DocumentIndexer::progressChanged, this, &ShellController::changed);
    connect(documents_, &DocumentIndexer::reported, this, qOverload<const QString&>(&ShellController::showBanner));
    // Documents newly read may hold the search.
    connect(documents_, &DocumentIndexer::indexed, this, [this] {
        if (!query_.isEmpty()) {
            updateFileList();
        }
    });
    startWatching();
}

ShellController::~ShellController() {
    watchDebounce_->cancel();
    delete watch_;
}

// Creation order: the notice (set before), the first refresh, the change notification.
void ShellController::startWatching() {
    update();
    refresh();
    try {
        watch_ = new platform::TreeWatch(workspace_.root(), workspace_.metadata(), this);
        connect(watch_, &platform::TreeWatch::changed, this, &ShellController::noticeChange);
        connect(watch_, &platform::TreeWatch::failed, this, qOverload<const QString&>(&ShellController::showBanner));
    } catch (const std::exception& error) {
        // Without change notification the refresh button and window activation still work.
        qCWarning(log::watch) << "no change notification:" << displayForm(error);
    }
}

QString ShellController::scopeFolder() const { return folderByCategory_.value(category_, workspace_.root()); }

std::optional<QString> ShellController::chosenFolder() const {
    return folderByCategory_.contains(category_) ? std::optional(folderByCategory_.value(category_)) : std::nullopt;
}

QStringList ShellController::listedFiles() const { return fileList_->files(); }

bool ShellController::previewIsMarkdown() const { return selectedFile_ && fileExtension(*selectedFile_) == u"md"; }

QString ShellController::countLine() const {
    if (!scanned_ && !readFailed_) {
        return QStringLiteral("파일 목록을 읽는 중…");
    }
    // Every match, counted by the index, also before the list has scrolled to the last of them.
    const qint64 files = std::max<qint64>(fileList_->rowCount(), listedTotal_.value_or(0));
    QString line = QStringLiteral("%1개 파일 · 루트 내부만 검색").arg(files);
    if (const QString indexing = documents_->progressLine(); !indexing.isEmpty()) {
        line += QStringLiteral(" · ") + indexing;
    }
    if (const qint64 unread = documents_->unreadCount(); unread > 0) {
        line += QStringLiteral(" · 읽지 못한 문서 %1개").arg(QLocale(QLocale::English).toString(unread));
    }
    return line;
}

bool ShellController::refreshing() const { return refresher_->running(); }

bool ShellController::idle() const { return !refresher_->running() && !watchDebounce_->pending(); }

void ShellController::noticeChange(const QString& path) {
    if (!liesBeneath(path, workspace_.metadata())) {
        watchDebounce_->notify();
    }
}

void ShellController::selectCategory(const QString& category) {
    category_ = category;
    query_.clear();
    preview_.clear();
    selectedFile_.reset();
    brought_.clear();
    update();
}

void ShellController::chooseFolder(const std::optional<QString>& folder) {
    if (folder) {
        folderByCategory_.insert(category_, *folder);
    } else {
        folderByCategory_.remove(category_);
    }
    brought_.clear();
    update();
}

void ShellController::setQuery(const QString& query) {
    if (query != query_) {
        query_ = query;
        update();
    }
}

void ShellController::sortFiles(FileSort sort) {
    if (sort != fileSort()) {
        sorts_.insert(category_, sort);
        updateFileList();
        Q_EMIT changed();
    }
}

void ShellController::setFileSorts(QMap<QString, FileSort> sorts) {
    if (sorts != sorts_) {
        sorts_ = std::move(sorts);
        updateFileList();
        Q_EMIT changed();
    }
}

void ShellController::setSearchEverywhere(bool everywhere) {
    if (everywhere != everywhere_) {
        everywhere_ = everywhere;
        update();
    }
}

void ShellController::closeBanner() { showBanner(QString()); }

void ShellController::showBanner(const QString& text) { showBanner(text, QString(), {}); }

void ShellController::showBanner(const QString& text, const QString& action, std::function<void()> run) {
    message_ = text;
    bannerAction_ = action;
    runBannerAction_ = std::move(run);
    Q_EMIT changed();
}

void ShellController::runBannerAction() {
    // Once: the banner gives way to what the action reports.
    const std::function<void()> run = std::exchange(runBannerAction_, {});
    bannerAction_.clear();
    Q_EMIT changed();
    if (run) {
        run();
    }
}

namespace {

// `path` with `from` at its start replaced by `to`, when it is `from` or lies beneath it.
std::optional<QString> moved(const QString& path, const QString& from, const QString& to) {
    if (path == from) {
        return to;
    }
    if (liesBeneath(path, from)) {
        return to + path.mid(from.size());
    }
    return std::nullopt;
}

} // namespace

void ShellController::entryRenamed(const QString& from, const QString& to) {
    if (selectedFile_) {
        if (const std::optional<QString> now = moved(*selectedFile_, from, to)) {
            if (preview_.startsWith(*selectedFile_)) {
                preview_ = *now + preview_.mid(selectedFile_->size());
            }
            selectedFile_ = now;
        }
    }
    for (auto it = folderByCategory_.begin(); it != folderByCategory_.end(); ++it) {
        if (const std::optional<QString> now = moved(it.value(), from, to)) {
            it.value() = *now;
        }
    }
    brought_.clear();
    update();
}

void ShellController::entryRemoved(const QString& path) {
    if (selectedFile_ && (*selectedFile_ == path || liesBeneath(*selectedFile_, path))) {
        clearShown();
    }
    // A chosen folder that went gives way to the folder that held it, within the category.
    for (auto it = folderByCategory_.begin(); it != folderByCategory_.end();) {
        if (it.value() == path || liesBeneath(it.value(), path)) {
            const QString parent = rules().dirname(path);
            if (liesBeneath(parent, workspace_.folder(it.key())) || parent == workspace_.folder(it.key())) {
                it.value() = parent;
                ++it;
            } else {
                it = folderByCategory_.erase(it);
            }
        } else {
            ++it;
        }
    }
    brought_.removeAll(path);
    update();
}

std::function<void(const QString&)> ShellController::banner() {
    return [this](const QString& text) { showBanner(text); };
}

void ShellController::update() {
    updateFolders();
    highlight();
    updateFileList();
    Q_EMIT changed();
}

void ShellController::updateFolders() {
    folderList_->setFolders(sortedByName(categoryFolders(folders_, workspace_.folder(category_)), workspace_.root()));
}

void ShellController::highlight() {
    QSet<QString> marked(brought_.begin(), brought_.end());
    if (selectedFile_) {
        marked.insert(*selectedFile_);
    }
    fileList_->setHighlighted(std::move(marked));
}

QCoro::Task<void> ShellController::refresh() { return refresher_->request(); }

QCoro::Task<void> ShellController::runPass(WorkScope::Token token) {
    ++passes_;
    const std::function<void(int)> progress = [this, token](int notes) {
        if (!token.ended()) {
            Q_EMIT notesImported(notes);
        }
    };
    // One walk serves the file view, the folder pane and the notes.
    RootScan scan = co_await workspace_.walkRoot();
    if (token.ended()) {
        co_return;
    }
    // Its search keys were made with it, off the UI thread: a key press only compares them. What
    // the older walk held is freed on a worker too, not between two frames.
    freeOffThread(std::exchange(files_, scan.files));
    folders_ = scan.folders;
    scanned_ = true;
    readFailed_ = false;
    update();
    co_await followShown(token);
    if (token.ended()) {
        co_return;
    }
    const QStringList failures = co_await workspace_.syncNotes(db(), std::move(scan), progress);
    if (token.ended()) {
        co_return;
    }
    outcome_->failures += failures;
    if (!failures.isEmpty()) {
        showBanner(QStringLiteral("일부 파일을 색인하지 못했습니다: ") + failures.constFirst());
    }
    // The contents index follows on its own thread; nothing waits for it.
    documents_->update(files_);
}

void ShellController::endPasses(std::exception_ptr failure) {
    // A pass over a large root frees the lists of its walk and its sync.
    releaseFreedMemorySoon();
    if (failure) {
        readFailed_ = true; // the banner says why; nothing claims to be reading, or an empty root
        outcome_->error = QStringLiteral("폴더 읽기 실패: ") + displayForm(failure);
        showBanner(outcome_->error);
    }
    Q_EMIT passesEnded(outcome_->failures, outcome_->error);
}

QCoro::Task<QStringList> ShellController::refreshAfterChange() {
    const WorkScope::Token token = work_.token();
    QCoro::Task<void> waiting = refresher_->requestAndWait();
    // The run that the request started or will repeat: its outcome is the one to answer with.
    const std::shared_ptr<const PassesOutcome> outcome = outcome_;
    try {
        co_await std::move(waiting);
    } catch (...) {
        // Its banner text is in the outcome.
    }
    if (token.ended()) {
        co_return QStringList{};
    }
    if (!outcome->error.isEmpty()) {
        throw ReportedError(outcome->error);
    }
    co_return outcome->failures;
}

// The file shown, as a pass finds it: gone, its preview goes; changed, it is shown again.
QCoro::Task<void> ShellController::followShown(WorkScope::Token token) {
    if (!selectedFile_) {
        co_return;
    }
    const QString path = *selectedFile_;
    const WorkScope::Token shown = previewing_.token();
    std::optional<platform::FileStatus> now;
    if (files_.indexOf(path) >= 0) {
        auto look = [workspace = workspace_, path] { return statusInRoot(workspace, path); };
        now = co_await offThread(std::move(look));
    }
    if (token.ended() || shown.ended() || selectedFile_ != path) {
        co_return; // another file was chosen meanwhile
    }
    if (!now) {
        clearShown();
        Q_EMIT changed();
    } else if (!shownStatus_) {
        shownStatus_ = now;
    } else if (now->size != shownStatus_->size || now->modifiedMicros != shownStatus_->modifiedMicros) {
        try {
            co_await showFile(path, false, token);
        } catch (const std::exception&) {
            if (!token.ended() && selectedFile_ == path) {
                clearShown();
                Q_EMIT changed();
            }
        }
    }
}

QCoro::Task<void> ShellController::noteShownStatus(QString path, WorkScope::Token shown) {
    auto look = [workspace = workspace_, path] { return statusInRoot(workspace, path); };
    const std::optional<platform::FileStatus> status = co_await offThread(std::move(look));
    if (!shown.ended() && selectedFile_ == path && !shownStatus_) {
        shownStatus_ = status;
    }
    steps::reached("preview.status");
}

void ShellController::clearShown() {
    selectedFile_.reset();
    shownStatus_.reset();
    preview_.clear();
    previewing_.renew();
    highlight();
}

QCoro::Task<void> ShellController::select(QString path) {
    return reportFailure(this, QStringLiteral("파일 열기 실패: "), showFile(std::move(path), false, work_.token()),
                         banner());
}

QCoro::Task<void> ShellController::open(QString path) {
    return reportFailure(this, QStringLiteral("파일 열기 실패: "), showFile(std::move(path), true, work_.token()),
                         banner());
}

QCoro::Task<void> ShellController::showFile(QString path, bool launch, WorkScope::Token token) {
    // A newer selection takes the preview; an open still starts its program.
    const WorkScope::Token shown = previewing_.renew();
    const bool markdown = fileExtension(path) == u"md";
    workspace_.assertInside(path);
    if (!workspace_.containsFile(path)) {
        throw StateError(QStringLiteral("루트 안의 일반 파일만 열 수 있습니다."));
    }
    const bool document = !markdown && DocumentIndexer::indexes(path);
    QString text = path;
    std::optional<platform::FileStatus> status;
    if (markdown) {
        // Read from the root one entry at a time, never through a link: a folder swapped for one
        // since the check above is refused. Its size and time say later whether it changed.
        auto read = [workspace = workspace_, path] {
            steps::reached("preview.markdown");
            std::unique_ptr<QFile> file = workspace.openFileBlocking(path);
            const platform::FileStatus seen = platform::fileStatus(*file);
            const FileOpener opened = [&file](const QString&) { return std::move(file); };
            return std::pair(decodePlainText(readWholeFile(path, opened), Malformed::Refuse), seen);
        };
        std::tie(text, status) = co_await offThread(std::move(read));
        if (token.ended()) {
            co_return;
        }
    }
    if (!shown.ended()) {
        selectedFile_ = path;
        shownStatus_ = status;
        preview_ = text;
        if (!markdown) {
            noteShownStatus(path, shown); // shown at once; how it stands is read meanwhile
        }
        brought_.clear();
        highlight();
        Q_EMIT changed();
        if (document) {
            previewDocument(path, shown);
        }
    }
    if (launch && !markdown) {
        // Shown first: the opener may stay until its viewer closes; its failure still comes here.
        co_await services::programOpener().open(path);
    }
}

// The preview of a document: its path, its pages or size (and a line when only a part could be
// read), then its text or why it has none.
// The size is the read's, of the bytes whose text is shown.
QCoro::Task<void> ShellController::previewDocument(QString path, WorkScope::Token token) {
    preview_ = path + QStringLiteral("\n\n문서 내용을 읽는 중…");
    Q_EMIT changed();
    Extraction read;
    try {
        read = co_await documents_->read(path);
    } catch (const std::exception& error) {
        read.failure = QString::fromUtf8(error.what());
    }
    if (token.ended() || selectedFile_ != path) {
        co_return;
    }
    QString head = path;
    if (const std::optional<qint64> size = stampedSize(read.stamp)) {
        head += u'\n' + (read.pages ? QStringLiteral("%1쪽 · ").arg(*read.pages) : QString()) + sizeLine(*size);
    }
    if (read.partial && read.failure.isEmpty()) {
        head += QStringLiteral("\n문서의 일부만 읽었습니다");
    }
    QString body = read.failure.isEmpty() ? read.text : read.failure;
    // A page break shows as a rule of its own; the last page's, which nothing follows, not at all.
    while (body.endsWith(u'\f') || body.endsWith(u'\n')) {
        body.chop(1);
    }
    body.replace(u'\f', QStringLiteral("\n――――――――\n"));
    preview_ = head + QStringLiteral("\n\n") + body;
    Q_EMIT changed();
}

QCoro::Task<QList<UnreadDocument>> ShellController::unreadDocuments(int offset, int limit) {
    QList<UnreadDocument> page = co_await documents_->unread(offset, limit);
    for (UnreadDocument& document : page) {
        document.key = rules().join(workspace_.root(), document.key);
    }
    co_return page;
}

QCoro::Task<void> ShellController::showRoot() { return reportFailure(this, QString(), showRootFolder(), banner()); }

QCoro::Task<void> ShellController::showRootFolder() {
    workspace_.assertInside(workspace_.root());
    co_await services::programOpener().open(workspace_.root());
}

// The file view's list: first the cheap tests, shown at once, then the file-system test for each
// entry, off the UI thread; a newer list ends the work of the older one.
FileView ShellController::currentView() const {
    if (everywhere_ && !query_.isEmpty()) {
        return FileView{workspace_.root(), QString(), query_};
    }
    return FileView{scopeFolder(), category_, query_, workspace_.folder(category_)};
}

void ShellController::updateFileList() {
    if (category_ == u"ENEX" || category_ == u"MP4") {
        return;
    }
    listFiles(currentView(), files_, fileSort(), listing_.renew());
}

namespace {

// How many of the first rows are looked at before the list counts as shown: a screenful and more.
// The others are looked at as the view draws them.
constexpr qsizetype firstChecked = 200;

// The rows of the files a view lists by their path, in the order of `sort`, each with the size and
// time its walk found. Off the UI thread.
QList<FileRow> listedRows(const FileView& view, const ScannedFiles& files, const FileSort& sort,
                          const std::function<bool()>& stale) {
    const QStringList own = view.extensions();
    const std::vector<quint32> places = view.listedIn(files, stale);
    std::vector<bool> other;
    other.reserve(places.size());
    for (const quint32 i : places) {
        other.push_back(!hasFileExtension(files.name(i).toString(), own));
    }
    QList<FileRow> rows;
    if (stale()) {
        return rows;
    }
    rows.reserve(static_cast<qsizetype>(places.size()));
    for (const quint32 k : orderOfListed(files, places, other, sort)) {
        const quint32 i = places[k];
        rows.append(FileRow{.path = files.path(i), .size = files.fileSize(i), .modified = files.modifiedMicros(i),
                            .other = other[k]});
    }
    return rows;
}

// The rows of files found by their contents, looked at, in their order. Off the UI thread.
QCoro::Task<QList<FileRow>> foundRows(FileView view, QStringList files) {
    return offThread([view = std::move(view), files = std::move(files)] {
        const QStringList own = view.extensions();
        QList<FileRow> rows;
        for (const QString& path : files) {
            rows.append(FileRow{.path = path, .other = !hasFileExtension(path, own)});
        }
        lookAtFiles(rows);
        return rows;
    });
}

// Those of `paths` that are no regular files inside the root (any more), with their rows.
QCoro::Task<QList<std::pair<int, QString>>> failingFiles(ManagedWorkspace workspace,
                                                        QList<std::pair<int, QString>> paths) {
    return offThread([workspace = std::move(workspace), paths = std::move(paths)] {
        const std::function<bool(const QString&)> inside = workspace.containsFileTest();
        QList<std::pair<int, QString>> failing;
        for (const auto& row : paths) {
            if (!inside(row.second)) {
                failing.append(row);
            }
        }
        return failing;
    });
}

} // namespace

QCoro::Task<void> ShellController::listFiles(FileView view, ScannedFiles files, FileSort sort, WorkScope::Token token) {
    const std::function<bool()> stale = [token] { return token.ended(); };
    // Rows put in another order are taken at once: a row by row move of every row costs more.
    const bool reordered = shownSort_ && *shownSort_ != sort;
    // The cheap tests over the walk's keys, shown at once; how the rows shown become them is
    // worked out there too, so that the UI thread only reports it.
    auto list = [view, files = std::move(files), sort, stale, reordered, shown = fileList_->fileRows()] {
        QList<FileRow> rows = listedRows(view, files, sort, stale);
        RowsPlan plan = stale() || reordered ? RowsPlan{} : FileListModel::planFiles(shown, rows);
        return std::make_tuple(std::move(rows), std::move(shown), std::move(plan));
    };
    auto [listed, shown, plan] = co_await offThread(std::move(list));
    if (token.ended()) {
        co_return;
    }
    shownSort_ = sort;
    checkedRows_.clear();
    if (reordered) {
        fileList_->setFiles(listed, {}, query_, view.category.isEmpty(), true);
    } else {
        fileList_->setFiles(listed, shown, plan, query_, view.category.isEmpty());
    }
    Q_EMIT changed();
    // Then the file-system test of the first rows, and the documents whose text holds the search.
    QList<std::pair<int, QString>> first;
    for (qsizetype row = 0; row < std::min(firstChecked, listed.size()); ++row) {
        first.append({static_cast<int>(row), listed[row].path});
        checkedRows_.insert(listed[row].path);
    }
    const QList<std::pair<int, QString>> failing = co_await failingFiles(workspace_, std::move(first));
    if (token.ended()) {
        co_return;
    }
    ContentPage content;
    QList<FileRow> found;
    std::optional<qint64> total;
    if (!view.query.isEmpty() && view.category != u"MP3") {
        // The documents whose text holds the search follow the path matches.
        content = co_await contentMatches(view, 0, token);
        if (token.ended()) {
            co_return;
        }
        if (view.category != u"MD") {
            try {
                total = listed.size() - failing.size() +
                    co_await documents_->count(view.scope, contentKinds(view), view.query, false, token.cancel());
            } catch (const std::exception& error) {
                // No index yet, or interrupted: the rows loaded are the count.
                log::unshown(log::documents(), "contents count:", error);
            }
            if (token.ended()) {
                co_return;
            }
        }
        found = co_await foundRows(view, content.files);
        if (token.ended()) {
            co_return;
        }
    }
    fileList_->removeFiles(failing);
    fileList_->appendFiles(found, content.snippets);
    listedTotal_ = total;
    showChecked();
    offerMoreContent(view, content, token);
}

// A row the view draws: its file is looked at once per list, a few at a time, off the UI thread.
void ShellController::checkShownRow(int row, const QString& path) {
    if (checkedRows_.contains(path)) {
        return;
    }
    checkedRows_.insert(path);
    const bool first = shownToCheck_.isEmpty();
    shownToCheck_.append({row, path});
    if (first) {
        // Not from within the view's drawing: the rows may change once the files were looked at.
        QMetaObject::invokeMethod(
            this, [this, token = listing_.token()] { checkShownRows(token); }, Qt::QueuedConnection);
    }
}

QCoro::Task<void> ShellController::checkShownRows(WorkScope::Token token) {
    if (token.ended()) {
        shownToCheck_.clear();
        co_return;
    }
    const QList<std::pair<int, QString>> failing = co_await failingFiles(workspace_, std::exchange(shownToCheck_, {}));
    if (!token.ended() && !failing.isEmpty()) {
        fileList_->removeFiles(failing);
        Q_EMIT changed();
    }
}

void ShellController::offerMoreContent(const FileView& view, const ContentPage& page, WorkScope::Token token) {
    if (!page.more) {
        fileList_->setMore({});
        return;
    }
    fileList_->setMore([this, view, next = page.next, after = page.afterNote, inNotes = page.inNotes, token] {
        showMoreContent(view, next, token, after, inNotes);
    });
}

QCoro::Task<void> ShellController::showMoreContent(FileView view, int offset, WorkScope::Token token,
                                                   std::optional<NotesListKey> afterNote, bool inNotes) {
    const ContentPage page = co_await contentMatches(view, offset, token, afterNote, inNotes);
    if (token.ended()) {
        co_return;
    }
    const QList<FileRow> rows = co_await foundRows(view, page.files);
    if (token.ended()) {
        co_return;
    }
    fileList_->appendFiles(rows, page.snippets);
    offerMoreContent(view, page, token);
    Q_EMIT changed();
}

void ShellController::showChecked() {
    if (scrollToBrought_ && !brought_.isEmpty()) {
        if (const int first = fileList_->rowOf(brought_.constFirst()); first >= 0) {
            scrollToBrought_ = false;
            Q_EMIT scrollTo(static_cast<int>(first));
        }
    }
    Q_EMIT changed();
    Q_EMIT fileListShown();
}

QCoro::Task<ShellController::ContentPage> ShellController::contentMatches(FileView view, int offset,
                                                                          WorkScope::Token token,
                                                                          std::optional<NotesListKey> afterNote,
                                                                          bool inNotes) {
    if (view.category == u"MD" || inNotes) {
        ContentPage page = co_await noteMatches(std::move(view), std::move(afterNote), token);
        page.inNotes = true;
        co_return page;
    }
    ContentPage page = co_await documentMatches(view, offset, token);
    if (view.category.isEmpty() && !page.more && !token.ended()) {
        // Every category: the notes whose text holds the search follow the documents.
        ContentPage notes = co_await noteMatches(std::move(view), std::nullopt, token);
        page.files += notes.files;
        page.snippets.insert(notes.snippets);
        page.more = notes.more;
        page.afterNote = notes.afterNote;
        page.inNotes = true;
    }
    co_return page;
}

QCoro::Task<ShellController::ContentPage> ShellController::documentMatches(FileView view, int offset,
                                                                           WorkScope::Token token) {
    constexpr int pageSize = 100;
    QList<ContentMatch> matches;
    try {
        matches = co_await documents_->search(view.scope, contentKinds(view), view.query, offset, pageSize,
                                              token.cancel());
    } catch (const std::exception& error) {
        log::unshown(log::documents(), "contents search:", error);
        co_return ContentPage{}; // no index yet, or the search was interrupted: the path matches stand
    }
    ContentPage page;
    page.next = offset + static_cast<int>(matches.size());
    page.more = matches.size() == pageSize;
    if (token.ended()) {
        co_return page;
    }
    // Only files of the last walk (the index may still hold one removed since) that the view
    // takes, and not those it lists by their path: a page's few rows are tested, never a set of
    // the root's size built.
    const SearchQuery search(view.query);
    for (const ContentMatch& match : std::as_const(matches)) {
        const QString path = rules().join(workspace_.root(), match.key);
        if (view.listsByPath(workspace_, path, SearchQuery()) && !view.listsByPath(workspace_, path, search) &&
            files_.indexOf(path) >= 0) {
            page.files.append(path);
            page.snippets.insert(path, match.snippet);
        }
    }
    co_return page;
}

namespace {

// A line of the note's text around the first match, as the documents' snippets are.
QString noteSnippet(const Note& note, const QString& query) {
    const QList<TextRange> ranges = matchedRanges(SearchQuery(query), note.content);
    if (ranges.isEmpty()) {
        return note.content.left(112).simplified();
    }
    const qsizetype start = std::max<qsizetype>(0, ranges.constFirst().start - 12);
    return (start > 0 ? QStringLiteral("…") : QString()) +
           note.content.mid(start, ranges.constFirst().start - start + ranges.constFirst().length + 100).simplified();
}

} // namespace

QCoro::Task<ShellController::ContentPage> ShellController::noteMatches(FileView view, std::optional<NotesListKey> after,
                                                                       WorkScope::Token token) {
    constexpr int pageSize = 100;
    NotesListFilter filter{.query = view.query,
                           .folder = view.scope,
                           .separator = QString(rules().separator()),
                           .listed = [](const QString& source) { return source.endsWith(QStringLiteral(".md"), Qt::CaseInsensitive); }};
    NotesPage notes;
    try {
        notes = co_await db().notesPage(std::move(filter), after, pageSize, token.cancel());
    } catch (const std::exception& error) {
        log::unshown(log::db(), "notes search:", error);
        co_return ContentPage{}; // interrupted, or no notes yet: the path matches stand
    }
    ContentPage page;
    page.more = notes.more;
    if (!notes.notes.isEmpty()) {
        page.afterNote = NotesListKey::of(notes.notes.constLast());
    }
    if (token.ended()) {
        co_return page;
    }
    const SearchQuery search(view.query);
    for (const Note& note : std::as_const(notes.notes)) {
        if (!page.snippets.contains(note.sourceFile) && !view.listsByPath(workspace_, note.sourceFile, search) &&
            files_.indexOf(note.sourceFile) >= 0) {
            page.files.append(note.sourceFile);
            page.snippets.insert(note.sourceFile, noteSnippet(note, view.query));
        }
    }
    co_return page;
}

} // namespace quorvia
