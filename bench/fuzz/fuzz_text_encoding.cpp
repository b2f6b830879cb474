// The plain text decoder on any bytes: the guess (mark, UTF-8, UTF-16 by zeros, CP949 or Johab)
// and the decoding it leads to.
#include "documents/document_text.h"
#include "documents/text_encoding.h"

#include "fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorvia::guessTextEncoding(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return fuzz::readWhole(data, size, [](const QByteArray& bytes) { quorvia::decodePlainText(bytes); });
}
