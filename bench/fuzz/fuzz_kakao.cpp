// Decoding of chat exports.
#include "errors.h"
#include "kakao/kakao_decode.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        quorvia::decodeKakaoText(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    } catch (const quorvia::FormatError&) {
    }
    return 0;
}
