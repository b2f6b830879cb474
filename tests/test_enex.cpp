/*
 * Tests the ENEX import from its smallest parts up to whole files written into a database. Date
 * parsing and HTML-to-text conversion are checked against tables of rows, and the conversion is
 * also compared with a slow regular-expression model on random input. The import tests write or
 * pick a file, run importEnex on a database in a temporary folder, and read the notes back through
 * AppDatabase or, for hidden rows, through raw SQL. A step hook lets one test put its requests in
 * the middle of an import. The tokenizer is fed the same bytes in pieces of several sizes, and the
 * recorded events must match.
 */
#include "db/database.h"
#include "enex/enex_importer.h"
#include "enex/xml_events.h"
#include "steps.h"
#include "text.h"
#include "test_support.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

using namespace quorvia;
using quorvia::test::failure;

namespace {

QString data(const char* name) { return QStringLiteral(QUORVIA_TEST_DATA "/") + QLatin1String(name); }
QString fixture(const char* name) { return QStringLiteral(QUORVIA_TEST_DATA "/") + QLatin1String(name); }

QByteArray generated(int notes) { return test::enexExport(notes); }

// A fresh database in a folder of its own. The destructor's body runs before any member is
// destroyed, so the close has finished before db and then dir go; dir must stay declared first,
// because db's path lies in it and members are destroyed in reverse order.
struct Db {
    QTemporaryDir dir;
    AppDatabase db{AppDatabase::atPath(dir.filePath(QStringLiteral("n.sqlite")))};
    ~Db() { test::await(db.close()); }
    // Returns the full path to hand to importEnex. Pass a name where two exports of one test
    // should lie side by side, as the default name is the same for each call.
    QString write(const QByteArray& content, const QString& name = QStringLiteral("export.enex")) {
        const QString path = dir.filePath(name);
        test::writeFile(path, content);
        return path;
    }
};

// Records every event, text decoded, so that feeding in different pieces can be compared.
class Recorder : public XmlEventHandler {
public:
    QStringList events;
    // Pending text is flushed first, so that it is recorded ahead of the tag that ended it. A
    // self-closing br is recorded as "<br/>", an ordinary one as "<br>".
    void startElement(std::string_view name, bool selfClosing) override {
        flush();
        events << QStringLiteral("<%1%2>").arg(QString::fromUtf8(name.data(), name.size()), selfClosing ? "/" : "");
    }
    void endElement(std::string_view name) override {
        flush();
        events << QStringLiteral("</%1>").arg(QString::fromUtf8(name.data(), name.size()));
    }
    void text(std::string_view raw) override {
        // Raw text still holds CDATA here, so it is closed off as its own event; flush() also
        // clears the flag, which makes the bytes appended below count as ordinary text.
        if (inCdata_) {
            flush();
        }
        raw_.append(raw);
    }
    void cdata(std::string_view d) override {
        // The mirror case: ordinary text collected so far must be decoded and recorded before
        // verbatim bytes join the buffer. CDATA sections that follow each other directly run
        // together into one event, so the border between them is not compared.
        if (!inCdata_) {
            flush();
        }
        inCdata_ = true;
        raw_.append(d);
    }
    // Turns the collected run into one event, however many callbacks delivered it. The start and
    // end of an element and a change between text and CDATA call it, and the user must call it
    // once more after the last input.
    void flush() {
        if (!raw_.empty()) {
            std::string decoded;
            if (inCdata_) {
                // Entities have no meaning inside CDATA, so the bytes are taken as they are.
                decoded = raw_;
            } else {
                // Decoding waits until the run is whole: an entity may arrive as "&am" and "p;",
                // and neither half could be decoded alone.
                appendDecodedText(decoded, raw_);
            }
            events << (inCdata_ ? QStringLiteral("CDATA:") : QStringLiteral("T:")) + QString::fromStdString(decoded);
            raw_.clear();
        }
        // Reset even when nothing was collected, so that an empty CDATA section does not mark the
        // text after it as CDATA.
        inCdata_ = false;
    }

private:
    // Bytes of the current run, undecoded; of one kind at a time, as told by inCdata_.
    std::string raw_;
    bool inCdata_ = false;
};

// The conversion exactly as its rules state it, with regular expressions.
QString referencePlainText(QString text) {
    // Each step works on the result of the one before, so the order is part of the rules. Removing
    // the declaration first turns "a<<?xml?>br>b" into "a<br>b", which the line break step below
    // then makes "a\nb".
    text.remove(QRegularExpression(QStringLiteral("<\\?xml[^>]*\\?>")));
    text.remove(QRegularExpression(QStringLiteral("<!DOCTYPE[^>]*>"), QRegularExpression::CaseInsensitiveOption));
    // Only the start of the tag name is compared, and [^>]* takes the rest: "</pre>" matches
    // through "/p" and "</track>" through "/tr", so both give a line break. "</h7>" does not match
    // and is dropped by the next step without one.
    text.replace(QRegularExpression(QStringLiteral("<(br|/p|/div|/li|/h[1-6]|/tr)[^>]*>"),
                                    QRegularExpression::CaseInsensitiveOption),
                 QStringLiteral("\n"));
    // The + needs at least one character, so "<>" stays as text. A newline counts as one:
    // "a<<br>>b" has become "a<\n>b" by now, and "<\n>" is removed whole, leaving "ab".
    text.remove(QRegularExpression(QStringLiteral("<[^>]+>")));
    // The order matters: with "&amp;" last, "&amp;lt;" ends as "&lt;". Were it replaced first, the
    // result would be decoded a second time to "<". Entities outside this list, such as "&copy;",
    // stay as written.
    const std::pair<const char*, const char*> entities[] = {{"&nbsp;", " "},  {"&lt;", "<"},   {"&gt;", ">"}, {"&quot;", "\""},
                                                            {"&#39;", "'"},   {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities) {
        text.replace(QLatin1String(from), QLatin1String(to));
    }
    // Runs after tags have become newlines, so breaks from tags and newlines of the source count
    // together. A space or carriage return between them interrupts the run.
    text.replace(QRegularExpression(QStringLiteral("\\n{3,}")), QStringLiteral("\n\n"));
    // Not QString::trimmed(): U+FEFF must go from the ends too, and Qt does not count it as a
    // space.
    return quorvia::trimmed(text);
}

} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending. Tests that import build their own Db, so they share
// no rows and may run in any order or alone.
class EnexTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parseDate_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("utcSeconds"); // -1: no date; -2: local 2023-04-15 09:30:12
        QTest::newRow("ENEX form") << "20230415T093012Z" << 1681551012LL;
        QTest::newRow("extended form") << "2023-04-15T09:30:12Z" << 1681551012LL;
        QTest::newRow("lower-case z and space") << "2023-04-15 09:30:12 z" << 1681551012LL;
        // 18:30:12 at nine hours ahead of UTC is 09:30:12 UTC, the same moment as in the rows
        // above.
        QTest::newRow("offset with colon") << "2023-04-15T18:30:12+09:00" << 1681551012LL;
        QTest::newRow("offset without minutes") << "20230415T183012+09" << 1681551012LL;
        QTest::newRow("fraction dropped") << "20230415T093012.999Z" << 1681551012LL;
        // A comma separates the fraction as well as a point does. 11.99999995 seconds is expected
        // to carry to 12, while the .999 of the row above must not carry 12 to 13.
        QTest::newRow("fraction rounds into the next second") << "20230415T093011,99999995Z" << 1681551012LL;
        QTest::newRow("minutes only") << "20230415T0930Z" << 1681551000LL;
        // -3 stands for local midnight at the start of 2023-04-15.
        QTest::newRow("date only is local midnight") << "20230415" << -3LL;
        QTest::newRow("no zone is local") << "20230415T093012" << -2LL;
        // Month 13 of 2023 is January 2024, so the expected value is 2024-01-15 00:00:00 UTC.
        QTest::newRow("month 13 carries") << "20231315T000000Z" << 1705276800LL;
        QTest::newRow("six-digit year") << "+0020230415T093012Z" << 1681551012LL;
        QTest::newRow("empty") << "" << -1LL;
        // The expected value is 09:12:00 UTC: the 12 after the colon counts as minutes.
        QTest::newRow("seconds without minutes") << "20230415T09:12Z" << 1681549920LL;
        QTest::newRow("zone without time") << "20230415Z" << -1LL;
        QTest::newRow("garbage") << "not a date" << -1LL;
        QTest::newRow("padding inside") << " 20230415T093012Z" << -1LL;
        QTest::newRow("three-digit year") << "2023415" << -1LL;
    }
    void parseDate() {
        QFETCH(QString, text);
        QFETCH(qint64, utcSeconds);
        const std::optional<QDateTime> date = parseEnexDate(text);
        if (utcSeconds == -1) {
            QVERIFY(!date.has_value());
        } else if (utcSeconds == -2) {
            // Built in the machine's own zone, so the row does not depend on where the test runs.
            QCOMPARE(*date, QDateTime(QDate(2023, 4, 15), QTime(9, 30, 12), Qt::LocalTime));
        } else if (utcSeconds == -3) {
            QCOMPARE(*date, QDateTime(QDate(2023, 4, 15), QTime(0, 0), Qt::LocalTime));
        } else {
            QVERIFY(date.has_value());
            QCOMPARE(date->toSecsSinceEpoch(), utcSeconds);
        }
    }

    void htmlToPlainText_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        // The second "</div>" gives a newline too, which the final trim takes away.
        QTest::newRow("two paragraphs") << "<div>one</div><div>two</div>" << "one\ntwo";
        QTest::newRow("declaration and doctype")
            << "<?xml version=\"1.0\"?><!doctype en-note SYSTEM \"x\"><en-note>body</en-note>" << "body";
        QTest::newRow("five breaks collapse") << "a<br/><br><BR /><br/><br>b" << "a\n\nb";
        QTest::newRow("end tags that start alike") << "<pre>x</pre>y</track>z</h7>" << "x\ny\nz";
        QTest::newRow("entities, amp last") << "&amp;lt; &lt;b&gt; &quot;q&quot; &#39;s&apos; a&nbsp;b &copy;"
                                           << "&lt; <b> \"q\" 's' a b &copy;";
        QTest::newRow("carriage returns and tabs stay") << "  a\r\n\tb  " << "a\r\n\tb";
        QTest::newRow("list items") << "<ul><li>1</li><li>2</li></ul>" << "1\n2";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("a removed declaration joins a line break tag") << "a<<?xml?>br>b" << "a\nb";
        QTest::newRow("a line break inside a tag goes with it") << "a<<br>>b" << "ab";
        QTest::newRow("an entity split by a tag") << "&am<b>p;lt; x" << "&lt; x";
        QTest::newRow("wide spaces trimmed") << QStringLiteral("\u3000\uFEFF 가\u00A0") << QStringLiteral("가");
    }
    void htmlToPlainText() {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(quorvia::htmlToPlainText(html), text);
    }

    void htmlToPlainTextAgreesWithTheRegularExpressions() {
        const QStringList pieces{"<", ">", "?", "<?xml", "?>", "<!DOCTYPE x", "<!doctype", "<br", "<BR/>", "</p>",
                                 "</DIV>", "</li", "</h1>", "</H7>", "</tr", "</track>", "<>", "\n", "\n\n\n", " ",
                                 "&nbsp;", "&amp;", "&lt;", "&gt;", "&quot;", "&#39;", "&apos;", "&", "a", "가", "\r\t"};
        // A fixed seed gives the same inputs on every run, so a mismatch can be repeated. Lengths
        // run from 0 to 11 pieces, which includes the empty string.
        QRandomGenerator random(1234);
        for (int round = 0; round < 5000; ++round) {
            QString html;
            const int length = random.bounded(12);
            for (int i = 0; i < length; ++i) {
                html += pieces[random.bounded(pieces.size())];
            }
            QCOMPARE(quorvia::htmlToPlainText(html), referencePlainText(html));
        }
    }

    // Pieces that only form a tag or an entity once what lies between them is removed.
    void htmlToPlainTextAgreesWhereRemovalsJoinText() {
        const QStringList pieces{"<",    ">",    "<?xml", "?",   "?>",    "<!DOC", "TYPE", "<!doctype", "<b",  "r",
                                 "</",   "di",   "v",     "/h",  "3",     "7",     "&",    "am",        "p;",  "&n",
                                 "bsp;", "&lt",  ";",     "&#3", "9;",    "\n",    "\n\n", " ",         "가",  "\u3000",
                                 "\uFEFF", "\u00A0", "\r", "<li>", "&amp;", "x"};
        QRandomGenerator random(98765);
        for (int round = 0; round < 20000; ++round) {
            QString html;
            const int length = random.bounded(16);
            for (int i = 0; i < length; ++i) {
                html += pieces[random.bounded(pieces.size())];
            }
            QCOMPARE(quorvia::htmlToPlainText(html), referencePlainText(html));
        }
    }

    void importsByTheRules() {
        Db d;
        QList<int> progress;
        // No key is passed, so the notes are filed under the file's own name, as sourceFile shows
        // below. Three notes do not fill a batch, hence the single progress call at the end.
        const int count = test::await(importEnex(d.db, data("three-notes.enex"), [&](int n) { progress << n; }));
        QCOMPARE(count, 3);
        QCOMPARE(progress, QList<int>{3});
        const QList<Note> notes = test::await(d.db.allNotes());
        QCOMPARE(notes.size(), 3);

        QCOMPARE(notes[0].title, QStringLiteral("회의록 & 메모"));
        QVERIFY(notes[0].contentHtml.startsWith(QStringLiteral("<?xml version=\"1.0\"")));
        QCOMPARE(notes[0].content, QStringLiteral("첫째 줄\n둘째 &lt; 줄"));
        QCOMPARE(notes[0].created->toSecsSinceEpoch(), 1681551012);
        QCOMPARE(notes[0].updated->toSecsSinceEpoch(), 1681640100);
        QCOMPARE(notes[0].tags, QStringLiteral("업무, 회의"));
        QCOMPARE(notes[0].sourceFile, QStringLiteral("three-notes.enex"));

        QCOMPARE(notes[1].title, QStringLiteral("(제목 없음)"));
        QCOMPARE(notes[1].contentHtml, QStringLiteral("plain <b> 가가 &nbsp; &custom; AT&T"));
        // The decoded "<b>" is markup to htmlToPlainText.
        QCOMPARE(notes[1].content, QStringLiteral("plain  가가   &custom; AT&T"));
        // A missing created stays missing even though updated is known; only the reverse is filled
        // in, as the third note shows.
        QVERIFY(!notes[1].created.has_value());
        QCOMPARE(notes[1].updated->toSecsSinceEpoch(), 1672531200);
        QCOMPARE(notes[1].tags, QString());

        // One row for the outer note; its first title wins; no updated: the created value.
        QCOMPARE(notes[2].title, QStringLiteral("outer"));
        QCOMPARE(notes[2].content, QString());
        QCOMPARE(notes[2].updated, notes[2].created);
    }

    void batchesOf200WithProgress_data() {
        QTest::addColumn<int>("notes");
        QTest::addColumn<QList<int>>("progress");
        // One report follows each full batch and one more comes at the end with the total: 200,
        // 400, then 450 for the last 50. With exactly 200 the end repeats the number, and with no
        // notes the end report is the only one.
        QTest::newRow("450") << 450 << QList<int>{200, 400, 450};
        QTest::newRow("exactly 200") << 200 << QList<int>{200, 200};
        QTest::newRow("none") << 0 << QList<int>{0};
    }
    void batchesOf200WithProgress() {
        QFETCH(int, notes);
        QFETCH(QList<int>, progress);
        Db d;
        QList<int> seen;
        QList<int> rowsAtProgress;
        const QString file = d.write(generated(notes));
        const int count = test::await(importEnex(d.db, file, [&](int n) { seen << n; }, QStringLiteral("key")));
        QCOMPARE(count, notes);
        QCOMPARE(seen, progress);
        const QList<Note> rows = test::await(d.db.allNotes());
        QCOMPARE(rows.size(), notes);
        for (const Note& n : rows) {
            QCOMPARE(n.sourceFile, QStringLiteral("key"));
        }
    }

    // Between two batches of an import, held there, a page, a count and a note are answered, and
    // none of them sees the batches yet: the file's earlier notes are what every request sees
    // until the import's end puts the new ones in their place at once.
    void requestsAreAnsweredBetweenTheBatchesOfAnImport() {
        Db d;
        // The two files have different names but the same key, and it is the key that decides
        // which earlier notes the second import replaces.
        test::await(importEnex(d.db, d.write(generated(3), QStringLiteral("old.enex")), {}, QStringLiteral("key")));
        const qint64 firstOld = test::await(d.db.allNotes()).constFirst().id;
        const NotesListFilter inKey{.query = QStringLiteral("n"), .folder = QStringLiteral("key"), .separator = QStringLiteral("/")};
        // The starting values of -1 cannot be mistaken for an answer, so the comparisons below
        // fail if the hook never got to ask.
        struct Seen {
            int batches = 0;
            qsizetype page = -1;
            qint64 count = -1;
            QStringList found;
            QStringList all;
            std::optional<Note> note;
        } seen;
        steps::setHook([&](std::string_view step) {
            // The counter rises only at batch steps, because the left side of the || is tested
            // first. The requests are made at the second batch, where some batches are staged and
            // one is still to come.
            if (step != "enex.batch" || ++seen.batches != 2) {
                return;
            }
            seen.page = test::await(d.db.notesPage(inKey, std::nullopt, 50)).notes.size();
            seen.count = test::await(d.db.countNotes(inKey));
            seen.found = test::titles(test::await(d.db.searchNoteList(QStringLiteral("n1"))));
            seen.all = test::titles(test::await(d.db.allNotes()));
            seen.note = test::await(d.db.note(firstOld));
        });
        // QCOMPARE leaves the function on a failure, so the hook is removed by a guard. It refers
        // to locals of this test and must not outlive them; the guard, declared after seen and d,
        // runs before they are destroyed.
        auto unhook = qScopeGuard([] { steps::setHook({}); });
        QCOMPARE(test::await(importEnex(d.db, d.write(generated(450)), {}, QStringLiteral("key"))), 450);
        QCOMPARE(seen.batches, 3);
        QCOMPARE(seen.page, qsizetype(3));
        QCOMPARE(seen.count, qint64(3));
        // The 400 staged rows stay out.
        QCOMPARE(seen.found, QStringList{"n1"});
        QCOMPARE(seen.all, (QStringList{"n0", "n1", "n2"}));
        QVERIFY(seen.note.has_value());
        QCOMPARE(seen.note->sourceFile, QStringLiteral("key"));
        QCOMPARE(test::await(d.db.allNotes()).size(), 450);
        // The replaced note is gone under its old id; the new rows do not take it over.
        QVERIFY(!test::await(d.db.note(firstOld)).has_value());
        QCOMPARE(test::await(d.db.sourceFiles()), QStringList{"key"});
        QCOMPARE(test::rawQuery(d.db.path(), "SELECT count(*) FROM notes"), QStringList{"450"});
        // Read past AppDatabase, which hides staged rows: the swap must leave none behind.
        QCOMPARE(test::rawQuery(d.db.path(), "SELECT count(*) FROM notes_staging"), QStringList{"0"});
    }

    // A failure after some batches leaves the file's earlier notes as they were and nothing of
    // the new ones, hidden or not.
    void aFailedImportLeavesTheEarlierNotes() {
        Db d;
        test::await(importEnex(d.db, d.write(generated(3), QStringLiteral("old.enex")), {}, QStringLiteral("key")));
        QByteArray broken = generated(450);
        // The bad note comes after 450 good ones, so full batches have been staged by the time the
        // mismatched "</b>" is met.
        broken.replace("</en-export>", "<note><title>x</b></note></en-export>");
        const QString error = failure([&] { test::await(importEnex(d.db, d.write(broken), {}, QStringLiteral("key"))); });
        QVERIFY2(!error.isEmpty(), qPrintable(error));
        QCOMPARE(test::titles(test::await(d.db.allNotes())), (QStringList{"n0", "n1", "n2"}));
        QCOMPARE(test::rawQuery(d.db.path(), "SELECT count(*) FROM notes"), QStringList{"3"});
        QCOMPARE(test::rawQuery(d.db.path(), "SELECT count(*) FROM notes_staging"), QStringList{"0"});
    }

    void errorsStopTheImport_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("mismatched end tag in a note") << test::readFile(data("broken.enex")) << "</content>";
        // C3 announces a two-byte character, but 28 is not a continuation byte.
        QTest::newRow("malformed UTF-8") << QByteArray("<en-export><note><title>a\xC3\x28</title></note></en-export>")
                                         << "UTF-8";
        // C0 AF would spell "/" in two bytes where one is enough, a form UTF-8 forbids.
        QTest::newRow("overlong UTF-8") << QByteArray("<note><title>\xC0\xAF</title></note>") << "UTF-8";
        // EA announces three bytes and the file ends after two, so the error can only show once
        // the input is finished.
        QTest::newRow("truncated at the end") << QByteArray("<note><title>\xEA\xB0") << "UTF-8";
        QTest::newRow("unclosed note") << QByteArray("<en-export><note><title>a</title>") << "note";
        QTest::newRow("bare less-than") << QByteArray("<note>a < b</note>") << "XML";
    }
    void errorsStopTheImport() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        Db d;
        const QString error = failure([&] { test::await(importEnex(d.db, d.write(content))); });
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    void markupOutsideNotesIsNotChecked() {
        Db d;
        QCOMPARE(test::await(importEnex(d.db, data("outside-noise.enex"))), 2);
        const QList<Note> notes = test::await(d.db.allNotes());
        QCOMPARE(notes[0].title, QStringLiteral("(제목 없음)"));
        QCOMPARE(notes[1].title, QStringLiteral("kept"));
        // Without a DOCTYPE an undeclared entity is still kept as written.
        QCOMPARE(notes[1].contentHtml, QStringLiteral("a &nbsp; b"));
    }

    void realWorldFixtures() {
        Db d;
        QCOMPARE(test::await(importEnex(d.db, fixture("ios-export-no-cdata.enex"))), 1);
        const Note note = test::await(d.db.allNotes()).constFirst();
        QCOMPARE(note.title, QStringLiteral("Sample Note"));
        QCOMPARE(note.contentHtml, QStringLiteral("Example"));
        QCOMPARE(note.content, QStringLiteral("Example"));
        QCOMPARE(note.created->toSecsSinceEpoch(), QDateTime(QDate(2025, 7, 23), QTime(15, 0, 13), Qt::UTC).toSecsSinceEpoch());
        QCOMPARE(note.updated->toSecsSinceEpoch(), QDateTime(QDate(2025, 7, 24), QTime(19, 14, 24), Qt::UTC).toSecsSinceEpoch());

        // The early end of the outer CDATA leaves "<br>" unclosed before "</div>" inside the note.
        const QString error = failure([&] { test::await(importEnex(d.db, fixture("nested-cdata.enex"))); });
        QVERIFY2(error.contains(QStringLiteral("</div>")), qPrintable(error));
    }

    // A bare '&' inside an attribute value, at the root and inside a note, is not a reason to refuse
    // the file: attribute values are never read.
    void bareAmpersandInAttributesImports() {
        Db d;
        QCOMPARE(test::await(importEnex(d.db, data("bare-ampersand-attribute.enex"))), 1);
        const Note note = test::await(d.db.allNotes()).constFirst();
        QCOMPARE(note.title, QStringLiteral("Tom & Jerry"));
        QCOMPARE(note.contentHtml, QStringLiteral("<en-note><div>body</div></en-note>"));
        QCOMPARE(note.content, QStringLiteral("body"));
        QCOMPARE(note.created->toSecsSinceEpoch(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC).toSecsSinceEpoch());
    }

    void piecesOfAnySizeGiveTheSameEvents() {
        for (const QString& file : {data("three-notes.enex"), fixture("nested-cdata.enex"), data("outside-noise.enex"),
                                    data("bare-ampersand-attribute.enex")}) {
            const QByteArray bytes = test::readFile(file);
            QStringList reference;
            // Size 0 stands for the whole file in one call and must stay first, since it sets the
            // reference for the others. Size 1 splits every tag, entity and multi-byte character.
            for (size_t piece : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(7), size_t(64)}) {
                Recorder recorder;
                XmlTokenizer tokenizer(recorder);
                if (piece == 0) {
                    tokenizer.feed(bytes.constData(), static_cast<size_t>(bytes.size()));
                } else {
                    for (qsizetype at = 0; at < bytes.size(); at += static_cast<qsizetype>(piece)) {
                        // The last piece is cut to the bytes that are left; with 10 bytes and
                        // pieces of 7, the second call gets 3.
                        tokenizer.feed(bytes.constData() + at, std::min<size_t>(piece, static_cast<size_t>(bytes.size() - at)));
                    }
                }
                // The order counts: finish() lets the tokenizer end its input, and flush() then
                // records text that no later tag has closed off. That nested-cdata.enex passes
                // here though its import fails shows that matching end tags is not the tokenizer's
                // task.
                tokenizer.finish();
                recorder.flush();
                if (piece == 0) {
                    reference = recorder.events;
                    QVERIFY(!reference.isEmpty());
                } else {
                    QCOMPARE(recorder.events, reference);
                }
            }
        }
    }
};

// Starts a QCoreApplication without a GUI, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(EnexTest)
#include "test_enex.moc"
