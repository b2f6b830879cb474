#include "platform/code_page_949.h"

#include <windows.h>

#include <climits>

namespace quorvia::platform {

std::optional<QString> decodeCodePage949(QByteArrayView bytes) {
    QString out;
    // The converter takes an int count: long text goes in pieces that end on a character.
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype length = qMin<qsizetype>(bytes.size() - at, 64 * 1024 * 1024);
        if (at + length < bytes.size()) {
            // Back up to the start of a character: a lead byte is >= 0x81, and a run of them
            // pairs up from its first.
            qsizetype leads = 0;
            while (leads < length && static_cast<unsigned char>(bytes[at + length - 1 - leads]) >= 0x81) {
                ++leads;
            }
            if (leads % 2 == 1) {
                --length;
            }
        }
        const char* data = bytes.data() + at;
        const int n = MultiByteToWideChar(949, 0, data, static_cast<int>(length), nullptr, 0);
        if (n <= 0) {
            return std::nullopt;
        }
        const qsizetype start = out.size();
        out.resize(start + n);
        MultiByteToWideChar(949, 0, data, static_cast<int>(length), reinterpret_cast<wchar_t*>(out.data() + start), n);
        at += length;
    }
    return out;
}

} // namespace quorvia::platform
