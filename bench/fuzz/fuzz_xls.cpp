// The Excel 97 reader: the first byte chooses between a whole file (compound file, Workbook
// stream) and a Workbook stream's records alone.
#include "documents/xls_text.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    try {
        if (data[0] & 1) {
            quorvia::TextSink sink;
            quorvia::workbookText(bytes, sink);
        } else {
            quorvia::xlsText(bytes);
        }
    } catch (const quorvia::UnreadableDocument&) {
    }
    return 0;
}
