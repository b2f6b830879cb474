// The older binary kinds and RTF, read through the real helper process: Word 6/95, Excel 97,
// PowerPoint 97, RTF, distribution HWP, and an HWP cut short that still has its preview text;
// then hostile and broken inputs given straight to each reader.
#include "documents/compound_file.h"
#include "documents/doc_text.h"
#include "documents/extractor.h"
#include "documents/hwp_text.h"
#include "documents/ppt_text.h"
#include "documents/rtf_text.h"
#include "documents/word6_text.h"
#include "documents/xls_text.h"
#include "test_support.h"

using namespace quorvia;
using namespace quorvia::test;

namespace {

// QUORVIA_TEST_DATA must be a string literal: the preprocessor-supplied path and "/" are joined at
// compile time, and `relative` is appended to them.
QByteArray sample(const QString& relative) { return readFile(QStringLiteral(QUORVIA_TEST_DATA "/") + relative); }

// Word95.doc as a Korean Word 95 writes it: the language Korean (0x0412), and its first words
// ("The quick brown fox", 19 bytes) replaced by as many bytes of CP949.
QByteArray koreanWord95() {
    // The replacement has to keep the byte count. The file refers to its parts by byte position,
    // so a longer or shorter text would shift all that follows and the reader would fail for the
    // wrong reason.
    QByteArray file = sample(QStringLiteral("documents2/Word95.doc"));
    const QByteArray korean = QByteArray::fromHex("c7d1b1b9beee20bff6b5e520393520b9aebcad"); // 한국어 워드 95 문서
    // The FIB is the WordDocument stream's start (0xA5DC, nFib 101).
    const qsizetype fib = file.indexOf(QByteArray::fromHex("dca56500"));
    // The language is stored low byte first, so 0x0412 becomes 0x12 at offset 6 from the FIB's
    // start and 0x04 at offset 7.
    file[fib + 6] = 0x12;
    file[fib + 7] = 0x04;
    // The words are also in a stale copy elsewhere in the file: each is replaced in place.
    file.replace("The quick brown fox", korean);
    return file;
}

// Puts a four-byte header, type then length, both 16 bits and low byte first, before the data:
// record16(0x000A, {}) gives 0A 00 00 00. The length is taken from the data, so a record that lies
// about its size has to be written out by hand, as "record past the stream" does.
QByteArray record16(uint16_t type, const QByteArray& data) {
    QByteArray out;
    out.append(char(type & 0xFF)).append(char(type >> 8));
    out.append(char(data.size() & 0xFF)).append(char(data.size() >> 8));
    return out + data;
}

// Builds an eight-byte header and appends the data. Unlike record16, the caller states the length,
// so that a header can claim more than follows it; honest records must pass the data's real size.
QByteArray pptRecord(uint16_t versionAndInstance, uint16_t type, const QByteArray& data, uint32_t length) {
    QByteArray out;
    out.append(char(versionAndInstance & 0xFF)).append(char(versionAndInstance >> 8));
    out.append(char(type & 0xFF)).append(char(type >> 8));
    return out + le32(length) + data;
}

// A workbook's globals: BOF, the given records, EOF.
QByteArray workbook(const QByteArray& records) {
    // The opening record carries 0x0600 as its first value, low byte first; the "BIFF5 globals"
    // row differs from it in having 0x0500 there. Header and data take 8 bytes, so `records`
    // starts at offset 8.
    return record16(0x0809, QByteArray::fromHex("00060500")) + records + record16(0x000A, {});
}

// A WordDocument stream of Word 6 with its text range at 0x200.
QByteArray word6Stream(uint32_t fcMac, uint16_t flags = 0) {
    // The header fills exactly 0x200 bytes, so the appended text starts at 0x200. "Word six
    // text\r" is 14 bytes, which puts its end at 0x20E: the `fcMac` that rows with a sound text
    // range pass.
    QByteArray w(0x200, '\0');
    w[0] = char(0xDC), w[1] = char(0xA5), w[2] = 101;
    // The flags are split low byte first: 0x0004 lands in byte 0x0A, 0x0100 sets the lowest bit of
    // byte 0x0B.
    w[0x0A] = char(flags & 0xFF), w[0x0B] = char(flags >> 8);
    // Writes the start and the end of the text range over eight existing bytes. Replacing like for
    // like keeps the header at 0x200 bytes; otherwise the text would no longer begin where the
    // range says.
    w.replace(0x18, 8, le32(0x200) + le32(fcMac));
    return w + "Word six text\r";
}

} // namespace

