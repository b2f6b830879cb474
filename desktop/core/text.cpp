#include "text.h"

#include "errors.h"

#include <cstring>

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

} // namespace quorvia
