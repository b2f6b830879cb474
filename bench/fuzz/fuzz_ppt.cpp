// The PowerPoint 97 reader: the first byte chooses between a whole file (compound file,
// PowerPoint Document stream) and the stream's records alone.
#include "documents/ppt_text.h"

#include "fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::readChosen(data, size, [](uint8_t choice, const QByteArray& bytes) {
        if (choice & 1) {
            quorvia::TextSink sink;
            quorvia::presentationText(bytes, sink);
        } else {
            quorvia::pptText(bytes);
        }
    });
}
