// The PowerPoint 97 reader: the first byte chooses between a whole file (compound file,
// PowerPoint Document stream) and the stream's records alone.
#include "documents/ppt_text.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    try {
        if (data[0] & 1) {
            quorvia::TextSink sink;
            quorvia::presentationText(bytes, sink);
        } else {
            quorvia::pptText(bytes);
        }
    } catch (const quorvia::UnreadableDocument&) {
    }
    return 0;
}
