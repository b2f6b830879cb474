// Reading document text through the real helper process, the contents index and the file
// search that uses it.
#include "db/notes_db.h"
#include "documents/document_indexer.h"
#include "documents/extractor.h"
#include "list_roles.h"
#include "search/search_query.h"
#include "search/terms_index.h"
#include "shell/path_list_models.h"
#include "shell/shell_controller.h"
#include "steps.h"
#include "document_support.h"
#include "test_support.h"

#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <sqlite3.h>
#include <zlib.h>

#include <future>

using namespace quorvia;
using namespace quorvia::test;

namespace {

QString sample(const QString& name) { return QStringLiteral(QUORVIA_TEST_DATA "/documents/") + name; }

// The family is asked for by name. If it isn't installed Qt falls back to another font without an
// error, so the PDF tests depend on the machine's fonts.
QFont koreanFont(int points) {
    QFont font(QStringLiteral("Noto Sans CJK KR"));
    font.setPointSize(points);
    return font;
}

// A PDF of two pages with Korean text, drawn with the CJK font.
void writeKoreanPdf(const QString& path) {
    // QPdfWriter works at 1200 units to the inch by default, so 14 points are about 233 units, and
    // a y of 400 is the text's baseline. The painter is declared after the writer and so destroyed
    // first, which ends the painting before the file is closed. The PDF is complete once the
    // function returns.
    QPdfWriter pdf(path);
    QPainter painter(&pdf);
    painter.setFont(koreanFont(14));
    painter.drawText(QPointF(200, 400), QStringLiteral("부가세 포함 견적서"));
    // The painter stays active across the new page and keeps its font. The test expects a form
    // feed in the text at this place.
    pdf.newPage();
    painter.drawText(QPointF(200, 400), QStringLiteral("두 번째 쪽의 문장"));
}

// A page of two body lines and, between them, a line of 24 points turned by `degrees` (clockwise),
// as a watermark is set across a page.
void writeSlantedPdf(const QString& path, double degrees) {
    QPdfWriter pdf(path);
    QPainter painter(&pdf);
    painter.setFont(koreanFont(14));
    painter.drawText(QPointF(600, 600), QStringLiteral("본문 첫 줄입니다"));
    painter.drawText(QPointF(600, 9000), QStringLiteral("마지막 줄의 문장"));
    // Moving before turning makes the line pivot on its own start at (2500, 4500). In the other
    // order the shift itself would be turned and the line could land off the page. The y axis
    // points down, so a positive angle falls to the right and a negative one rises.
    painter.translate(2500, 4500);
    painter.rotate(degrees);
    // The slanted line is drawn last, though its start lies between the body lines at 600 and
    // 9000. The order of drawing is thus not the order in which the page is to be read.
    painter.setFont(koreanFont(24));
    painter.drawText(QPointF(0, 0), QStringLiteral("대외비 문서 사본 draft copy"));
}

// A page of two columns of three lines each, the lines of both columns level.
void writeTwoColumnPdf(const QString& path, const QStringList& left, const QStringList& right) {
    QPdfWriter pdf(path);
    QPainter painter(&pdf);
    painter.setFont(koreanFont(11));
    // Baselines are 250 units apart (1500, 1750, 2000) and shared by both columns. The lines are
    // drawn left, right, left, right, so neither the drawing order nor a plain sort by height
    // gives the columns. `right` needs at least as many lines as `left`, since it is indexed by
    // the same counter.
    for (int i = 0; i < left.size(); ++i) {
        painter.drawText(QPointF(600, 1500 + i * 250), left[i]);
        painter.drawText(QPointF(5200, 1500 + i * 250), right[i]);
    }
}

// Low byte first, as the ZIP fields written below require.
void put16(QByteArray& b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); }
void put32(QByteArray& b, quint32 v) { put16(b, quint16(v & 0xFFFF)), put16(b, quint16(v >> 16)); }

// A DOCX whose body inflates to 300 MB of spaces from a few hundred kilobytes.
QByteArray zipBombDocx() {
    const QByteArray name = "word/document.xml";
    // One megabyte is compressed 300 times over, so the 300 MB never exist in memory at once.
    const QByteArray chunk(1024 * 1024, ' ');
    constexpr int chunks = 300;
    z_stream z{};
    // Negative window bits ask for a raw deflate stream without the zlib header and checksum. That
    // is what ZIP's method 8 holds; with the header a ZIP reader would fail on the first bytes.
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    QByteArray data;
    // With a null buffer crc32 returns its starting value. The loop then carries the checksum over
    // the uncompressed chunks.
    uLong crc = crc32(0, nullptr, 0);
    char out[65536];
    for (int i = 0; i < chunks; ++i) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.constData()), static_cast<uInt>(chunk.size()));
        // zlib's field takes a pointer to non-const data by default, though deflate just reads
        // from it. The same chunk can therefore be fed again and again.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.constData()));
        z.avail_in = static_cast<uInt>(chunk.size());
        // Only the last chunk finishes the stream. Finishing earlier would end it after that
        // chunk, and the sizes in the headers would be wrong.
        const int flush = i + 1 == chunks ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer means there may be more to come, so deflate is called again. Space
        // left over means this chunk has been taken in and, at the last one, that the stream has
        // been ended.
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            deflate(&z, flush);
            data.append(out, static_cast<qsizetype>(sizeof out - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    // 1048576 × 300 = 314572800, which fits the 32-bit size field. The header states the true
    // size, so a reader can notice it before or while inflating.
    const quint32 size = quint32(chunk.size()) * chunks;
    QByteArray zip;
    // Method 8 stands for deflate. The flags are zero, as the single name is plain ASCII.
    put32(zip, 0x04034b50), put16(zip, 20), put16(zip, 0), put16(zip, 8), put16(zip, 0), put16(zip, 0x21);
    put32(zip, quint32(crc)), put32(zip, quint32(data.size())), put32(zip, size);
    put16(zip, quint16(name.size())), put16(zip, 0);
    zip += name + data;
    // The directory goes into the same buffer, so its start is noted here and its size is found
    // below as the difference.
    const quint32 central = quint32(zip.size());
    put32(zip, 0x02014b50), put16(zip, 20), put16(zip, 20), put16(zip, 0), put16(zip, 8), put16(zip, 0), put16(zip, 0x21);
    put32(zip, quint32(crc)), put32(zip, quint32(data.size())), put32(zip, size);
    put16(zip, quint16(name.size())), put16(zip, 0), put16(zip, 0), put16(zip, 0), put16(zip, 0);
    // The second zero is the offset of the local header: the only entry starts the file.
    put32(zip, 0), put32(zip, 0);
    zip += name;
    const quint32 centralSize = quint32(zip.size()) - central;
    // One entry on this disk and one in all, then the directory's size and place and an empty
    // comment.
    put32(zip, 0x06054b50), put16(zip, 0), put16(zip, 0), put16(zip, 1), put16(zip, 1);
    put32(zip, centralSize), put32(zip, central), put16(zip, 0);
    return zip;
}

// A PDF whose one page draws a form ten times, which draws the next ten times, nine deep:
// a billion text runs from a file of a few kilobytes.
QByteArray pdfBomb() {
    // The references below count on objects being numbered from 1 in list order: catalog 1, page
    // tree 2, page 3, page content 4, font 5, and the forms from 6 on. An object inserted in
    // between would shift every later reference.
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    objects << "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
               "/Resources << /XObject << /X 6 0 R >> /Font << /F 5 0 R >> >> >>";
    // /Length counts just the body. The line break before endstream is not part of it.
    auto stream = [](const QByteArray& dict, const QByteArray& body) {
        return "<< " + dict + " /Length " + QByteArray::number(body.size()) + " >>\nstream\n" + body + "\nendstream";
    };
    // The page draws the first form once; all the multiplying happens within the forms.
    objects << stream("", "/X Do");
    objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    // Levels 0 to 9 make ten forms, objects 6 to 15. The nine upper ones each draw the next ten
    // times, so the text of the last runs 10^9 times.
    constexpr int depth = 9;
    for (int level = 0; level <= depth; ++level) {
        // Level 0 is object 6 and points to 7. The last level names object 16, which the list
        // doesn't hold, but its body shows text and draws no form.
        const int next = 6 + level + 1;
        const QByteArray body = level == depth ? QByteArray("BT /F 12 Tf 10 10 Td (bomb) Tj ET")
                                               : QByteArray("/X Do ").repeated(10);
        // Each form has resources of its own, so the same name /X means the next object at each
        // level. Without them /X would not lead one level deeper.
        objects << stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /XObject << /X " +
                              QByteArray::number(next) + " 0 R >> /Font << /F 5 0 R >> >>",
                          body);
    }
    return pdfOf(objects);
}

