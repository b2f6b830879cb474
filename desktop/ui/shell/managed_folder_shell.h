/*
 * Declares the main screen as a thin view over a ShellController, which holds the state while this
 * class holds the widgets. Reading methods hand out the controller's values, and the calls that
 * change something go straight to the controller, whose `changed` signal then leads to `redraw`.
 * The private build methods run once from the constructor and fill in the widget pointers; the
 * redraw methods use those pointers from then on.
 */
#pragma once

#include "shell/shell_controller.h"
#include "shell/window_layout.h"

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>
#include <tuple>

// Declared only, since the class holds pointers to them; the source file includes the full types.
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolButton;

namespace quorvia {

class BusyIndicator;
class FileTable;
class HomePage;
class Mp4Panel;
class PreviewArea;
class SearchField;

// The main screen: the root by category and folder, the notes archive and the MP4 panel. It draws
// its controller's state.
class ManagedFolderShell : public QWidget {
    Q_OBJECT
public:
    ManagedFolderShell(ManagedWorkspace workspace, QString notice, QWidget* parent = nullptr);
    ~ManagedFolderShell() override;

    ShellController* controller() const { return controller_; }
    // What the file view shows now.
    QStringList listedFiles() const { return controller_->listedFiles(); }
    const ManagedWorkspace& workspace() const { return controller_->workspace(); }
    // The references here and below point into the controller's own state. They live no longer
    // than the shell and may show other values after the next change, so copy what has to last.
    const QString& category() const { return controller_->category(); }
    const QString& query() const { return controller_->query(); }
    const QString& message() const { return controller_->message(); }
    const QString& preview() const { return controller_->preview(); }
    const std::optional<QString>& selectedFile() const { return controller_->selectedFile(); }
    const QStringList& broughtFiles() const { return controller_->broughtFiles(); }
    const ScannedFiles& files() const { return controller_->files(); }
    const QStringList& folders() const { return controller_->folders(); }
    const QMap<QString, QString>& folderByCategory() const { return controller_->folderByCategory(); }
    HomePage* homePage() const { return home_; }
    // The folder pane beside the content, and the file view's preview beside its list.
    QSplitter* bodySplitter() const { return body_; }
    QSplitter* fileSplitter() const { return fileSplit_; }
    LayoutMemory* layoutMemory() const { return layout_; }
    QLabel* bannerLabel() const { return bannerText_; }
    QLabel* countLabel() const { return count_; }
    QListView* folderPane() const { return folderList_; }
    FileTable* fileTable() const { return fileTable_; }
    Mp4Panel* mp4Panel() const { return mp4_; }
    int passes() const { return controller_->passes(); }
    // The refresh button has turned into a running indicator.
    bool refreshIndicatorShown() const;
    // Puts the cursor into the search field of the page shown (Ctrl+F).
    void focusSearch();
    bool idle() const { return controller_->idle(); }

    void selectCategory(const QString& category) { controller_->selectCategory(category); }
    void chooseFolder(const std::optional<QString>& folder) { controller_->chooseFolder(folder); }
    void setQuery(const QString& query) { controller_->setQuery(query); }
    void closeBanner() { controller_->closeBanner(); }
    // A QCoro task starts running when it is called. Await the result to learn when the work is
    // done; dropping the task does not stop it.
    QCoro::Task<void> refresh() { return controller_->refresh(); }
    QCoro::Task<void> open(QString path) { return controller_->open(std::move(path)); }
    QCoro::Task<void> select(QString path) { return controller_->select(std::move(path)); }
    QCoro::Task<void> importFiles() { return controller_->importFiles(); }
    QCoro::Task<void> importDropped(QList<QUrl> urls) { return controller_->importDropped(std::move(urls)); }

Q_SIGNALS:
    // Sent at the end of each `redraw`, when the widgets show the controller's state.
    void redrawn();
    // Passed on from the controller's signal of the same name.
    void fileListShown();

private:
    QWidget* buildTitleBar();
    void installShortcuts();
    void showRefreshing(bool on);
    QWidget* buildPathBar();
    QWidget* buildBanner();
    QWidget* buildLeftPane();
    QWidget* buildContent();
    QWidget* buildFileView(QWidget* parent);
    void redraw();
    void redrawLeftPane();
    void redrawBanner();
    void redrawCount();
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Watches two objects: the count label, whose text is cut again at a new width, and the
    // top-level window, whose geometry is recorded.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void restoreLayout();

    // Created before any widget. The raw pointers below without an initial value are set by the
    // build methods, so a builder may use only what an earlier one has set.
    ShellController* controller_;
    QList<QPushButton*> categoryButtons_;
    QToolButton* refreshButton_;
    BusyIndicator* refreshBusy_;
    QWidget* banner_;
    QLabel* bannerText_;
    QPushButton* bannerAction_;
    QLabel* paneHeading_;
    QListView* folderList_;
    QLabel* mp4Hint_;
    QLabel* enexHint_;
    QPushButton* importButton_;
    QStackedWidget* content_;
    QSplitter* body_;     // the folder pane | the content
    QSplitter* fileSplit_; // the preview | the file list
    // Null until `restoreLayout`; the window's filter uses it without a check, which holds because
    // that filter is installed at the first show, after the constructor.
    LayoutMemory* layout_ = nullptr;
    // Becomes null by itself when the window is destroyed, and the next show then watches the new
    // one.
    QPointer<QWidget> watchedWindow_;
    std::tuple<QString, std::optional<QString>, QString> shownList_; // the list drawn: category, folder, query
    HomePage* home_;
    Mp4Panel* mp4_;
    QWidget* fileView_;
    PreviewArea* previewArea_;
    SearchField* search_;
    QLabel* count_;
    FileTable* fileTable_;
    QPushButton* everywhere_;
};

} // namespace quorvia
