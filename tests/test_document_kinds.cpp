// Every kind of office document the categories list, read through the real helper process: the
// reader chosen by what the file holds, each word found and none twice.
#include "documents/document_text.h"
#include "documents/extractor.h"
#include "test_support.h"
#include "workspace/file_view.h"

#include <zlib.h>

#include <tuple>

using namespace quorvia;
using namespace quorvia::test;

namespace {

// The macro has to expand to a plain string literal, since it is joined to the folder at compile
// time. A name may climb out of the folder: "../documents/test02.docx" reaches the sibling
// folder's sample.
QString sample(const QString& name) { return QStringLiteral(QUORVIA_TEST_DATA "/documents2/") + name; }

// Low byte first whatever the machine's own byte order, as ZIP fields are stored: 0x0800 becomes
// 00 08.
void put16(QByteArray& b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); }
// The low half goes first, so the signature 0x04034b50 comes out as the bytes 50 4b 03 04, which
// begin with "PK". The comma operator keeps the two appends in that order.
void put32(QByteArray& b, quint32 v) { put16(b, quint16(v & 0xFFFF)), put16(b, quint16(v >> 16)); }

// A ZIP of stored (uncompressed) entries, as small packages are written by hand.
QByteArray storedZip(const QList<std::pair<QByteArray, QByteArray>>& entries) {
    // The directory is gathered beside the entries because it must follow all of them, yet needs
    // each one's checksum, size and offset.
    QByteArray zip, central;
    for (const auto& [name, data] : entries) {
        // The checksum is of the uncompressed data. With stored entries those are the very bytes
        // written below.
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
        // Taken before the header is appended: the directory has to point at the entry's local
        // header, not at its data.
        const quint32 offset = quint32(zip.size());
        // Local header: version 2.0, flag bit 11 for names in UTF-8, method 0 (stored), time 0 and
        // date 0x21, which is day 1 of month 1 in year 0 of the format, 1 January 1980. A date of
        // zero would have no valid month or day.
        put32(zip, 0x04034b50), put16(zip, 20), put16(zip, 0x0800), put16(zip, 0), put16(zip, 0), put16(zip, 0x21);
        // The compressed and the full size are the same number, since nothing is compressed. With
        // method 0 a difference would contradict the header.
        put32(zip, crc), put32(zip, quint32(data.size())), put32(zip, quint32(data.size()));
        // The name's length is in bytes, not characters. The zero is the length of the extra
        // field, so the data begins right after the name.
        put16(zip, quint16(name.size())), put16(zip, 0);
        zip += name + data;
        // The directory's copy of the header has one field more at the front, the version that
        // made the entry. The other values must agree with the local header above.
        put32(central, 0x02014b50), put16(central, 20), put16(central, 20), put16(central, 0x0800), put16(central, 0);
        put16(central, 0), put16(central, 0x21);
        put32(central, crc), put32(central, quint32(data.size())), put32(central, quint32(data.size()));
        // After the name's length come zeros for the extra field, the comment, the disk number and
        // the internal attributes. The next line adds the external attributes and the offset of
        // the local header.
        put16(central, quint16(name.size())), put16(central, 0), put16(central, 0), put16(central, 0), put16(central, 0);
        put32(central, 0), put32(central, offset);
        central += name;
    }
    // The directory's start has to be noted before it is appended. The end record gives this
    // offset, and readers find the directory through it.
    const quint32 at = quint32(zip.size());
    zip += central;
    // End record: two disk numbers, the entry count for this disk and in total, the directory's
    // size and offset, and an empty comment. The counts are 16 bits wide, so this form holds at
    // most 65535 entries.
    put32(zip, 0x06054b50), put16(zip, 0), put16(zip, 0), put16(zip, quint16(entries.size())), put16(zip, quint16(entries.size()));
    put32(zip, quint32(central.size())), put32(zip, at), put16(zip, 0);
    return zip;
}

// Spliced into the root element of each word-processing part. Without the declaration the w:
// prefix would be unbound and a namespace-aware XML reader would refuse the part.
const QByteArray wNamespace = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";

