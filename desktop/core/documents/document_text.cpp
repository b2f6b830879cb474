#include "documents/document_text.h"

#include "documents/doc_text.h"
#include "documents/hwp_preview.h"
#include "documents/hwp_text.h"
#include "documents/package_text.h"
#include "documents/pdf_text.h"
#include "documents/ppt_text.h"
#include "documents/rtf_text.h"
#include "documents/sniff.h"
#include "documents/text_encoding.h"
#include "documents/xls_text.h"

#include <QBuffer>

#include <map>

namespace quorvia {


namespace {

// What a document file may be before it is read whole into the helper's memory.
constexpr qint64 maxDocumentFile = 512LL * 1024 * 1024;

QByteArray readDocumentFile(QIODevice& file, const QString& name) {
    if (file.size() > maxDocumentFile) {
        throw tooLargeDocument();
    }
    QByteArray bytes = file.readAll();
    if (bytes.size() < file.size()) {
        throw FileSystemError(QStringLiteral("%1: %2").arg(name, file.errorString()));
    }
    return bytes;
}

DocumentText plainText(const QByteArray& bytes) {
    TextSink sink;
    sink.append(decodePlainText(bytes));
    return sink.take();
}

DocumentText encryptedPackage(const QByteArray&) { throw encryptedDocument(); }

using Reader = DocumentText (*)(const QByteArray&);

// The reader of each kind that `sniffDocumentKind` names, and "text".
const std::map<QString, Reader>& readers() {
    static const std::map<QString, Reader> table{
        {QStringLiteral("hwp"), hwpTextOrPreview},
        {QStringLiteral("hwpx"), hwpxText},
        {QStringLiteral("hml"), hmlText},
        {QStringLiteral("docx"), docxText},
        {QStringLiteral("xlsx"), xlsxText},
        {QStringLiteral("pptx"), pptxText},
        {QStringLiteral("odt"), odfText},
        {QStringLiteral("ods"), odfText},
        {QStringLiteral("odp"), odfText},
        {QStringLiteral("doc"), docText},
        {QStringLiteral("doc6"), docText},
        {QStringLiteral("xls"), xlsText},
        {QStringLiteral("ppt"), pptText},
        {QStringLiteral("rtf"), rtfText},
        {QStringLiteral("encrypted-package"), encryptedPackage},
        {QStringLiteral("text"), plainText},
    };
    return table;
}

// The kind a name promises, for a file whose first bytes say nothing.
QString kindOfExtension(const QString& extension) {
    if (extension == u"txt" || extension == u"md") {
        return QStringLiteral("text");
    }
    return extension;
}

} // namespace

DocumentText readDocument(QIODevice& file, const QString& name, bool recognize) {
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot >= 0 && name.indexOf(u'/', dot) < 0 ? name.mid(dot + 1).toLower() : QString();
    if (!isReadableDocument(extension)) {
        throw unsupportedDocument();
    }
    // A document locked by a security program (DRM) is wrapped whole in the program's own format.
    const QByteArray head = file.peek(64);
    if (head.startsWith("<MARKANY_DOCUMENTSAFER>")) {
        throw lockedDocument();
    }
    // HWP 3 and earlier (before the compound file of HWP 5): a format of its own that we don't read.
    if (head.startsWith("HWP Document File V") && !head.startsWith("HWP Document File V5")) {
        throw unsupportedDocument();
    }
    // The reader is chosen by what the file holds: an HWPX package is often saved as .hwp.
    if (looksLikePdf(file.peek(1024), extension == u"pdf")) {
        return pdfText(file, recognize);
    }
    const QByteArray bytes = readDocumentFile(file, name);
    QString kind = sniffDocumentKind(bytes);
    if (kind.isEmpty()) {
        kind = kindOfExtension(extension);
    }
    if (kind == u"pdf") {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        return pdfText(buffer, recognize);
    }
    const auto reader = readers().find(kind);
    if (reader == readers().end()) {
        throw unsupportedDocument();
    }
    return reader->second(bytes);
}

} // namespace quorvia