// Each slot runs once per row of its `_data` partner. The first two pairs write a file and read it
// through DocumentExtractor, so they see its failure text and its partial mark. The last pair
// calls the readers directly in this process, where a refusal arrives as an UnreadableDocument
// exception.
class BinaryKinds : public QObject {
    Q_OBJECT

private slots:
    void samplesGiveTheirWords_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("words"); // found in this order
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<bool>("partial");
        // Kept in a variable because two rows need it: one reads it whole, the last one cut to two
        // thirds.
        const QByteArray hwp = sample(QStringLiteral("documents/distribution.hwp"));
        // Distribution documents: the body in ViewText, decrypted with the key it carries; the
        // words are past the preview text's end.
        QTest::newRow("HWP distribution, Hancom's description of it")
            << "배포용 문서.hwp" << sample(QStringLiteral("documents2/hancom-distribution-guide.hwp"))
            << QStringList{"배포용 문서 데이터 복호화", "offset = (Seed & 0x0f) + sizeof(UINT)",
                           "본문 레코드는 AES-128 ECB를 통해 암호화 되었으므로", "(주) 한글과컴퓨터"}
            << QStringList{QStringLiteral("\r"), QString(QChar(0))} << false;
        QTest::newRow("HWP distribution, a tender notice")
            << "입찰공고.hwp" << hwp
            << QStringList{"1. 입찰에 부치는 사항", "10. 기타사항", "위와 같이 공고함", "강남세움복지관장"}
            << QStringList{QStringLiteral("\r"), QString(QChar(0))} << false;
        QTest::newRow("Word 95") << "Word95.doc" << sample(QStringLiteral("documents2/Word95.doc"))
                                 << QStringList{"The quick brown fox jumps over the lazy dog", "Paragraph 2",
                                                "Has some RED text and some BLUE BOLD text in it.", "Last (4th) paragraph."}
                                 << QStringList{QStringLiteral("\r")} << false;
        // The expected phrase runs from the replaced bytes into the untouched English after them,
        // so it holds only if both decode correctly and nothing is lost where they meet.
        QTest::newRow("Korean Word 95 in CP949") << "한국어.doc" << koreanWord95()
                                                 << QStringList{"한국어 워드 95 문서 jumps over the lazy dog"}
                                                 << QStringList{} << false;
        // Cells of one row are expected with a tab between them, and the first sheet's rows before
        // the second's.
        QTest::newRow("Excel 97, sheet by sheet")
            << "예산표.xls" << sample(QStringLiteral("documents2/예산표.xls"))
            << QStringList{"예산", "항목\t금액", "사무용품 구입\t1250000", "출장 여비\t830000", "인원", "총무과\t김민지"}
            << QStringList{} << false;
        QTest::newRow("PowerPoint 97, slides then notes")
            << "발표.ppt" << sample(QStringLiteral("documents2/발표.ppt"))
            << QStringList{"첫째 쪽 사업 개요", "하천 정비 계획", "둘째 쪽 예산 요약", "발표자 메모 첫째", "발표자 메모 둘째"}
            << QStringList{"Click to edit", "*"} << false;
        QTest::newRow("RTF from LibreOffice (\\u)")
            << "공문.rtf" << sample(QStringLiteral("documents2/공문.rtf"))
            << QStringList{"입찰 공고 안내문", "계약기간은 2025년 1월 1일부터입니다. Quick brown fox.", "구분\t기초금액", "마지막 문단"}
            << QStringList{"?", "DejaVu", "Normal", "LibreOffice"} << false;
        QTest::newRow("RTF from Word") << "formatting.rtf" << sample(QStringLiteral("documents2/formatting.rtf"))
                                       << QStringList{"This is a test of formatting.", "Small Caps", "bold and italics",
                                                      "strikeout", "xsuperscript"}
                                       << QStringList{"Times New Roman", "heading 2", "secret"} << false;
        // A Hangul syllable takes two bytes in code page 949, hence two \'hh escapes. They must be
        // joined before decoding; decoded one by one they would give no Hangul.
        QTest::newRow("RTF in code page 949 (\\'hh)")
            << "한글.rtf" << sample(QStringLiteral("documents2/한글-cp949.rtf"))
            << QStringList{"한글 서식 문서입니다", "Western line 다음 줄 한"} << QStringList{"맑은 고딕", "?"} << false;
        // Cut at two thirds: its directory's last sectors and the small streams' table are gone,
        // the body with them; the preview text is near the start.
        QTest::newRow("HWP cut short, its preview text")
            << "잘린 공고.hwp" << hwp.left(hwp.size() * 2 / 3)
            << QStringList{"강남세움복지관 공고 제 2024-08호", "1. 입찰에 부치는 사항", "4. 제안요청서 작성 방법"}
            << QStringList{QStringLiteral("\r"), QString(QChar(0))} << true;
    }

    void samplesGiveTheirWords() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, words);
        QFETCH(QStringList, absent);
        QFETCH(bool, partial);
        QTemporaryDir dir;
        writeFile(dir.filePath(name), bytes);
        DocumentExtractor extractor(QStringLiteral(QUORVIA_EXTRACT), dir.path());
        const std::optional<Extraction> read = extractor.extract(name);
        // An empty optional is a different outcome from an Extraction that carries a failure. It
        // must be ruled out before the lines below dereference it.
        QVERIFY(read);
        QCOMPARE(read->failure, QString());
        QCOMPARE(read->partial, partial);
        // Position after the last word found. Each search starts there, so the list checks order
        // as well as presence: in the Excel row, "항목\t금액" counts only after the sheet name "예산".
        qsizetype at = 0;
        for (const QString& word : words) {
            const qsizetype found = read->text.indexOf(word, at);
            QVERIFY2(found >= 0, qPrintable(word + QStringLiteral("\n---\n") + read->text.left(600)));
            at = found + word.size();
        }
        // Absent words are looked for in the whole text, whatever their position.
        for (const QString& word : absent) {
            QVERIFY2(!read->text.contains(word), qPrintable(word + QStringLiteral("\n---\n") + read->text.left(600)));
        }
    }

    // A password still holds; a distribution document whose body is cut gives its preview text,
    // marked partial.
    void protectedAndCutHwp_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("text");
        const QByteArray guide = sample(QStringLiteral("documents2/hancom-distribution-guide.hwp"));
        QTest::newRow("password") << sample(QStringLiteral("documents2/암호-12345.hwp"))
                                  << QStringLiteral("암호가 걸린 문서입니다") << QString();
        // Only the body stream is shortened, to its first 5000 bytes, so the preview text stays
        // readable.
        QTest::newRow("distribution, ViewText cut")
            << withStreamCut(guide, QStringLiteral("ViewText/Section0"), 5000) << QString()
            << QStringLiteral("Hwp Document File Formats");
    }

    void protectedAndCutHwp() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, failure);
        QFETCH(QString, text);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("문서.hwp")), bytes);
        DocumentExtractor extractor(QStringLiteral(QUORVIA_EXTRACT), dir.path());
        const std::optional<Extraction> read = extractor.extract(QStringLiteral("문서.hwp"));
        QVERIFY(read);
        QCOMPARE(read->failure, failure);
        // Holds for this table because its rows either fail or give a partial text. A row for a
        // document read whole would need a column of its own.
        QCOMPARE(read->partial, failure.isEmpty());
        QVERIFY2(read->text.contains(text), qPrintable(read->text.left(300)));
    }

    // Each gives its reason, or the part that is there; none hangs or reads past its bytes.
    void brokenAndHostileInputs_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("failure"); // empty: read, with `text` in it
        QTest::addColumn<QString>("text");
        // Failures are compared by their beginning. Rows that give this prefix alone accept
        // whichever reason the reader meets first; the others also pin the reason.
        const QString damaged = QStringLiteral("손상된 문서입니다: ");
        const QByteArray xls = sample(QStringLiteral("documents2/예산표.xls"));
        const QByteArray ppt = sample(QStringLiteral("documents2/발표.ppt"));
        const QByteArray doc95 = sample(QStringLiteral("documents2/Word95.doc"));
        const QByteArray guide = sample(QStringLiteral("documents2/hancom-distribution-guide.hwp"));
        const QByteArray viewText = CompoundFile(guide).stream(QStringLiteral("ViewText/Section0"));
        // The same cut file that protectedAndCutHwp gets a partial text from. Here hwpText alone
        // must refuse it, so falling back to the preview happens outside that reader.
        QTest::newRow("distribution, ViewText cut in its body")
            << "hwp" << withStreamCut(guide, QStringLiteral("ViewText/Section0"), 5000)
            << damaged + QStringLiteral("본문 레코드가 중간에 끊겼습니다") << "";
        // The stream begins with a 4-byte header and 256 bytes of key data. 100 bytes end inside
        // that record; the next rows drop it by skipping 260 bytes, or keep nothing else.
        QTest::newRow("ViewText key record cut") << "viewtext" << viewText.left(100)
                                                 << damaged + QStringLiteral("배포용 문서의 열쇠가 중간에 끊겼습니다") << "";
        QTest::newRow("ViewText without its key record")
            << "viewtext" << viewText.mid(4 + 256) << damaged + QStringLiteral("배포용 문서의 본문 구역에 열쇠가 없습니다") << "";
        QTest::newRow("ViewText, the key alone") << "viewtext" << viewText.left(4 + 256) << damaged << "";
        QByteArray wrongSeed = viewText;
        // Flips one bit of the first byte after the header. Decryption with a wrong key reports no
        // error by itself, so the damage is expected to show when the result is decompressed.
        wrongSeed[4] = char(wrongSeed[4] ^ 1);
        QTest::newRow("ViewText, another seed") << "viewtext" << wrongSeed
                                                 << damaged + QStringLiteral("압축된 본문이 손상되었습니다") << "";
        // Key record, 40 whole 16-byte cipher blocks and 7 bytes of another: 907 bytes.
        QTest::newRow("ViewText, a partial block") << "viewtext" << viewText.left(4 + 256 + 16 * 40 + 7)
                                                    << damaged + QStringLiteral("본문 레코드가 중간에 끊겼습니다") << "";
        QTest::newRow("xls cut") << "xls" << xls.left(xls.size() / 2) << damaged << "";
        QTest::newRow("ppt cut") << "ppt" << ppt.left(ppt.size() / 3) << damaged << "";
        QTest::newRow("Word 95 cut") << "doc" << doc95.left(doc95.size() / 2) << damaged << "";
        // Four billion strings claimed, one there.
        const QByteArray oneString = QByteArray::fromHex("0300") + '\0' + "abc";
        QTest::newRow("SST count huge")
            << "workbook"
            << workbook(record16(0x00FC, le32(0xFFFFFFFF) + le32(0xFFFFFFFF) + oneString) +
                        record16(0x0085, le32(0) + QByteArray::fromHex("0000") + QByteArray::fromHex("0100") + "S"))
            << "" << "";
        // The string claims 0xFFFF characters and two bytes follow. The workbook must still be
        // read without an error.
        QTest::newRow("SST string longer than its records")
            << "workbook" << workbook(record16(0x00FC, le32(1) + le32(1) + QByteArray::fromHex("ffff00") + "ab")) << ""
            << "";
        // The sheet's place is the globals' own start: read once at most, never in a loop.
        QTest::newRow("sheet placed at the globals")
            << "workbook"
            << workbook(record16(0x0085, le32(0) + QByteArray::fromHex("0000") + QByteArray::fromHex("0100") + "S") +
                        record16(0x0204, QByteArray::fromHex("000000000f00") + QByteArray::fromHex("0200") + '\0' + "hi"))
            << "" << "";
        // Type 0x00FC with a claimed length of 0x7FFF, 32767 bytes, and nothing after it.
        QTest::newRow("record past the stream")
            << "workbook" << record16(0x0809, QByteArray::fromHex("00060500")) + QByteArray::fromHex("fc00ff7f")
            << damaged + QStringLiteral("통합 문서의 레코드가 중간에 끊겼습니다") << "";
        QTest::newRow("BIFF5 globals") << "workbook" << record16(0x0809, QByteArray::fromHex("00050500"))
                                       << damaged + QStringLiteral("Excel 97 이후의 통합 문서가 아닙니다") << "";
        QTest::newRow("encrypted workbook") << "workbook" << workbook(record16(0x002F, QByteArray(6, '\0')))
                                            << QStringLiteral("암호가 걸린 문서입니다") << "";
        // The size 8 is given explicitly because the UTF-16 text holds zero bytes, at the first of
        // which a plain C string would end.
        QByteArray nested = pptRecord(0x0000, 0x0FA0, QByteArray("d\0e\0e\0p\0", 8), 8);
        // Each turn wraps the whole in another 8-byte header with a truthful length, from 16 bytes
        // to 816. Only the depth is wrong, so only the depth limit can refuse it.
        for (int i = 0; i < 100; ++i) {
            nested = pptRecord(0x000F, 0x03E8, nested, uint32_t(nested.size()));
        }
        QTest::newRow("containers 100 deep") << "presentation" << nested
                                             << damaged + QStringLiteral("레코드가 너무 깊이 겹쳐 있습니다") << "";
        // The container's 11 bytes are right, 8 of header and 3 of data; the atom inside claims
        // 0x7FFFFFFF.
        QTest::newRow("atom past its container")
            << "presentation" << pptRecord(0x000F, 0x03E8, pptRecord(0, 0x0FA8, "abc", 0x7FFFFFFF), 11)
            << damaged + QStringLiteral("슬라이드 레코드가 중간에 끊겼습니다") << "";
        // The 15 bytes include the carriage return, which must come out as a line feed.
        QTest::newRow("8-bit atom") << "presentation" << pptRecord(0, 0x0FA8, "slide text\rnext", 15) << ""
                                    << "slide text\nnext";
        // The groups are never closed. A reader that recursed per brace without a limit could
        // exhaust the stack.
        QTest::newRow("RTF groups 100000 deep") << "rtf" << "{\\rtf1 " + QByteArray(100000, '{') << damaged + QStringLiteral("RTF 그룹이 너무 깊습니다") << "";
        QTest::newRow("RTF binary past the end") << "rtf" << QByteArray("{\\rtf1 before \\bin999999999999 xyz") << ""
                                                 << "before";
        QTest::newRow("RTF skip count huge") << "rtf" << QByteArray("{\\rtf1 \\uc99999999999 \\u54620 abc\\par after}")
                                             << "" << "한";
        QTest::newRow("not RTF") << "rtf" << QByteArray("plain words") << damaged + QStringLiteral("RTF 문서가 아닙니다") << "";
        QTest::newRow("Word 6 text range past the stream")
            << "word6" << word6Stream(0x7FFFFFFF) << damaged + QStringLiteral("조각이 본문 밖을 가리킵니다") << "";
        // The end, 0x100, lies before the start, 0x200; an unsigned subtraction would give a huge
        // length.
        QTest::newRow("Word 6 text range backwards")
            << "word6" << word6Stream(0x100) << damaged + QStringLiteral("본문의 범위가 거꾸로입니다") << "";
        QTest::newRow("Word 6 fast-saved, no piece table")
            << "word6" << word6Stream(0x20E, 0x0004) << damaged + QStringLiteral("조각 표가 본문 밖에 있습니다") << "";
        QTest::newRow("Word 6 encrypted") << "word6" << word6Stream(0x20E, 0x0100) << QStringLiteral("암호가 걸린 문서입니다") << "";
        // The same stream with a true range and no flags: it shows that the rows above fail for
        // the one value each changes.
        QTest::newRow("Word 6 text") << "word6" << word6Stream(0x20E) << "" << "Word six text";
    }

    void brokenAndHostileInputs() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, failure);
        QFETCH(QString, text);
        QString got;
        QString read;
        // Only UnreadableDocument counts as a proper refusal. When it is thrown, `read` stays
        // empty, as the assignment is not reached.
        try {
            TextSink sink;
            if (kind == u"xls") {
                read = xlsText(bytes).text;
            } else if (kind == u"ppt") {
                read = pptText(bytes).text;
            } else if (kind == u"doc") {
                read = docText(bytes).text;
            } else if (kind == u"workbook") {
                workbookText(bytes, sink);
                read = sink.take().text;
            } else if (kind == u"presentation") {
                presentationText(bytes, sink);
                read = sink.take().text;
            } else if (kind == u"hwp") {
                read = hwpText(bytes).text;
            } else if (kind == u"viewtext") {
                // Two steps: the distribution stream is first turned into plain records, then
                // those into text. Either may raise the expected failure.
                hwpSectionText(distributedSectionRecords(bytes, true), sink);
                read = sink.take().text;
            } else if (kind == u"rtf") {
                read = rtfText(bytes).text;
            } else {
                // Any other kind ends up here, so a new kind needs its own branch above or its
                // bytes are read as Word 6.
                read = word6Text(bytes).text;
            }
        } catch (const UnreadableDocument& e) {
            got = QString::fromUtf8(e.what());
        }
        if (failure.isEmpty()) {
            QCOMPARE(got, QString());
            QVERIFY2(read.contains(text), qPrintable(read));
        } else {
            QVERIFY2(got.startsWith(failure), qPrintable(got));
        }
    }
};

// A core application without a GUI is enough, as no test here opens a window.
QTEST_GUILESS_MAIN(BinaryKinds)
#include "test_binary_kinds.moc"
