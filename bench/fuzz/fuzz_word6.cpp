// The Word 6/95 reader: the first byte chooses between a whole file (through the Word reader's
// dispatch) and a WordDocument stream alone.
#include "documents/doc_text.h"
#include "documents/word6_text.h"

#include "fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::readChosen(data, size, [](uint8_t choice, const QByteArray& bytes) {
        if (choice & 1) {
            quorvia::word6Text(bytes);
        } else {
            quorvia::docText(bytes);
        }
    });
}
