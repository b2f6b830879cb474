// The ENEX date grammar.
#include "enex/enex_parser.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto date = quorvia::parseEnexDate(text)) {
        (void)date->toSecsSinceEpoch();
    }
    return 0;
}
