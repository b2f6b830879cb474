// Distribution HWP documents: the first byte chooses between a whole file (its ViewText sections
// decrypted) and one ViewText stream (key record, AES blocks, raw deflate when the byte's second
// bit is set), its records read after.
#include "documents/hwp_text.h"

#include "fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::readChosen(data, size, [](uint8_t choice, const QByteArray& bytes) {
        if (choice & 1) {
            quorvia::TextSink sink;
            quorvia::hwpSectionText(quorvia::distributedSectionRecords(bytes, choice & 2), sink);
        } else {
            quorvia::hwpText(bytes);
        }
    });
}
