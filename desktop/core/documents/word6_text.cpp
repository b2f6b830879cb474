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
    const QByteArray clx = word.mid(clxAt, clxSize);
    qsizetype at = 0;
    while (at < clx.size() && clx[at] == 0x01) {
        if (at + 3 > clx.size()) {
            throw damagedDocument(QStringLiteral("조각 표가 끊겼습니다"));
        }
        at += 3 + le16(clx, at + 1);
    }
    if (at + 5 > clx.size() || clx[at] != 0x02) {
        throw damagedDocument(QStringLiteral("조각 표가 없습니다"));
    }
    const uint32_t length = le32(clx, at + 1);
    at += 5;
    if (length > static_cast<uint32_t>(clx.size() - at) || length < 4) {
        throw damagedDocument(QStringLiteral("조각 표의 크기가 잘못되었습니다"));
    }
    const qsizetype pieces = (static_cast<qsizetype>(length) - 4) / 12;
    const qsizetype descriptors = at + (pieces + 1) * 4;
    QString text;
    for (qsizetype i = 0; i < pieces && text.size() <= maxDocumentText; ++i) {
        const uint32_t cpStart = le32(clx, at + i * 4);
        const uint32_t cpEnd = le32(clx, at + (i + 1) * 4);
        if (cpEnd < cpStart) {
            throw damagedDocument(QStringLiteral("조각 표의 위치가 거꾸로입니다"));
        }
        checkedAppend(text, word, le32(clx, descriptors + i * 8 + 2), cpEnd - cpStart, codePage);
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
