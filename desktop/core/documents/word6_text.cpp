#include "documents/word6_text.h"

#include "documents/code_page.h"
#include "documents/doc_text.h"

namespace quorvia {

namespace {

uint16_t le16(const QByteArray& b, qsizetype at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

uint32_t le32(const QByteArray& b, qsizetype at) {
    return le16(b, at) | (static_cast<uint32_t>(le16(b, at + 2)) << 16);
}

// Offsets in the Word 6 FIB.
constexpr qsizetype fibFlags = 0x0A;
constexpr qsizetype fibLanguage = 0x06;
constexpr qsizetype fibTextStart = 0x18; // fcMin, then fcMac
constexpr qsizetype fibClx = 0x160;      // fcClx, lcbClx
constexpr qsizetype fibSize = fibClx + 8;

void checkedAppend(QString& text, const QByteArray& word, qsizetype at, qsizetype count, int codePage) {
    if (at < 0 || count < 0 || at > word.size() || count > word.size() - at) {
        throw damagedDocument(QStringLiteral("조각이 본문 밖을 가리킵니다"));
    }
    text.append(decodeCodePage(QByteArrayView(word.constData() + at, count), codePage));
}

// The text of every piece, in the table's order: the main text, then notes and headers.
QString pieceText(const QByteArray& word, qsizetype clxAt, qsizetype clxSize, int codePage) {
    const DocPieceTable table(word.mid(clxAt, clxSize));
    QString text;
    for (qsizetype i = 0; i < table.size() && text.size() <= maxDocumentText; ++i) {
        const auto [count, fc] = table[i];
        checkedAppend(text, word, fc, count, codePage);
    }
    return text;
}

} // namespace

DocumentText word6Text(const QByteArray& word) {
    if (word.size() < fibSize || le16(word, 2) < 101) {
        throw damagedDocument(QStringLiteral("Word 6 이전 형식이거나 머리가 잘못되었습니다"));
    }
    const uint16_t flags = le16(word, fibFlags);
    if (flags & 0x0100) {
        throw encryptedDocument();
    }
    const int codePage = codePageOfLanguage(le16(word, fibLanguage));
    QString text;
    if (flags & 0x0004) { // fast-saved: the pieces say where the text is
        const uint32_t fcClx = le32(word, fibClx);
        const uint32_t lcbClx = le32(word, fibClx + 4);
        if (lcbClx == 0 || fcClx > static_cast<uint32_t>(word.size()) || lcbClx > word.size() - fcClx) {
            throw damagedDocument(QStringLiteral("조각 표가 본문 밖에 있습니다"));
        }
        text = pieceText(word, fcClx, lcbClx, codePage);
    } else {
        const uint32_t fcMin = le32(word, fibTextStart);
        const uint32_t fcMac = le32(word, fibTextStart + 4);
        if (fcMac < fcMin) {
            throw damagedDocument(QStringLiteral("본문의 범위가 거꾸로입니다"));
        }
        checkedAppend(text, word, fcMin, fcMac - fcMin, codePage);
    }
    TextSink sink;
    docMarkedText(text, sink);
    return sink.take();
}

} // namespace quorvia
