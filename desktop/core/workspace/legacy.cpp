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

QCoro::Task<LegacyMigration> ManagedWorkspace::migrateLegacy(AppDatabase db) const {
    const ManagedWorkspace workspace = *this;
    const QString marker = workspace.legacyMarker();
    workspace.assertMetadataFile(marker);
    if (platform::isFile(marker)) {
        co_return LegacyMigration{};
    }
    const QString legacyPath =
        rules().join(services::pathProvider().documentsKnownFolder(), QStringLiteral("quorvia.sqlite"));
    int count = 0;
    if (platform::isFile(legacyPath) && !_same(legacyPath, workspace.notesDatabase())) {
        // Read-only: a foreign or damaged file must stay exactly as the user left it.
        AppDatabase legacy = AppDatabase::readOnlyAtPath(legacyPath);
        QList<Note> notes;
        std::optional<QString> unreadable;
        try {
            notes = co_await legacy.allNotes();
        } catch (const std::exception& error) {
            unreadable = displayForm(error);
        }
        if (unreadable) {
            co_await legacy.close();
            // No marker: the next opening tries again, perhaps with a repaired file.
            co_return LegacyMigration{0, unreadable};
        }
        std::exception_ptr failure;
        try {
            const QString preservation =
                rules().join(workspace.folder(QStringLiteral("ENEX")), QStringLiteral("기존노트"));
            auto prepare = [workspace, preservation] {
                platform::createFolders(preservation);
                workspace.assertInside(preservation);
            };
            co_await offThread(std::move(prepare));
            count = co_await db.transaction([&notes, &workspace, &preservation](AppDatabase tx) -> QCoro::Task<int> {
                int inserted = 0;
                for (const Note& note : notes) {
                    const QString chosen =
                        rules().join(preservation, QStringLiteral("note-%1.md").arg(note.id));
                    const QByteArray text = ("# " + note.title + "\n\n" + note.content + "\n").toUtf8();
                    auto write = [workspace, chosen, text] {
                        workspace.assertInside(chosen);
                        // A file that is already there may hold the user's edits: never rewritten.
                        if (platform::entryType(chosen) != platform::EntryType::None) {
                            return chosen;
                        }
                        // Created exclusively: a file that appeared since the look above keeps
                        // its name and this note takes the next free one.
                        return workspace.writeNewFileBlocking(chosen, text);
                    };
                    const QString file = co_await offThread(std::move(write));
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
    Json markerJson;
    markerJson["notes"] = count;
    markerJson["legacy"] = utf8(legacyPath);
    auto writeMarker = [workspace, marker, markerJson] {
        workspace.assertMetadataFile(marker);
        writeJsonFile(marker, markerJson);
    };
    co_await offThread(std::move(writeMarker));
    co_return LegacyMigration{count, std::nullopt};
}

} // namespace quorvia
