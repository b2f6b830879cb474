// Builds without Tesseract (Windows, for now): scanned pages say why they stay unread.
#include "documents/page_recognition.h"

#include "documents/document_text.h"

namespace quorvia {

QString recognitionDataMissing() { return QStringLiteral("글자 인식 데이터가 없습니다"); }

struct PageRecognizer::Engine {};

PageRecognizer::PageRecognizer() {
    throw UnreadableDocument(QStringLiteral("이 버전에서는 글자 인식을 지원하지 않습니다"));
}

PageRecognizer::~PageRecognizer() = default;

QString PageRecognizer::read(const QImage&, int, std::chrono::milliseconds, bool& complete) {
    complete = false;
    return {};
}

} // namespace quorvia
