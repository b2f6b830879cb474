#pragma once

#include "work_scope.h"
#include "platform/platform.h"
#include "db/notes_list.h"
#include "documents/document_store.h"
#include "shell/file_rows.h"
#include "workspace/file_view.h"
#include "workspace/workspace.h"

#include <QCoroTask>
#include <QMap>
#include <QSet>
#include <QObject>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>

namespace quorvia {

class ChangeDebounce;
class CoalescingRunner;
class DocumentIndexer;
class FileActions;
class FileListModel;
class FolderListModel;

namespace platform {
class TreeWatch;
}

// The main screen's state and commands: the category, the folder and search of the file view,
// the banner, the preview, the refresh passes that keep the view and the notes in line with the
// root, opening files and importing into a category. The screen binds to it; its work ends with it.
class ShellController : public QObject {
    Q_OBJECT
public:
    ShellController(ManagedWorkspace workspace, QString notice, QObject* parent = nullptr);
    ~ShellController() override;

    const ManagedWorkspace& workspace() const { return workspace_; }
    const QString& category() const { return category_; }
    const QString& query() const { return query_; }
    // The banner's text, or empty.
    const QString& message() const { return message_; }
    // The label of the banner's button beside "닫기" ("되돌리기"), or empty; it goes with its text.
    const QString& bannerAction() const { return bannerAction_; }
    // The selected file's text (Markdown) or path.
    const QString& preview() const { return preview_; }
    bool previewIsMarkdown() const;
    const std::optional<QString>& selectedFile() const { return selectedFile_; }
    // The files that the last import brought, highlighted in the file view until the user moves on.
    const QStringList& broughtFiles() const { return brought_; }
    const ScannedFiles& files() const { return files_; }
    const QStringList& folders() const { return folders_; }
    const QMap<QString, QString>& folderByCategory() const { return folderByCategory_; }
    // The folder chosen in the category shown, or nothing for the whole root.
    std::optional<QString> chosenFolder() const;
    FileListModel* fileList() const { return fileList_; }
    DocumentIndexer* documents() const { return documents_; }
    // The context menus' operations on files and folders.
    FileActions* fileActions() const { return fileActions_; }
    FolderListModel* folderList() const { return folderList_; }
    // What the file view lists now.
    QStringList listedFiles() const;
    // The order of the file view, chosen per category (by name until one is chosen).
    FileSort fileSort() const { return sorts_.value(category_); }
    // The order chosen in each category; those of an earlier run are given back before the first list.
    const QMap<QString, FileSort>& fileSorts() const { return sorts_; }
    void setFileSorts(QMap<QString, FileSort> sorts);
    // The search looks through every category ("모든 분류") instead of the one shown.
    bool searchesEverywhere() const { return everywhere_; }
    // Asked before files of no category's kind, dropped onto the file view, go into the shown
    // category's folder: that folder and their names; true to take them.
    using OthersConfirmation = std::function<QCoro::Task<bool>(QString folder, QStringList names)>;
    void setOthersConfirmation(OthersConfirmation confirm) { confirmOthers_ = std::move(confirm); }
    // "N개 파일 · 루트 내부만 검색" (and the document index's progress while it reads), or the
    // reading line until the root was read.
    QString countLine() const;
    // An empty root that was read: the view says what to do instead of asking for a selection.
    bool rootEmpty() const { return scanned_ && !readFailed_ && files_.isEmpty(); }
    int passes() const { return passes_; }
    bool refreshing() const;
    // No pass runs and no change waits for one.
    bool idle() const;

    void selectCategory(const QString& category);
    // A folder of the pane, or nothing for "루트 전체".
    void chooseFolder(const std::optional<QString>& folder);
    void setQuery(const QString& query);
    void sortFiles(FileSort sort);
    void setSearchEverywhere(bool everywhere);
    void showBanner(const QString& text);
    // The banner with a button that runs `run` while the text shows.
    void showBanner(const QString& text, const QString& action, std::function<void()> run);
    void runBannerAction();
    void closeBanner();
    // A file or folder of the root got a new path, or went: the selection, the preview and the
    // chosen folders follow.
    void entryRenamed(const QString& from, const QString& to);
    void entryRemoved(const QString& path);
    // The root or a file in it changed (the change notification, or the window became active).
    void noticeChange(const QString& path);

    // Never raises: failures go to the banner.
    QCoro::Task<void> refresh();
    // For a screen that changed the root: completes after a pass that saw the change (the running
    // pass's repetition, if one runs), with the notes failures of the passes it waited for.
    // Raises, with the banner's text, when those passes failed.
    QCoro::Task<QStringList> refreshAfterChange();
    // Each reports its own failure in the banner.
    // A file chosen in the list: shown in the preview, no program started.
    QCoro::Task<void> select(QString path);
    // Shown, then opened with its associated program (a Markdown file's text is its preview).
    QCoro::Task<void> open(QString path);
    QCoro::Task<void> showRoot();
    QCoro::Task<void> importFiles();
    // Files dropped onto the file view: imported into the category as if chosen in the dialog.
    QCoro::Task<void> importDropped(QList<QUrl> urls);
    // The documents that could not be read ("읽지 못한 문서 N개" of the count line), a page from
    // `offset` on, by path, each with its reason.
    QCoro::Task<QList<UnreadDocument>> unreadDocuments(int offset, int limit);

Q_SIGNALS:
    // The state changed: the screen draws it again.
    void changed();
    // The list of the current view is final (the file-system test done).
    void fileListShown();
    // Show this row of the file list (the first file an import brought).
    void scrollTo(int row);
    // A run of refresh passes starts.
    void passesStarted();
    // The refresh passes ended; `error` is the banner text of a failure, or empty.
    void passesEnded(const QStringList& failures, const QString& error);
    // Running number of notes a refresh pass imported.
    void notesImported(int notes);

private:
    // The notes failures and the banner text of a failure of one run of refresh passes.
    struct PassesOutcome {
        QStringList failures;
        QString error;
    };

