#pragma once

#include "db/note.h"
#include "db/utf8_note.h"

#include <QByteArray>

#include <string_view>
#include <tuple>

namespace quorvia::detail {

class Statement;

// One column of the notes table: its name, its declaration, and the field that holds it in a
// row (Note), in a partial row (NotesCompanion) and in a row read as UTF-8 (Utf8Note; none for
// the id, which the table gives). The field's type says how the column is bound and read.
template <auto NoteField, auto CompanionField, auto Utf8Field>
struct NoteColumn {
    static constexpr auto noteField = NoteField;
    static constexpr auto companionField = CompanionField;
    static constexpr auto utf8Field = Utf8Field;
    std::string_view name;
    std::string_view declaration;
};

// The notes columns in table order; every statement of the table takes its names from here.
inline constexpr auto noteColumns = std::tuple{
    NoteColumn<&Note::id, &NotesCompanion::id, nullptr>{"id", "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT"},
    NoteColumn<&Note::title, &NotesCompanion::title, &Utf8Note::title>{"title", "TEXT NOT NULL"},
    NoteColumn<&Note::content, &NotesCompanion::content, &Utf8Note::content>{"content", "TEXT NOT NULL"},
    NoteColumn<&Note::contentHtml, &NotesCompanion::contentHtml, &Utf8Note::contentHtml>{"content_html", "TEXT NOT NULL"},
    NoteColumn<&Note::created, &NotesCompanion::created, &Utf8Note::created>{"created", "INTEGER NULL"},
    NoteColumn<&Note::updated, &NotesCompanion::updated, &Utf8Note::updated>{"updated", "INTEGER NULL"},
    NoteColumn<&Note::tags, &NotesCompanion::tags, &Utf8Note::tags>{"tags", "TEXT NOT NULL DEFAULT ''"},
    NoteColumn<&Note::sourceFile, &NotesCompanion::sourceFile, &Utf8Note::sourceFile>{"source_file", "TEXT NOT NULL"},
};

template <typename Visit>
void forEachNoteColumn(Visit&& visit) {
    std::apply([&visit](const auto&... column) { (visit(column), ...); }, noteColumns);
}

// "name" quoted, and :name, the parameter that binds it.
QByteArray quotedName(std::string_view name);
QByteArray parameterName(std::string_view name);

// The statements that the table gives.
QByteArray createNotesTable();
// Every column but the id, bound from the parameters of their names.
QByteArray insertWholeNote();
// Every column under its name; `listForm`: no HTML, the plain text cut to the part a list's row
// shows (a list of 100,000 notes need not carry 200 MB of text).
QByteArray noteSelection(bool listForm);

// Binds a whole row read as UTF-8 to the parameters of insertWholeNote.
void bindUtf8Note(Statement& statement, const Utf8Note& note);

// The present fields of a companion as columns: their quoted names and the values to bind under
// their names. Absent fields stay out of the SQL altogether. Refers to the companion, which must
// outlive it.
class NoteColumns {
public:
    explicit NoteColumns(const NotesCompanion& companion);

    bool isEmpty() const { return present_ == 0; }
    // Which columns are present, one bit each; equal sets share one prepared insert.
    unsigned present() const { return present_; }
    QByteArray insertSql() const;
    // Sets the columns of the row whose id is bound as :row_id.
    QByteArray updateSql() const;
    void bindTo(Statement& statement) const;

private:
    const NotesCompanion& companion_;
    unsigned present_ = 0;
};

} // namespace quorvia::detail
