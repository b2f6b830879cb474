#include "utf8_trim.h"

#include "text.h"

namespace quorvia {

namespace {

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The code point of one whole UTF-8 sequence.
char32_t decode(std::string_view sequence) {
    const auto lead = static_cast<unsigned char>(sequence[0]);
    if (lead < 0x80) {
        return lead;
    }
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t cp = lead & (0x7F >> length);
    for (int i = 1; i < length && i < static_cast<int>(sequence.size()); ++i) {
        cp = (cp << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
    }
    return cp;
}

// Every white space character lies in the Basic Multilingual Plane.
bool isSpace(char32_t cp) { return cp < 0x10000 && isTrimSpace(static_cast<char16_t>(cp)); }

size_t sequenceLength(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    return byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
}

} // namespace

size_t leadingSpaceUtf8(std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t length = std::min(sequenceLength(text[at]), text.size() - at);
        if (!isSpace(decode(text.substr(at, length)))) {
            break;
        }
        at += length;
    }
    return at;
}

size_t trailingSpaceUtf8(std::string_view text) {
    size_t end = text.size();
    while (end > 0) {
        size_t start = end - 1;
        while (start > 0 && isContinuation(text[start])) {
            --start;
        }
        if (!isSpace(decode(text.substr(start, end - start)))) {
            break;
        }
        end = start;
    }
    return text.size() - end;
}

std::string_view trimmedUtf8(std::string_view text) {
    text.remove_prefix(leadingSpaceUtf8(text));
    text.remove_suffix(trailingSpaceUtf8(text));
    return text;
}

} // namespace quorvia
