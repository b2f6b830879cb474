#include "db/note_columns.h"

#include "db/statement.h"

namespace quorvia::detail {

NoteColumns::NoteColumns(const NotesCompanion& companion) {
    add("\"id\"", companion.id);
    add("\"title\"", companion.title);
    add("\"content\"", companion.content);
    add("\"content_html\"", companion.contentHtml);
    add("\"created\"", companion.created);
    add("\"updated\"", companion.updated);
    add("\"tags\"", companion.tags);
    add("\"source_file\"", companion.sourceFile);
}

template <typename Value>
void NoteColumns::add(const char* name, const std::optional<Value>& field) {
    if (!field) {
        return;
    }
    names_ << QByteArray(name);
    binders_.emplace_back([value = *field](Statement& statement, int index) { statement.bind(index, value); });
}

QByteArray NoteColumns::nameList() const { return names_.join(','); }

QByteArray NoteColumns::insertSql() const {
    QByteArray sql = "INSERT INTO \"notes\" (" + nameList() + ") VALUES (";
    for (qsizetype i = 0; i < names_.size(); ++i) {
        sql += i ? ", ?" : "?";
    }
    return sql + ")";
}

QByteArray NoteColumns::updateSql() const {
    QByteArray sql = "UPDATE \"notes\" SET ";
    for (qsizetype i = 0; i < names_.size(); ++i) {
        sql += (i ? ", " : "") + names_[i] + " = ?";
    }
    return sql + " WHERE \"id\" = ?";
}

int NoteColumns::bindTo(Statement& statement) const {
    int index = 1;
    for (const auto& binder : binders_) {
        binder(statement, index++);
    }
    return index;
}

} // namespace quorvia::detail
