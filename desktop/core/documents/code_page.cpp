#include "documents/code_page.h"

#include "documents/document_text.h"
#include "platform/code_page_949.h"

#include <QStringDecoder>

namespace quorvia {

namespace {

// Bytes 0x80–0x9F of Windows-1252; the rest of it is Latin-1. Kept here so that Western text
// decodes the same with or without the system's converters.
constexpr char16_t cp1252High[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                     0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

QString windows1252(QByteArrayView bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* to = out.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *to++ = QChar(b >= 0x80 && b < 0xA0 ? cp1252High[b - 0x80] : static_cast<char16_t>(b));
    }
    return out;
}

const char* converterName(int codePage) {
    switch (codePage) {
    case 932:
        return "Shift_JIS";
    case 936:
        return "GBK";
    case 950:
        return "Big5";
    case 874:
        return "windows-874";
    case 1250:
    case 1251:
    case 1253:
    case 1254:
    case 1255:
    case 1256:
    case 1257:
    case 1258:
        return nullptr; // named below
    default:
        return "";
    }
}

} // namespace

QString decodeCodePage(QByteArrayView bytes, int codePage) {
    if (codePage == 1252 || codePage == 0) {
        return windows1252(bytes);
    }
    if (codePage == 949) {
        // Windows' own 949 (ICU's "CP949" lacks the extended syllables), as plain text reads it.
        if (std::optional<QString> text = platform::decodeCodePage949(bytes)) {
            return *text;
        }
        throw damagedDocument(QStringLiteral("이 시스템에서는 한국어 코드 페이지(949)를 읽을 수 없습니다"));
    }
    const char* name = converterName(codePage);
    const QByteArray windowsName = "windows-" + QByteArray::number(codePage);
    if (name == nullptr) {
        name = windowsName.constData();
    }
    QStringDecoder decoder(name);
    if (*name == '\0' || !decoder.isValid()) {
        return windows1252(bytes);
    }
    return decoder.decode(bytes);
}

int codePageOfLanguage(uint16_t lid) {
    switch (lid & 0x3FF) {
    case 0x12: // Korean
        return 949;
    case 0x11: // Japanese
        return 932;
    case 0x04: // Chinese: Taiwan and Hong Kong traditional, the rest simplified
        return (lid == 0x0404 || lid == 0x0C04 || lid == 0x1404) ? 950 : 936;
    case 0x1E: // Thai
        return 874;
    case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1A: case 0x1B: case 0x1C: case 0x24:
        return 1250; // Czech, Hungarian, Polish, Romanian, Croatian, Slovak, Albanian, Slovenian
    case 0x02: case 0x19: case 0x22: case 0x23: case 0x2F:
        return 1251; // Bulgarian, Russian, Ukrainian, Belarusian, Macedonian
    case 0x08:
        return 1253; // Greek
    case 0x1F:
        return 1254; // Turkish
    case 0x0D:
        return 1255; // Hebrew
    case 0x01: case 0x20: case 0x29:
        return 1256; // Arabic, Urdu, Farsi
    case 0x25: case 0x26: case 0x27:
        return 1257; // Estonian, Latvian, Lithuanian
    case 0x2A:
        return 1258; // Vietnamese
    default:
        return 1252;
    }
}

int codePageOfCharset(int charset) {
    switch (charset) {
    case 0:
        return 1252;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    default:
        return 0;
    }
}

} // namespace quorvia
