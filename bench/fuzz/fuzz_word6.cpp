// The Word 6/95 reader: the first byte chooses between a whole file (through the Word reader's
// dispatch) and a WordDocument stream alone.
#include "documents/doc_text.h"
#include "documents/word6_text.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    try {
        if (data[0] & 1) {
            quorvia::word6Text(bytes);
        } else {
            quorvia::docText(bytes);
        }
    } catch (const quorvia::UnreadableDocument&) {
    }
    return 0;
}
