#include "documents/document_text.h"

#include <QStringList>

namespace quorvia {

UnreadableDocument encryptedDocument() { return UnreadableDocument(QStringLiteral("암호가 걸린 문서입니다")); }

UnreadableDocument unsupportedDocument() { return UnreadableDocument(QStringLiteral("지원하지 않는 형식입니다")); }

UnreadableDocument lockedDocument() { return UnreadableDocument(QStringLiteral("보안 프로그램으로 잠긴 문서입니다")); }

UnreadableDocument tooLargeDocument() { return UnreadableDocument(QStringLiteral("너무 커서 읽지 않았습니다")); }

UnreadableDocument damagedDocument(const QString& detail) {
    return UnreadableDocument(QStringLiteral("손상된 문서입니다: ") + detail);
}

void TextSink::append(QStringView part) {
    if (out_.truncated || part.isEmpty()) {
        return;
    }
    const qsizetype room = maxDocumentText - out_.text.size();
    if (part.size() > room) {
        out_.text.append(part.first(room));
        out_.truncated = true;
        return;
    }
    out_.text.append(part);
}

void TextSink::append(QChar c) { append(QStringView(&c, 1)); }

void TextSink::endLine() {
    if (!out_.text.isEmpty() && !out_.text.endsWith(u'\n')) {
        append(QChar(u'\n'));
    }
}

bool isReadableDocument(const QString& extension) {
    static const QStringList kinds{QStringLiteral("pdf"),  QStringLiteral("hwp"),  QStringLiteral("hwpx"),
                                   QStringLiteral("hml"),  QStringLiteral("docx"), QStringLiteral("doc"),
                                   QStringLiteral("xlsx"), QStringLiteral("xls"),  QStringLiteral("pptx"),
                                   QStringLiteral("ppt"),  QStringLiteral("odt"),  QStringLiteral("ods"),
                                   QStringLiteral("odp"),  QStringLiteral("rtf"),  QStringLiteral("md"),
                                   QStringLiteral("txt")};
    return kinds.contains(extension);
}

} // namespace quorvia
