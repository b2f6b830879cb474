// An HWP read with its preview text as the fallback: whole files, cut or damaged.
#include "documents/hwp_preview.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        quorvia::hwpTextOrPreview(bytes);
    } catch (const quorvia::UnreadableDocument&) {
    }
    return 0;
}
