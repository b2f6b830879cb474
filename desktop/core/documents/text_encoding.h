#pragma once

#include <QByteArray>
#include <QString>

namespace quorvia {

// The encodings a Korean user's plain text files come in.
enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Cp949, Johab };

// Which encoding the bytes of a plain text file are in: a byte-order mark, else UTF-16 by its
// zero bytes (which valid UTF-8 text has none of), else valid UTF-8, else the Korean code page
// (CP949, or Johab where that reads as common syllables and CP949 does not).
TextEncoding guessTextEncoding(const QByteArray& bytes);

// What becomes of bytes that the guessed encoding does not read: replacement characters (a
// document's text, for the search), or an error (a note, which would keep them for good).
enum class Malformed { Replace, Refuse };

// The text of a plain text file in its guessed encoding, without its byte-order mark. With
// `Refuse`, bytes that read in none of the encodings raise the UTF-8 error with where (bytes that
// are valid UTF-8 always read as such). Raises `UnreadableDocument` when the system cannot decode
// the Korean code page.
QString decodePlainText(const QByteArray& bytes, Malformed malformed = Malformed::Replace);

} // namespace quorvia
