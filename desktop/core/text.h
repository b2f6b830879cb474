#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace quorvia {

// Unicode White_Space plus the byte-order mark U+FEFF.
bool isTrimSpace(char16_t c);
// Leading and trailing white space of that set removed.
QString trimmed(const QString& text);
// Leading white space of that set removed.
QString trimmedLeft(const QString& text);

// Unicode normal form C. Text made on macOS arrives decomposed (Hangul as separate jamo, accents
// as combining marks) and must compare equal to the composed text that a keyboard types.
QString toNfc(const QString& text);
// True for a query of Hangul initial consonants alone ("ㅂㄱㅅ"), which no ordinary text is.
bool isInitialConsonants(const QString& text);
// The text with each Hangul syllable replaced by its initial consonant ("보고서" → "ㅂㄱㅅ").
QString initialConsonants(const QString& text);
// The same for UTF-8: the composed text, or nothing when the text is composed already (a quick
// scan decides that for most text without decoding it).
std::optional<std::string> toNfcUtf8(std::string_view utf8);
// Whether the character stays as it is in composed text whatever stands beside it: composed
// already, of combining class 0 and never the second half of a composition. True only for the
// few ranges that the quick scan knows.
bool isAlwaysComposed(char32_t c);

// Strict UTF-8: overlong forms, surrogates, values past U+10FFFF and truncated sequences are
// malformed. Fed in pieces; a sequence may be split between two pieces.
class Utf8Validator {
public:
    // False at the first malformed byte; `offset()` then tells where it is.
    bool feed(const char* data, qsizetype size);
    // False when the input ended inside a sequence.
    bool finish() const { return pending_ == 0; }
    qint64 offset() const { return offset_; }

private:
    qint64 offset_ = 0;
    int pending_ = 0;     // continuation bytes still expected
    unsigned char low_ = 0x80, high_ = 0xBF; // allowed range of the next continuation byte
};

// The whole buffer as strict UTF-8, or a FormatError naming the byte offset.
QString decodeUtf8Strict(const QByteArray& bytes);
// The message of that error for a malformed byte at `offset`.
QString malformedUtf8Message(qint64 offset);

} // namespace quorvia