// A DOCX of the given body and parts beside it, each with its relationship type.
QByteArray wordPackage(const QByteArray& document, const QList<std::tuple<QByteArray, QByteArray, QByteArray>>& parts) {
    // Only the main document gets a content type of its own. Comments, notes, settings and footers
    // fall under the plain XML default, so what such a part is can be told from its relationship
    // type but not from here.
    const QByteArray types =
        R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
        R"(</Types>)";
    // The package's own relationships lead a reader to word/document.xml. The parts beside the
    // document are reached through the document's relationships, built below.
    const QByteArray rootRels =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
        R"(</Relationships>)";
    QByteArray documentRels =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    QList<std::pair<QByteArray, QByteArray>> entries{{"[Content_Types].xml", types},
                                                     {"_rels/.rels", rootRels},
                                                     {"word/document.xml", document}};
    // The number is raised before use, so the first part is rId2, the second rId3 and so on. A
    // document that refers to a part by id depends on the order of `parts`.
    int id = 1;
    for (const auto& [type, target, xml] : parts) {
        documentRels += "<Relationship Id=\"rId" + QByteArray::number(++id) +
                        "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + type +
                        "\" Target=\"" + target + (target.startsWith("https:") ? "\" TargetMode=\"External" : "") + "\"/>";
        // An empty part makes a relationship without an entry. That serves an external link, and a
        // second relationship to a part the package already holds. Two entries of one name would
        // make the package ambiguous.
        if (!xml.isEmpty()) {
            // Only the last segment of the target is kept: "/word/footer1.xml" gives
            // word/footer1.xml. For "comments.xml" lastIndexOf returns -1, mid(0) keeps the whole
            // name, and the entry is word/comments.xml.
            entries.append({"word/" + target.mid(target.lastIndexOf('/') + 1), xml});
        }
    }
    // Added after the loop, when the text of the relationships is complete. Its place in the ZIP
    // doesn't matter, as entries are found through the directory.
    entries.append({"word/_rels/document.xml.rels", documentRels + "</Relationships>"});
    return storedZip(entries);
}

// A DOCX as Word writes tracked changes: a sentence moved (kept at both places), one deleted, one
// inserted; a comment, a footer, and a text box in both branches of alternate content.
QByteArray trackedChangesDocx() {
    const QByteArray& w = wNamespace;
    const QByteArray r = R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
    const QByteArray mc = R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006")";
    // The moved sentence stands in moveFrom and again in moveTo, the text box in Choice and again
    // in Fallback, and the test wants each once. The deleted text sits in delText and must not
    // show at all.
    const QByteArray document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document " + w + " " + r + " " + mc + "><w:body>"
        "<w:p><w:moveFrom w:id=\"1\" w:author=\"a\"><w:r><w:t>옮긴 문장</w:t></w:r></w:moveFrom><w:r><w:t>첫 문단</w:t></w:r></w:p>"
        "<w:p><w:del w:id=\"2\" w:author=\"a\"><w:r><w:delText>지운 문장</w:delText></w:r></w:del>"
        "<w:ins w:id=\"3\" w:author=\"a\"><w:r><w:t>넣은 문장</w:t></w:r></w:ins></w:p>"
        "<w:p><w:moveTo w:id=\"4\" w:author=\"a\"><w:r><w:t>옮긴 문장</w:t></w:r></w:moveTo>"
        "<w:commentRangeStart w:id=\"0\"/><w:r><w:t>검토할 곳</w:t></w:r><w:commentRangeEnd w:id=\"0\"/></w:p>"
        "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><w:txbxContent><w:p><w:r><w:t>글상자 내용</w:t>"
        "</w:r></w:p></w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict><w:txbxContent><w:p><w:r><w:t>글상자 내용</w:t>"
        "</w:r></w:p></w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>"
        "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rId3\"/><w:footerReference w:type=\"first\" r:id=\"rId4\"/></w:sectPr>"
        "</w:body></w:document>";
    // The comment's id 0 matches the range marked in the document. Its text lives in this part
    // alone, so it is found only if the comments relationship is followed.
    const QByteArray comments = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:comments " + w +
                                "><w:comment w:id=\"0\" w:author=\"b\"><w:p><w:r><w:t>검토 의견입니다</w:t></w:r></w:p></w:comment></w:comments>";
    const QByteArray footer = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:ftr " + w + "><w:p><w:r><w:t>쪽 바닥글</w:t></w:r></w:p></w:ftr>";
    // The order fixes the ids: comments rId2, footers rId3 and rId4, hyperlink rId5. Both footer
    // references of the document must hit the two footer entries. One target is absolute and one
    // relative, yet they name the same part, so a reader comparing the raw targets would give the
    // footer twice.
    return wordPackage(document, {{"comments", "comments.xml", comments},
                                  {"footer", "/word/footer1.xml", footer},
                                  {"footer", "footer1.xml", {}},
                                  {"hyperlink", "https://example.invalid/", {}}});
}

