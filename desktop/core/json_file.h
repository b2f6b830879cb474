#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

class QFile;

namespace quorvia {

using Json = nlohmann::ordered_json;

// Compact, UTF-8, non-ASCII written directly, member order kept.
QByteArray encodeJson(const Json& value);
// Replaces the file whole: written beside it, flushed to disk, then renamed over it.
void writeJsonFile(const QString& path, const Json& value);
// Parse errors pass through with the parser's own text.
Json readJsonFile(const QString& path);

// Opens a file for reading in a way of the caller's choosing (as confined to a folder); errors
// pass through.
using FileOpener = std::function<std::unique_ptr<QFile>(const QString& path)>;

// By the path as it is: for files outside the root.
QByteArray readWholeFile(const QString& path);
// The same, of the file that `open` opens; without one, the path is opened as it is.
QByteArray readWholeFile(const QString& path, const FileOpener& open);
// Writes a new file, or replaces an existing one, crash-safely as above.
void replaceFile(const QString& path, const QByteArray& content);

inline std::string utf8(const QString& text) { return text.toStdString(); }
inline QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

} // namespace quorvia
