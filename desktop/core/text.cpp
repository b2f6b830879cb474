#include "text.h"

#include "errors.h"
#include "search/hangul.h"

#include <cstring>
#include <utility>

namespace quorvia {

bool isTrimSpace(char16_t c) {
    // QChar's own test covers Unicode White_Space; the byte-order mark is not part of it.
    return QChar::isSpace(c) || c == QChar::ByteOrderMark;
}

namespace {

qsizetype firstKept(const QString& text) {
    qsizetype begin = 0;
    while (begin < text.size() && isTrimSpace(text[begin].unicode())) {
        ++begin;
    }
    return begin;
}

} // namespace

QString trimmed(const QString& text) {
    const qsizetype begin = firstKept(text);
    qsizetype end = text.size();
    while (end > begin && isTrimSpace(text[end - 1].unicode())) {
        --end;
    }
    return text.mid(begin, end - begin);
}

QString trimmedLeft(const QString& text) { return text.mid(firstKept(text)); }

bool isAlwaysComposed(char32_t c) {
    // Hangul syllables first: most notes are mostly made of them.
    static constexpr std::pair<char32_t, char32_t> ranges[] = {
        {0xAC00, 0xD7A3},   // Hangul syllables
        {0x0000, 0x02FF},   // Latin
        {0x3131, 0x318E},   // Hangul letters on their own (ㅋㅋ)
        {0x3400, 0x9FFF},   // CJK ideographs
        {0x2010, 0x2027},   // dashes, quotes, bullets
        {0x2030, 0x205E},   // more punctuation
        {0x3000, 0x3029},   // CJK punctuation
        {0x1F000, 0x1FAFF}, // emoji and other pictographs
    };
    for (const auto& [first, last] : ranges) {
        if (c - first <= last - first) {
            return true;
        }
    }
    return false;
}

namespace {

// True when every character is always composed; anything else (also a malformed sequence) is
// left to Qt.
bool quicklyComposed(std::string_view utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        const unsigned lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        if (length == 0 || end - p < length) {
            return false;
        }
        char32_t c = lead & (0x7Fu >> length);
        for (int i = 1; i < length; ++i) {
            c = (c << 6) | (p[i] & 0x3Fu);
        }
        if (!isAlwaysComposed(c)) {
            return false;
        }
        p += length;
    }
    return true;
}

} // namespace

// The quick test first: it spares the file search a call into Qt for every path.
QString toNfc(const QString& text) {
    for (const QChar c : text) {
        if (!isAlwaysComposed(c.unicode())) {
            return text.normalized(QString::NormalizationForm_C);
        }
    }
    return text;
}

std::optional<std::string> toNfcUtf8(std::string_view utf8) {
    if (quicklyComposed(utf8)) {
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    const QString composed = toNfc(text);
    if (composed == text) {
        return std::nullopt; // the bytes stay exactly as they were
    }
    return composed.toStdString();
}

bool Utf8Validator::feed(const char* data, qsizetype size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    qsizetype i = 0;
    while (i < size) {
        if (pending_ == 0) {
            // Runs of ASCII, eight bytes at a time.
            while (i + 8 <= size) {
                quint64 word;
                std::memcpy(&word, bytes + i, 8);
                if (word & 0x8080808080808080ULL) {
                    break;
                }
                i += 8;
            }
            if (i >= size) {
                break;
            }
            const unsigned char c = bytes[i];
            if (c < 0x80) {
                ++i;
                continue;
            }
            low_ = 0x80;
            high_ = 0xBF;
            if (c >= 0xC2 && c <= 0xDF) {
                pending_ = 1;
            } else if (c >= 0xE0 && c <= 0xEF) {
                pending_ = 2;
                if (c == 0xE0) {
                    low_ = 0xA0; // overlong
                } else if (c == 0xED) {
                    high_ = 0x9F; // surrogates
                }
            } else if (c >= 0xF0 && c <= 0xF4) {
                pending_ = 3;
                if (c == 0xF0) {
                    low_ = 0x90;
                } else if (c == 0xF4) {
                    high_ = 0x8F; // past U+10FFFF
                }
            } else {
                offset_ += i;
                return false;
            }
            ++i;
            continue;
        }
        const unsigned char c = bytes[i];
        if (c < low_ || c > high_) {
            offset_ += i;
            return false;
        }
        low_ = 0x80;
        high_ = 0xBF;
        --pending_;
        ++i;
    }
    offset_ += size;
    return true;
}

QString malformedUtf8Message(qint64 offset) {
    return QStringLiteral("UTF-8 형식이 잘못되었습니다 (바이트 위치 %1)").arg(offset);
}

QString decodeUtf8Strict(const QByteArray& bytes) {
    Utf8Validator validator;
    if (!validator.feed(bytes.constData(), bytes.size())) {
        throw FormatError(malformedUtf8Message(validator.offset()));
    }
    if (!validator.finish()) {
        throw FormatError(malformedUtf8Message(bytes.size()));
    }
    return QString::fromUtf8(bytes);
}

bool isInitialConsonants(const QString& text) { return hangul::isInitialLetters(text); }

QString initialConsonants(const QString& text) { return hangul::initialLetters(text); }

} // namespace quorvia
