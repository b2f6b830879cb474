#pragma once

#include "db/database.h"
#include "workspace/notes_scope.h"
#include "workspace/workspace.h"

#include <QCoroTask>
#include <QUrl>
#include <QWidget>

#include <functional>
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

class RowsModel;

// The notes archive: search, read, import ENEX and chat exports into the root, delete all.
class HomePage : public QWidget {
    Q_OBJECT
public:
    // The main screen's refresh after a change to the root; gives the notes failures of its passes.
    using Refresh = std::function<QCoro::Task<QStringList>()>;

    HomePage(ManagedWorkspace workspace, Refresh refresh, QWidget* parent = nullptr);

    // Input from the main screen: the folder chosen under ENEX, or nothing for the whole root.
    void setSelectedFolder(std::optional<QString> folder);
    // Running number of notes imported by the refresh that follows an import.
    void showImportProgress(int notes);

    const QString& query() const { return query_; }
    QLineEdit* searchField() const { return search_; }
    void setQuery(const QString& query);
    bool busy() const { return busy_; }
    int importCounter() const { return counter_; }
    // The list's row (its text cut short) until the whole note has been read.
    const std::optional<Note>& selectedNote() const { return selected_; }
    const QList<Note>& scopedNotes() const { return scoped_; }
    QString snackBar() const;
    void select(qint64 id);

    QCoro::Task<void> import(bool kakao);
    // Files dropped onto the page: ENEX and chat exports by extension, as if chosen in the dialog.
    QCoro::Task<void> importDropped(QList<QUrl> urls);
    QCoro::Task<void> deleteAll();

    // "yyyy-MM-dd HH:mm" in local time; empty for no date.
    static QString formatDate(const std::optional<QDateTime>& date);

Q_SIGNALS:
    void redrawn();

private:
    QWidget* buildTitleBar();
    QWidget* buildDetail();
    QWidget* buildNotePage(QWidget* parent);
    QWidget* buildListPane();
    QWidget* buildSnack();
    QCoro::Task<void> importChosenFiles(bool kakao);
    QCoro::Task<void> importFromDrop(QList<QUrl> urls);
    QCoro::Task<void> importCopies(QStringList chosen, QString refusal = {});
    // Awaits an import; afterwards the page is idle again, however it ended.
    QCoro::Task<void> untilImported(QCoro::Task<void> action);
    QCoro::Task<void> deleteAllConfirmed();
    std::function<void(const QString&)> snack();
    void watch();
    void rescope();
    QCoro::Task<void> checkScope(NotesScope scope, QList<Note> notes, quint64 generation);
    QCoro::Task<void> loadSelected(qint64 id);
    static void releaseOffThread(QList<Note> notes);
    void redraw();
    void showSnack(const QString& text);

    ManagedWorkspace workspace_;
    Refresh refresh_;
    std::optional<QString> folder_;
    QString query_;
    bool busy_ = false;
    bool listed_ = false; // a list has arrived since the page opened
    int counter_ = 0;
    std::optional<Note> selected_;
    QList<Note> latest_; // the watched search's last result
    QList<Note> scoped_;
    QString shownBody_; // the text in detailBody_
    quint64 scopeGeneration_ = 0;
    QObject* watch_ = nullptr;

    QWidget* actions_;
    QLabel* busyLine_;
    QLineEdit* search_;
    QLabel* count_;
    QListView* list_;
    RowsModel* rows_;
    QStackedLayout* detail_;
    QLabel* detailTitle_;
    QLabel* detailMeta_;
    QLabel* detailSource_;
    QTextEdit* detailBody_;
    QLabel* snack_;
    QTimer* snackTimer_;
};

} // namespace quorvia
