#pragma once

#include "change_debounce.h"
#include "work_scope.h"
#include "workspace/file_view.h"
#include "workspace/workspace.h"

#include <QCoroTask>
#include <QMap>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace quorvia {

class BusyIndicator;
class CoalescingRunner;
class HomePage;
class Mp4Panel;
class PreviewArea;
class RowsModel;

namespace platform {
class TreeWatch;
}

// The main screen: the root by category and folder, the notes archive and the MP4 panel.
class ManagedFolderShell : public QWidget {
    Q_OBJECT
public:
    ManagedFolderShell(ManagedWorkspace workspace, QString notice, QWidget* parent = nullptr);
    ~ManagedFolderShell() override;

    // What the file view shows now (computed off the UI thread after each change).
    const QStringList& listedFiles() const { return listed_; }

    const ManagedWorkspace& workspace() const { return workspace_; }
    const QString& category() const { return category_; }
    const QString& query() const { return query_; }
    const QString& message() const { return message_; }
    const QString& preview() const { return preview_; }
    const std::optional<QString>& selectedFile() const { return selectedFile_; }
    // The files that the last import brought, highlighted in the file view until the user moves on.
    const QStringList& broughtFiles() const { return brought_; }
    const QStringList& files() const { return files_; }
    const QStringList& folders() const { return folders_; }
    const QMap<QString, QString>& folderByCategory() const { return folderByCategory_; }
    HomePage* homePage() const { return home_; }
    Mp4Panel* mp4Panel() const { return mp4_; }
    int passes() const { return passes_; }
    // The refresh button has turned into a running indicator.
    bool refreshIndicatorShown() const;
    // Puts the cursor into the search field of the page shown (Ctrl+F).
    void focusSearch();
    // No pass runs and no change waits for one.
    bool idle() const;

    void selectCategory(const QString& category);
    // A folder of the left pane, or nothing for "루트 전체".
    void chooseFolder(const std::optional<QString>& folder);
    void setQuery(const QString& query);
    void closeBanner();

    // Never raises: failures go to the banner.
    QCoro::Task<void> refresh();
    // For a screen that changed the root: completes after a pass that saw the change (the running
    // pass's repetition, if one runs), with the notes failures of the passes it waited for.
    // Raises, with the banner's text, when those passes failed.
    QCoro::Task<QStringList> refreshAfterChange();
    QCoro::Task<void> open(QString path);
    QCoro::Task<void> showRoot();
    QCoro::Task<void> importFiles();
    // Files dropped onto the file view: imported into the category as if chosen in the dialog.
    QCoro::Task<void> importDropped(QList<QUrl> urls);

Q_SIGNALS:
    void redrawn();
    void fileListShown();
    // The refresh passes ended; `error` is the banner text of a failure, or empty.
    void passesEnded(const QStringList& failures, const QString& error);

private:
    // The notes failures and the banner text of a failure of one run of refresh passes.
    struct PassesOutcome {
        QStringList failures;
        QString error;
    };

    QWidget* buildTitleBar();
    void installShortcuts();
    void showRefreshing(bool on);
    QWidget* buildPathBar();
    QWidget* buildBanner();
    QWidget* buildLeftPane();
    QWidget* buildContent();
    QWidget* buildFileView(QWidget* parent);
    void startWatching();
    QCoro::Task<void> runPass();
    void endPasses(std::exception_ptr failure);
    QCoro::Task<void> openFile(QString path);
    QCoro::Task<void> showRootFolder();
    QCoro::Task<void> importChosenFiles();
    QCoro::Task<void> importFromDrop(QList<QUrl> urls);
    // `byKind`: a file whose extension is another category's kind goes into that category.
    QCoro::Task<void> importInto(QString category, QStringList files, QString refusal, bool byKind);
    void showBrought(const QStringList& files, const QString& category, bool byKind);
    void showBanner(const QString& text);
    std::function<void(const QString&)> banner();
    void onChange(const QString& path);
    void redraw();
    void redrawLeftPane();
    void redrawBanner();
    void updateFileList();
    QCoro::Task<void> listFiles(FileView view, QStringList files, quint64 generation);
    void showListed(QStringList listed, bool checked);
    QString scopeFolder() const;
    void resizeEvent(QResizeEvent* event) override;

    ManagedWorkspace workspace_;
    QString category_ = QStringLiteral("ENEX");
    QString query_;
    QString message_;
    QString preview_;
    std::optional<QString> selectedFile_;
    QStringList brought_;
    bool scrollToBrought_ = false; // once, when the list with them is shown
    QStringList files_;
    QStringList folders_;
    QMap<QString, QString> folderByCategory_;
    QStringList shownFolders_; // the folder pane's rows below "루트 전체"
    WorkScope imports_; // ends the imports with the screen
    CoalescingRunner* refresher_;
    // Of the run of passes that runs or ran last; a waiter keeps the one of the run it waited for.
    std::shared_ptr<PassesOutcome> outcome_ = std::make_shared<PassesOutcome>();
    ChangeDebounce* watchDebounce_ = nullptr;
    platform::TreeWatch* watchSubscription_ = nullptr;
    int passes_ = 0;
    bool scanned_ = false;    // a scan has completed
    bool readFailed_ = false; // the last run of passes failed
    QStringList listed_;
    std::shared_ptr<std::atomic<quint64>> listGeneration_ = std::make_shared<std::atomic<quint64>>(0);

    QList<QPushButton*> categoryButtons_;
    QToolButton* refreshButton_;
    BusyIndicator* refreshBusy_;
    QWidget* banner_;
    QLabel* bannerText_;
    QLabel* paneHeading_;
    QListWidget* folderList_;
    QLabel* mp4Hint_;
    QLabel* enexHint_;
    QPushButton* importButton_;
    QStackedWidget* content_;
    HomePage* home_;
    Mp4Panel* mp4_;
    QWidget* fileView_;
    PreviewArea* previewArea_;
    QLineEdit* search_;
    QLabel* count_;
    QListView* fileList_;
    RowsModel* fileRows_;
};

} // namespace quorvia
