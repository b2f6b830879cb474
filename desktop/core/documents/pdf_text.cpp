#include "documents/pdf_text.h"

#include "documents/page_recognition.h"
#include "documents/pdf_lines.h"

#include <poppler-qt6.h>

#include <QImage>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace quorvia {

namespace {

// Character recognition of a document's scanned pages: the first pages up to a cap, each in a
// time of its own, all well inside the helper's time for the request.
constexpr int maxRecognizedPages = 50;
constexpr std::chrono::milliseconds pageRecognitionTime = std::chrono::seconds(20);
constexpr int recognitionDpi = 300;
// A poster-sized page is read at less than the resolution, not with gigabytes of pixels.
constexpr double maxPagePixels = 40e6;

// Whether anything is drawn on a page: a quick look at it in few pixels, where thin strokes come out
// light grey. A page of mere grey noise is recognised to no text, which costs only time.
bool hasMarks(const Poppler::Page& page) {
    const QImage look = page.renderToImage(36, 36).convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < look.height(); ++y) {
        const uchar* line = look.constScanLine(y);
        if (std::any_of(line, line + look.width(), [](uchar grey) { return grey < 224; })) {
            return true;
        }
    }
    return false;
}

int renderDpi(const Poppler::Page& page) {
    const QSizeF inches = page.pageSizeF() / 72.0;
    const double area = inches.width() * inches.height();
    if (area <= 0) {
        return recognitionDpi;
    }
    return std::clamp(static_cast<int>(std::sqrt(maxPagePixels / area)), 1, recognitionDpi);
}

// The page's words in the library's reading order (its text flow: a column after the other),
// those outside the page left out as a viewer does.
QString textOf(const Poppler::Page& page) {
    const QRectF shown(QPointF(0, 0), page.pageSizeF());
    std::vector<PlacedWord> words;
    for (const std::unique_ptr<Poppler::TextBox>& box : page.textList()) {
        const QString text = box->text();
        if (text.isEmpty() || !box->boundingBox().intersects(shown)) {
            continue;
        }
        // The library counts letters, not UTF-16 units: the last that has a box.
        qsizetype last = text.size() - 1;
        while (last > 0 && box->charBoundingBox(static_cast<int>(last)).isNull()) {
            --last;
        }
        words.push_back({text, box->boundingBox(), box->charBoundingBox(0), box->charBoundingBox(static_cast<int>(last)),
                         box->hasSpaceAfter(), box->nextWord() == nullptr});
    }
    return pageText(words);
}

} // namespace

DocumentText pdfText(QIODevice& file, bool recognize) {
    // The library's complaints about a broken file would only fill the helper's error output.
    Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(&file);
    if (!document) {
        throw damagedDocument(QStringLiteral("PDF로 읽을 수 없습니다"));
    }
    if (document->isLocked()) {
        throw encryptedDocument();
    }
    document->setRenderHint(Poppler::Document::Antialiasing);
    TextSink sink;
    std::optional<PageRecognizer> recognizer;
    QString cannotRecognize; // why recognition is not to be had, once asked for
    int recognized = 0;
    int unrecognized = 0;
    bool partial = false;
    const int pages = document->numPages();
    for (int i = 0; i < pages && !sink.full(); ++i) {
        const std::unique_ptr<Poppler::Page> page = document->page(i);
        if (page) {
            QString text = textOf(*page);
            if (text.trimmed().isEmpty() && hasMarks(*page)) {
                if (!recognize) {
                    ++unrecognized;
                } else if (recognized == maxRecognizedPages || !cannotRecognize.isEmpty()) {
                    partial = true;
                } else {
                    try {
                        if (!recognizer) {
                            recognizer.emplace();
                        }
                        const int dpi = renderDpi(*page);
                        const QImage image = page->renderToImage(dpi, dpi).convertToFormat(QImage::Format_Grayscale8);
                        bool complete = false;
                        text = recognizer->read(image, dpi, pageRecognitionTime, complete);
                        partial = partial || !complete;
                        ++recognized;
                    } catch (const UnreadableDocument& why) {
                        cannotRecognize = QString::fromUtf8(why.what());
                        partial = true;
                    }
                }
            }
            sink.append(text);
        }
        sink.append(QChar(u'\f'));
    }
    DocumentText out = sink.take();
    if (!cannotRecognize.isEmpty() && QStringView(out.text).trimmed().isEmpty()) {
        throw UnreadableDocument(cannotRecognize);
    }
    out.pages = pages;
    out.partial = out.partial || partial;
    out.unrecognizedPages = std::min(unrecognized, maxRecognizedPages);
    return out;
}

} // namespace quorvia