// The sample's directory chain made to point at itself.
QByteArray loopingCompoundFile() {
    // In a compound file the header holds the directory's first sector at 0x30 and the first
    // sector of the allocation table at 0x4C. A table entry names the sector that follows its own,
    // so an entry holding its own number makes a chain without end.
    QByteArray file = readFile(sample(QStringLiteral("표.hwp")));
    auto u32 = [&](int at) { return qFromLittleEndian<quint32>(file.constData() + at); };
    const quint32 directory = u32(0x30);
    const quint32 firstFatSector = u32(0x4C);
    // Sector n starts at (n + 1) × 512, as the header takes the first 512 bytes, and each entry
    // has 4 bytes. With the table in sector 0 and the directory in sector 1 the entry lies at 512
    // + 4 = 516. This holds for files of 512-byte sectors whose directory starts below sector 128,
    // since one table sector has 128 entries.
    const qsizetype entry = (qsizetype(firstFatSector) + 1) * 512 + qsizetype(directory) * 4;
    qToLittleEndian<quint32>(directory, file.data() + entry);
    return file;
}

// Puts a link to `outside` where the folder `folder` was; the folder waits under `held`.
void swapForLink(const QString& folder, const QString& held, const QString& outside) {
    // The folder must move away first, as the link takes over its name. For a moment between the
    // two calls the name leads nowhere. `held` has to be free and on the same file system for the
    // rename to work.
    std::filesystem::rename(fsPath(folder), fsPath(held));
    std::filesystem::create_directory_symlink(fsPath(outside), fsPath(folder));
}

void swapBack(const QString& folder, const QString& held) {
    // remove takes away the link itself and not what it points to, so the outside folder stays
    // whole. The name must be free before the real folder can return to it.
    std::filesystem::remove(fsPath(folder));
    std::filesystem::rename(fsPath(held), fsPath(folder));
}

} // namespace

