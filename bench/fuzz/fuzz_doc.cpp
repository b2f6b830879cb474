// The Word 97 reader: the first byte chooses between a whole file and a piece table read against
// a WordDocument stream (the input split at its middle).
#include "documents/doc_text.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    try {
        if (data[0] & 1) {
            quorvia::TextSink sink;
            const qsizetype half = bytes.size() / 2;
            quorvia::docPieceText(bytes.left(half), bytes.mid(half), sink);
        } else {
            quorvia::docText(bytes);
        }
    } catch (const quorvia::UnreadableDocument&) {
    }
    return 0;
}
