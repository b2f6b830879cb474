// The RTF reader on any bytes.
#include "documents/rtf_text.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        quorvia::rtfText(bytes);
    } catch (const quorvia::UnreadableDocument&) {
    }
    return 0;
}
