#include "documents/sniff.h"

#include "documents/compound_file.h"
#include "documents/document_text.h"
#include "documents/package_text.h"

#include <QXmlStreamReader>

namespace quorvia {

namespace {

quint16 le16(const QByteArray& b, qsizetype at) {
    return b.size() < at + 2 ? 0
                             : static_cast<quint16>(static_cast<unsigned char>(b[at]) |
                                                    (static_cast<unsigned char>(b[at + 1]) << 8));
}

// A compound file by its streams: HWP 5 has a FileHeader, Word a WordDocument (its FIB's magic
// tells Word 6/95 from Word 97), Excel a Workbook (BIFF8) or Book, PowerPoint its document.
QString compoundKind(const QByteArray& bytes) {
    try {
        const CompoundFile file(bytes);
        if (file.has(QStringLiteral("FileHeader")) &&
            file.stream(QStringLiteral("FileHeader")).startsWith("HWP Document File")) {
            return QStringLiteral("hwp");
        }
        if (file.has(QStringLiteral("EncryptedPackage"))) {
            return QStringLiteral("encrypted-package");
        }
        if (file.has(QStringLiteral("WordDocument"))) {
            return le16(file.stream(QStringLiteral("WordDocument")), 0) == 0xA5DC ? QStringLiteral("doc6")
                                                                                  : QStringLiteral("doc");
        }
        if (file.has(QStringLiteral("Workbook")) || file.has(QStringLiteral("Book"))) {
            return QStringLiteral("xls");
        }
        if (file.has(QStringLiteral("PowerPoint Document"))) {
            return QStringLiteral("ppt");
        }
    } catch (const UnreadableDocument&) {
        // A broken container: the reader its name points to says what is wrong.
    }
    return {};
}

// XML whose root is HWPML: Hangul's own XML (.hml).
bool isHwpml(const QByteArray& bytes) {
    QXmlStreamReader xml(bytes.left(64 * 1024));
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            return xml.name() == u"HWPML";
        }
    }
    return false;
}

} // namespace

bool looksLikePdf(const QByteArray& head, bool named) {
    // Readers accept the header anywhere in the first kilobyte; in a file not named .pdf that
    // would take a note that merely mentions it.
    return named ? head.left(1024).contains("%PDF-") : head.startsWith("%PDF-");
}

QString sniffDocumentKind(const QByteArray& bytes) {
    if (bytes.startsWith("PK\x03\x04")) {
        return packageKind(bytes);
    }
    if (CompoundFile::looksLike(bytes)) {
        return compoundKind(bytes);
    }
    if (bytes.startsWith("{\\rtf")) {
        return QStringLiteral("rtf");
    }
    if (looksLikePdf(bytes, false)) {
        return QStringLiteral("pdf");
    }
    const QByteArray start = (bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3, 256) : bytes.left(256)).trimmed();
    if (start.startsWith('<') && isHwpml(bytes)) {
        return QStringLiteral("hml");
    }
    return {};
}

} // namespace quorvia
