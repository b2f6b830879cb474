#pragma once

#include <QtGlobal>

#include <optional>
#include <string>

namespace quorvia {

// A whole row to insert whose texts are already UTF-8, as an importer reading UTF-8 produces
// them: bound as they are, without a round trip through UTF-16. Dates in whole seconds since
// the epoch; absent is NULL.
struct Utf8Note {
    std::string title;
    std::string content;
    std::string contentHtml;
    std::optional<qint64> created;
    std::optional<qint64> updated;
    std::string tags;
    std::string sourceFile;
};

} // namespace quorvia
