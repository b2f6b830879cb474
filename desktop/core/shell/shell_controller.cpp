#include "shell/shell_controller.h"

#include "async.h"
#include "change_debounce.h"
#include "coalescing_runner.h"
#include "errors.h"
#include "json_file.h"
#include "memory_release.h"
#include "db/notes_db.h"
#include "platform/platform.h"
#include "platform/tree_watch.h"
#include "services.h"
#include "shell/folder_order.h"
#include "shell/path_list_models.h"
#include "text.h"
#include "user_action.h"

namespace quorvia {

ShellController::ShellController(ManagedWorkspace workspace, QString notice, QObject* parent)
    : QObject(parent), workspace_(std::move(workspace)), message_(std::move(notice)),
      fileList_(new FileListModel(workspace_.root(), this)), folderList_(new FolderListModel(workspace_.root(), this)),
      refresher_(new CoalescingRunner([this] { return runPass(work_.token()); }, this)),
      // Half a second without changes, and no more than five seconds while they keep coming.
      watchDebounce_(new ChangeDebounce(500, 5000, this)) {
    connect(refresher_, &CoalescingRunner::started, this, [this] {
        outcome_ = std::make_shared<PassesOutcome>();
        Q_EMIT passesStarted();
    });
    connect(refresher_, &CoalescingRunner::ended, this, &ShellController::endPasses);
    connect(watchDebounce_, &ChangeDebounce::due, this, [this] { refresh(); });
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
        connect(watch_, &platform::TreeWatch::failed, this, [this](const QString& error) {
            showBanner(QStringLiteral("폴더 감시: ") + error + QStringLiteral(" · 새로고침으로 다시 확인하세요."));
        });
    } catch (const std::exception&) {
        // Without change notification the refresh button and window activation still work.
    }
}

QString ShellController::scopeFolder() const { return folderByCategory_.value(category_, workspace_.root()); }

std::optional<QString> ShellController::chosenFolder() const {
    return folderByCategory_.contains(category_) ? std::optional(folderByCategory_.value(category_)) : std::nullopt;
}

const QStringList& ShellController::listedFiles() const { return fileList_->files(); }

QString ShellController::countLine() const {
    return scanned_ || readFailed_ ? QStringLiteral("%1개 파일 · 루트 내부만 검색").arg(fileList_->rowCount())
                                   : QStringLiteral("파일 목록을 읽는 중…");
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

void ShellController::closeBanner() {
    message_.clear();
    Q_EMIT changed();
}

void ShellController::showBanner(const QString& text) {
    message_ = text;
    Q_EMIT changed();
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
    files_ = scan.files;
    folders_ = scan.folders;
    scanned_ = true;
    readFailed_ = false;
    update();
    const QStringList failures = co_await workspace_.syncNotes(db(), std::move(scan), progress);
    if (token.ended()) {
        co_return;
    }
    outcome_->failures += failures;
    if (!failures.isEmpty()) {
        showBanner(QStringLiteral("일부 파일을 색인하지 못했습니다: ") + failures.constFirst());
    }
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

QCoro::Task<void> ShellController::open(QString path) {
    return reportFailure(this, QStringLiteral("파일 열기 실패: "), openFile(std::move(path), work_.token()), banner());
}

QCoro::Task<void> ShellController::openFile(QString path, WorkScope::Token token) {
    const bool markdown = category_ == u"MD";
    workspace_.assertInside(path);
    if (!workspace_.containsFile(path)) {
        throw StateError(QStringLiteral("루트 안의 일반 파일만 열 수 있습니다."));
    }
    QString text = path;
    if (markdown) {
        auto read = [path] { return decodeUtf8Strict(readWholeFile(path)); };
        text = co_await offThread(std::move(read));
        if (token.ended()) {
            co_return;
        }
    }
    selectedFile_ = path;
    preview_ = text;
    brought_.clear();
    highlight();
    Q_EMIT changed();
    if (!markdown) {
        // Shown first: the opener may stay until its viewer closes; its failure still comes here.
        co_await services::programOpener().open(path);
    }
}

QCoro::Task<void> ShellController::showRoot() { return reportFailure(this, QString(), showRootFolder(), banner()); }

QCoro::Task<void> ShellController::showRootFolder() {
    workspace_.assertInside(workspace_.root());
    co_await services::programOpener().open(workspace_.root());
}

// The file view's list: first the cheap tests, shown at once, then the file-system test for each
// entry, off the UI thread; a newer list ends the work of the older one.
void ShellController::updateFileList() {
    if (category_ == u"ENEX" || category_ == u"MP4") {
        return;
    }
    listFiles(FileView{scopeFolder(), category_, query_}, files_, listing_.renew());
}

QCoro::Task<void> ShellController::listFiles(FileView view, QStringList files, WorkScope::Token token) {
    const std::function<bool()> stale = [token] { return token.ended(); };
    for (const bool check : {false, true}) {
        QStringList listed = co_await view.visibleFilesOffThread(workspace_, files, check, stale);
        if (token.ended()) {
            co_return;
        }
        showListed(std::move(listed), check);
    }
}

void ShellController::showListed(QStringList listed, bool checked) {
    fileList_->setFiles(std::move(listed));
    if (checked && scrollToBrought_ && !brought_.isEmpty()) {
        if (const qsizetype first = listedFiles().indexOf(brought_.constFirst()); first >= 0) {
            scrollToBrought_ = false;
            Q_EMIT scrollTo(static_cast<int>(first));
        }
    }
    Q_EMIT changed();
    if (checked) {
        Q_EMIT fileListShown();
    }
}

} // namespace quorvia
