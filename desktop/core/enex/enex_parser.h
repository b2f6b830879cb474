#pragma once

#include "db/utf8_note.h"
#include "enex/html_to_plain_text.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quorvia {

// The ENEX reading on its own: bytes in, insert-form rows out. Strict UTF-8, `note` subtrees
// selected, only the text of the children that become columns kept.
class EnexParser {
public:
    explicit EnexParser(QString sourcePath);
    ~EnexParser();
    // Throw FormatError on malformed UTF-8 or XML.
    void feed(const char* data, qsizetype size);
    void finish();
    // Notes read completely and not yet taken.
    qsizetype pending() const;
    std::vector<Utf8Note> take(qsizetype most);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// An ENEX date ("20230415T093012Z" and the related ISO 8601 forms), or nothing.
std::optional<QDateTime> parseEnexDate(const QString& text);

} // namespace quorvia
