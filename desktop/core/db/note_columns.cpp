/*
 * Builds INSERT and UPDATE text from the fields a companion has, then binds their values. The text
 * follows the bit mask and the binding walks the fields again, both in table order, so each
 * placeholder meets its own value.
 */
#include "db/note_columns.h"

#include "db/statement.h"

#include <iterator>

namespace quorvia::detail {

namespace {

// The columns in table order, each with its field.
constexpr const char* names[] = {"\"id\"",      "\"title\"", "\"content\"", "\"content_html\"",
                                 "\"created\"", "\"updated\"", "\"tags\"",  "\"source_file\""};
constexpr int columnCount = static_cast<int>(std::size(names));

// Each number must be the field's index in `names`, and the calls must ascend, or values land in
// the wrong columns.
template <typename Visit>
void forEachField(const NotesCompanion& c, Visit visit) {
    visit(0, c.id);
    visit(1, c.title);
    visit(2, c.content);
    visit(3, c.contentHtml);
    visit(4, c.created);
    visit(5, c.updated);
    visit(6, c.tags);
    visit(7, c.sourceFile);
}

} // namespace

NoteColumns::NoteColumns(const NotesCompanion& companion) : companion_(companion) {
    forEachField(companion, [this](int column, const auto& field) {
        // Tests only the outer optional: a `created` set to hold no date still counts as present.
        if (field) {
            present_ |= 1u << column;
        }
    });
}

// Needs at least one present field, as SQLite rejects an empty column list.
QByteArray NoteColumns::insertSql() const {
    QByteArray sql = "INSERT INTO \"notes\" (";
    QByteArray values;
    for (int column = 0; column < columnCount; ++column) {
        if (present_ & (1u << column)) {
            // `values` is still empty at the first present column, so it decides both separators.
            sql += values.isEmpty() ? "" : ",";
            sql += names[column];
            values += values.isEmpty() ? "?" : ", ?";
        }
    }
    return sql + ") VALUES (" + values + ")";
}

QByteArray NoteColumns::updateSql() const {
    QByteArray sql = "UPDATE \"notes\" SET ";
    bool first = true;
    for (int column = 0; column < columnCount; ++column) {
        if (present_ & (1u << column)) {
            sql += (first ? "" : ", ") + QByteArray(names[column]) + " = ?";
            first = false;
        }
    }
    return sql + " WHERE \"id\" = ?";
}

int NoteColumns::bindTo(Statement& statement) const {
    int index = 1;
    forEachField(companion_, [&statement, &index](int, const auto& field) {
        if (!field) {
            return;
        }
        statement.bind(index++, *field);
    });
    // With title and content present this is 3, the id's parameter in `updateSql`.
    return index;
}

} // namespace quorvia::detail
