// The HWP reader: the first byte chooses between a whole file (compound file, header, sections)
// and one body section's records as they are after inflating.
#include "documents/hwp_text.h"

#include "fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::readChosen(data, size, [](uint8_t choice, const QByteArray& bytes) {
        if (choice & 1) {
            quorvia::TextSink sink;
            quorvia::hwpSectionText(bytes, sink);
        } else {
            quorvia::hwpText(bytes);
        }
    });
}