// Notes as Word numbers them: footnotes in the settings' letters (one with a mark of its own,
// which takes no letter), endnotes in lower Roman by default; ids apart from the order.
QByteArray notesDocx() {
    const QByteArray& w = wNamespace;
    // The references come as ids 7, 4, 2. Id 7 brings its own "*", so id 4 becomes A and id 2
    // becomes B: numbering goes by place in the text, not by id. Were the custom mark counted, the
    // expected "첫째A" would read "첫째B".
    const QByteArray document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document " + w + "><w:body><w:p>"
        "<w:r><w:t>별표</w:t></w:r><w:r><w:footnoteReference w:customMarkFollows=\"1\" w:id=\"7\"/><w:t>*</w:t></w:r>"
        "<w:r><w:t xml:space=\"preserve\"> 첫째</w:t></w:r><w:r><w:footnoteReference w:id=\"4\"/></w:r>"
        "<w:r><w:t xml:space=\"preserve\"> 둘째</w:t></w:r><w:r><w:footnoteReference w:id=\"2\"/></w:r>"
        "<w:r><w:t xml:space=\"preserve\"> 끝</w:t></w:r><w:r><w:endnoteReference w:id=\"9\"/></w:r></w:p></w:body></w:document>";
    // The format is set for footnotes alone. Endnotes have none, so the expected mark "i" comes
    // from the reader's default.
    const QByteArray settings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:settings " + w +
                                "><w:footnotePr><w:numFmt w:val=\"upperLetter\"/></w:footnotePr></w:settings>";
    // Builds one note with a placeholder element (footnoteRef or endnoteRef) where its mark
    // belongs. The text starts with a preserved space, which is why the test expects "\nB 둘째 각주\n"
    // with a space after the letter.
    auto note = [](const char* kind, const char* id, const QByteArray& text) {
        return QByteArray("<w:") + kind + " w:id=\"" + id + "\"><w:p><w:r><w:" + kind + "Ref/></w:r><w:r><w:t xml:space=\"preserve\"> " +
               text + "</w:t></w:r></w:p></w:" + kind + ">";
    };
    // Id 2 stands before id 4 here, the reverse of their references, so lettering the notes in
    // part order would swap A and B. Note 7 has no placeholder: its "*" is ordinary text and must
    // not get a second mark.
    const QByteArray footnotes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:footnotes " + w + ">" +
                                 note("footnote", "2", "둘째 각주") + note("footnote", "4", "첫째 각주") +
                                 "<w:footnote w:id=\"7\"><w:p><w:r><w:t>* 별표 각주</w:t></w:r></w:p></w:footnote></w:footnotes>";
    const QByteArray endnotes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:endnotes " + w + ">" +
                                note("endnote", "9", "미주") + "</w:endnotes>";
    return wordPackage(document, {{"settings", "settings.xml", settings},
                                  {"footnotes", "footnotes.xml", footnotes},
                                  {"endnotes", "endnotes.xml", endnotes}});
}

// Any name but the notes document's gets the tracked changes. A further row with an empty source
// needs a branch here, or it would silently read the wrong file.
QByteArray madeFile(const QString& name) {
    return name == u"주석.docx" ? notesDocx() : trackedChangesDocx();
}

} // namespace

