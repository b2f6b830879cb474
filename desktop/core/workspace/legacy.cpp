#include "workspace.h"

#include "async.h"
#include "db/database.h"
#include "errors.h"
#include "json_file.h"
#include "platform/platform.h"
#include "services.h"

namespace quorvia {

namespace {

// One migration; taken by value, so that the run owns what it works with.
struct LegacyRequest {
    ManagedWorkspace workspace;
    AppDatabase db;
};

// A folder reached from the root, none on the way through a link.
platform::Folder held(const ManagedWorkspace& workspace, const QString& relative) {
    return platform::Folder::open(workspace.root()).folder(relative);
}

// ENEX\기존노트 of the root, confirmed inside it and created there.
QCoro::Task<QString> preservationFolder(const ManagedWorkspace& workspace) {
    return offThread([workspace] {
        const QString folder = rules().join(workspace.folder(QStringLiteral("ENEX")), QStringLiteral("기존노트"));
        workspace.assertInside(folder);
        platform::Folder::open(workspace.root())
            .ensureFolder(QStringLiteral("ENEX"))
            .ensureFolder(QStringLiteral("기존노트"));
        return folder;
    });
}

// The Markdown file of one older note; returns the file that holds it.
QCoro::Task<QString> preserveAsFile(const ManagedWorkspace& workspace, const QString& folder, const Note& note) {
    const QString chosen = rules().join(folder, QStringLiteral("note-%1.md").arg(note.id));
    const QByteArray text = ("# " + note.title + "\n\n" + note.content + "\n").toUtf8();
    return offThread([workspace, chosen, text] {
        workspace.assertInside(chosen);
        // A file that is already there may hold the user's edits: never rewritten.
        const platform::Folder kept = held(workspace, QStringLiteral("ENEX/기존노트"));
        if (kept.entryType(rules().basename(chosen)) != platform::EntryType::None) {
            return chosen;
        }
        // Created exclusively: a file that appeared since the look above keeps its name and
        // this note takes the next free one.
        return workspace.writeNewFileBlocking(chosen, text);
    });
}

// Gives every older note its file, then, in one job, its row unless that file already has a note.
// Returns the number of rows inserted; none when any fails.
QCoro::Task<int> preserveNotes(LegacyRequest request, QList<Note> notes) {
    const QString folder = co_await preservationFolder(request.workspace);
    QList<NotesCompanion> rows;
    for (const Note& note : std::as_const(notes)) {
        const QString file = co_await preserveAsFile(request.workspace, folder, note);
        rows << NotesCompanion::insert(note.title, note.content, note.contentHtml, file, note.created, note.updated, note.tags);
    }
    auto insert = [rows](Connection& c) {
        Transaction tx(c);
        int inserted = 0;
        for (const NotesCompanion& row : rows) {
            if (c.notesOfSource(*row.sourceFile).isEmpty()) {
                c.insertNotes({row});
                ++inserted;
            }
        }
        tx.commit();
        return inserted;
    };
    co_return co_await request.db.write(std::move(insert));
}

// Reads the older database and preserves its notes. Its connection closes whatever happens.
QCoro::Task<LegacyMigration> readAndPreserve(LegacyRequest request, QString legacyPath) {
    // Read-only: a foreign or damaged file must stay exactly as the user left it.
    const AppDatabase legacy = AppDatabase::readOnlyAtPath(legacyPath);
    QList<Note> notes;
    std::optional<QString> unreadable;
    try {
        notes = co_await legacy.allNotes();
    } catch (const std::exception& error) {
        unreadable = displayForm(error);
    }
    if (unreadable) {
        co_await legacy.close();
        co_return LegacyMigration{0, unreadable};
    }
    std::exception_ptr failure;
    int count = 0;
    try {
        count = co_await preserveNotes(std::move(request), std::move(notes));
    } catch (...) {
        failure = std::current_exception();
    }
    co_await legacy.close();
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return LegacyMigration{count, std::nullopt};
}

QCoro::Task<void> writeMarker(const ManagedWorkspace& workspace, int count, const QString& legacyPath) {
    Json marker;
    marker["notes"] = count;
    marker["legacy"] = utf8(legacyPath);
    return offThread([workspace, marker] {
        workspace.assertMetadataFile(workspace.legacyMarker());
        const platform::Folder metadata = held(workspace, ManagedWorkspace::metadataName());
        metadata.replaceFile(rules().basename(workspace.legacyMarker()), encodeJson(marker));
    });
}

QCoro::Task<LegacyMigration> migrate(LegacyRequest request) {
    const ManagedWorkspace& workspace = request.workspace;
    workspace.assertMetadataFile(workspace.legacyMarker());
    if (held(workspace, ManagedWorkspace::metadataName()).entryType(rules().basename(workspace.legacyMarker()))
        == platform::EntryType::File) {
        co_return LegacyMigration{};
    }
    const QString legacyPath =
        rules().join(services::pathProvider().documentsKnownFolder(), QStringLiteral("quorvia.sqlite"));
    LegacyMigration migration;
    if (platform::isFile(legacyPath) && !rules().same(legacyPath, workspace.notesDatabase())) {
        migration = co_await readAndPreserve(request, legacyPath);
        if (migration.failure) {
            // No marker: the next opening tries again, perhaps with a repaired file.
            co_return migration;
        }
    }
    co_await writeMarker(workspace, migration.count, legacyPath);
    co_return migration;
}

} // namespace

QString ManagedWorkspace::legacyMarker() const {
    return rules().join(metadata(), QStringLiteral("legacy-imported.json"));
}

QString ManagedWorkspace::notesDatabase() const { return rules().join(metadata(), QStringLiteral("notes.sqlite")); }

QCoro::Task<LegacyMigration> ManagedWorkspace::migrateLegacy(AppDatabase db) const {
    return migrate(LegacyRequest{*this, std::move(db)});
}

} // namespace quorvia