    void startWatching();
    QCoro::Task<void> runPass(WorkScope::Token token);
    void endPasses(std::exception_ptr failure);
    QCoro::Task<void> showFile(QString path, bool launch, WorkScope::Token token);
    QCoro::Task<void> previewDocument(QString path, WorkScope::Token token);
    QCoro::Task<void> followShown(WorkScope::Token token);
    QCoro::Task<void> noteShownStatus(QString path, WorkScope::Token shown);
    // No file is selected, nothing previewed.
    void clearShown();
    QCoro::Task<void> showRootFolder();
    QCoro::Task<void> importChosenFiles(WorkScope::Token token);
    QCoro::Task<void> importFromDrop(QList<QUrl> urls, WorkScope::Token token);
    // `byKind`: a file whose extension is another category's kind goes into that category.
    QCoro::Task<void> importInto(QString category, QStringList files, QString refusal, bool byKind,
                                 WorkScope::Token token);
    void showBrought(const QStringList& files, const QString& category, bool byKind);
    std::function<void(const QString&)> banner();
    // The state changed: the lists follow, the screen draws it again.
    void update();
    void updateFolders();
    void updateFileList();
    FileView currentView() const;
    QCoro::Task<void> listFiles(FileView view, ScannedFiles files, FileSort sort, WorkScope::Token token);
    // The list's first rows were looked at and its documents found by their text added.
    void showChecked();
    void checkShownRow(int row, const QString& path);
    QCoro::Task<void> checkShownRows(WorkScope::Token token);
    // A page of the documents of the view whose text holds the search, from the index's row
    // `offset` on, without those the view lists by their path (shown already).
    struct ContentPage {
        QStringList files;
        QHash<QString, QString> snippets;
        int next = 0;      // the index's row after the page
        bool more = false; // the page was full: another may follow
        std::optional<NotesListKey> afterNote; // Markdown: the notes list's last row of the page
        bool inNotes = false; // every category: the documents are done, the notes follow
    };
    QCoro::Task<ContentPage> contentMatches(FileView view, int offset, WorkScope::Token token,
                                            std::optional<NotesListKey> afterNote = {}, bool inNotes = false);
    QCoro::Task<ContentPage> documentMatches(FileView view, int offset, WorkScope::Token token);
    // Markdown's text is searched in the notes database, which holds it already.
    QCoro::Task<ContentPage> noteMatches(FileView view, std::optional<NotesListKey> after, WorkScope::Token token);
    void offerMoreContent(const FileView& view, const ContentPage& page, WorkScope::Token token);
    QCoro::Task<void> showMoreContent(FileView view, int offset, WorkScope::Token token,
                                      std::optional<NotesListKey> afterNote, bool inNotes);
    void highlight();
    QString scopeFolder() const;

    ManagedWorkspace workspace_;
    QString category_ = QStringLiteral("ENEX");
    QString query_;
    bool everywhere_ = false;
    QMap<QString, FileSort> sorts_;
    std::optional<FileSort> shownSort_; // of the rows the file view shows
    OthersConfirmation confirmOthers_;
    QString message_;
    QString bannerAction_;
    std::function<void()> runBannerAction_;
    QString preview_;
    std::optional<QString> selectedFile_;
    // The file view's rows as the index counts them: the path matches and every document found by
    // its text, also those of pages not loaded yet.
    std::optional<qint64> listedTotal_;
    QStringList brought_;
    bool scrollToBrought_ = false; // once, when the list with them is shown
    ScannedFiles files_;
    // Of the list shown: the files looked at (or about to be), and those the view drew that wait for it.
    QSet<QString> checkedRows_;
    QList<std::pair<int, QString>> shownToCheck_;
    QStringList folders_;
    QMap<QString, QString> folderByCategory_;
    int passes_ = 0;
    bool scanned_ = false;    // a scan has completed
    bool readFailed_ = false; // the last run of passes failed
    // Of the run of passes that runs or ran last; a waiter keeps the one of the run it waited for.
    std::shared_ptr<PassesOutcome> outcome_ = std::make_shared<PassesOutcome>();
    FileListModel* fileList_;
    FolderListModel* folderList_;
    CoalescingRunner* refresher_;
    ChangeDebounce* watchDebounce_;
    platform::TreeWatch* watch_ = nullptr;
    WorkScope listing_; // the file view's list: a newer one ends the older
    WorkScope work_;    // passes, opens and imports: they end with the screen
    std::optional<platform::FileStatus> shownStatus_; // of the selected file when it was shown
    WorkScope previewing_; // the selected document's text: a newer selection ends the older
    DocumentIndexer* documents_;
    FileActions* fileActions_;
};

} // namespace quorvia
