#include "documents/ppt_text.h"

#include "documents/compound_file.h"

#include <vector>

namespace quorvia {

namespace {

constexpr uint16_t textCharsAtom = 0x0FA0; // UTF-16LE
constexpr uint16_t textBytesAtom = 0x0FA8; // the low bytes of UTF-16 characters
constexpr uint16_t mainMaster = 0x03F8;
constexpr uint16_t notes = 0x03F0;
constexpr uint16_t notesAtom = 0x03F1;
constexpr uint16_t handout = 0x0FC9;
constexpr int maxDepth = 64;

uint16_t le16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return u[0] | (u[1] << 8);
}

uint32_t le32(const char* p) { return le16(p) | (static_cast<uint32_t>(le16(p + 2)) << 16); }

// A paragraph ends with a carriage return, a line inside one with a vertical tab.
void atomText(QString text, TextSink& sink) {
    // What stands for a page number or a date field on a page: no text of the slide.
    if (text == u"*") {
        return;
    }
    QString run;
    for (const QChar c : text) {
        if (c == u'\r') {
            sink.append(run);
            run.clear();
            sink.endLine();
        } else if (c == u'\x0B') {
            run.append(u'\n');
        } else if (c == u'\t' || c.unicode() >= 0x20) {
            run.append(c);
        }
    }
    sink.append(run);
    sink.endLine();
}

// The masters hold the placeholder text of every slide ("Click to edit…"), no text of their own.
// The notes master is a notes page that belongs to no slide (a master's id, or none).
bool isMaster(const QByteArray& stream, uint16_t type, qsizetype at, qsizetype end) {
    if (type == mainMaster || type == handout) {
        return true;
    }
    if (type != notes || at + 12 > end || le16(stream.constData() + at + 2) != notesAtom) {
        return false;
    }
    const uint32_t slide = le32(stream.constData() + at + 8);
    return slide == 0 || (slide & 0x80000000u);
}

// Walks the records of [at, end): a container (version 0xF) holds records, an atom holds data.
// The nesting is bounded and every record must fit in its container.
void walk(const QByteArray& stream, qsizetype at, qsizetype end, int depth, TextSink& sink) {
    if (depth > maxDepth) {
        throw damagedDocument(QStringLiteral("레코드가 너무 깊이 겹쳐 있습니다"));
    }
    const char* d = stream.constData();
    while (at + 8 <= end && !sink.full()) {
        const uint16_t versionAndInstance = le16(d + at);
        const uint16_t type = le16(d + at + 2);
        const uint32_t length = le32(d + at + 4);
        at += 8;
        if (length > static_cast<uint64_t>(end - at)) {
            throw damagedDocument(QStringLiteral("슬라이드 레코드가 중간에 끊겼습니다"));
        }
        const qsizetype next = at + static_cast<qsizetype>(length);
        if (type == textCharsAtom) {
            QString text(length / 2, Qt::Uninitialized);
            for (qsizetype i = 0; i < text.size(); ++i) {
                text[i] = QChar(le16(d + at + 2 * i));
            }
            atomText(std::move(text), sink);
        } else if (type == textBytesAtom) {
            atomText(QString::fromLatin1(d + at, length), sink);
        } else if ((versionAndInstance & 0x0F) == 0x0F && !isMaster(stream, type, at, next)) {
            walk(stream, at, next, depth + 1, sink);
        }
        at = next;
    }
}

} // namespace

void presentationText(const QByteArray& stream, TextSink& sink) {
    if (stream.size() < 8) {
        throw damagedDocument(QStringLiteral("발표 자료 스트림이 비어 있습니다"));
    }
    walk(stream, 0, stream.size(), 0, sink);
}

DocumentText pptText(const QByteArray& file) {
    const CompoundFile container(file);
    if (container.has(QStringLiteral("EncryptedSummary")) || container.has(QStringLiteral("EncryptionInfo"))) {
        throw encryptedDocument();
    }
    if (!container.has(QStringLiteral("PowerPoint Document"))) {
        throw damagedDocument(QStringLiteral("PowerPoint Document 스트림이 없습니다"));
    }
    TextSink sink;
    presentationText(container.stream(QStringLiteral("PowerPoint Document")), sink);
    return sink.take();
}

} // namespace quorvia
