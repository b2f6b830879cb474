#include "documents/text_encoding.h"

#include "documents/document_text.h"
#include "platform/code_page_949.h"
#include "text.h"

#include <QStringDecoder>

#include <array>

namespace quorvia {

namespace {

bool startsWithBom(const QByteArray& bytes, TextEncoding& encoding) {
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        encoding = TextEncoding::Utf8;
    } else if (bytes.startsWith("\xFF\xFE")) {
        encoding = TextEncoding::Utf16LE;
    } else if (bytes.startsWith("\xFE\xFF")) {
        encoding = TextEncoding::Utf16BE;
    } else {
        return false;
    }
    return true;
}

bool validUtf8(const QByteArray& bytes) {
    Utf8Validator validator;
    return validator.feed(bytes.constData(), bytes.size()) && validator.finish();
}

// UTF-16 text without a mark: its ASCII letters, spaces and line ends have a zero byte, on one
// side of each pair only.
std::optional<TextEncoding> utf16ByZeros(const QByteArray& bytes) {
    const qsizetype n = qMin<qsizetype>(bytes.size(), 64 * 1024) & ~qsizetype(1);
    if (n < 2) {
        return std::nullopt;
    }
    qsizetype even = 0, odd = 0;
    for (qsizetype i = 0; i < n; i += 2) {
        even += bytes[i] == 0;
        odd += bytes[i + 1] == 0;
    }
    const qsizetype pairs = n / 2;
    if (odd * 10 >= pairs && even * 20 < odd) {
        return TextEncoding::Utf16LE;
    }
    if (even * 10 >= pairs && odd * 20 < even) {
        return TextEncoding::Utf16BE;
    }
    return std::nullopt;
}

// How the bytes read as double-byte Korean text in one code page.
struct DoubleByteFit {
    bool valid = true;   // every lead byte has a trail byte of its range
    qsizetype pairs = 0;
    qsizetype common = 0; // pairs in the rows of KS X 1001: symbols, the 2,350 syllables, hanja
};

DoubleByteFit cp949Fit(const QByteArray& bytes) {
    DoubleByteFit fit;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            continue;
        }
        if (lead == 0x80 || lead == 0xFF || i + 1 >= bytes.size()) {
            fit.valid = false;
            continue;
        }
        const auto trail = static_cast<unsigned char>(bytes[++i]);
        // The extended syllables take trail bytes of letters and above 0x80 in the rows up to
        // 0xC6; KS X 1001's rows take 0xA1 to 0xFE.
        const bool letter = (trail >= 0x41 && trail <= 0x5A) || (trail >= 0x61 && trail <= 0x7A);
        const bool extended = lead <= 0xC6 && (letter || trail >= 0x81);
        if (!extended && (trail < 0xA1 || trail == 0xFF)) {
            fit.valid = false;
            continue;
        }
        ++fit.pairs;
        fit.common += ((lead >= 0xA1 && lead <= 0xC8) || (lead >= 0xCA && lead <= 0xFD)) && trail >= 0xA1;
    }
    return fit;
}

// Johab: a Hangul syllable is 1 + three 5-bit letter codes; symbols and hanja are KS X 1001's,
// moved to other rows.
constexpr std::array<int, 32> johabInitial = {-1, -1, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                              14, 15, 16, 17, 18, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
constexpr std::array<int, 32> johabMedial = {-1, -1, -1, 0,  1,  2,  3,  4,  -1, -1, 5,  6,  7,  8,  9,  10,
                                             -1, -1, 11, 12, 13, 14, 15, 16, -1, -1, 17, 18, 19, 20, -1, -1};
constexpr std::array<int, 32> johabFinal = {-1, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                            15, 16, -1, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, -1, -1};
// The letters alone, as compatibility jamo.
constexpr std::array<char16_t, 19> initialJamo = {0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141,
                                                  0x3142, 0x3143, 0x3145, 0x3146, 0x3147, 0x3148, 0x3149,
                                                  0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
constexpr std::array<char16_t, 27> finalJamo = {0x3131, 0x3132, 0x3133, 0x3134, 0x3135, 0x3136, 0x3137,
                                                0x3139, 0x313A, 0x313B, 0x313C, 0x313D, 0x313E, 0x313F,
                                                0x3140, 0x3141, 0x3142, 0x3144, 0x3145, 0x3146, 0x3147,
                                                0x3148, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};

// The character of a Johab Hangul pair, or nothing when its letter codes are not in use.
std::optional<char16_t> johabHangul(unsigned code) {
    const int initial = johabInitial[(code >> 10) & 0x1F];
    const int medial = johabMedial[(code >> 5) & 0x1F];
    const int final = johabFinal[code & 0x1F];
    const bool noInitial = ((code >> 10) & 0x1F) == 1, noMedial = ((code >> 5) & 0x1F) == 2;
    if (final < 0 || (initial < 0 && !noInitial) || (medial < 0 && !noMedial)) {
        return std::nullopt;
    }
    if (initial >= 0 && medial >= 0) {
        return static_cast<char16_t>(0xAC00 + (initial * 21 + medial) * 28 + final);
    }
    if (initial >= 0 && final == 0) {
        return initialJamo[initial];
    }
    if (medial >= 0 && noInitial && final == 0) {
        return static_cast<char16_t>(0x314F + medial);
    }
    if (noInitial && noMedial && final > 0) {
        return finalJamo[final - 1];
    }
    if (noInitial && noMedial && final == 0) {
        return u' ';
    }
    return std::nullopt;
}

// The KS X 1001 (EUC-KR) pair of a Johab symbol or hanja pair, or nothing.
std::optional<std::pair<unsigned char, unsigned char>> johabToKsx1001(unsigned char lead, unsigned char trail) {
    int row;
    if (lead >= 0xD9 && lead <= 0xDE) {
        row = 0xA1 + (lead - 0xD9) * 2;
    } else if (lead >= 0xE0 && lead <= 0xF9) {
        row = 0xCA + (lead - 0xE0) * 2;
    } else {
        return std::nullopt;
    }
    if (trail >= 0x31 && trail <= 0x7E) {
        return std::pair{static_cast<unsigned char>(row), static_cast<unsigned char>(trail - 0x31 + 0xA1)};
    }
    if (trail >= 0x91 && trail <= 0xA0) {
        return std::pair{static_cast<unsigned char>(row), static_cast<unsigned char>(trail - 0x91 + 0xEF)};
    }
    if (trail >= 0xA1 && trail <= 0xFE) {
        return std::pair{static_cast<unsigned char>(row + 1), trail};
    }
    return std::nullopt;
}

QString cp949(QByteArrayView bytes) {
    std::optional<QString> text = platform::decodeCodePage949(bytes);
    if (!text) {
        throw damagedDocument(QStringLiteral("이 시스템에서는 한국어 코드 페이지(949)를 읽을 수 없습니다"));
    }
    return *std::move(text);
}

// Whether every pair reads as Johab.
bool validJohab(const QByteArray& bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            continue;
        }
        if (i + 1 >= bytes.size()) {
            return false;
        }
        const auto trail = static_cast<unsigned char>(bytes[++i]);
        const bool hangul = lead >= 0x84 && lead <= 0xD3 && johabHangul((unsigned(lead) << 8) | trail);
        if (!hangul && !johabToKsx1001(lead, trail)) {
            return false;
        }
    }
    return true;
}

