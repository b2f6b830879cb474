#include "kakao_decode.h"

#include "errors.h"
#include "text.h"

#include <QStringDecoder>

namespace quorvia {

QString decodeKakaoText(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const bool little = bytes.size() >= 2 && data[0] == 0xFF && data[1] == 0xFE;
    const bool big = bytes.size() >= 2 && data[0] == 0xFE && data[1] == 0xFF;
    if (little || big) {
        if (bytes.size() % 2 != 0) {
            throw FormatError(QStringLiteral("UTF-16 파일이 손상되었습니다."));
        }
        QString text(bytes.size() / 2 - 1, Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(text.data());
        for (qsizetype i = 2; i < bytes.size(); i += 2) {
            *out++ = little ? static_cast<char16_t>(data[i] | (data[i + 1] << 8))
                            : static_cast<char16_t>((data[i] << 8) | data[i + 1]);
        }
        return text;
    }
    Utf8Validator validator;
    if (!validator.feed(bytes.constData(), bytes.size()) || !validator.finish()) {
        throw FormatError(
            QStringLiteral("파일 인코딩을 읽을 수 없습니다. UTF-8 TXT 파일로 저장한 뒤 다시 선택해 주세요."));
    }
    // A leading byte-order mark stays in the text here; trimming removes it later.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

} // namespace quorvia
