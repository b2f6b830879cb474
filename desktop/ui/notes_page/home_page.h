#pragma once

#include "notes/notes_page_controller.h"
#include "workspace/workspace.h"

#include <QCoroTask>
#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QTextEdit;
class QTimer;

namespace quorvia {

class SearchField;

// The notes archive: search, read, import ENEX and chat exports into the root, delete all.
class HomePage : public QWidget {
    Q_OBJECT
public:
    using Refresh = NotesPageController::Refresh;

    HomePage(ManagedWorkspace workspace, Refresh refresh, QWidget* parent = nullptr);

    NotesPageController* controller() const { return controller_; }
    // Input from the main screen: the folder chosen under ENEX, or nothing for the whole root.
    void setSelectedFolder(std::optional<QString> folder);
    void showImportProgress(int notes) { controller_->showImportProgress(notes); }

    const QString& query() const { return controller_->query(); }
    SearchField* searchField() const { return search_; }
    void setQuery(const QString& query);
    bool busy() const { return controller_->busy(); }
    int importCounter() const { return controller_->importCounter(); }
    const std::optional<Note>& selectedNote() const { return controller_->selectedNote(); }
    // The rows of the list read so far.
    const QList<Note>& scopedNotes() const { return controller_->list()->notes(); }
    QString snackBar() const;
    void select(qint64 id) { controller_->select(id); }

    QCoro::Task<void> import(bool kakao) { return controller_->import(kakao); }
    QCoro::Task<void> importDropped(QList<QUrl> urls) { return controller_->importDropped(std::move(urls)); }
    // Asks first, then deletes every note.
    QCoro::Task<void> deleteAll();

    // "yyyy-MM-dd HH:mm" in local time; empty for no date.
    static QString formatDate(const std::optional<QDateTime>& date) { return formatNoteDate(date); }

Q_SIGNALS:
    void redrawn();

private:
    QWidget* buildTitleBar();
    QWidget* buildDetail();
    QWidget* buildNotePage(QWidget* parent);
    QWidget* buildListPane();
    QWidget* buildSnack();
    void redraw();
    void showSnack(const QString& text);

    NotesPageController* controller_;
    QString shownBody_; // the text in detailBody_

    QWidget* actions_;
    QLabel* busyLine_;
    SearchField* search_;
    QLabel* count_;
    QListView* list_;
    std::optional<QString> shownFolder_; // the folder the list was narrowed to last
    QStackedLayout* detail_;
    QLabel* detailTitle_;
    QLabel* detailMeta_;
    QLabel* detailSource_;
    QTextEdit* detailBody_;
    QLabel* snack_;
    QTimer* snackTimer_;
};

} // namespace quorvia