// The slots work at several levels: DocumentExtractor with one helper and one folder,
// DocumentIndexer over a whole root, DocumentStore on a database file alone, and ShellController
// with what the user sees. One slot checks the notes database. The slots that write files do so in
// temporary folders of their own, so they can run singly and in any order.
class DocumentsTest : public QObject {
    Q_OBJECT

private slots:
    // Each sentence must occur somewhere in the text; their order isn't checked. Every row expects
    // an empty failure.
    void realDocumentsGiveTheirText_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("sentences");
        QTest::addColumn<QString>("failure");
        QTest::newRow("HWP table") << "표.hwp" << QStringList{"ABC", "GHI", "456"} << QString();
        QTest::newRow("HWP header and footer") << "머리글꼬리글.hwp" << QStringList{"개요1", "55567888"} << QString();
        QTest::newRow("HWP notes") << "각주미주.hwp" << QStringList{"sssd"} << QString();
        QTest::newRow("HWP distribution") << "distribution.hwp" << QStringList{"위와 같이 공고함"} << QString();
        QTest::newRow("HWPX header and footer") << "HeaderFooter.hwpx" << QStringList{"머리말 테스트", "꼬리말"} << QString();
        // One string across the columns: it fails if any column is read out of turn or if two
        // lines are joined.
        QTest::newRow("HWPX columns") << "MultiColumn.hwpx" << QStringList{"1\n2\n3\n4\n5"} << QString();
        QTest::newRow("DOC with emoji") << "test01.doc"
                                        << QStringList{"A second test of reviewing, but with Unicode characters", "😀 ∀",
                                                       "This text has been inserted"}
                                        << QString();
        // The braces in the expected line are typed text, not the bounds of a field, and must
        // survive when field codes are dropped.
        QTest::newRow("DOC field codes left out") << "test09.doc"
                                                  << QStringList{"{This line gets read fine}",
                                                                 "Ooops, where are the ( opening ( brackets?"}
                                                  << QString();
        QTest::newRow("DOCX paragraphs") << "test02.docx"
                                         << QStringList{"My name is Ryan", "This paragraph has some differences"}
                                         << QString();
        QTest::newRow("DOCX form") << "test08.docx" << QStringList{"“Morag says hello”", "Form text"} << QString();
    }

    void realDocumentsGiveTheirText() {
        QFETCH(QString, file);
        QFETCH(QStringList, sentences);
        QFETCH(QString, failure);
        // The samples are read in place, so the extractor's folder is the shared test data, and
        // the names in the rows are relative to it.
        DocumentExtractor extractor(QStringLiteral(QUORVIA_EXTRACT), QStringLiteral(QUORVIA_TEST_DATA "/documents"));
        const Extraction read = extractWith(extractor, file);
        QCOMPARE(read.failure, failure);
        for (const QString& sentence : sentences) {
            QVERIFY2(read.text.contains(sentence), qPrintable(read.text.left(400)));
        }
        // Tab stops of a paragraph are no tabs of its text.
        QVERIFY(!read.text.contains(QStringLiteral("\t\t\t")));
    }

    void koreanPdfGivesItsPagesInOrder() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("견적.pdf"));
        writeKoreanPdf(path);
        DocumentExtractor extractor(QStringLiteral(QUORVIA_EXTRACT), dir.path());
        const Extraction read = extractWith(extractor, QStringLiteral("견적.pdf"));
        QCOMPARE(read.failure, QString());
        // The page count is reported apart from the text, so it is checked on its own and not by
        // counting form feeds.
        QCOMPARE(read.pages, std::optional<int>(2));
        const qsizetype first = read.text.indexOf(QStringLiteral("부가세 포함 견적서"));
        const qsizetype pageBreak = read.text.indexOf(u'\f');
        const qsizetype second = read.text.indexOf(QStringLiteral("두 번째 쪽의 문장"));
        // indexOf gives -1 for what is missing. As the first position must be at least 0 and each
        // later one greater, the chain also proves that the page break and the second sentence
        // were found.
        QVERIFY2(first >= 0 && first < pageBreak && pageBreak < second, qPrintable(read.text));
    }

    // The library gives a slanted line a letter or two at a time; it reads as its words, a line
    // of its own between the lines it crosses.
    void slantedLineReadsAsWords_data() {
        QTest::addColumn<double>("degrees");
        // Negative angles rise to the right and positive ones fall, as the painter's y axis points
        // down.
        QTest::newRow("rising, 45°") << -45.0;
        QTest::newRow("rising, 30°") << -30.0;
        QTest::newRow("rising steeply, 70°") << -70.0;
        QTest::newRow("falling, 10°") << 10.0;
        QTest::newRow("falling, 60°") << 60.0;
    }
    void slantedLineReadsAsWords() {
        QFETCH(double, degrees);
        QTemporaryDir dir;
        writeSlantedPdf(dir.filePath(QStringLiteral("사본.pdf")), degrees);
        DocumentExtractor extractor(QStringLiteral(QUORVIA_EXTRACT), dir.path());
        const Extraction read = extractWith(extractor, QStringLiteral("사본.pdf"));
        QCOMPARE(read.failure, QString());
        // Split at line breaks and page breaks, so that each entry is one whole line. The
        // comparison below is then exact: a slanted line broken into letters, or run together with
        // a body line, matches nothing.
        const QStringList lines = read.text.split(QRegularExpression(QStringLiteral("[\\n\\f]")), Qt::SkipEmptyParts);
        for (const char* line : {"본문 첫 줄입니다", "대외비 문서 사본 draft copy", "마지막 줄의 문장"}) {
            QVERIFY2(lines.contains(QString::fromUtf8(line)), qPrintable(read.text));
        }
    }

    // Column by column, each line whole.
    void twoColumnPageReadsInOrder() {
        QTemporaryDir dir;
        // The three lines of a column carry one sentence onward. Reading level with level would
        // put words of the right column into the middle of it.
        const QStringList left{QStringLiteral("왼쪽 단의 첫 줄은 회의"), QStringLiteral("안건을 다루고 둘째 줄로"),
                               QStringLiteral("이어지는 문장입니다 끝")};
        const QStringList right{QStringLiteral("오른쪽 단의 첫 줄은 예산"), QStringLiteral("심의를 다루고 다음 줄로"),
                                QStringLiteral("넘어가는 문장입니다 끝")};
        writeTwoColumnPdf(dir.filePath(QStringLiteral("회의록.pdf")), left, right);
        DocumentExtractor extractor(QStringLiteral(QUORVIA_EXTRACT), dir.path());
        const Extraction read = extractWith(extractor, QStringLiteral("회의록.pdf"));
        QCOMPARE(read.failure, QString());
        // One unbroken string is looked for: three left lines, then three right lines, with a
        // single line break between the columns too.
        QVERIFY2(read.text.contains(left.join(u'\n') + u'\n' + right.join(u'\n')), qPrintable(read.text));
    }

    // Each gets its reason; the helper that failed is replaced and reads the next file.
    void brokenAndHostileFilesGetTheirReasons() {
        QTemporaryDir dir;
        const QByteArray hwp = readFile(sample(QStringLiteral("표.hwp")));
        // A case passes when the failure begins with any one of its reasons.
        struct Case {
            QString name;
            QByteArray bytes;
            QStringList reasons; // any of them
        };
        // The common beginning of the damage reasons. A case that lists it alone accepts any
        // detail after it; one that adds a detail pins down the cause.
        const QString damaged = QStringLiteral("손상된 문서입니다: ");
        // In turn: a document cut in half, a sector chain without end, bytes with no known
        // signature, an entry that inflates too far, a page that draws without end, and no bytes
        // at all. The PDF may run out of time or be refused as damaged; either counts.
        const QList<Case> cases{
            {QStringLiteral("truncated.hwp"), hwp.left(hwp.size() / 2), {damaged}},
            {QStringLiteral("looping.hwp"), loopingCompoundFile(), {damaged + QStringLiteral("섹터 연결이 순환합니다")}},
            {QStringLiteral("not-a-compound-file.doc"), QByteArray(4096, 'x'), {damaged}},
            {QStringLiteral("bomb.docx"), zipBombDocx(), {damaged + QStringLiteral("압축을 푼 내용이 너무 큽니다")}},
            {QStringLiteral("bomb.pdf"), pdfBomb(), {timedOutReason(), damaged}},
            {QStringLiteral("empty.hwpx"), QByteArray(), {damaged}},
        };
        writeFile(dir.filePath(QStringLiteral("good.hwp")), hwp);
        // One extractor serves all the cases, so a helper lost to one file would show in the next.
        // Five seconds is the limit it is given, which the PDF may run into.
        DocumentExtractor extractor(QStringLiteral(QUORVIA_EXTRACT), dir.path(), std::chrono::seconds(5));
        for (const Case& c : cases) {
            writeFile(dir.filePath(c.name), c.bytes);
            const Extraction read = extractWith(extractor, c.name);
            // A hostile file that was read without failure also ends up here as not known: an
            // empty failure begins with none of the reasons.
            bool known = false;
            for (const QString& reason : c.reasons) {
                known = known || read.failure.startsWith(reason);
            }
            QVERIFY2(known, qPrintable(c.name + QStringLiteral(": ") + read.failure));
            // The good document is read after each case, not once at the end, so the message names
            // the file after which the helper didn't recover.
            const Extraction next = extractWith(extractor, QStringLiteral("good.hwp"));
            QVERIFY2(next.failure.isEmpty() && next.text.contains(QStringLiteral("ABC")), qPrintable(c.name));
        }
    }

    // An answer that is not the one asked for fails that file, and the next file gets a fresh helper.
    void answerOfAnotherRequestFailsTheFile_data() {
        // A well-formed answer with a foreign id, one with no id, and a line that isn't JSON. The
        // first two carry a text that must not reach the caller.
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("another id") << QByteArray(R"({"id":999,"text":"other text"})");
        QTest::newRow("no id") << QByteArray(R"({"text":"other text"})");
        QTest::newRow("garbage") << QByteArray("not an answer");
    }

    void answerOfAnotherRequestFailsTheFile() {
        QFETCH(QByteArray, answer);
        if (rules().style() == paths::Style::Windows) {
            QSKIP("the stand-in helper is a shell script");
        }
        QTemporaryDir dir;
        const QString helper = dir.filePath(QStringLiteral("helper.sh"));
        // The script notes each start in a file within the folder it gets as first argument, then
        // gives the same answer to every line it reads. The answer is put between single quotes
        // for the shell, so a row must not contain one.
        writeFile(helper, "#!/bin/sh\necho started >> \"$1/starts\"\nwhile read -r line; do printf '%s\\n' '" + answer +
                              "'; done\n");
        // Without the execute permission the process couldn't be started, and the test would see
        // that failure instead of the one it is after.
        QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        DocumentExtractor extractor(helper, dir.path());
        // Twice with the same extractor: the second file shows whether the helper that answered
        // wrongly has been replaced.
        for (int i = 0; i < 2; ++i) {
            const Extraction read = extractWith(extractor, QStringLiteral("a.txt"));
            QCOMPARE(read.failure, QStringLiteral("손상된 문서입니다: 읽은 결과를 알아볼 수 없습니다"));
            QCOMPARE(read.text, QString());
        }
        // Two files, two starts. A wrong answer is thus not asked for again with a new helper:
        // that would leave more lines here. Keeping the old helper would leave just one.
        QCOMPARE(readFile(dir.filePath(QStringLiteral("starts"))), QByteArray("started\nstarted\n"));
    }

    // A helper that ends in the middle of an answer leaves its half line behind: the new helper's
    // answers are read from a clean start, so the file is read once more, whole.
    void aHelperEndedMidAnswerLeavesNothingForTheNext() {
        if (rules().style() == paths::Style::Windows) {
            QSKIP("the stand-in helper is a shell script");
        }
        QTemporaryDir dir;
        const QString helper = dir.filePath(QStringLiteral("helper.sh"));
        // The first start reads the request's id, prints the beginning of an answer with no line
        // end, and exits. Any later start answers whole. The sed expression takes the digits after
        // {"id": at the start of the line, so it depends on requests beginning with their id.
        writeFile(helper, "#!/bin/sh\n"
                          "echo started >> \"$1/starts\"\n"
                          "starts=$(wc -l < \"$1/starts\")\n"
                          "while read -r line; do\n"
                          "  id=$(printf '%s' \"$line\" | sed 's/^{\"id\":\\([0-9]*\\).*/\\1/')\n"
                          "  if [ \"$starts\" -eq 1 ]; then printf '{\"id\":%s,\"text\":\"cu' \"$id\"; exit 3; fi\n"
                          "  printf '{\"id\":%s,\"text\":\"whole\"}\\n' \"$id\"\n"
                          "done\n");
        QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        DocumentExtractor extractor(helper, dir.path());
        // A single call. Both the failure of the first helper and the second try happen inside it.
        const Extraction read = extractWith(extractor, QStringLiteral("a.txt"));
        QCOMPARE(read.failure, QString());
        // If the half line were kept, the next answer would be read as {"id":…,"text":"cu{"id":…
        // and be no valid answer. The text shows that the buffer was emptied.
        QCOMPARE(read.text, QStringLiteral("whole"));
        // Two starts for one file: unlike a wrong answer, a helper that ends midway gets its file
        // read once more.
        QCOMPARE(readFile(dir.filePath(QStringLiteral("starts"))), QByteArray("started\nstarted\n"));
    }

    void missingHelperIsAReasonToo() {
        // The document itself is a good one. The failure to start the process comes back as the
        // reason of an ordinary extraction, so callers need no second way of handling errors.
        DocumentExtractor extractor(QStringLiteral("/nonexistent/quorvia-extract"), QStringLiteral(QUORVIA_TEST_DATA "/documents"));
        QVERIFY(extractWith(extractor, QStringLiteral("표.hwp")).failure.contains(QStringLiteral("시작할 수 없습니다")));
    }

    // New and changed documents are read, gone ones forgotten, failures kept until their file changes.
    void indexFollowsTheRoot() {
        // Three documents lie in the category folders HWP and DOC, and two text files lie where
        // the index mustn't look. The passes below each take a fresh scan of the root and are
        // waited for until the indexer is idle.
        TemporaryRoot root;
        const QString table = root.at(QStringLiteral("HWP/표.hwp"));
        const QString secret = root.at(QStringLiteral("HWP/암호.hwp"));
        const QString word = root.at(QStringLiteral("DOC/2024/보고.docx"));
        writeFile(table, readFile(sample(QStringLiteral("표.hwp"))));
        // A document locked with a password: it can't be read, and serves to show how a failure is
        // kept.
        writeFile(secret, readFile(QStringLiteral(QUORVIA_TEST_DATA "/documents2/암호-12345.hwp")));
        writeFile(word, readFile(sample(QStringLiteral("test02.docx"))));
        // Text beside media or outside the category folders is no document of the index.
        writeFile(root.at(QStringLiteral("MP3/가사.txt")), "ABC");
        // Both stray files hold "ABC", so if either were indexed, the search of the kind txt
        // further down would find it.
        writeFile(root.at(QStringLiteral("기타/메모.txt")), "ABC");
        DocumentIndexer indexer(root.ws, QStringLiteral(QUORVIA_EXTRACT));
        QStringList lines;
        // Connected before the first update, so that the line with the starting count isn't
        // missed.
        connect(&indexer, &DocumentIndexer::progressChanged, this, [&] { lines << indexer.progressLine(); });
        const QStringList files{table, secret, word, root.at(QStringLiteral("MP3/가사.txt")),
                                root.at(QStringLiteral("기타/메모.txt"))};
        indexer.update(root.ws.scanRootBlocking({}).files);
        QTRY_VERIFY_WITH_TIMEOUT(indexer.idle(), 60000);
        // Three to read: the table, the locked document and the DOCX. The two stray text files
        // would have made it five.
        QVERIFY2(lines.contains(QStringLiteral("문서 색인 중 0/3")), qPrintable(lines.join(u'|')));
        QCOMPARE(indexer.failure(), QString());

        // Puts each hit into one string, key and snippet, so that a whole result can be compared
        // at once. The search runs elsewhere and is awaited; 0 and 50 are the offset and the
        // limit.
        auto search = [&](const QString& folder, const QStringList& kinds, const QString& query) {
            QStringList found;
            for (const ContentMatch& m : await(indexer.search(folder, kinds, query, 0, 50))) {
                found << m.key + u'|' + m.snippet;
            }
            return found;
        };
        const QStringList hwp{QStringLiteral("hwp"), QStringLiteral("hwpx")};
        // The query is in small letters and the text in capitals, so case is ignored. The key is
        // relative to the root and uses the system's separator. The snippet begins with an
        // ellipsis because the line is cut from within the text.
        QCOMPARE(search(root.ws.root(), hwp, QStringLiteral("ghi")), QStringList{join(QStringLiteral("HWP"), QStringLiteral("표.hwp")) + QStringLiteral("|…ABC 123 DEF GHI LMN OPQ STR UVM 123 456")});
        // Two letters are too short for trigrams; they are looked for all the same.
        QCOMPARE(search(root.ws.root(), hwp, QStringLiteral("표")).size(), 1);
        QCOMPARE(search(root.ws.root(), {QStringLiteral("txt")}, QStringLiteral("ABC")), QStringList{});
        // The folder is given as a full path and limits the search to what lies in it: the
        // document is under 2024, so the same query under 2025 finds nothing.
        QCOMPARE(search(root.at(QStringLiteral("DOC/2024")), {QStringLiteral("docx")}, QStringLiteral("Ryan")).size(), 1);
        QCOMPARE(search(root.at(QStringLiteral("DOC/2025")), {QStringLiteral("docx")}, QStringLiteral("Ryan")).size(), 0);
        // Reading the locked document gives its reason, not an empty text.
        QCOMPARE(await(indexer.read(secret)).failure, QStringLiteral("암호가 걸린 문서입니다"));

        // Unchanged: nothing is read again, the failure included.
        lines.clear();
        indexer.update(root.ws.scanRootBlocking({}).files);
        QTRY_VERIFY_WITH_TIMEOUT(indexer.idle(), 60000);
        // The failed document counts as known too. Were failures tried again at each pass, a line
        // of progress would appear here.
        QVERIFY2(!lines.join(QString()).contains(QStringLiteral("문서 색인 중")), qPrintable(lines.join(u'|')));

        // A changed file is read again; a removed one leaves the index.
        writeFile(table, readFile(sample(QStringLiteral("머리글꼬리글.hwp"))));
        // Removed before the scan, so the file is simply missing from the list that the next
        // update gets. That absence is how the indexer learns of it.
        QFile::remove(word);
        lines.clear();
        indexer.update(root.ws.scanRootBlocking({}).files);
        QTRY_VERIFY_WITH_TIMEOUT(indexer.idle(), 60000);
        // Only the changed table has to be read. A removal is no reading, and the locked document
        // is still as it was.
        QVERIFY2(lines.contains(QStringLiteral("문서 색인 중 0/1")), qPrintable(lines.join(u'|')));
        // The old text must be gone and the new one found, so a changed document replaces its
        // earlier entry and isn't added beside it. The removed DOCX is no longer found at all.
        QCOMPARE(search(root.ws.root(), hwp, QStringLiteral("ghi")), QStringList{});
        QCOMPARE(search(root.ws.root(), hwp, QStringLiteral("개요1")).size(), 1);
        QCOMPARE(search(root.ws.root(), {QStringLiteral("docx")}, QStringLiteral("Ryan")), QStringList{});
    }

    // A folder of documents swapped for a link to an outside folder of documents with the same
    // names: exactly between the indexer's decision and the helper's open, and again and again
    // while a pass runs. Nothing outside is indexed; once the folder is back, its own text is.
    void swappedFolderIsNeverIndexed_data() {
        // True swaps the folder once, at a known step of the indexer. False has another object
        // swap it back and forth during the pass.
        QTest::addColumn<bool>("atTheStep");
        QTest::addColumn<int>("documents");
        QTest::newRow("at the request") << true << 6;
        QTest::newRow("swapped in a loop") << false << 300;
    }

    void swappedFolderIsNeverIndexed() {
        QFETCH(bool, atTheStep);
        QFETCH(int, documents);
        QUORVIA_SKIP_UNLESS_SUPPORTED(linksUnsupported());
        TemporaryRoot root;
        QTemporaryDir outside;
        const QString folder = root.at(QStringLiteral("DOC/swap"));
        const QString held = root.at(QStringLiteral("DOC/swap-held"));
        QStringList files;
        for (int i = 0; i < documents; ++i) {
            const QString name = QStringLiteral("d%1.txt").arg(i, 4, 10, QChar(u'0'));
            writeFile(join(folder, name), "insideword " + QByteArray::number(i));
            // The outside files have the same names but a longer text, so they differ from their
            // namesakes in size as well as in content.
            writeFile(join(outside.path(), name), "outsideword " + QByteArray::number(i) + " longer than the inside");
            files << join(folder, name);
        }
        DocumentIndexer indexer(root.ws, QStringLiteral(QUORVIA_EXTRACT));
        // Atomic because the hook may be called from the indexer's own thread. The exchange lets
        // just the first request do the swap; a second one would try to rename the link onto the
        // folder already held.
        std::atomic<bool> swapped = false;
        StepHook hook([&](std::string_view step) {
            if (atTheStep && step == "documents.request" && !swapped.exchange(true)) {
                swapForLink(folder, held, outside.path());
            }
        });
        {
            // Made just for the loop variant, and before the update, so that the swapping is under
            // way while documents are read.
            std::optional<FolderSwapper> swapper;
            if (!atTheStep) {
                swapper.emplace(folder, held, outside.path());
            }
            indexer.update(root.ws.scanRootBlocking({}).files);
            QTRY_VERIFY_WITH_TIMEOUT(indexer.idle(), 120000);
            if (swapper) {
                // Stopped once the pass is over: the checks and the second pass need the real
                // folder to stay in its place.
                swapper->stop();
            }
        }
        if (atTheStep) {
            // Proves that the step was reached. Without a swap the checks that follow would pass
            // without having tested anything.
            QVERIFY(swapped);
            swapBack(folder, held);
        }
        QCOMPARE(indexer.failure(), QString());
        // Looks into the database file itself, so a row with outside text counts even if no search
        // would list it. The search is asked as well on the next line.
        QCOMPARE(rowsHolding(indexer.databaseFile(), QStringLiteral("outsideword")), 0);
        QCOMPARE(await(indexer.search(root.ws.root(), {QStringLiteral("txt")}, QStringLiteral("outsideword"), 0, 50)).size(), 0);

        // With the folder back, a second pass has to take up every document the first one missed.
        // The count of rows must then equal the number of files, with still nothing from outside.
        indexer.update(root.ws.scanRootBlocking({}).files);
        QTRY_VERIFY_WITH_TIMEOUT(indexer.idle(), 120000);
        QCOMPARE(rowsHolding(indexer.databaseFile(), QStringLiteral("insideword")), documents);
        QCOMPARE(rowsHolding(indexer.databaseFile(), QStringLiteral("outsideword")), 0);
    }

    // A name with a line break is one request: the helper reads no file named by its second
    // line (here one in the app's working folder), and each later document gets its own text.
    void nameWithLineBreakIsOneRequest() {
        if (rules().style() == paths::Style::Windows) {
            QSKIP("Windows names hold no line break");
        }
        TemporaryRoot root;
        QTemporaryDir working;
        // A child process inherits the working folder. A helper that took the second half of the
        // name for a request of its own would find this file by its relative name.
        writeFile(working.filePath(QStringLiteral("outside_secret.txt")), "secretword of the working folder");
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(working.path()));
        // Put back even when a check fails and the slot returns early, since the working folder
        // belongs to the whole process. The guard is declared after the temporary folder and runs
        // before that is deleted.
        const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
        // If the first name were sent as it is, the helper would see two requests, "a" and
        // "outside_secret.txt", and give two answers. The answer meant for one document would then
        // go to the next, which is why two plain documents follow.
        const QList<std::pair<QString, QString>> documents{{QStringLiteral("a\noutside_secret.txt"), QStringLiteral("alphaword")},
                                                           {QStringLiteral("b.txt"), QStringLiteral("bravoword")},
                                                           {QStringLiteral("c.txt"), QStringLiteral("charlieword")}};
        QStringList files;
        for (const auto& [name, word] : documents) {
            files << root.at(QStringLiteral("DOC/") + name);
            writeFile(files.last(), "own text: " + word.toUtf8());
        }
        DocumentIndexer indexer(root.ws, QStringLiteral(QUORVIA_EXTRACT));
        indexer.update(root.ws.scanRootBlocking({}).files);
        QTRY_VERIFY_WITH_TIMEOUT(indexer.idle(), 60000);
        // No row may hold the text of the file in the working folder.
        QCOMPARE(rowsHolding(indexer.databaseFile(), QStringLiteral("secretword")), 0);
        for (const auto& [name, word] : documents) {
            const QList<ContentMatch> found = await(indexer.search(root.ws.root(), {QStringLiteral("txt")}, word, 0, 50));
            // Exactly one hit under the document's own name: a shifted answer would show as a
            // wrong key or a missing hit. The size is checked first because the next line takes
            // the first element.
            QCOMPARE(found.size(), 1);
            QCOMPARE(found.first().key, join(QStringLiteral("DOC"), name));
        }
    }

    // A preview queued behind another, its folder swapped for a link once its turn comes (long
    // after the click's check): it shows why it can't be read, never the outside file's text.
    void queuedPreviewOfSwappedFolderShowsTheReason() {
        QUORVIA_SKIP_UNLESS_SUPPORTED(linksUnsupported());
        TemporaryRootWithDatabase root;
        QTemporaryDir outside;
        const QString folder = root.at(QStringLiteral("DOC/swap"));
        const QString held = root.at(QStringLiteral("DOC/swap-held"));
        const QString first = root.at(QStringLiteral("DOC/first.txt"));
        const QString chosen = join(folder, QStringLiteral("chosen.txt"));
        writeFile(first, "first document");
        writeFile(chosen, "inside text");
        writeFile(join(outside.path(), QStringLiteral("chosen.txt")), "outsideword, longer than the inside text");
        // Opening a document also hands it to the system's program. The recorder takes that call,
        // so nothing is started during the test.
        services::setProgramOpener(std::make_shared<RecordingOpener>());
        setDb(root.db);
        ShellController shell(root.ws, QString());
        // Being idle could also hold before the first pass has begun, so at least one finished
        // pass is asked for too.
        QTRY_VERIFY_WITH_TIMEOUT(shell.idle() && shell.documents()->idle() && shell.passes() > 0, 60000);
        shell.selectCategory(QStringLiteral("DOC"));

        // Set before the end in any case: a failed check leaves no reader waiting.
        std::promise<void> queued;
        // The hook waits on this until the second preview has been asked for. The future is taken
        // once from the promise and shared, as the hook may look at it more than once.
        std::shared_future<void> chosenQueued = queued.get_future().share();
        // If a check fails early, the guard still releases the waiting reader. It is declared
        // after the shell and so runs before the shell is destroyed; otherwise the shell could
        // wait for a reader that never goes on.
        auto release = qScopeGuard([&] { queued.set_value(); });
        std::atomic<int> previews = 0;
        StepHook hook([&](std::string_view step) {
            if (step != "documents.preview") {
                return;
            }
            // The first preview blocks at this step, which keeps the second in the queue. When the
            // second's turn comes the folder is swapped, well after open() has looked at the path.
            if (++previews == 1) {
                chosenQueued.wait(); // the first preview holds the reader until the second is queued
            } else {
                swapForLink(folder, held, outside.path());
            }
        });
        // Both are opened while the reader is held by the first, so the second can't have begun by
        // the time the promise is fulfilled.
        await(shell.open(first));
        await(shell.open(chosen));
        // The guard is called off first: setting a promise a second time throws.
        release.dismiss();
        queued.set_value();
        QTRY_VERIFY_WITH_TIMEOUT(!shell.preview().contains(QStringLiteral("문서 내용을 읽는 중")), 30000);
        // The text is taken before the folder is put back, and the folder is put back before the
        // checks. A failing check then doesn't leave the link in place.
        const QString preview = shell.preview();
        swapBack(folder, held);
        // Exactly two previews: fewer would mean that the swap didn't happen, more that a third
        // reading ran after it.
        QCOMPARE(previews.load(), 2);
        // The first line names the chosen document, so the text is the second preview's and not
        // one left over from the first.
        QVERIFY2(preview.startsWith(chosen + u'\n'), qPrintable(preview));
        QVERIFY2(preview.contains(QStringLiteral("외부 연결은 사용할 수 없습니다")), qPrintable(preview));
        QVERIFY2(!preview.contains(QStringLiteral("outsideword")), qPrintable(preview));
    }

    // Initial consonants find notes by their titles' syllables, decomposed ones included, also
    // beside syllables typed whole; the list and its count agree.
    void notesSearchTakesInitialConsonants() {
        TemporaryRootWithDatabase root;
        QList<NotesCompanion> rows;
        // The third title is split into its single letters by normalization form D. A search that
        // compares composed syllables alone would miss it.
        for (const QString& title : {QStringLiteral("주간 보고서"), QStringLiteral("회의록"),
                                     QStringLiteral("보고서").normalized(QString::NormalizationForm_D)}) {
            rows << NotesCompanion::insert(title, QStringLiteral("본문"), QString(), QStringLiteral("s"));
        }
        await(root.db.insertNotes(rows));
        // ㅂㄱㅅ are the initials of 보고서, which stands in the first title and, decomposed, in the
        // third. ㅎㅇ begins 회의록 and finds that note alone.
        QCOMPARE(await(root.db.searchNotes(QStringLiteral("ㅂㄱㅅ"))).size(), 2);
        QCOMPARE(await(root.db.searchNotes(QStringLiteral("ㅎㅇ"))).size(), 1);
        // The folder is the fourth value given to each inserted row, so the filter leaves all
        // three notes in and the query alone decides.
        const NotesListFilter filter{.query = QStringLiteral("ㅂㄱㅅ"), .folder = QStringLiteral("s")};
        QCOMPARE(await(root.db.countNotes(filter)), 2);
        QCOMPARE(await(root.db.notesPage(filter, std::nullopt, 100)).notes.size(), 2);
        // A consonant followed by a whole syllable: ㅂ고 fits 보고 in two titles. ㅂ회 fits none, since
        // no title has a syllable in ㅂ directly before 회.
        QCOMPARE(await(root.db.searchNotes(QStringLiteral("ㅂ고"))).size(), 2);
        QCOMPARE(await(root.db.searchNotes(QStringLiteral("ㅂ회"))).size(), 0);
    }

    // The file view: path matches first, then documents by their text with their line.
    void fileSearchFindsContentsAfterNames() {
        TemporaryRootWithDatabase root;
        // Four HWP documents with separate parts: one holds GHI in its text, one has it in its
        // name, one is for the initials and the preview, and one is cut short.
        writeFile(root.at(QStringLiteral("HWP/표.hwp")), readFile(sample(QStringLiteral("표.hwp"))));
        writeFile(root.at(QStringLiteral("HWP/GHI 목록.hwpx")), readFile(sample(QStringLiteral("HeaderFooter.hwpx"))));
        writeFile(root.at(QStringLiteral("HWP/기타.hwp")), readFile(sample(QStringLiteral("각주미주.hwp"))));
        const QByteArray guide = readFile(QStringLiteral(QUORVIA_TEST_DATA "/documents2/hancom-distribution-guide.hwp"));
        // The body stream of the guide is cut, so its beginning can still be read but the whole
        // can't.
        writeFile(root.at(QStringLiteral("HWP/잘린 안내.hwp")), withStreamCut(guide, QStringLiteral("ViewText/Section0"), 5000));
        // 130 documents with one common word are more than the list's first page of 100, so the
        // rest has to be fetched.
        for (int i = 0; i < 130; ++i) {
            writeFile(root.at(QStringLiteral("MD/메모 %1.md").arg(i)), "# 메모\n공통낱말 " + QByteArray::number(i));
        }
        // The services own the recorder through the shared pointer. The raw pointer is kept to
        // look at the opened files later, and is good while the services hold the recorder.
        auto* opener = new RecordingOpener;
        services::setProgramOpener(std::shared_ptr<ProgramOpener>(opener));
        setDb(root.db);
        ShellController shell(root.ws, QString());
        QTRY_VERIFY_WITH_TIMEOUT(shell.idle() && shell.documents()->idle() && shell.passes() > 0, 60000);
        shell.selectCategory(QStringLiteral("HWP"));
        shell.setQuery(QStringLiteral("GHI"));
        // The first is found by its path and the second by its text, and that order is part of
        // what is checked. The comparison is tried repeatedly because the hits from the index come
        // later than those from the names.
        const QStringList expected{root.at(QStringLiteral("HWP/GHI 목록.hwpx")), root.at(QStringLiteral("HWP/표.hwp"))};
        QTRY_COMPARE(shell.listedFiles(), expected);
        FileListModel* list = shell.fileList();
        // A row found by its path carries no matched word. A row found by its text has the word to
        // mark, and its line from the document as the subtitle.
        QCOMPARE(list->index(0).data(MatchRole), QVariant());
        QCOMPARE(list->index(1).data(MatchRole).toString(), QStringLiteral("GHI"));
        QVERIFY(list->index(1).data(SubtitleRole).toString().contains(QStringLiteral("DEF GHI LMN")));
        // A row found by its text shows its name and folder, the line beneath; the count is the index's.
        QCOMPARE(list->index(1, 0).data().toString(), QStringLiteral("표.hwp"));
        QCOMPARE(list->index(1, 1).data().toString(), QStringLiteral("HWP"));
        QVERIFY2(shell.countLine().startsWith(QStringLiteral("2개 파일")), qPrintable(shell.countLine()));

        // Documents found by their text come a page at a time, as the list scrolls.
        shell.selectCategory(QStringLiteral("MD"));
        shell.setQuery(QStringLiteral("공통낱말"));
        QTRY_COMPARE(shell.listedFiles().size(), 100);
        // The list reports that more can be fetched until the last page is in. The view asks in
        // the same way when it is scrolled to the end.
        QVERIFY(list->canFetchMore({}));
        list->fetchMore({});
        // The second page brings the remaining 30 and ends the fetching.
        QTRY_COMPARE(shell.listedFiles().size(), 130);
        QVERIFY(!list->canFetchMore({}));
        const QStringList paged = shell.listedFiles();
        // As a set there are still 130, so the pages neither overlap nor repeat a file.
        QCOMPARE(QSet<QString>(paged.begin(), paged.end()).size(), 130);
        shell.selectCategory(QStringLiteral("HWP"));

        // Hangul initial consonants find names by their syllables.
        shell.setQuery(QStringLiteral("ㄱㅌ"));
        // ㄱㅌ are the initials of 기타. None of the other HWP names has these two side by side.
        QTRY_COMPARE(shell.listedFiles(), QStringList{root.at(QStringLiteral("HWP/기타.hwp"))});

        // The chosen document's text shows in the preview under its path and size.
        await(shell.open(root.at(QStringLiteral("HWP/기타.hwp"))));
        QTRY_VERIFY(shell.preview().contains(QStringLiteral("sssd")));
        // The preview's lines are fixed: first the full path, then the size, then the notice of a
        // partial reading if there is one, then the text.
        QVERIFY(shell.preview().startsWith(root.at(QStringLiteral("HWP/기타.hwp")) + QStringLiteral("\n")));
        QVERIFY(shell.preview().section(u'\n', 1, 1).endsWith(QStringLiteral("KB")));
        // Opening once calls the program once, for this very path. The searches and selections
        // before it opened nothing.
        QCOMPARE(opener->opened, QStringList{root.at(QStringLiteral("HWP/기타.hwp"))});
        const QString partly = QStringLiteral("문서의 일부만 읽었습니다");
        // A document read whole has no such notice.
        QVERIFY(!shell.preview().contains(partly));

        // A document of which only a part could be read says so under its size.
        await(shell.open(root.at(QStringLiteral("HWP/잘린 안내.hwp"))));
        QTRY_VERIFY(shell.preview().contains(QStringLiteral("Hwp Document File Formats")));
        // The notice is compared as the whole third line, so it can't be mistaken for words of the
        // document.
        QVERIFY2(shell.preview().section(u'\n', 2, 2) == partly, qPrintable(shell.preview().left(300)));
    }
    // The contents index answers the search's rule for words of every length, exactly, from its
    // terms (no scan): the documents found, their count, and a line that holds the match.
    void contentsSearchFollowsTheRule_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("two syllables") << QStringLiteral("계약") << QStringLiteral("이번 계약서 검토") << true;
        QTest::newRow("two syllables, another word") << QStringLiteral("계약") << QStringLiteral("이번 계획서 검토") << false;
        // Spaces between Hangul syllables don't count: 회의 is found although the text has 회 의록.
        QTest::newRow("two syllables, spaced apart") << QStringLiteral("회의") << QStringLiteral("주간 회 의록") << true;
        QTest::newRow("one syllable") << QStringLiteral("표") << QStringLiteral("별첨 표 1") << true;
        // 보 has no final consonant yet, so it also stands for the syllables it may become: 복 and 본
        // in 복사본.
        QTest::newRow("one syllable still being typed") << QStringLiteral("보") << QStringLiteral("분기 결산 복사본") << true;
        QTest::newRow("one syllable, absent") << QStringLiteral("표") << QStringLiteral("별첨 그림 1") << false;
        QTest::newRow("one Latin letter") << "q" << "the quarterly" << true;
        QTest::newRow("spacing left out") << QStringLiteral("사업계획서") << QStringLiteral("2024 사업 계획서 초안") << true;
        QTest::newRow("words in any order") << QStringLiteral("검토 계약") << QStringLiteral("이번 계약서 검토") << true;
        QTest::newRow("one word missing") << QStringLiteral("계약 해지") << QStringLiteral("이번 계약서 검토") << false;
        // The initials of 계약서 are ㄱ, ㅇ, ㅅ. In the next row the text itself holds single
        // consonants, which must match as they are.
        QTest::newRow("initials") << QStringLiteral("ㄱㅇㅅ") << QStringLiteral("이번 계약서 검토") << true;
        QTest::newRow("consonants as typed") << QStringLiteral("ㅋㅋ") << QStringLiteral("좋아요 ㅋㅋㅋ") << true;
        // While 보고서 is typed, the ㅅ of 서 first joins 고 as its final and gives 곳. The search takes
        // that ㅅ for the next syllable's initial as well.
        QTest::newRow("a final still being typed") << QStringLiteral("보곳") << QStringLiteral("주간 보고서") << true;
        // On the Korean keyboard r, h, k, d, t, j, r are ㄱ, ㅗ, ㅏ, ㅇ, ㅅ, ㅓ, ㄱ, which make 광석. This
        // is a query typed with the keyboard left in Latin mode.
        QTest::newRow("the 2-set layout") << "rhkdtjr" << QStringLiteral("광석 채굴") << true;
        QTest::newRow("ASCII case") << "REPORT" << "annual report" << true;
        // The space counts here because it stands beside a Latin letter; between two Hangul
        // syllables it would be left out.
        QTest::newRow("not across a space the key keeps") << QStringLiteral("a보") << QStringLiteral("a 보다") << false;
        // The match stands after 2000 × 3 = 6000 characters. The line shown has to be taken from
        // around it, not from the beginning.
        QTest::newRow("far into a long text") << QStringLiteral("결론") << QString(QStringLiteral("서론 ")).repeated(2000) + QStringLiteral("결론입니다") << true;
    }
    void contentsSearchFollowsTheRule() {
        QFETCH(QString, query);
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QTemporaryDir dir;
        DocumentStore store(dir.filePath(QStringLiteral("documents.sqlite")));
        store.put(QStringLiteral("DOC/a.txt"), QStringLiteral("txt"), QStringLiteral("1:1"), Extraction{.text = text});
        // A second document that fits no row's query, so a search that returned everything would
        // be caught.
        store.put(QStringLiteral("DOC/other.txt"), QStringLiteral("txt"), QStringLiteral("1:2"),
                  Extraction{.text = QStringLiteral("무관한 내용 zzz")});
        const QStringList kinds{QStringLiteral("txt")};
        const QList<ContentMatch> found = store.search(QString(), kinds, query, 0, 10);
        QCOMPARE(found.size(), expected ? 1 : 0);
        // The count is worked out separately from the list of hits, and the two must agree in
        // every row.
        QCOMPARE(store.count(QString(), kinds, query), expected ? 1 : 0);
        if (expected) {
            QCOMPARE(found.first().key, QStringLiteral("DOC/a.txt"));
            // The line holds what matched, marked as the row marks it.
            QVERIFY2(!matchedRanges(SearchQuery(query), found.first().snippet).isEmpty(), qPrintable(found.first().snippet));
            QVERIFY(found.first().snippet.size() <= 130);
        }
    }

    // Documents whose name matches come first, then those that hold the words most often, then
    // the newest; the count may leave out those the file view lists by their path.
    void contentsAreOrderedByRelevance() {
        QTemporaryDir dir;
        DocumentStore store(dir.filePath(QStringLiteral("documents.sqlite")));
        const QStringList kinds{QStringLiteral("txt")};
        // Keys as the indexer makes them, with the system's separator.
        const auto keyOf = [](const char* key) { return QString::fromUtf8(key).replace(u'/', documentKeySeparator()); };
        // The number after the colon in the stamp is the time of the change, by which equally good
        // hits are ordered. The 10 before it is the same for all, so it can't decide anything.
        const auto put = [&](const char* key, qint64 modified, const QString& text) {
            store.put(keyOf(key), QStringLiteral("txt"), QStringLiteral("10:%1").arg(modified), Extraction{.text = text});
        };
        // The document with 계약 in its name is the oldest, and the one with three mentions is older
        // than both with one. Ordering by time alone would therefore give a different list.
        put("DOC/once old.txt", 100, QStringLiteral("계약 한 번"));
        put("DOC/three.txt", 50, QStringLiteral("계약 계약 그리고 계약"));
        put("DOC/계약 목록.txt", 10, QStringLiteral("계약 한 번"));
        put("DOC/once new.txt", 200, QStringLiteral("계약 한 번"));
        put("DOC/none.txt", 300, QStringLiteral("계획 한 번"));
        // In another folder and with the most mentions: it would come before three.txt if the
        // folder didn't limit the search.
        put("MD/elsewhere.txt", 400, QStringLiteral("계약 계약 계약 계약"));
        QStringList keys;
        for (const ContentMatch& m : store.search(QStringLiteral("DOC"), kinds, QStringLiteral("계약"), 0, 10)) {
            keys << m.key;
        }
        QCOMPARE(keys, (QStringList{keyOf("DOC/계약 목록.txt"), keyOf("DOC/three.txt"), keyOf("DOC/once new.txt"), keyOf("DOC/once old.txt")}));
        // Offset 2 and limit 1 give the third hit of the same order, so pages continue where the
        // last one stopped.
        QCOMPARE(store.search(QStringLiteral("DOC"), kinds, QStringLiteral("계약"), 2, 1).constFirst().key, keyOf("DOC/once new.txt"));
        QCOMPARE(store.count(QStringLiteral("DOC"), kinds, QStringLiteral("계약")), 4);
        // Leaving out documents whose name matches takes 계약 목록.txt away: 4 - 1 = 3. The file view
        // lists that one by its path already, so adding both numbers doesn't count it twice.
        QCOMPARE(store.count(QStringLiteral("DOC"), kinds, QStringLiteral("계약"), false), 3);
        // With no folder the one in MD is counted as well, which makes five.
        QCOMPARE(store.count(QString(), kinds, QStringLiteral("계약")), 5);
        // A document read again is found by its new text only.
        put("DOC/three.txt", 60, QStringLiteral("해지"));
        QCOMPARE(store.count(QString(), kinds, QStringLiteral("계약")), 4);
        QCOMPARE(store.count(QString(), kinds, QStringLiteral("해지")), 1);
        // The terms must go together with the document, or the word would still be found after the
        // removal.
        store.remove(keyOf("DOC/three.txt"));
        QCOMPARE(store.count(QString(), kinds, QStringLiteral("해지")), 0);
    }

    // A document of which only a part was read (a cut HWP's preview text) stays marked so in the
    // index. An index of the layout before, which did not say, keeps its documents and reads again
    // those of the kinds that can be read in part.
    void aPartReadStaysMarkedAndTheLayoutBeforeTakesItsStep() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("documents.sqlite"));
        sqlite3* raw = nullptr;
        QCOMPARE(sqlite3_open(file.toUtf8().constData(), &raw), SQLITE_OK);
        // The terms table names a tokenizer of the application, and SQLite knows tokenizers per
        // connection. Without this the script below would fail at that table.
        QVERIFY(registerTermsTokenizer(raw));
        // Layout 2 written by hand: a DOCX, an HWP read with text, and an HWP with a failure. The
        // terms table keeps no text of its own but refers to document_text by row id, so it has to
        // be filled by a statement of its own.
        const char* before = R"sql(
