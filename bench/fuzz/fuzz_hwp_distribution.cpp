// Distribution HWP documents: the first byte chooses between a whole file (its ViewText sections
// decrypted) and one ViewText stream (key record, AES blocks, raw deflate when the byte's second
// bit is set), its records read after.
#include "documents/hwp_text.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    try {
        if (data[0] & 1) {
            quorvia::TextSink sink;
            quorvia::hwpSectionText(quorvia::distributedSectionRecords(bytes, data[0] & 2), sink);
        } else {
            quorvia::hwpText(bytes);
        }
    } catch (const quorvia::UnreadableDocument&) {
    }
    return 0;
}
