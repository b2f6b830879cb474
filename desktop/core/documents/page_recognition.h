#pragma once

#include <QImage>
#include <QString>

#include <chrono>
#include <memory>

namespace quorvia {

// "글자 인식 데이터가 없습니다"
QString recognitionDataMissing();

// Reads the words of page images, Korean and English, by character recognition (Tesseract), in the
// helper alone. Its data is looked for in `tessdata/` beside the executable, else the system's.
class PageRecognizer {
public:
    // Raises `UnreadableDocument` when this build or this machine cannot recognise.
    PageRecognizer();
    ~PageRecognizer();
    PageRecognizer(const PageRecognizer&) = delete;
    PageRecognizer& operator=(const PageRecognizer&) = delete;

    // The text of a greyscale page of `dpi`. A page that takes longer than `limit` gives what was
    // read by then, with `complete` false.
    QString read(const QImage& page, int dpi, std::chrono::milliseconds limit, bool& complete);

private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
};

} // namespace quorvia
