// The Word 97 reader: the first byte chooses between a whole file and a piece table read against
// a WordDocument stream (the input split at its middle).
#include "documents/doc_text.h"

#include "fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::readChosen(data, size, [](uint8_t choice, const QByteArray& bytes) {
        if (choice & 1) {
            quorvia::TextSink sink;
            const qsizetype half = bytes.size() / 2;
            quorvia::docPieceText(bytes.left(half), bytes.mid(half), sink);
        } else {
            quorvia::docText(bytes);
        }
    });
}
