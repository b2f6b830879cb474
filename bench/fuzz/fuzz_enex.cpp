// The ENEX reader with the plain-text conversion: any bytes, in pieces of varying size.
#include "enex/enex_parser.h"
#include "errors.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorvia;
    try {
        EnexParser parser(QStringLiteral("fuzz.enex"));
        size_t at = 0;
        size_t piece = 1 + (size > 0 ? data[0] % 64 : 0);
        while (at < size) {
            const size_t n = std::min(piece, size - at);
            parser.feed(reinterpret_cast<const char*>(data) + at, static_cast<qsizetype>(n));
            parser.take(parser.pending());
            at += n;
            piece = piece * 3 % 97 + 1;
        }
        parser.finish();
        parser.take(parser.pending());
    } catch (const FormatError&) {
    }
    return 0;
}