// Both tests are driven by data: Qt Test calls the slot ending in _data first, then runs its
// namesake once for each row. A failing row is reported by its name and doesn't keep the others
// from running.
class DocumentKindsTest : public QObject {
    Q_OBJECT

private slots:
    // Each sample is given to the helper under `name`; what it holds decides its reader.
    void everyKindGivesEachWordOnce_data() {
        QTest::addColumn<QString>("source"); // in documents2/, or "" for the file made by the test
        // Where this differs from `source`, the same bytes are read under a misleading or a
        // different extension.
        QTest::addColumn<QString>("name");
        // Strings of `found` must occur at least once, those of `once` exactly once, those of
        // `absent` nowhere. An empty list checks nothing.
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<QStringList>("once");
        QTest::addColumn<QStringList>("absent");
        const QString rfp = QStringLiteral("야생동물 종합관리 시스템 고도화(2023년)_제안요청서.hwp");
        // Shared by three rows, so XLSX, the same XLSX named .doc, and ODS have to give identical
        // text: cells parted by tabs, rows by line breaks, amounts as bare digits, and the second
        // block directly after the first.
        const QString budget = QStringLiteral("예산\n항목\t금액\n사무용품 구입\t1250000\n출장 여비\t830000\n인원\n부서\t담당자\n총무과\t김민지");
        // PPTX and ODP must both give this: a slide's text, then its notes, then a form feed,
        // which also follows the last slide.
        const QString slides = QStringLiteral("첫째 쪽 사업 개요\n하천 정비 계획\n발표자 메모 첫째\n\f둘째 쪽 예산 요약\n발표자 메모 둘째\n\f");
        QTest::newRow("DOCX footnote and its mark") << "sdt_in_footnote.docx" << "sdt_in_footnote.docx"
                                       << QStringList{"Lorem ipsum dolor sit amet.1", "\n1 \tVgl. Bitzios",
                                                      "Dissonance in the food traceability regulatory environment"}
                                       << QStringList{"Dissonance"} << QStringList{};
        QTest::newRow("DOCX drop cap") << "../documents/test02.docx" << "test02.docx"
                                       << QStringList{"adsadasdasdasd asd asd"} << QStringList{} << QStringList{};
        // Text boxes can be stored twice, once for each branch of alternate content, so their
        // words are counted rather than just looked for.
        QTest::newRow("DOCX text boxes and header")
            << "test16.docx" << "test16.docx" << QStringList{"Header 1", "Paragraph 3"}
            << QStringList{"First text box, regular", "A shape with text inside", "Header box 1",
                           "This is in a third text box", "Vertical text box added too"}
            << QStringList{};
        QTest::newRow("DOCX moves, deletion, comment, footer") << "" << "변경 추적.docx"
                                                               << QStringList{"첫 문단", "넣은 문장", "검토할 곳"}
                                                               << QStringList{"옮긴 문장", "글상자 내용", "검토 의견입니다", "쪽 바닥글"}
                                                               << QStringList{"지운 문장"};
        // The line breaks within the expected strings matter: they prove that each note stands on
        // a line of its own with its mark in front.
        QTest::newRow("DOCX notes' marks") << "" << "주석.docx"
                                           << QStringList{"별표* 첫째A 둘째B 끝i\n", "\nB 둘째 각주\n", "\nA 첫째 각주\n",
                                                          "\n* 별표 각주\n", "\ni 미주\n"}
                                           << QStringList{} << QStringList{};
        QTest::newRow("HWPX package saved as .hwp") << rfp << rfp
                                                    << QStringList{"야생동물 종합관리 시스템 고도화(2023년)", "주관기관 \t국립생물자원관"}
                                                    << QStringList{} << QStringList{};
        QTest::newRow("XLSX shared strings") << "1_NoIden.xlsx" << "1_NoIden.xlsx"
                                             << QStringList{"시트_테스트(1)", "하천관리과\t서울 재난 체험관 운영\t치수관리", "123456.0\tabcedfgh"}
                                             << QStringList{"하천 편입토지 보상"} << QStringList{};
        QTest::newRow("XLSX sheets in order") << "예산표.xlsx" << "예산표.xlsx" << QStringList{budget} << QStringList{}
                                              << QStringList{};
        QTest::newRow("XLSX named .doc") << "예산표.xlsx" << "예산표.doc" << QStringList{budget} << QStringList{}
                                         << QStringList{};
        QTest::newRow("ODS sheets in order") << "예산표.ods" << "예산표.ods" << QStringList{budget} << QStringList{}
                                             << QStringList{};
        QTest::newRow("PPTX slides and notes") << "발표.pptx" << "발표.pptx" << QStringList{slides}
                                               << QStringList{"발표자 메모 첫째"} << QStringList{};
        QTest::newRow("ODP slides and notes") << "발표.odp" << "발표.odp" << QStringList{slides}
                                              << QStringList{"발표자 메모 첫째"} << QStringList{};
        QTest::newRow("PPTX Japanese") << "with_japanese.pptx" << "with_japanese.pptx"
                                       << QStringList{"ゾルゲと尾崎、淡々と最期", "Row 2 Col 3", "Number bullet 3"}
                                       << QStringList{"This is a hyperlink"} << QStringList{};
        QTest::newRow("ODT") << "unicode.odt" << "unicode.odt" << QStringList{"“”’çӨ©¼вбФШöÉµ"} << QStringList{}
                             << QStringList{};
        QTest::newRow("HWPML") << "aligns.hml" << "aligns.hml" << QStringList{"left 10\ncenter 0", "outside 10"}
                               << QStringList{"middle -10"} << QStringList{"mete0r"};
        // From here on the rows are plain text. The helper is given a file name and no encoding,
        // so it has to work that out from the bytes.
        QTest::newRow("EUC-KR text") << "euckr-_ude_euc2.txt" << "euckr-_ude_euc2.txt"
                                     << QStringList{"북조선 사람들은 흔히 자국을 조선(朝鮮)이나 공화국(共和國)이라고 부른다."}
                                     << QStringList{} << QStringList{};
        // The bytes of the row above under the extension .md: the encoding must be found for
        // Markdown in the same way.
        QTest::newRow("EUC-KR Markdown") << "euckr-_ude_euc2.txt" << "공지.md" << QStringList{"‘이북 5도(以北五道)’"}
                                         << QStringList{} << QStringList{};
        // 똠, 햏 and 뷁 are not among the 2350 syllables of KS X 1001, so a decoder limited to plain
        // EUC-KR can't give them.
        QTest::newRow("CP949 extended syllables") << "결재-cp949.txt" << "결재-cp949.txt"
                                                  << QStringList{"똠방각하 햏 뷁 - 확장 음절", "결재 올립니다."}
                                                  << QStringList{} << QStringList{};
        QTest::newRow("Johab") << "회의록-조합.txt" << "회의록-조합.txt"
                               << QStringList{"참석자 김철수, 이영희 (總務課)", "다음 회의는 ※ 3월 둘째 주에 엽니다."}
                               << QStringList{} << QStringList{};
        // With no byte order mark, the order of the bytes has to be told from the content. This
        // row and the next cover both orders.
        QTest::newRow("UTF-16 LE without mark") << "회의록-utf16le.txt" << "회의록-utf16le.txt"
                                                << QStringList{"회의록: 2024년 예산 심의", "(總務課)"} << QStringList{}
                                                << QStringList{};
        QTest::newRow("UTF-16 BE without mark") << "notes-utf16be.txt" << "notes-utf16be.txt"
                                                << QStringList{"Meeting notes\nBudget review 예산"} << QStringList{}
                                                << QStringList{};
    }

