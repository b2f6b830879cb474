#pragma once

#include "db/note.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace quorvia {

// What the notes list shows: the notes that match the query (as searchNotes matches), whose
// source is `folder` or lies beneath it (followed by a backslash or by `separator`), and that
// `listed` accepts (asked off the UI thread, once per source file and request).
struct NotesListFilter {
    QString query;
    QString folder;
    QString separator;
    std::function<bool(const QString& sourceFile)> listed;
    // Only the row with this id.
    std::optional<qint64> id;
};

// The place of a row in the list's order: newest `updated` first, a row without a date last,
// ties by id, highest first.
struct NotesListKey {
    std::optional<qint64> updated; // seconds since the epoch
    qint64 id = 0;

    static NotesListKey of(const Note& note) {
        return {note.updated ? std::optional(note.updated->toSecsSinceEpoch()) : std::nullopt, note.id};
    }
    // Whether a row with this key comes before one with `other`.
    bool before(const NotesListKey& other) const {
        if (updated != other.updated) {
            return updated && (!other.updated || *updated > *other.updated);
        }
        return id > other.id;
    }
};

// Rows of the list in its order, in the list form (no HTML, the text cut to its first 400
// characters); `more` when rows follow.
struct NotesPage {
    QList<Note> notes;
    bool more = false;
};

} // namespace quorvia
