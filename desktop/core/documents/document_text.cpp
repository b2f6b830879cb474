#include "documents/document_text.h"

#include "documents/doc_text.h"
#include "documents/hwp_text.h"
#include "documents/package_text.h"
#include "documents/pdf_text.h"

#include <QStringDecoder>

namespace quorvia {


namespace {

// What a document file may be before it is read whole into the helper's memory.
constexpr qint64 maxDocumentFile = 512LL * 1024 * 1024;

QByteArray readDocumentFile(QIODevice& file, const QString& name) {
    if (file.size() > maxDocumentFile) {
        throw damagedDocument(QStringLiteral("파일이 너무 큽니다"));
    }
    QByteArray bytes = file.readAll();
    if (bytes.size() < file.size()) {
        throw FileSystemError(QStringLiteral("%1: %2").arg(name, file.errorString()));
    }
    return bytes;
}

// Plain text as it is: UTF-8 (a byte-order mark or not) or UTF-16 with its mark.
DocumentText plainText(const QByteArray& bytes) {
    QString text;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        auto decode = QStringDecoder(QStringDecoder::Utf16, QStringDecoder::Flag::ConvertInvalidToNull);
        text = decode(bytes);
    } else {
        text = QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    }
    TextSink sink;
    sink.append(text);
    return sink.take();
}

} // namespace

DocumentText readDocument(QIODevice& file, const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot >= 0 && name.indexOf(u'/', dot) < 0 ? name.mid(dot + 1).toLower() : QString();
    if (extension == u"pdf") {
        return pdfText(file);
    }
    if (!isReadableDocument(extension)) {
        throw damagedDocument(QStringLiteral("읽을 수 없는 종류입니다"));
    }
    const QByteArray bytes = readDocumentFile(file, name);
    if (extension == u"hwp") {
        return hwpText(bytes);
    }
    if (extension == u"hwpx") {
        return hwpxText(bytes);
    }
    if (extension == u"docx") {
        return docxText(bytes);
    }
    if (extension == u"doc") {
        return docText(bytes);
    }
    return plainText(bytes);
}

} // namespace quorvia
