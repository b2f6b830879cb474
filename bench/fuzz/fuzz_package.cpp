// The ZIP and XML package readers, the package given through libzip from memory: the first byte
// chooses DOCX, HWPX, XLSX, PPTX, OpenDocument, HWPML, one body part's XML or the package's
// declared kind.
#include "documents/package_text.h"

#include "fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::readChosen(data, size, [](uint8_t choice, const QByteArray& bytes) {
        switch (choice & 7) {
        case 0:
            quorvia::docxText(bytes);
            break;
        case 1:
            quorvia::hwpxText(bytes);
            break;
        case 2:
            quorvia::xlsxText(bytes);
            break;
        case 3:
            quorvia::pptxText(bytes);
            break;
        case 4:
            quorvia::odfText(bytes);
            break;
        case 5:
            quorvia::hmlText(bytes);
            break;
        case 6: {
            quorvia::TextSink sink;
            quorvia::packageXmlText(bytes, sink);
            break;
        }
        default:
            quorvia::packageKind(bytes);
        }
    });
}
