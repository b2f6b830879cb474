#include "documents/pdf_text.h"

#include <poppler-qt6.h>

#include <QRectF>

#include <memory>

namespace quorvia {

DocumentText pdfText(QIODevice& file) {
    // The library's complaints about a broken file would only fill the helper's error output.
    Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(&file);
    if (!document) {
        throw damagedDocument(QStringLiteral("PDF로 읽을 수 없습니다"));
    }
    if (document->isLocked()) {
        throw encryptedDocument();
    }
    TextSink sink;
    const int pages = document->numPages();
    for (int i = 0; i < pages && !sink.full(); ++i) {
        const std::unique_ptr<Poppler::Page> page = document->page(i);
        if (page) {
            sink.append(page->text(QRectF()));
        }
        sink.append(QChar(u'\f'));
    }
    DocumentText out = sink.take();
    out.pages = pages;
    return out;
}

} // namespace quorvia
