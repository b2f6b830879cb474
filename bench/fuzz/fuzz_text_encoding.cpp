// The plain text decoder on any bytes: the guess (mark, UTF-8, UTF-16 by zeros, CP949 or Johab)
// and the decoding it leads to.
#include "documents/document_text.h"
#include "documents/text_encoding.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    quorvia::guessTextEncoding(bytes);
    try {
        quorvia::decodePlainText(bytes);
    } catch (const quorvia::UnreadableDocument&) {
    }
    return 0;
}
