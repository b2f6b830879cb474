// The Excel 97 reader: the first byte chooses between a whole file (compound file, Workbook
// stream) and a Workbook stream's records alone.
#include "documents/xls_text.h"

#include "fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::readChosen(data, size, [](uint8_t choice, const QByteArray& bytes) {
        if (choice & 1) {
            quorvia::TextSink sink;
            quorvia::workbookText(bytes, sink);
        } else {
            quorvia::xlsText(bytes);
        }
    });
}
