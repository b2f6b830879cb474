// An HWP read with its preview text as the fallback: whole files, cut or damaged.
#include "documents/hwp_preview.h"

#include "fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::readWhole(data, size, [](const QByteArray& bytes) { quorvia::hwpTextOrPreview(bytes); });
}
