#include "notes/notes_page_controller.h"

#include "db/notes_watch.h"
#include "errors.h"
#include "platform/platform.h"
#include "services.h"
#include "user_action.h"
#include "workspace/dropped_files.h"
#include "workspace/import_flow.h"
#include "workspace/import_report.h"

#include <QHash>
#include <QSet>

#include <mutex>

namespace quorvia {

struct NotesPageController::FileTestAnswers {
    std::mutex lock;
    QHash<QString, bool> known;
    QSet<QString> notReadable; // sources of rows shown whose folder can't be read now
    quint64 generation = 0; // steps when the answers are forgotten

    void forget() {
        const std::lock_guard guard(lock);
        known.clear();
        ++generation;
    }
    void noteReadable(const QString& source, bool readable) {
        const std::lock_guard guard(lock);
        if (readable) {
            notReadable.remove(source);
        } else {
            notReadable.insert(source);
        }
    }
    bool notReadableNow(const QString& source) {
        const std::lock_guard guard(lock);
        return notReadable.contains(source);
    }
};

namespace {

// Notes whose file can't be looked at now (its folder can't be read) are listed all the same: the
// sync keeps them, and hiding them would say they are gone.
bool listedFor(ManagedWorkspace::FileLook look) { return look != ManagedWorkspace::FileLook::Outside; }

} // namespace

// The rows' test, afresh each time; it notes which rows' folders can't be read now.
std::function<bool(const QString&)> NotesPageController::shownFileTest() const {
    return [answers = answers_, look = workspace_.fileLookTest()](const QString& source) mutable {
        const ManagedWorkspace::FileLook seen = look(source);
        answers->noteReadable(source, seen != ManagedWorkspace::FileLook::NotReadable);
        return listedFor(seen);
    };
}

// Asked off the UI thread, by several reads at once. Each use has its own copy of the
// workspace's test (which resolves each folder once); the answers are shared. An answer found
// while the answers were forgotten is not kept.
std::function<bool(const QString&)> NotesPageController::countedFileTest() const {
    return [answers = answers_, look = workspace_.fileLookTest()](const QString& source) mutable {
        quint64 generation = 0;
        {
            const std::lock_guard guard(answers->lock);
            if (const auto known = answers->known.constFind(source); known != answers->known.cend()) {
                return *known;
            }
            generation = answers->generation;
        }
        const bool listed = listedFor(look(source));
        const std::lock_guard guard(answers->lock);
        if (answers->generation == generation) {
            answers->known.insert(source, listed);
        }
        return listed;
    };
}

NotesPageController::NotesPageController(ManagedWorkspace workspace, AppDatabase db, Refresh refresh, QObject* parent)
    : QObject(parent), workspace_(std::move(workspace)), db_(std::move(db)),
      answers_(std::make_shared<FileTestAnswers>()), refresh_(std::move(refresh)), list_(new NotesListModel(db_, this)) {
    list_->setNotReadableTest([answers = answers_](const QString& source) { return answers->notReadableNow(source); });
    connect(db_.watchChanges(this), &NotesWatch::changed, list_, [this] {
        answers_->forget();
        list_->reload();
    });
    connect(list_, &NotesListModel::rowsRead, this, [this] {
        checkSelection(selection_.token());
        Q_EMIT changed();
    });
    connect(list_, &NotesListModel::countChanged, this, &NotesPageController::changed);
    rescope();
}

void NotesPageController::setQuery(const QString& query) {
    if (query != query_) {
        query_ = query;
        rescope();
    }
}

void NotesPageController::setSelectedFolder(std::optional<QString> folder) {
    if (folder != folder_) {
        folder_ = std::move(folder);
        rescope();
    }
}

// The list of the notes whose source file is a regular file inside the root (and inside the
// chosen folder); the rows shown stay until the new ones arrive.
void NotesPageController::rescope() {
    NotesListFilter filter;
    filter.query = query_;
    filter.folder = folder_.value_or(workspace_.root());
    filter.separator = platform::pathRules().separator();
    filter.listed = shownFileTest();
    list_->setFilter(std::move(filter), countedFileTest());
    Q_EMIT changed();
}

QString NotesPageController::countLine() const {
    // Until the first count arrives it is unknown, not zero: a large archive takes a moment.
    const std::optional<qint64> count = list_->count();
    return count ? QStringLiteral("노트 %1개").arg(*count) : QStringLiteral("노트 불러오는 중…");
}

void NotesPageController::select(qint64 id) {
    for (const Note& note : list_->notes()) {
        if (note.id == id) {
            selected_ = note;
            list_->setHighlighted(id);
            Q_EMIT changed();
            loadSelected(id, selection_.renew());
            return;
        }
    }
}

// A selected note that left the list is no longer selected; one that stayed is read again, as
// the change may have been to it.
QCoro::Task<void> NotesPageController::checkSelection(WorkScope::Token token) {
    if (!selected_) {
        co_return;
    }
    const qint64 id = selected_->id;
    bool present = std::any_of(list_->notes().cbegin(), list_->notes().cend(),
                               [id](const Note& note) { return note.id == id; });
    if (!present && list_->canFetchMore({})) {
        try {
            present = co_await list_->contains(id);
        } catch (const std::exception&) {
            present = false; // a list that fails lists nothing
        }
        if (token.ended()) {
            co_return;
        }
    }
    if (!selected_ || selected_->id != id) {
        co_return;
    }
    if (!present) {
        selected_.reset();
        list_->setHighlighted(std::nullopt);
        selection_.renew();
        Q_EMIT changed();
        co_return;
    }
    co_await loadSelected(id, token);
}

QCoro::Task<void> NotesPageController::loadSelected(qint64 id, WorkScope::Token token) {
    std::optional<Note> whole;
    try {
        whole = co_await db_.note(id);
    } catch (const std::exception&) {
        co_return; // the row stays shown; the list reports a database that fails
    }
    if (!token.ended() && whole && selected_ && selected_->id == id) {
        selected_ = std::move(whole);
        Q_EMIT changed();
    }
}

void NotesPageController::showImportProgress(int notes) {
    if (busy_) {
        counter_ = notes;
        Q_EMIT changed();
    }
}

QCoro::Task<void> NotesPageController::import(bool kakao) { co_await untilImported(importChosenFiles(kakao)); }

QCoro::Task<void> NotesPageController::importDropped(QList<QUrl> urls) {
    co_await untilImported(importFromDrop(std::move(urls)));
}

QCoro::Task<void> NotesPageController::untilImported(QCoro::Task<void> action) {
    const WorkScope::Token token = work_.token();
    co_await reportFailure(this, QStringLiteral("가져오기 실패: "), std::move(action), show());
    if (!token.ended() && busy_) {
        busy_ = false;
        Q_EMIT changed();
    }
}

QCoro::Task<void> NotesPageController::importChosenFiles(bool kakao) {
    const WorkScope::Token token = work_.token();
    const QStringList extensions{kakao ? QStringLiteral("txt") : QStringLiteral("enex")};
    const QStringList chosen = co_await services::filePicker().pickFiles(extensions, workspace_.folder(QStringLiteral("ENEX")));
    if (token.ended() || chosen.isEmpty()) {
        co_return;
    }
    co_await importCopies(chosen);
}

// ENEX exports and chat exports by their extension; the refused ones are named in the same line.
QCoro::Task<void> NotesPageController::importFromDrop(QList<QUrl> urls) {
    const DroppedFiles dropped = sortDropped(urls, {QStringLiteral("enex"), QStringLiteral("txt")});
    if (!dropped.anyTaken()) {
        co_return;
    }
    co_await importCopies(dropped.files, dropped.refusal);
}

QCoro::Task<void> NotesPageController::importCopies(QStringList chosen, QString refusal) {
    const WorkScope::Token token = work_.token();
    busy_ = true;
    Q_EMIT changed();
    const QString folder = workspace_.folder(QStringLiteral("ENEX"));
    ImportReport report;
    report.refuse(refusal);
    chosen.removeDuplicates(); // the file dialog may name a typed file twice
    // Locals, not temporaries of the co_await (g++ 12 destroys those twice).
    const std::function<QString(const QString&)> intoEnex = [](const QString&) { return QStringLiteral("ENEX"); };
    const std::function<void(const ImportedFile&, const QString&)> brought =
        [&report, &folder](const ImportedFile& imported, const QString&) { report.add(imported, folder); };
    co_await importEach(workspace_, chosen, intoEnex, token, brought);
    if (token.ended()) {
        co_return;
    }
    const QStringList failures = co_await refresh_();
    if (token.ended()) {
        co_return;
    }
    // A file whose notes could not be read is no success, whatever else the refresh did.
    for (const QString& file : report.files()) {
        if (const std::optional<QString> failure = workspace_.noteFailure(failures, file)) {
            throw ReportedError(*failure);
        }
    }
    Q_EMIT message(report.line(folder, QStringLiteral("루트의 ENEX 폴더에 원본을 복사하고 검색에 반영했습니다.")));
}

QCoro::Task<void> NotesPageController::deleteAll() {
    return reportFailure(this, QStringLiteral("삭제 실패: "), deleteAllNotes(), show());
}

QCoro::Task<void> NotesPageController::deleteAllNotes() {
    const WorkScope::Token token = work_.token();
    co_await db_.deleteAllNotes();
    if (!token.ended()) {
        selected_.reset();
        list_->setHighlighted(std::nullopt);
        selection_.renew();
        Q_EMIT changed();
    }
}

std::function<void(const QString&)> NotesPageController::show() {
    return [this](const QString& text) { Q_EMIT message(text); };
}

} // namespace quorvia
