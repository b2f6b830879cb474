#pragma once

#include <QByteArray>
#include <QString>

namespace quorvia {

// The encodings a Korean user's plain text files come in.
enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Cp949, Johab };

// Which encoding the bytes of a plain text file are in: a byte-order mark, else valid UTF-8,
// else UTF-16 by its zero bytes, else the Korean code page (CP949, or Johab where that reads
// as common syllables and CP949 does not).
TextEncoding guessTextEncoding(const QByteArray& bytes);

// The text of a plain text file in its guessed encoding, without its byte-order mark.
// Raises `UnreadableDocument` when the system cannot decode the Korean code page.
QString decodePlainText(const QByteArray& bytes);

} // namespace quorvia
