// The RTF reader on any bytes.
#include "documents/rtf_text.h"

#include "fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::readWhole(data, size, [](const QByteArray& bytes) { quorvia::rtfText(bytes); });
}