    void everyKindGivesEachWordOnce() {
        QFETCH(QString, source);
        QFETCH(QString, name);
        QFETCH(QStringList, found);
        QFETCH(QStringList, once);
        QFETCH(QStringList, absent);
        QTemporaryDir dir;
        // Each row gets a fresh folder that holds just this file, under the name to be tested. The
        // source's own name never reaches the helper.
        writeFile(dir.filePath(name), source.isEmpty() ? madeFile(name) : readFile(sample(source)));
        DocumentExtractor extractor(QStringLiteral(QUORVIA_EXTRACT), dir.path());
        const std::optional<Extraction> read = extractor.extract(name);
        // The optional is checked before it is dereferenced below; a missing extraction ends the
        // row here.
        QVERIFY(read);
        QCOMPARE(read->failure, QString());
        // Shortened for the failure messages only. The checks themselves run over the whole text.
        const QString shown = read->text.left(600);
        for (const QString& words : found) {
            QVERIFY2(read->text.contains(words), qPrintable(words + QStringLiteral(" in:\n") + shown));
        }
        for (const QString& words : once) {
            // A count of zero fails as well, so words listed here needn't be repeated in `found`.
            QVERIFY2(read->text.count(words) == 1,
                     qPrintable(QStringLiteral("%1 × %2 in:\n").arg(words).arg(read->text.count(words)) + shown));
        }
        for (const QString& words : absent) {
            QVERIFY2(!read->text.contains(words), qPrintable(words + QStringLiteral(" in:\n") + shown));
        }
        // U+FFFD is what decoders put in place of bytes they can't read. A wrong or partly wrong
        // encoding shows up here even when the expected words happen to be right.
        QVERIFY(!read->text.contains(QChar(u'\uFFFD')));
    }

    // The category that lists a kind takes it from a drop and a picker, and the index reads it.
    void categoriesListEveryKind_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("category");
        // The extension serves as the row's name too. These eight belong to DOC; hml, added below,
        // belongs to HWP.
        for (const char* extension : {"xlsx", "xls", "pptx", "ppt", "odt", "ods", "odp", "rtf"}) {
            QTest::newRow(extension) << extension << "DOC";
        }
        QTest::newRow("hml") << "hml" << "HWP";
    }

    void categoriesListEveryKind() {
        QFETCH(QString, extension);
        QFETCH(QString, category);
        // The lookup is checked in both directions: from the extension to its category, then from
        // the category to its list.
        QCOMPARE(categoryOfExtension(extension), std::optional<QString>(category));
        QVERIFY(categoryExtensions(category).contains(extension));
        // Asked for PDF, which is not the category of any row: the import list offered there must
        // hold the extension all the same.
        QVERIFY(importableExtensions(QStringLiteral("PDF")).contains(extension));
        QVERIFY(isReadableDocument(extension));
    }
};

// This main sets up a QCoreApplication without a GUI, which suffices as nothing here draws. The
// .moc file has to be included after it because the class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(DocumentKindsTest)
#include "test_document_kinds.moc"
