#include "documents/page_recognition.h"

#include "documents/document_text.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vector>

namespace quorvia {

QString recognitionDataMissing() { return QStringLiteral("글자 인식 데이터가 없습니다"); }

namespace {

constexpr const char* languages = "kor+eng";

// `tessdata/` beside the helper (where the Windows deploy puts it) when there is one, else the system's.
QString dataFolder() {
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/tessdata");
        if (QFileInfo(beside).isDir()) { // outside the root: the program's own folder
            return beside;
        }
    }
    return QStringLiteral("/usr/share/tesseract-ocr/5/tessdata");
}

// Tesseract's files through Qt: a folder whose name the system's code page cannot spell (Hangul in a
// Windows user name) is read all the same.
bool readDataFile(const char* name, std::vector<char>* data) {
    QFile file(QString::fromUtf8(name)); // outside the root: the recognition data
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = file.readAll();
    data->assign(bytes.cbegin(), bytes.cend());
    return bytes.size() == file.size();
}

bool hasData(const QString& folder) {
    const QDir dir(folder); // outside the root: the recognition data
    return dir.exists(QStringLiteral("kor.traineddata")) && dir.exists(QStringLiteral("eng.traineddata"));
}

} // namespace

struct PageRecognizer::Engine {
    tesseract::TessBaseAPI api;
};

PageRecognizer::PageRecognizer() {
    const QString folder = dataFolder();
    if (!hasData(folder)) {
        throw UnreadableDocument(recognitionDataMissing());
    }
    engine_ = std::make_unique<Engine>();
    if (engine_->api.Init(folder.toUtf8().constData(), 0, languages, tesseract::OEM_LSTM_ONLY, nullptr, 0, nullptr,
                          nullptr, false, readDataFile) != 0) {
        throw UnreadableDocument(recognitionDataMissing());
    }
    // A column of lines: the automatic layout analysis takes lines of Hangul for vertical text or
    // pictures and drops them; a page of columns still gives every word, in lines across them.
    engine_->api.SetPageSegMode(tesseract::PSM_SINGLE_COLUMN);
    // No debug file next to whatever the current folder is.
    engine_->api.SetVariable("debug_file", "/dev/null");
}

PageRecognizer::~PageRecognizer() {
    if (engine_) {
        engine_->api.End();
    }
}

QString PageRecognizer::read(const QImage& page, int dpi, std::chrono::milliseconds limit, bool& complete) {
    const QImage grey = page.format() == QImage::Format_Grayscale8 ? page : page.convertToFormat(QImage::Format_Grayscale8);
    tesseract::TessBaseAPI& api = engine_->api;
    api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, static_cast<int>(grey.bytesPerLine()));
    api.SetSourceResolution(dpi);
    tesseract::ETEXT_DESC monitor;
    monitor.set_deadline_msecs(static_cast<int32_t>(limit.count()));
    complete = api.Recognize(&monitor) == 0 && !monitor.deadline_exceeded();
    const std::unique_ptr<char[]> text(api.GetUTF8Text());
    api.Clear();
    return text ? QString::fromUtf8(text.get()) : QString();
}

} // namespace quorvia
