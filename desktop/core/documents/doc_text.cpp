#include "documents/doc_text.h"

#include "documents/compound_file.h"
#include "documents/word6_text.h"

#include <vector>

namespace quorvia {

namespace {

uint16_t le16(const QByteArray& b, qsizetype at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

uint32_t le32(const QByteArray& b, qsizetype at) {
    return le16(b, at) | (static_cast<uint32_t>(le16(b, at + 2)) << 16);
}

// Bytes 0x80–0x9F of Windows-1252, which an 8-bit piece uses; the rest is Latin-1.
constexpr char16_t cp1252High[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                     0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// Turns Word's marks into plain text: paragraph and cell ends into line breaks and tabs, field
// codes (between 0x13 and 0x14) left out with their result kept, objects and anchors dropped.
class WordText {
public:
    explicit WordText(TextSink& sink) : sink_(sink) {}

    void put(char16_t c) {
        switch (c) {
        case 0x13:
            fields_.push_back(true);
            ++inCode_;
            return;
        case 0x14:
            if (!fields_.empty() && fields_.back()) {
                fields_.back() = false;
                --inCode_;
            }
            return;
        case 0x15:
            if (!fields_.empty()) {
                inCode_ -= fields_.back() ? 1 : 0;
                fields_.pop_back();
            }
            return;
        default:
            break;
        }
        // Inside the code of any open field (fields nest).
        if (inCode_ > 0) {
            return;
        }
        if (c == 0x0D || c == 0x0B || c == 0x0C) {
            flush();
            sink_.endLine();
        } else if (c == 0x07) {
            run_.append(u'\t');
        } else if (c == 0x09) {
            run_.append(u'\t');
        } else if (c == 0x1E) {
            run_.append(u'-');
        } else if (c == 0xA0) {
            run_.append(u' ');
        } else if (c >= 0x20) {
            run_.append(QChar(c));
        }
        if (run_.size() >= 4096) {
            flush();
        }
    }

    void flush() {
        sink_.append(run_);
        run_.clear();
    }

private:
    TextSink& sink_;
    QString run_;
    std::vector<bool> fields_; // open fields: still in their code part
    qsizetype inCode_ = 0;     // how many of them are
};

} // namespace

void docMarkedText(QStringView text, TextSink& sink) {
    WordText marks(sink);
    for (qsizetype i = 0; i < text.size() && !sink.full(); ++i) {
        marks.put(text[i].unicode());
    }
    marks.flush();
}

DocPieceTable::DocPieceTable(const QByteArray& clx) : clx_(clx) {
    // Prc entries (formatting) come first; the piece table follows them.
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
    positions_ = at;
    pieces_ = (static_cast<qsizetype>(length) - 4) / 12;
    descriptors_ = at + (pieces_ + 1) * 4;
}

DocPieceTable::Piece DocPieceTable::operator[](qsizetype i) const {
    const uint32_t cpStart = le32(clx_, positions_ + i * 4);
    const uint32_t cpEnd = le32(clx_, positions_ + (i + 1) * 4);
    if (cpEnd < cpStart) {
        throw damagedDocument(QStringLiteral("조각 표의 위치가 거꾸로입니다"));
    }
    return {cpEnd - cpStart, le32(clx_, descriptors_ + i * 8 + 2)};
}

void docPieceText(const QByteArray& wordDocument, const QByteArray& clx, TextSink& sink) {
    const DocPieceTable table(clx);
    WordText text(sink);
    for (qsizetype i = 0; i < table.size() && !sink.full(); ++i) {
        const auto [count, fcField] = table[i];
        const bool compressed = fcField & 0x40000000u;
        const qsizetype fc = fcField & 0x3FFFFFFFu;
        if (compressed) {
            const qsizetype begin = fc / 2;
            if (begin + count > wordDocument.size()) {
                throw damagedDocument(QStringLiteral("조각이 본문 밖을 가리킵니다"));
            }
            for (qsizetype k = 0; k < count; ++k) {
                const auto b = static_cast<unsigned char>(wordDocument[begin + k]);
                text.put(b >= 0x80 && b < 0xA0 ? cp1252High[b - 0x80] : static_cast<char16_t>(b));
            }
        } else {
            if (fc + count * 2 > wordDocument.size()) {
                throw damagedDocument(QStringLiteral("조각이 본문 밖을 가리킵니다"));
            }
            for (qsizetype k = 0; k < count; ++k) {
                text.put(le16(wordDocument, fc + k * 2));
            }
        }
    }
    text.flush();
}

DocumentText docText(const QByteArray& file) {
    const CompoundFile container(file);
    const QByteArray word = container.stream(QStringLiteral("WordDocument"));
    // Word 6 and 95 (nFib 101–105) keep their 8-bit text and piece table in this one stream.
    if (word.size() >= 4 && (le16(word, 0) == 0xA5DC || le16(word, 2) < 106)) {
        return word6Text(word);
    }
    if (word.size() < 0x01AA || le16(word, 0) != 0xA5EC) {
        throw damagedDocument(QStringLiteral("Word 문서의 머리가 잘못되었습니다"));
    }
    const uint16_t flags = le16(word, 0x0A);
    if (flags & 0x0100) {
        throw encryptedDocument();
    }
    const QString tableName = (flags & 0x0200) ? QStringLiteral("1Table") : QStringLiteral("0Table");
    // The FIB's variable parts come before the file offsets; the piece table's pair is the 34th.
    const qsizetype csw = le16(word, 32);
    const qsizetype cslwAt = 34 + csw * 2;
    if (cslwAt + 2 > word.size()) {
        throw damagedDocument(QStringLiteral("Word 문서의 머리가 잘못되었습니다"));
    }
    const qsizetype cslw = le16(word, cslwAt);
    const qsizetype pairsAt = cslwAt + 2 + cslw * 4 + 2;
    if (pairsAt + 34 * 8 > word.size()) {
        throw damagedDocument(QStringLiteral("Word 문서의 머리가 잘못되었습니다"));
    }
    const uint32_t fcClx = le32(word, pairsAt + 33 * 8);
    const uint32_t lcbClx = le32(word, pairsAt + 33 * 8 + 4);
    const QByteArray table = container.stream(tableName);
    if (lcbClx == 0 || fcClx > static_cast<uint32_t>(table.size()) || lcbClx > table.size() - fcClx) {
        throw damagedDocument(QStringLiteral("조각 표가 표 스트림 밖에 있습니다"));
    }
    TextSink sink;
    docPieceText(word, table.mid(fcClx, lcbClx), sink);
    return sink.take();
}

} // namespace quorvia
