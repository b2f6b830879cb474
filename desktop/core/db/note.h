#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quorvia {

// One row of the notes table. An immutable value owned by whoever read it.
struct Note {
    qint64 id = 0;
    QString title;
    QString content;
    QString contentHtml;
    std::optional<QDateTime> created;
    std::optional<QDateTime> updated;
    QString tags;
    QString sourceFile;

    bool operator==(const Note&) const = default;
};

// A partial row: every field present with a value, or absent. Absent fields stay out of the
// SQL, so the column default (insert) or the stored value (update) applies.
struct NotesCompanion {
    std::optional<qint64> id;
    std::optional<QString> title;
    std::optional<QString> content;
    std::optional<QString> contentHtml;
    std::optional<std::optional<QDateTime>> created;
    std::optional<std::optional<QDateTime>> updated;
    std::optional<QString> tags;
    std::optional<QString> sourceFile;

    // The insert form: the four required fields, the others optional, no id.
    static NotesCompanion insert(QString title, QString content, QString contentHtml, QString sourceFile,
                                 std::optional<std::optional<QDateTime>> created = std::nullopt,
                                 std::optional<std::optional<QDateTime>> updated = std::nullopt,
                                 std::optional<QString> tags = std::nullopt) {
        NotesCompanion c;
        c.title = std::move(title);
        c.content = std::move(content);
        c.contentHtml = std::move(contentHtml);
        c.sourceFile = std::move(sourceFile);
        c.created = std::move(created);
        c.updated = std::move(updated);
        c.tags = std::move(tags);
        return c;
    }
};

} // namespace quorvia
