/*
 * Imports notes from an older database in the documents folder into the workspace, once. Each note
 * is written as a Markdown file and inserted as a row naming that file as its source. A marker
 * file written last ends the job; until it exists, a later call goes through the import again.
 */
#include "workspace.h"

#include "async.h"
#include "db/database.h"
#include "errors.h"
#include "json_file.h"
#include "platform/platform.h"
#include "services.h"

namespace quorvia {

namespace {

const paths::Rules& rules() { return platform::pathRules(); }

} // namespace

QString ManagedWorkspace::legacyMarker() const {
    return rules().join(metadata(), QStringLiteral("legacy-imported.json"));
}

QString ManagedWorkspace::notesDatabase() const { return rules().join(metadata(), QStringLiteral("notes.sqlite")); }

QCoro::Task<int> ManagedWorkspace::migrateLegacy(AppDatabase db) const {
    // The coroutine may resume after the object it was called on is gone, so it works on a copy
    // held in its own frame.
    const ManagedWorkspace workspace = *this;
    const QString marker = workspace.legacyMarker();
    if (platform::isFile(marker)) {
        co_return 0;
    }
    const QString legacyPath =
        rules().join(services::pathProvider().documentsKnownFolder(), QStringLiteral("quorvia.sqlite"));
    int count = 0;
    if (platform::isFile(legacyPath) && !_same(legacyPath, workspace.notesDatabase())) {
        AppDatabase legacy = AppDatabase::atPath(legacyPath);
        // co_await is not allowed inside a catch block, so the exception is kept, the legacy
        // database closed, and only then rethrown.
        std::exception_ptr failure;
        try {
            const QList<Note> notes = co_await legacy.allNotes();
            const QString preservation =
                rules().join(workspace.folder(QStringLiteral("ENEX")), QStringLiteral("기존노트"));
            auto prepare = [workspace, preservation] {
                platform::createFolders(preservation);
                workspace.assertInside(preservation);
            };
            co_await offThread(std::move(prepare));
            // Capturing by reference works because this coroutine stays suspended, with its locals
            // alive, until the transaction finishes.
            count = co_await db.transaction([&notes, &workspace, &preservation](AppDatabase tx) -> QCoro::Task<int> {
                int inserted = 0;
                for (const Note& note : notes) {
                    const QString file =
                        rules().join(preservation, QStringLiteral("note-%1.md").arg(note.id));
                    const QByteArray text = ("# " + note.title + "\n\n" + note.content + "\n").toUtf8();
                    auto write = [workspace, file, text] {
                        workspace.assertInside(file);
                        // A file that is already there may hold the user's edits: never rewritten.
                        if (platform::entryType(file) == platform::EntryType::None) {
                            replaceFile(file, text);
                        }
                    };
                    co_await offThread(std::move(write));
                    // The file path identifies an imported note: if a row already names note-7.md
                    // as its source, note 7 is skipped and not counted, so a repeated run adds no
                    // duplicate.
                    if (!(co_await tx.notesOfSource(file)).isEmpty()) {
                        continue;
                    }
                    QList<NotesCompanion> rows;
                    rows << NotesCompanion::insert(note.title, note.content, note.contentHtml, file, note.created,
                                                   note.updated, note.tags);
                    co_await tx.insertNotes(rows);
                    ++inserted;
                }
                co_return inserted;
            });
        } catch (...) {
            failure = std::current_exception();
        }
        co_await legacy.close();
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    // Reached also when there was nothing to import, so the marker then records 0 and a legacy
    // file appearing later is not picked up.
    Json markerJson;
    markerJson["notes"] = count;
    markerJson["legacy"] = utf8(legacyPath);
    auto writeMarker = [marker, markerJson] { writeJsonFile(marker, markerJson); };
    co_await offThread(std::move(writeMarker));
    co_return count;
}

} // namespace quorvia