QString johab(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    QByteArray pending; // ASCII and KS X 1001 pairs, decoded together
    auto flush = [&] {
        out += cp949(pending);
        pending.clear();
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            pending += char(lead);
            continue;
        }
        const auto trail = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[++i]) : 0;
        if (lead >= 0x84 && lead <= 0xD3) {
            flush();
            out += QChar(johabHangul((unsigned(lead) << 8) | trail).value_or(u'\uFFFD'));
        } else if (const auto ks = johabToKsx1001(lead, trail)) {
            pending += char(ks->first);
            pending += char(ks->second);
        } else {
            flush();
            out += QChar(u'\uFFFD');
        }
    }
    flush();
    return out;
}

// The encoding that reads the bytes, or nothing when none does whole. Text in the Korean code
// page that breaks its rules reads as CP949 (its substitute characters) only where that's asked.
std::optional<TextEncoding> readingEncoding(const QByteArray& bytes) {
    TextEncoding encoding;
    if (startsWithBom(bytes, encoding)) {
        return encoding;
    }
    if (const auto utf16 = utf16ByZeros(bytes)) {
        return *utf16;
    }
    if (validUtf8(bytes)) {
        return TextEncoding::Utf8;
    }
    const DoubleByteFit cp = cp949Fit(bytes);
    // An EUC-KR text keeps to the common rows; Johab read as CP949 lands mostly outside them.
    if (cp.valid && cp.common * 2 >= cp.pairs) {
        return TextEncoding::Cp949;
    }
    if (cp.pairs > 0 && validJohab(bytes)) {
        return TextEncoding::Johab;
    }
    if (cp.valid) {
        return TextEncoding::Cp949;
    }
    return std::nullopt;
}

} // namespace

TextEncoding guessTextEncoding(const QByteArray& bytes) { return readingEncoding(bytes).value_or(TextEncoding::Cp949); }

QString decodePlainText(const QByteArray& bytes, Malformed malformed) {
    const std::optional<TextEncoding> found = readingEncoding(bytes);
    const bool refuse = malformed == Malformed::Refuse;
    if (!found && refuse) {
        return decodeUtf8Strict(bytes); // raises the error, with where
    }
    const TextEncoding encoding = found.value_or(TextEncoding::Cp949);
    switch (encoding) {
    case TextEncoding::Utf8: {
        const bool marked = bytes.startsWith("\xEF\xBB\xBF");
        if (refuse) {
            QString text = decodeUtf8Strict(bytes);
            if (text.startsWith(QChar(0xFEFF))) {
                text.remove(0, 1);
            }
            return text;
        }
        return QString::fromUtf8(marked ? bytes.mid(3) : bytes);
    }
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        const bool marked = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
        QStringDecoder decode(encoding == TextEncoding::Utf16LE ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                              QStringDecoder::Flag::Stateless);
        const QByteArrayView units = marked ? QByteArrayView(bytes).sliced(2) : QByteArrayView(bytes);
        QString text = decode(units);
        // Half a pair or a lone surrogate: the bytes are something else, or broken.
        if (refuse && (units.size() % 2 != 0 || decode.hasError() || text.contains(QChar(u'\0')))) {
            return decodeUtf8Strict(bytes);
        }
        return text;
    }
    case TextEncoding::Cp949:
        return cp949(bytes);
    case TextEncoding::Johab:
        return johab(bytes);
    }
    return {};
}

} // namespace quorvia