CREATE TABLE documents(id INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE, kind TEXT NOT NULL, stamp TEXT NOT NULL,
  modified INTEGER NOT NULL DEFAULT 0, pages INTEGER, truncated INTEGER NOT NULL DEFAULT 0, failure TEXT);
CREATE TABLE document_text(id INTEGER PRIMARY KEY, name TEXT NOT NULL, body TEXT NOT NULL);
CREATE VIRTUAL TABLE document_terms USING fts5(name, body, content = 'document_text', content_rowid = 'id',
  tokenize = 'quorvia_key');
INSERT INTO documents(id, key, kind, stamp) VALUES(1, 'DOC/a.docx', 'docx', '1:1'), (2, 'HWP/b.hwp', 'hwp', '2:2');
INSERT INTO documents(id, key, kind, stamp, failure) VALUES(3, 'HWP/c.hwp', 'hwp', '3:3', '암호가 걸린 문서입니다');
INSERT INTO document_text(id, name, body) VALUES(1, 'DOC/a.docx', '계약서'), (2, 'HWP/b.hwp', '계약 미리 보기');
INSERT INTO document_terms(rowid, name, body) SELECT id, name, body FROM document_text;
PRAGMA user_version = 2;
)sql";
        QCOMPARE(sqlite3_exec(raw, before, nullptr, nullptr, nullptr), SQLITE_OK);
        // Closed before the store opens the file, so that the store meets it as a finished
        // database with no other connection.
        sqlite3_close(raw);
        {
            DocumentStore store(file);
            // The layout before is brought up to date in place. A rebuild would have thrown away
            // the three documents.
            QVERIFY(!store.rebuilt());
            const QHash<QString, QString> stamps = store.stamps();
            // The DOCX keeps its stamp and isn't read again. The HWP with text has lost its stamp,
            // so it differs from any file's and the next pass reads it. The locked one keeps its
            // stamp and its failure.
            QCOMPARE(stamps.value(QStringLiteral("DOC/a.docx")), QStringLiteral("1:1"));
            QCOMPARE(stamps.value(QStringLiteral("HWP/b.hwp")), QString());
            QCOMPARE(stamps.value(QStringLiteral("HWP/c.hwp")), QStringLiteral("3:3"));
            // The HWP that waits for its new reading can still be found by its old text until
            // then.
            QCOMPARE(store.count(QString(), {QStringLiteral("docx"), QStringLiteral("hwp")}, QStringLiteral("계약")), 2);
            // Plays the indexer's part: the same stamp as before, now with the mark of a partial
            // reading.
            store.put(QStringLiteral("HWP/b.hwp"), QStringLiteral("hwp"), QStringLiteral("2:2"),
                      Extraction{.text = QStringLiteral("계약 미리 보기"), .partial = true});
        }
        QCOMPARE(sqlite3_open(file.toUtf8().constData(), &raw), SQLITE_OK);
        int version = 0;
        // sqlite3_exec hands each column over as text, so the number is converted here. Returning
        // anything but 0 would stop the query with an error.
        sqlite3_exec(raw, "PRAGMA user_version", [](void* out, int, char** values, char**) {
            *static_cast<int*>(out) = std::atoi(values[0]);
            return 0;
        }, &version, nullptr);
        sqlite3_close(raw);
        QCOMPARE(version, 3);
        // Opened a second time, so the mark is read from the file and not from what the first
        // store had in memory. The untouched DOCX counts as read whole and has kept its text.
        DocumentStore again(file);
        QCOMPARE(again.document(QStringLiteral("HWP/b.hwp"))->extraction.partial, true);
        QCOMPARE(again.document(QStringLiteral("DOC/a.docx"))->extraction.partial, false);
        QCOMPARE(again.document(QStringLiteral("DOC/a.docx"))->extraction.text, QStringLiteral("계약서"));
    }

    // An index of an earlier layout, or a file that is no database, is emptied and made anew:
    // every document is read again.
    void anEarlierOrDamagedIndexIsRebuilt_data() {
        // A row gives either a script that makes a database or the raw bytes of the file; the
        // other column stays empty.
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QByteArray>("bytes");
        // No version is set, so SQLite reports 0. The table also lacks columns the present layout
        // has.
        QTest::newRow("earlier layout") << QByteArray("CREATE TABLE documents(id INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE, "
                                                      "kind TEXT NOT NULL, stamp TEXT NOT NULL, pages INTEGER, truncated INTEGER "
                                                      "NOT NULL DEFAULT 0, failure TEXT); CREATE VIRTUAL TABLE document_text USING "
                                                      "fts5(body, tokenize = 'trigram'); INSERT INTO documents(key, kind, stamp) "
                                                      "VALUES('DOC/a.txt', 'txt', '1:1'); INSERT INTO document_text(rowid, body) "
                                                      "VALUES(1, 'old text')")
                                        << QByteArray();
        // A version number that is neither the present 3 nor the 2 that can be upgraded.
        QTest::newRow("another version") << QByteArray("CREATE TABLE documents(key TEXT, stamp TEXT); INSERT INTO documents "
                                                       "VALUES('DOC/a.txt', '1:1'); PRAGMA user_version = 7")
                                         << QByteArray();
        // No SQLite header at the start: opening such a file goes well, and the error comes with
        // the first statement that reads it.
        QTest::newRow("not a database") << QByteArray() << QByteArray(8192, '\x5a');
    }
    void anEarlierOrDamagedIndexIsRebuilt() {
        QFETCH(QByteArray, sql);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("documents.sqlite"));
        // The scripts need no tokenizer of the application: trigram is built into FTS5.
        if (!sql.isEmpty()) {
            sqlite3* raw = nullptr;
            sqlite3_open(file.toUtf8().constData(), &raw);
            QCOMPARE(sqlite3_exec(raw, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(raw);
        } else {
            writeFile(file, bytes);
        }
        {
            DocumentStore store(file);
            // With no stamps left, each file counts as new for the next pass.
            QVERIFY(store.stamps().isEmpty());
            store.put(QStringLiteral("DOC/a.txt"), QStringLiteral("txt"), QStringLiteral("1:1"), Extraction{.text = QStringLiteral("새 계약")});
        }
        // The first store is closed by the end of its block. Finding its one document again shows
        // that the rebuilt file is accepted as it stands and isn't emptied a second time.
        DocumentStore again(file);
        QCOMPARE(again.stamps().size(), 1);
        QCOMPARE(again.count(QString(), {QStringLiteral("txt")}, QStringLiteral("계약")), 1);
    }
};

// Unlike the guiless main, this one makes a GUI application, which the fonts and the painting into
// PDF files need.
QTEST_MAIN(DocumentsTest)
#include "test_documents.moc"
