#include "kakao_decode.h"

#include "errors.h"

#include <QStringDecoder>

#include <optional>

namespace quorvia {

namespace {

// The UTF-16 form that a leading byte-order mark announces, if any.
std::optional<QStringDecoder::Encoding> utf16ByOrderMark(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE")) {
        return QStringDecoder::Utf16LE;
    }
    if (bytes.startsWith("\xFE\xFF")) {
        return QStringDecoder::Utf16BE;
    }
    return std::nullopt;
}

// Every pair of bytes is one code unit as it stands, unpaired surrogates included; the mark
// itself is dropped.
QString decodeUtf16(const QByteArray& bytes, QStringDecoder::Encoding encoding) {
    // The decoder would turn a lone last byte into a replacement character without an error.
    if (bytes.size() % 2 != 0) {
        throw FormatError(QStringLiteral("UTF-16 파일이 손상되었습니다."));
    }
    QStringDecoder decoder(encoding);
    return decoder.decode(bytes);
}

// Strict UTF-8: overlong forms, surrogates, values past U+10FFFF and a sequence cut off at the
// end are refused. A leading byte-order mark stays in the text here; trimming removes it later.
QString decodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw FormatError(
            QStringLiteral("파일 인코딩을 읽을 수 없습니다. UTF-8 TXT 파일로 저장한 뒤 다시 선택해 주세요."));
    }
    return text;
}

} // namespace

QString decodeKakaoText(const QByteArray& bytes) {
    if (const auto utf16 = utf16ByOrderMark(bytes)) {
        return decodeUtf16(bytes, *utf16);
    }
    return decodeUtf8(bytes);
}

} // namespace quorvia
