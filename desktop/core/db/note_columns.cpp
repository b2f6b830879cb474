/*
 * Builds the SQL text of the notes table and binds its values by walking the one column list, so
 * that names, order and parameters agree between a statement and its binding. A whole row goes
 * through insertWholeNote and then bindUtf8Note; a partial one through NoteColumns, whose
 * insertSql or updateSql names the present fields that bindTo then binds.
 */
#include "db/note_columns.h"

#include "db/statement.h"

namespace quorvia::detail {

namespace {

QByteArray bytes(std::string_view text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

template <typename Column>
bool isId(const Column& column) {
    return column.name == "id";
}

} // namespace

QByteArray quotedName(std::string_view name) { return '"' + bytes(name) + '"'; }

QByteArray parameterName(std::string_view name) { return ':' + bytes(name); }

// An existing table stays as it is, so a column added to the list does not reach it through this
// statement.
QByteArray createNotesTable() {
    QByteArray sql = "CREATE TABLE IF NOT EXISTS \"notes\" (";
    bool first = true;
    forEachNoteColumn([&](const auto& column) {
        sql += (first ? "" : ", ") + quotedName(column.name) + ' ' + bytes(column.declaration);
        first = false;
    });
    return sql + ')';
}

QByteArray insertWholeNote() {
    QByteArray names;
    QByteArray values;
    forEachNoteColumn([&](const auto& column) {
        // Must skip the same column as bindUtf8Note, or a parameter would stay unbound.
        if (isId(column)) {
            return;
        }
        names += (names.isEmpty() ? "" : ", ") + quotedName(column.name);
        values += (values.isEmpty() ? "" : ", ") + parameterName(column.name);
    });
    return "INSERT INTO \"notes\" (" + names + ") VALUES (" + values + ')';
}

QByteArray noteSelection(bool listForm) {
    QByteArray sql = "SELECT ";
    bool first = true;
    forEachNoteColumn([&](const auto& column) {
        QByteArray expression = quotedName(column.name);
        // The alias keeps each column's name and place, so both forms read alike. The caller
        // appends the FROM.
        if (listForm && column.name == "content") {
            expression = "substr(" + expression + ", 1, 400) AS " + expression;
        } else if (listForm && column.name == "content_html") {
            expression = "'' AS " + expression;
        }
        sql += (first ? "" : ", ") + expression;
        first = false;
    });
    return sql;
}

void bindUtf8Note(Statement& statement, const Utf8Note& note) {
    forEachNoteColumn([&](const auto& column) {
        using Column = std::remove_cvref_t<decltype(column)>;
        // Decided at compile time: the id's null member pointer could not be applied to the note.
        if constexpr (Column::utf8Field != nullptr) {
            statement.bind(parameterName(column.name), note.*Column::utf8Field);
        }
    });
}

NoteColumns::NoteColumns(const NotesCompanion& companion) : companion_(companion) {
    int bit = 0;
    forEachNoteColumn([this, &bit](const auto& column) {
        using Column = std::remove_cvref_t<decltype(column)>;
        if (companion_.*Column::companionField) {
            // Bit i stands for column i of the list: title and content alone give 0b110, or 6.
            present_ |= 1u << bit;
        }
        ++bit;
    });
}

QByteArray NoteColumns::insertSql() const {
    QByteArray names;
    QByteArray values;
    int bit = 0;
    forEachNoteColumn([&](const auto& column) {
        // The bit advances for absent columns too, or later ones would test the wrong bit. With no
        // column present the SQL would be invalid; see isEmpty.
        if (present_ & (1u << bit++)) {
            names += (names.isEmpty() ? "" : ", ") + quotedName(column.name);
            values += (values.isEmpty() ? "" : ", ") + parameterName(column.name);
        }
    });
    return "INSERT INTO \"notes\" (" + names + ") VALUES (" + values + ')';
}

// :row_id is apart from :id, which may carry a new id to set; bindTo leaves :row_id to the caller.
QByteArray NoteColumns::updateSql() const {
    QByteArray sets;
    int bit = 0;
    forEachNoteColumn([&](const auto& column) {
        if (present_ & (1u << bit++)) {
            sets += (sets.isEmpty() ? "" : ", ") + quotedName(column.name) + " = " + parameterName(column.name);
        }
    });
    return "UPDATE \"notes\" SET " + sets + " WHERE \"id\" = :row_id";
}

void NoteColumns::bindTo(Statement& statement) const {
    forEachNoteColumn([&](const auto& column) {
        using Column = std::remove_cvref_t<decltype(column)>;
        // Reads the companion anew, not present_, so its set of present fields must not change
        // after construction.
        if (const auto& field = companion_.*Column::companionField) {
            statement.bind(parameterName(column.name), *field);
        }
    });
}

} // namespace quorvia::detail
