#pragma once

#include "db/database.h"
#include "notes/notes_list_model.h"
#include "work_scope.h"
#include "workspace/workspace.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace quorvia {

// The notes archive's state and commands: the search, the folder it is narrowed to, the selected
// note, imports into the root's ENEX folder and deleting every note. The page binds to it; its work
// ends with it.
class NotesPageController : public QObject {
    Q_OBJECT
public:
    // The main screen's refresh after a change to the root; gives the notes failures of its passes.
    using Refresh = std::function<QCoro::Task<QStringList>()>;

    NotesPageController(ManagedWorkspace workspace, AppDatabase db, Refresh refresh, QObject* parent = nullptr);

    NotesListModel* list() const { return list_; }
    const QString& query() const { return query_; }
    void setQuery(const QString& query);
    // The folder chosen under ENEX, or nothing for the whole root.
    void setSelectedFolder(std::optional<QString> folder);
    bool busy() const { return busy_; }
    int importCounter() const { return counter_; }
    // Running number of notes imported by the refresh that follows an import.
    void showImportProgress(int notes);
    // The list's row (its text cut short) until the whole note has been read.
    const std::optional<Note>& selectedNote() const { return selected_; }
    void select(qint64 id);
    // "노트 N개", or the loading line until the list's size is known.
    QString countLine() const;

    // Each reports its own failure through `message`.
    QCoro::Task<void> import(bool kakao);
    // Files dropped onto the page: ENEX and chat exports by extension, as if chosen in the dialog.
    QCoro::Task<void> importDropped(QList<QUrl> urls);
    // Deletes every note; the page has asked first.
    QCoro::Task<void> deleteAll();

Q_SIGNALS:
    // The state changed: the page draws it again.
    void changed();
    // A line for the snack bar.
    void message(const QString& text);

private:
    void rescope();
    QCoro::Task<void> importChosenFiles(bool kakao);
    QCoro::Task<void> importFromDrop(QList<QUrl> urls);
    QCoro::Task<void> importCopies(QStringList chosen, QString refusal = {});
    QCoro::Task<void> untilImported(QCoro::Task<void> action);
    QCoro::Task<void> deleteAllNotes();
    QCoro::Task<void> checkSelection(WorkScope::Token token);
    QCoro::Task<void> loadSelected(qint64 id, WorkScope::Token token);
    std::function<void(const QString&)> show();

    // The file test's answers for the counts, by source, shared by every count (which asks about
    // every source file) until the notes change: a file that the test would now answer otherwise
    // changes the notes at the next refresh pass (gone or outside: its notes are deleted). The
    // rows shown are tested afresh each time. A source inside the root whose folder can't be read
    // now is listed, its rows marked.
    struct FileTestAnswers;
    std::function<bool(const QString&)> countedFileTest() const;
    std::function<bool(const QString&)> shownFileTest() const;

    ManagedWorkspace workspace_;
    AppDatabase db_;
    std::shared_ptr<FileTestAnswers> answers_;
    Refresh refresh_;
    NotesListModel* list_;
    std::optional<QString> folder_;
    QString query_;
    bool busy_ = false;
    int counter_ = 0;
    std::optional<Note> selected_;
    WorkScope selection_; // reads of the selected note
    WorkScope work_;      // imports and deletions: they end with the page
};

} // namespace quorvia
