// Scanned pages (images without a text layer) read by character recognition in the helper, and
// the index that reads them after every other document.
#include "documents/document_indexer.h"
#include "documents/extractor.h"
#include "test_support.h"
#include "text.h"

#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace quorvia;
using namespace quorvia::test;

namespace {

const QString scanLines = QStringLiteral(
    "서울특별시 교육청 공문\n"
    "다음과 같이 회의를 개최하오니\n"
    "참석하여 주시기 바랍니다\n"
    "일시 2024년 3월 15일 오후 2시\n"
    "장소 본관 대회의실\n"
    "Budget review meeting");

// An A4 page at 300 dpi, as a scanner gives it: grey pixels of `lines`, in a PDF of one image made
// by img2pdf (scripts/install-deps.sh) from a file of `format`, kept as it is (PNG as Flate, JPEG as
// DCT); under Wine, which runs no Linux program, by Qt's PDF writer drawing the image alone.
void writeScan(const QString& pdf, const QString& lines, const char* format = "png") {
    QImage page(2480, 3508, QImage::Format_Grayscale8);
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        QFont font(QStringLiteral("Noto Sans CJK KR"));
        font.setPixelSize(50); // 12 points
        painter.setFont(font);
        painter.setPen(Qt::black);
        int y = 400;
        for (const QString& line : lines.split(u'\n', Qt::SkipEmptyParts)) {
            painter.drawText(QPointF(250, y), line);
            y += 100;
        }
    }
    const QString img2pdf = QStandardPaths::findExecutable(QStringLiteral("img2pdf"));
    if (img2pdf.isEmpty()) {
        QVERIFY2(QSysInfo::productType() == u"windows", "img2pdf is needed (scripts/install-deps.sh)");
        QPdfWriter writer(pdf);
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        painter.drawImage(QRect(QPoint(), page.size()), page);
        return;
    }
    const QString png = pdf + u'.' + QLatin1String(format);
    QVERIFY(page.save(png, format));
    QProcess process;
    process.start(img2pdf, {png, QStringLiteral("-o"), pdf});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QFile::remove(png);
}

// The share of `expected`'s words that `text` holds as words.
double recall(const QString& expected, const QString& text) {
    const QStringList read = toNfc(text).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const QStringList words = expected.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const QSet<QString> found(read.cbegin(), read.cend());
    const auto hits = std::count_if(words.cbegin(), words.cend(), [&](const QString& w) { return found.contains(w); });
    return double(hits) / double(words.size());
}

Extraction extractWith(DocumentExtractor& extractor, const QString& relative, int recognize = 0) {
    std::optional<Extraction> read = extractor.extract(relative, nullptr, recognize);
    return read ? *read : Extraction{.failure = QStringLiteral("(stopped)")};
}

} // namespace

class ScannedTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scannedPageIsRecognized_data() {
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("lossless image") << QByteArray("png");
        QTest::newRow("JPEG image") << QByteArray("jpg");
    }
    // The first read gives the text layer and says a page waits; the read that recognizes gives
    // the page's words.
    void scannedPageIsRecognized() {
        QFETCH(QByteArray, format);
        QTemporaryDir dir;
        writeScan(dir.filePath(QStringLiteral("공문.pdf")), scanLines, format.constData());
        DocumentExtractor extractor(QStringLiteral(QUORVIA_EXTRACT), dir.path());
        const Extraction first = extractWith(extractor, QStringLiteral("공문.pdf"));
        QCOMPARE(first.failure, QString());
        QCOMPARE(first.text.trimmed(), QString());
        QCOMPARE(first.unrecognizedPages, 1);
        const Extraction read = extractWith(extractor, QStringLiteral("공문.pdf"), first.unrecognizedPages);
        QCOMPARE(read.failure, QString());
        QCOMPARE(read.pages, std::optional(1));
        QCOMPARE(read.unrecognizedPages, 0);
        const double found = recall(scanLines, read.text);
        QVERIFY2(found >= 0.80, qPrintable(QStringLiteral("%1: %2").arg(found).arg(read.text)));
    }

    void pagesWithoutText_data() {
        QTest::addColumn<QString>("lines");
        QTest::newRow("blank scan") << QString();
        QTest::newRow("a rule and no words") << QStringLiteral("―――――――――――――――――――――");
    }
    // A scan with nothing to read is an empty text, not a failure.
    void pagesWithoutText() {
        QFETCH(QString, lines);
        QTemporaryDir dir;
        writeScan(dir.filePath(QStringLiteral("빈.pdf")), lines);
        DocumentExtractor extractor(QStringLiteral(QUORVIA_EXTRACT), dir.path());
        const Extraction read = extractWith(extractor, QStringLiteral("빈.pdf"), 1);
        QCOMPARE(read.failure, QString());
        QVERIFY2(read.text.trimmed().size() <= 2, qPrintable(read.text));
    }

    // A real scan (Chinese, whose data we don't carry): no crash, a text or a reason.
    void foreignScanGivesTextOrReason() {
        DocumentExtractor extractor(QStringLiteral(QUORVIA_EXTRACT), QStringLiteral(QUORVIA_TEST_DATA "/documents2"));
        const Extraction first = extractWith(extractor, QStringLiteral("chinese_scan.pdf"));
        QCOMPARE(first.unrecognizedPages, 1);
        const Extraction read = extractWith(extractor, QStringLiteral("chinese_scan.pdf"), 1);
        QVERIFY2(!read.text.trimmed().isEmpty() || !read.failure.isEmpty(), qPrintable(read.text));
        QVERIFY(read.failure != timedOutReason());
    }

    // A helper whose `tessdata/` beside it lacks the languages says so, for a document of scans alone.
    void missingDataIsTheReason() {
        QTemporaryDir dir;
        writeScan(dir.filePath(QStringLiteral("공문.pdf")), scanLines);
        QTemporaryDir programs;
        const QString helper = programs.filePath(QFileInfo(QStringLiteral(QUORVIA_EXTRACT)).fileName());
        QVERIFY(QFile::copy(QStringLiteral(QUORVIA_EXTRACT), helper));
        QVERIFY(QDir(programs.path()).mkdir(QStringLiteral("tessdata")));
        DocumentExtractor extractor(helper, dir.path());
        QCOMPARE(extractWith(extractor, QStringLiteral("공문.pdf"), 1).failure, QStringLiteral("글자 인식 데이터가 없습니다"));
    }

    // The index reads the scans after every other document, says so in its count line, and then
    // finds the scan by its words; the next walk reads nothing again.
    void indexRecognizesAfterOtherDocuments() {
        TemporaryRoot root;
        const QString scan = root.at(QStringLiteral("PDF/공문.pdf"));
        const QString text = root.at(QStringLiteral("DOC/메모.txt"));
        QDir().mkpath(QFileInfo(scan).path());
        writeScan(scan, scanLines);
        writeFile(text, "예산 검토 메모\n");
        DocumentIndexer indexer(root.ws, QStringLiteral(QUORVIA_EXTRACT));
        QStringList lines;
        connect(&indexer, &DocumentIndexer::progressChanged, this, [&] { lines << indexer.progressLine(); });
        indexer.update(root.ws.scanRootBlocking({}).files);
        QTRY_VERIFY_WITH_TIMEOUT(indexer.idle(), 120000);
        QCOMPARE(indexer.failure(), QString());
        const qsizetype indexing = lines.indexOf(QStringLiteral("문서 색인 중 0/2"));
        const qsizetype recognizing = lines.indexOf(QStringLiteral("문서 글자 인식 중 0/1"));
        QVERIFY2(indexing >= 0 && recognizing > indexing, qPrintable(lines.join(u'|')));
        QVERIFY2(lines.contains(QStringLiteral("문서 글자 인식 중 1/1")), qPrintable(lines.join(u'|')));
        const QList<ContentMatch> found =
            await(indexer.search(root.ws.root(), {QStringLiteral("pdf")}, QStringLiteral("대회의실"), 0, 10));
        QCOMPARE(found.size(), 1);

        lines.clear();
        indexer.update(root.ws.scanRootBlocking({}).files);
        QTRY_VERIFY_WITH_TIMEOUT(indexer.idle(), 60000);
        QVERIFY2(!lines.join(QString()).contains(QStringLiteral("문서")), qPrintable(lines.join(u'|')));
    }
};

QTEST_MAIN(ScannedTest)
#include "test_scanned.moc"
