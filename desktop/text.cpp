#include "text.h"

namespace quorvia {

bool isTrimSpace(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000 || c == 0xFEFF;
}

QString trimmed(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimSpace(text[begin].unicode())) {
        ++begin;
    }
    while (end > begin && isTrimSpace(text[end - 1].unicode())) {
        --end;
    }
    return text.mid(begin, end - begin);
}

} // namespace quorvia
