/*
 * Checks note synchronisation end to end, against files in a temporary root and a database beside
 * them. A typical case writes files through Root, runs a sync, and compares what comes out of it:
 * the failure lines, the stored rows and the index, which maps a file's relative path to its
 * change stamp. Many cases sync more than once, because only a later pass shows whether the index
 * was trusted, an entry dropped or a failure tried again. Others lock folders, swap them for links
 * or damage the index or database between passes, and check that notes survive and nothing outside
 * the root is touched.
 */
#include "db/database.h"
#include "json_file.h"
#include "platform/platform.h"
#include "services.h"
#include "steps.h"
#include "test_support.h"
#include "workspace/workspace.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>


using namespace quorvia;
using quorvia::test::failure;
using quorvia::test::TemporaryProfile;

namespace {

// The macro has to expand to a string literal, since the "/" is joined to it at compile time.
QString data(const char* name) { return QStringLiteral(QUORVIA_TEST_DATA "/") + QLatin1String(name); }

// The workspace, the database and the file helpers come from the base; what is added here only
// reads results back in one form for all systems, so that the cases can compare plain strings.
struct Root : test::TemporaryRootWithDatabase {
    // Files are named below the root in the system's form; with '/' here, as the cases write them.
    QStringList sync() const {
        // This overload of syncNotes makes its own walk of the root; the cases that pass a
        // RootScan call the workspace directly and convert separators themselves.
        QStringList failures = test::await(ws.syncNotes(db));
        for (QString& failure : failures) {
            failure = QDir::fromNativeSeparators(failure);
        }
        return failures;
    }
    // Rows are looked up by the full path of their source file, while the cases and the index use
    // paths relative to the root.
    QList<Note> notesOf(const QString& relative) const { return test::await(db.notesOfSource(at(relative))); }
    // A backslash is written as two in JSON, so a Windows key MD\\a.md becomes MD/a.md here. The
    // result is for comparing only: a case that edits the index and writes it back reads the raw
    // file, to keep the native keys.
    QByteArray index() const { return test::readFile(ws.notesIndex()).replace("\\\\", "/"); }
    // The index's note files in its order, and the database it names.
    static QStringList keysOf(const QByteArray& index) {
        QStringList keys;
        const Json parsed = Json::parse(index.toStdString());
        for (const auto& [key, stamp] : parsed.items()) {
            // The ".database" member names a database and not a file, so it is left out and the
            // list can be compared with the expected note files directly.
            if (key != ".database") {
                keys << QString::fromStdString(key);
            }
        }
        return keys;
    }
    QStringList indexKeys() const { return keysOf(index()); }
    QString indexDatabase() const {
        // An index without the member gives an empty string here, which
        // theIndexIsTrustedOnlyWithItsDatabase rules out before it compares identities.
        return QString::fromStdString(Json::parse(index().toStdString()).value(".database", std::string()));
    }
    // Moves a file's modification time, so that its change stamp differs for sure.
    void touch(const QString& relative, qint64 seconds) const {
        // setFileTime works only on an open file. ReadWrite opens it without truncating, so the
        // size, the other half of the stamp, stays as it was.
        QFile file(at(relative));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::fromSecsSinceEpoch(seconds), QFileDevice::FileModificationTime));
    }
};

} // namespace

// Qt Test runs each private slot as a case, and a slot whose name ends in _data fills the rows for
// the slot of the same name. There is no shared setup: a case builds its own Root or profile, so
// files and rows don't carry over between cases or rows.
class SyncTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A title of "note" in the rows below is the fallback taken from the file name note.md; it
    // marks the texts whose start is not accepted as a heading, and there the content is the whole
    // text, unchanged.
    void splitMarkdown_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("content");
        QTest::newRow("heading and a blank line") << "# Title\n\nBody\n" << "Title" << "Body\n";
        // Blanks after the title belong to it, but the line break and the blanks before the body
        // are dropped: "Title  " keeps its two blanks while "  Body" loses its own.
        QTest::newRow("trailing blanks of the heading kept") << "# Title  \r\n  Body" << "Title  " << "Body";
        QTest::newRow("two hash signs") << "## Sub\nBody" << "note" << "## Sub\nBody";
        // Line breaks count as blanks after the hash sign, so the title is taken from the first
        // line with text, two lines further down, and the content starts after that line.
        QTest::newRow("lone hash sign") << "#\n\nFirst line\nSecond" << "First line" << "Second";
        QTest::newRow("no blank after the hash") << "#Title\nBody" << "note" << "#Title\nBody";
        // The hash sign must be the very first character; a single line break before it makes the
        // text plain content.
        QTest::newRow("heading not at the start") << "\n# Title" << "note" << "\n# Title";
        // This still counts as a heading, so the file name is not used: one of the three blanks is
        // left as the title and nothing as the content.
        QTest::newRow("only a hash and blanks") << "#   " << " " << "";
        // U+3000 separates the hash sign from the title as an ordinary blank does, and is not part
        // of the title.
        QTest::newRow("ideographic space counts") << QStringLiteral("#\u3000제목\n본문") << QStringLiteral("제목") << QStringLiteral("본문");
        QTest::newRow("empty") << "" << "note" << "";
    }
    void splitMarkdown() {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(QString, content);
        // The qualifier is needed because the slot has the same name as the function under test
        // and would hide it.
        const MarkdownNote note = quorvia::splitMarkdown(text, QStringLiteral("note.md"));
        QCOMPARE(note.title, title);
        QCOMPARE(note.content, content);
    }

    // A refresh walks the tree once: the walk lists every file and folder, and a sync from it
    // imports exactly what a sync of its own does (the note files only; a broken one reported).
    void aSyncFromTheRefreshsWalkIsTheSyncOfItsOwn() {
        Root r;
        r.file(QStringLiteral("ENEX/export.enex"), test::readFile(data("three-notes.enex")));
        r.file(QStringLiteral("MD/sub/heading.md"), test::readFile(data("heading.md")));
        r.file(QStringLiteral("PDF/report.pdf"), "%PDF");
        // The title is closed by the wrong tag, so the XML is not well formed and the file must
        // end up as a failure, with no effect on the valid export in the same folder.
        r.file(QStringLiteral("ENEX/broken.enex"), "<en-export><note><title>x</content>");
        const RootScan walk = test::await(r.ws.walkRoot());
        // The walk is not limited to note files: the PDF is listed here, and the check further
        // down shows that the sync passes over it.
        QVERIFY(walk.files.indexOf(r.at(QStringLiteral("PDF/report.pdf"))) >= 0);
        QVERIFY(walk.folders.contains(r.at(QStringLiteral("MD/sub"))));
        const QStringList failures = test::await(r.ws.syncNotes(r.db, walk));
        QCOMPARE(failures.size(), 1);
        QVERIFY2(QDir::fromNativeSeparators(failures.constFirst()).startsWith(QStringLiteral("ENEX/broken.enex: ")),
                 qPrintable(failures.constFirst()));
        QCOMPARE(r.notesOf(QStringLiteral("ENEX/export.enex")).size(), 3);
        QCOMPARE(r.notesOf(QStringLiteral("MD/sub/heading.md")).size(), 1);
        QVERIFY(r.notesOf(QStringLiteral("PDF/report.pdf")).isEmpty());
        // Kept as bytes, so that the second sync is held to the same entries, order and
        // formatting, not merely to an equivalent index.
        const QByteArray index = r.index();
        // A sync of its own then finds nothing to do and the same failure.
        QCOMPARE(r.sync(), QStringList{QDir::fromNativeSeparators(failures.constFirst())});
        QCOMPARE(r.index(), index);
    }

    void firstRunImportsAndASecondRunChangesNothing() {
        Root r;
        r.file(QStringLiteral("ENEX/export.enex"), test::readFile(data("three-notes.enex")));
        r.file(QStringLiteral("MD/heading.md"), test::readFile(data("heading.md")));
        r.file(QStringLiteral("PDF/ignored.txt"), "not a chat");
        // A fixed time makes the stamp predictable, so the index entry can be compared as a whole
        // below.
        r.touch(QStringLiteral("MD/heading.md"), 1'600'000'000);
        QCOMPARE(r.sync(), QStringList{});
        QCOMPARE(r.notesOf(QStringLiteral("ENEX/export.enex")).size(), 3);
        const QList<Note> md = r.notesOf(QStringLiteral("MD/heading.md"));
        QCOMPARE(md.size(), 1);
        // The two blanks at the end of the heading survive the import, as in the splitMarkdown
        // rows.
        QCOMPARE(md[0].title, QStringLiteral("제목 줄  "));
        QCOMPARE(md[0].content, QStringLiteral("본문 첫 줄\n둘째 줄\n"));
        // On a first import both times come from the same value;
        // aTouchedMarkdownFileKeepsItsCreationTimeAndTags shows that it is the file's modification
        // time and how the two part later.
        QCOMPARE(md[0].created, md[0].updated);

        const QByteArray index = r.index();
        const QJsonObject keys = QJsonDocument::fromJson(index).object();
        QCOMPARE(r.indexKeys(), (QStringList{"ENEX/export.enex", "MD/heading.md"}));
        // A stamp is the size in bytes, a colon and the modification time in microseconds:
        // 1'600'000'000 seconds become 1600000000000000.
        QCOMPARE(keys.value(QStringLiteral("MD/heading.md")).toString(),
                 QStringLiteral("%1:1600000000000000").arg(QFileInfo(r.at(QStringLiteral("MD/heading.md"))).size()));

        // Nothing changed: no database write, no index write.
        QObject owner;
        // The watch delivers one result for the subscription itself. It is waited for before the
        // second sync, so that any further result can only come from a write to the notes.
        QSignalSpy changes(r.db.watchNotes(QString(), &owner), &NotesWatch::results);
        QTRY_COMPARE(changes.size(), 1);
        const QDateTime indexWritten = QFileInfo(r.ws.notesIndex()).lastModified();
        // Lets the clock move on, so that an index rewritten with the same bytes would still show
        // a later modification time.
        QTest::qWait(20);
        QCOMPARE(r.sync(), QStringList{});
        // A change notice may arrive after the sync has returned; without this wait the count
        // below could be checked too early.
        QTest::qWait(50);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(QFileInfo(r.ws.notesIndex()).lastModified(), indexWritten);
        QCOMPARE(r.index(), index);
    }

    // A changed file gets a new row, but what the file can't supply is carried over from the old
    // one: the creation time, the tags and the HTML form.
    void aTouchedMarkdownFileKeepsItsCreationTimeAndTags() {
        Root r;
        r.file(QStringLiteral("MD/a.md"), "# A\nfirst");
        r.touch(QStringLiteral("MD/a.md"), 1'600'000'000);
        r.sync();
        const Note before = r.notesOf(QStringLiteral("MD/a.md")).constFirst();
        // Neither value occurs in the Markdown file, so finding them after the second sync proves
        // that they were taken from the earlier row.
        NotesCompanion tagged;
        tagged.tags = QStringLiteral("keep");
        tagged.contentHtml = QStringLiteral("<p>kept</p>");
        test::await(r.db.updateNote(before.id, tagged));

        r.file(QStringLiteral("MD/a.md"), "# A\nsecond");
        r.touch(QStringLiteral("MD/a.md"), 1'700'000'000);
        QCOMPARE(r.sync(), QStringList{});
        const QList<Note> after = r.notesOf(QStringLiteral("MD/a.md"));
        QCOMPARE(after.size(), 1);
        QCOMPARE(after[0].content, QStringLiteral("second"));
        // The creation time stays at the first import's file time, 1'600'000'000, while the update
        // time follows the file to 1'700'000'000.
        QCOMPARE(after[0].created->toSecsSinceEpoch(), 1'600'000'000);
        QCOMPARE(after[0].updated->toSecsSinceEpoch(), 1'700'000'000);
        QCOMPARE(after[0].tags, QStringLiteral("keep"));
        QCOMPARE(after[0].contentHtml, QStringLiteral("<p>kept</p>"));
        // The note is replaced and not updated in place, so an id must not be held across a sync
        // that reads its file again.
        QVERIFY(after[0].id != before.id);
    }

    // With its record lost, a pass reads every note file again but rewrites only the notes whose
    // file gives something else: the others keep their row (and their place in the index).
    void aLostIndexRewritesOnlyWhatChanged() {
        Root r;
        r.file(QStringLiteral("MD/a.md"), "# A\nsame");
        r.file(QStringLiteral("MD/b.md"), "# B\nold");
        r.touch(QStringLiteral("MD/a.md"), 1'600'000'000);
        r.touch(QStringLiteral("MD/b.md"), 1'600'000'000);
        QCOMPARE(r.sync(), QStringList{});
        const Note a = r.notesOf(QStringLiteral("MD/a.md")).constFirst();
        const Note b = r.notesOf(QStringLiteral("MD/b.md")).constFirst();
        const QByteArray index = r.index();
        QVERIFY(QFile::remove(r.ws.notesIndex()));
        // "old" and "new" have the same length, and the time is set back to the same second below,
        // so the stamp equals the one in the removed index. Only a comparison of the texts can
        // find this change.
        r.file(QStringLiteral("MD/b.md"), "# B\nnew");
        r.touch(QStringLiteral("MD/b.md"), 1'600'000'000); // the same time: only the text tells
        QCOMPARE(r.sync(), QStringList{});
        // The whole row is compared, id included: a note deleted and inserted again with the same
        // text would fail here.
        QCOMPARE(r.notesOf(QStringLiteral("MD/a.md")), QList<Note>{a});
        const QList<Note> changed = r.notesOf(QStringLiteral("MD/b.md"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0].content, QStringLiteral("new"));
        QVERIFY(changed[0].id != b.id);
        // The order of the entries is that of before, although the note of b.md has a new row and
        // that of a.md has not.
        QCOMPARE(r.indexKeys(), Root::keysOf(index));
    }

    // Extensions are matched without regard to case. Markdown and ENEX count in whichever folder
    // they lie, a .txt file only below ENEX, at any depth. A file that doesn't count is passed
    // over without a failure line.
    void whichFilesAreNoteFiles() {
        Root r;
        r.file(QStringLiteral("MD/chat.txt"), "not a chat here");
        r.file(QStringLiteral("ENEX/chat.txt"), "hello");
        r.file(QStringLiteral("ENEX/2024/친구.txt"), "hi");
        r.file(QStringLiteral("DOC/UPPER.MD"), "# Upper\nbody");
        r.file(QStringLiteral("PDF/EXPORT.ENEX"), test::readFile(data("outside-noise.enex")));
        QCOMPARE(r.sync(), QStringList{});
        QVERIFY(r.notesOf(QStringLiteral("MD/chat.txt")).isEmpty());
        // A chat has no title of its own, so it gets a fixed prefix and the file name without its
        // extension.
        QCOMPARE(r.notesOf(QStringLiteral("ENEX/chat.txt")).constFirst().title, QStringLiteral("카카오톡 · chat"));
        QCOMPARE(r.notesOf(QStringLiteral("ENEX/2024/친구.txt")).size(), 1);
        QCOMPARE(r.notesOf(QStringLiteral("DOC/UPPER.MD")).constFirst().title, QStringLiteral("Upper"));
        QCOMPARE(r.notesOf(QStringLiteral("PDF/EXPORT.ENEX")).size(), 2);
    }

    // Each row gives a file that imports, a broken form of it, and the start of the failure line,
    // which begins with the path relative to the root.
    void brokenFilesKeepTheirEarlierNotesUntilFixed_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("good");
        QTest::addColumn<QByteArray>("bad");
        QTest::addColumn<QString>("error");
        QTest::newRow("broken ENEX") << "ENEX/e.enex" << test::readFile(data("outside-noise.enex"))
                                     << test::readFile(data("broken.enex")) << "ENEX/e.enex: XML 형식 오류";
        // The length is passed because the bytes contain zeros; without it the array would end
        // after "PNG".
        QTest::newRow("binary chat") << "ENEX/c.txt" << QByteArray("chat") << QByteArray("\x89PNG\0\0\0\xFF", 8)
                                     << "ENEX/c.txt: 파일 인코딩을 읽을 수 없습니다.";
        // A file that holds nothing but a line break counts as empty, although its size is two
        // bytes.
        QTest::newRow("empty chat") << "ENEX/c.txt" << QByteArray("chat") << QByteArray("\r\n")
                                    << "ENEX/c.txt: 대화 파일이 비어 있습니다.";
        // FF FE marks UTF-16 in little-endian order, and the single byte after it is only half of
        // a code unit.
        QTest::newRow("odd UTF-16 chat") << "ENEX/c.txt" << QByteArray("chat") << QByteArray("\xFF\xFE\x41", 3)
                                         << "ENEX/c.txt: UTF-16 파일이 손상되었습니다.";
        QTest::newRow("Markdown not UTF-8") << "MD/m.md" << QByteArray("# ok") << QByteArray("# \xFF")
                                            << "MD/m.md: UTF-8 형식이 잘못되었습니다";
    }
    void brokenFilesKeepTheirEarlierNotesUntilFixed() {
        QFETCH(QString, name);
        QFETCH(QByteArray, good);
        QFETCH(QByteArray, bad);
        QFETCH(QString, error);
        Root r;
        r.file(name, good);
        r.touch(name, 1'600'000'000);
        QCOMPARE(r.sync(), QStringList{});
        const QList<Note> before = r.notesOf(name);
        QVERIFY(!before.isEmpty());

        r.file(name, bad);
        r.touch(name, 1'600'000'100);
        // The new time makes the stamp differ, so the file is read again and the parse fails; the
        // earlier notes may only go once a new reading has succeeded.
        const QStringList errors = r.sync();
        QCOMPARE(errors.size(), 1);
        // Only the start is compared, as a parser may add details such as a position after it.
        QVERIFY2(errors[0].startsWith(error), qPrintable(errors[0]));
        // The same rows are expected, ids included, so a failed file must not cost its notes even
        // a delete and a new insert.
        QCOMPARE(r.notesOf(name), before);
        // The entry is dropped and not left with the old stamp. That is what makes the next pass
        // try the file again although nothing about it has changed.
        QVERIFY(!r.index().contains(name.toUtf8()));

        // Still broken: tried again, and again no entry.
        QCOMPARE(r.sync().size(), 1);
        r.file(name, good);
        r.touch(name, 1'600'000'200);
        QCOMPARE(r.sync(), QStringList{});
        QVERIFY(r.index().contains(name.toUtf8()));
        // Only the number is compared, because the file now carries a later time than at the first
        // import.
        QCOMPARE(r.notesOf(name).size(), before.size());
    }

    // Markdown of older Korean editors: the bytes read in the encoding they are in (a mark, UTF-16
    // by its zero bytes, UTF-8, the code page, Johab); bytes that read in none stay an error. The
    // file itself is left as it is.
    void markdownReadsInItsEncoding_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error"); // empty: the note below
        const QByteArray utf8 = QStringLiteral("# 결재 문서\n본문입니다").toUtf8();
        QTest::newRow("UTF-8") << utf8 << QString();
        // The mark has to be removed before the text is split: left in place it would be the first
        // character, and the hash sign would no longer start a heading.
        QTest::newRow("UTF-8 with a mark") << "\xEF\xBB\xBF" + utf8 << QString();
        // Thirteen characters of two bytes each make 26. The length is passed because the zero
        // bytes would otherwise end the array after the hash sign.
        QTest::newRow("UTF-16 LE without a mark")
            << QByteArray("\x23\x00\x20\x00\xB0\xAC\xAC\xC7\x20\x00\x38\xBB\x1C\xC1\x0A\x00\xF8\xBC\x38\xBB\x85\xC7\xC8\xB2\xE4\xB2", 26)
            << QString();
        // The same thirteen characters plus the two bytes of the mark, hence 28.
        QTest::newRow("UTF-16 BE with a mark")
            << QByteArray("\xFE\xFF\x00\x23\x00\x20\xAC\xB0\xC7\xAC\x00\x20\xBB\x38\xC1\x1C\x00\x0A\xBC\xF8\xBB\x38\xC7\x85\xB2\xC8\xB2\xE4", 28)
            << QString();
        QTest::newRow("CP949") << QByteArray("\x23\x20\xB0\xE1\xC0\xE7\x20\xB9\xAE\xBC\xAD\x0A\xBA\xBB\xB9\xAE\xC0\xD4\xB4\xCF\xB4\xD9")
                               << QString();
        QTest::newRow("Johab") << QByteArray("\x23\x20\x89\x69\xB8\x81\x20\xA2\x85\xAC\xE1\x0A\xA5\xA5\xA2\x85\xB7\xB3\x93\xA1\x94\x61")
                               << QString();
        // The hash sign is byte 0 and the blank byte 1, so the first bad byte is at position 2.
        QTest::newRow("no text") << QByteArray("# \xFF\x80\x80") << QStringLiteral("MD/m.md: UTF-8 형식이 잘못되었습니다 (바이트 위치 2)");
        // Seven bytes: the mark, two whole code units and half of a third. The odd length rules
        // out UTF-16 in spite of the mark, and read as UTF-8 the text already fails at byte 0,
        // which is FF.
        QTest::newRow("UTF-16 cut short") << QByteArray("\xFF\xFE#\x00 \x00\xB0", 7)
                                         << QStringLiteral("MD/m.md: UTF-8 형식이 잘못되었습니다 (바이트 위치 0)");
    }
    void markdownReadsInItsEncoding() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        Root r;
        r.file(QStringLiteral("MD/m.md"), bytes);
        const QStringList errors = r.sync();
        // Checked before the rows part ways, so it holds for failed files as well as for converted
        // ones.
        QCOMPARE(test::readFile(r.at(QStringLiteral("MD/m.md"))), bytes);
        if (!error.isEmpty()) {
            QCOMPARE(errors, QStringList{error});
            QVERIFY(r.notesOf(QStringLiteral("MD/m.md")).isEmpty());
            return;
        }
        QCOMPARE(errors, QStringList{});
        const QList<Note> notes = r.notesOf(QStringLiteral("MD/m.md"));
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes[0].title, QStringLiteral("결재 문서"));
        QCOMPARE(notes[0].content, QStringLiteral("본문입니다"));
    }

    // A file that fails in the middle of a pass undoes only its own writes: the files before and
    // after it are committed (another connection reads them) and remembered, its notes stay as they were.
    void aFailingFileInTheMiddleOfAPassKeepsTheOthers() {
        Root r;
        const QStringList names{"MD/a.md", "MD/b.md", "MD/c.md"};
        for (const QString& name : names) {
            // The heading is the file's own path and the body "first", so the bodies alone tell
            // below which version of a file is stored.
            r.file(name, "# " + name.toUtf8() + "\nfirst");
        }
        r.file(QStringLiteral("MD/e.enex"), test::readFile(data("three-notes.enex")));
        QCOMPARE(r.sync(), QStringList{});
        const QList<Note> enexBefore = r.notesOf(QStringLiteral("MD/e.enex"));
        QCOMPARE(enexBefore.size(), 3);

        for (const QString& name : names) {
            r.file(name, "# " + name.toUtf8() + "\nsecond");
            r.touch(name, 1'700'000'000);
        }
        // Overwrites the good second version just written by the loop, so that b.md fails between
        // a.md and c.md, which succeed.
        r.file(QStringLiteral("MD/b.md"), "# \xFF");
        r.file(QStringLiteral("MD/e.enex"), test::readFile(data("broken.enex")));
        r.touch(QStringLiteral("MD/e.enex"), 1'700'000'000);
        const QStringList errors = r.sync();
        QCOMPARE(errors.size(), 2);
        // Filtering by path keeps the check independent of the order in which the two failures are
        // reported.
        QCOMPARE(errors.filter(QStringLiteral("MD/b.md: ")).size(), 1);
        QCOMPARE(errors.filter(QStringLiteral("MD/e.enex: ")).size(), 1);

        // A second connection sees only what has been committed. Reading through r.db could also
        // show writes of a transaction still open.
        const AppDatabase other = AppDatabase::atPath(r.ws.notesDatabase());
        const auto contents = [&](const QString& name) {
            QStringList out;
            for (const Note& note : test::await(other.notesOfSource(r.at(name)))) {
                out << note.content;
            }
            return out;
        };
        QCOMPARE(contents(QStringLiteral("MD/a.md")), QStringList{"second"});
        QCOMPARE(contents(QStringLiteral("MD/c.md")), QStringList{"second"});
        QCOMPARE(contents(QStringLiteral("MD/b.md")), QStringList{"first"});
        // The three notes are the same rows as before, so nothing that was written or deleted for
        // the broken export has remained.
        QCOMPARE(test::await(other.notesOfSource(r.at(QStringLiteral("MD/e.enex")))), enexBefore);
        test::await(other.close());
        const QJsonObject index = QJsonDocument::fromJson(r.index()).object();
        // The two failed files have lost their entries and the two good ones carry their new
        // stamps, so the next pass reads only the failed ones again.
        QCOMPARE(r.indexKeys(), (QStringList{"MD/a.md", "MD/c.md"}));
        QCOMPARE(index.value(QStringLiteral("MD/a.md")).toString(),
                 QStringLiteral("%1:1700000000000000").arg(QFileInfo(r.at(QStringLiteral("MD/a.md"))).size()));
    }

    // Files made on macOS: names and texts decomposed. The notes are found by a composed query
    // and stored as the files gave them; their source stays the file's name on disk.
    void decomposedNotesAreFoundComposed_data() {
        QTest::addColumn<QString>("relative"); // as written to disk
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("title");
        // Splits composed characters into base and marks, as in names from macOS: "é" becomes "e"
        // and U+0301, and a Hangul syllable its separate letters. The literals can so be written
        // composed in this source.
        const auto nfd = [](const char16_t* text) { return QString::fromUtf16(text).normalized(QString::NormalizationForm_D); };
        QTest::newRow("Markdown heading") << nfd(u"MD/회의.md") << nfd(u"# 회의록 제목\n\n본문 café").toUtf8()
                                          << QStringLiteral("café") << QStringLiteral("회의록 제목");
        // No heading here, so the title is the decomposed file name, and the query must match
        // that.
        QTest::newRow("Markdown titled by its name") << nfd(u"MD/회의록.md") << nfd(u"본문").toUtf8()
                                                     << QStringLiteral("회의록") << QStringLiteral("회의록");
        QTest::newRow("ENEX title and content")
            << nfd(u"ENEX/회의.enex")
            << nfd(u"<en-export><note><title>회의록</title><content>본문 café</content><tag>업무</tag></note></en-export>").toUtf8()
            << QStringLiteral("본문 café") << QStringLiteral("회의록");
        // The query occurs only in the tag, which shows that a search covers tags as well as title
        // and content.
        QTest::newRow("ENEX tags") << QStringLiteral("ENEX/e.enex")
                                   << nfd(u"<en-export><note><title>t</title><tag>업무</tag></note></en-export>").toUtf8()
                                   << QStringLiteral("업무") << QStringLiteral("t");
        QTest::newRow("chat name") << nfd(u"ENEX/친구.txt") << nfd(u"회의 내용").toUtf8() << QStringLiteral("회의")
                                   << QStringLiteral("카카오톡 · 친구");
    }
    void decomposedNotesAreFoundComposed() {
        QFETCH(QString, relative);
        QFETCH(QByteArray, content);
        QFETCH(QString, query);
        QFETCH(QString, title);
        Root r;
        r.file(relative, content);
        QCOMPARE(r.sync(), QStringList{});
        const QList<Note> found = test::await(r.db.searchNotes(query));
        QCOMPARE(found.size(), 1);
        // Composed for the comparison only, because the stored title keeps the form that the file
        // gave it.
        QCOMPARE(found[0].title.normalized(QString::NormalizationForm_C), title);
        // Normalising to the decomposed form changes nothing, so the text was not composed on its
        // way into the database.
        QCOMPARE(found[0].content, found[0].content.normalized(QString::NormalizationForm_D));
        // Both paths go through encodeName, so what is compared is the names as they are handed to
        // the file system.
        QCOMPARE(QFile::encodeName(found[0].sourceFile), QFile::encodeName(r.at(relative)));
    }

    // A compatibility ideograph (U+F914, which NFC would turn into U+6A02) is stored as the file
    // gives it and found by typing it. A note that an earlier build stored composed gets the
    // file's text back when the file changes.
    void compatibilityIdeographsAreKeptAndFound_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("query");
        QTest::newRow("ENEX title") << QStringLiteral("ENEX/e.enex")
                                    << QStringLiteral("<en-export><note><title>\uF914원 모임</title><content>x</content></note></en-export>").toUtf8()
                                    << QStringLiteral("\uF914원 모");
        QTest::newRow("ENEX tag") << QStringLiteral("ENEX/e.enex")
                                  << QStringLiteral("<en-export><note><title>t</title><tag>\uF914</tag></note></en-export>").toUtf8()
                                  << QStringLiteral("\uF914");
        QTest::newRow("Markdown title and text") << QStringLiteral("MD/m.md") << QStringLiteral("# \uF914원\n\n국\uF914 연주").toUtf8()
                                                 << QStringLiteral("국\uF914 연");
    }
    void compatibilityIdeographsAreKeptAndFound() {
        QFETCH(QString, relative);
        QFETCH(QByteArray, content);
        QFETCH(QString, query);
        Root r;
        r.file(relative, content);
        QCOMPARE(r.sync(), QStringList{});
        // Reads the row anew on each call and joins the three fields, so one check works for every
        // row, whichever field holds the ideograph.
        const auto stored = [&r] {
            const Note note = test::await(r.db.allNotes()).constFirst();
            return note.title + u'|' + note.content + u'|' + note.tags;
        };
        const QString asRead = stored();
        QVERIFY(asRead.contains(QChar(0xF914)));
        QVERIFY(!asRead.contains(QChar(0x6A02)));
        QCOMPARE(test::await(r.db.searchNotes(query)).size(), 1);

        const Note note = test::await(r.db.allNotes()).constFirst();
        // Puts the note into the state an earlier build left: composing turns U+F914 into U+6A02,
        // and no normalisation turns it back, so only the file can restore it.
        NotesCompanion composed;
        composed.title = note.title.normalized(QString::NormalizationForm_C);
        composed.content = note.content.normalized(QString::NormalizationForm_C);
        composed.tags = note.tags.normalized(QString::NormalizationForm_C);
        test::await(r.db.updateNote(note.id, composed));
        QVERIFY(!stored().contains(QChar(0xF914)));
        // The bytes of the file stay the same; the new time alone makes the stamp differ. Without
        // it the index would say that the file is done and the composed text would stay.
        r.touch(relative, 1'800'000'000);
        QCOMPARE(r.sync(), QStringList{});
        // The old and the new text differ only by a canonical equivalence, so the sync must
        // compare them exactly to see that the note needs rewriting.
        QCOMPARE(stored(), asRead);
    }

    void goneFilesAndOutsideNotesAreDeleted() {
        Root r;
        r.file(QStringLiteral("MD/gone.md"), "bye");
        r.file(QStringLiteral("MD/stays.md"), "hi");
        r.sync();
        // One note names a source outside the root, the other none. No file of the walk accounts
        // for either, so the next sync removes both, just like the note of the deleted file.
        QList<NotesCompanion> strays{NotesCompanion::insert("outside", "", "", r.profile.path(QStringLiteral("x.md"))),
                                     NotesCompanion::insert("no file", "", "", QString())};
        test::await(r.db.insertNotes(strays));
        QVERIFY(QFile::remove(r.at(QStringLiteral("MD/gone.md"))));
        QCOMPARE(r.sync(), QStringList{});
        const QList<Note> notes = test::await(r.db.allNotes());
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes[0].sourceFile, r.at(QStringLiteral("MD/stays.md")));
        QCOMPARE(r.indexKeys(), QStringList{"MD/stays.md"});
    }

    // What can't be read is not gone: the notes there keep their rows, the index its entries,
    // until the file is seen to be gone.
    void whatCannotBeReadKeepsItsNotes_data() {
        // The mode is a set of Unix permission bits. With 0 the folder can't even be listed, so
        // the failure names the folder; with 0444 its names can be listed but its entries not
        // looked at, so the failure names the file.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("failure"); // %1: the folder
        QTest::newRow("folder not listed") << 0 << QStringLiteral("폴더를 읽을 수 없습니다: %1 (");
        QTest::newRow("folder listed, not searched") << 0444 << QStringLiteral("ENEX/sub/a.md: 항목 정보를 읽을 수 없습니다: %1/a.md (");
    }
    void whatCannotBeReadKeepsItsNotes() {
        QFETCH(int, mode);
        QFETCH(QString, failure);
        QUORVIA_SKIP_UNLESS_SUPPORTED(test::os::folderPermissionsUnsupported());
        // Permission bits don't hold back the superuser, so the case may be run again in a child
        // process under an ordinary account. A result here is that child's exit code and output,
        // and the case has then already been decided.
        if (const auto child = test::rerunAsOrdinaryUser()) {
            QVERIFY2(child->first == 0, qPrintable(child->second));
            return;
        }
        Root r;
        r.file(QStringLiteral("ENEX/sub/a.md"), "# A\nbody");
        r.file(QStringLiteral("MD/other.md"), "# other");
        r.touch(QStringLiteral("ENEX/sub/a.md"), 1'600'000'000);
        QCOMPARE(r.sync(), QStringList{});
        // Tags and HTML that the file doesn't contain would be lost if the note were deleted and
        // imported again later; the row comparison below would notice.
        NotesCompanion edited;
        edited.tags = QStringLiteral("kept");
        edited.contentHtml = QStringLiteral("<p>kept</p>");
        test::await(r.db.updateNote(r.notesOf(QStringLiteral("ENEX/sub/a.md")).constFirst().id, edited));
        const QList<Note> before = r.notesOf(QStringLiteral("ENEX/sub/a.md"));
        const QByteArray index = r.index();
        QVERIFY(index.contains("ENEX/sub/a.md"));

        const QString folder = r.at(QStringLiteral("ENEX/sub"));
        QUORVIA_SKIP_UNLESS_SUPPORTED(test::os::setFolderMode(folder, mode));
        const QStringList failures = r.sync();
        // Given back before any of the checks, because a failing check leaves the case at once and
        // the temporary root could then not be cleared away.
        QCOMPARE(test::os::setFolderMode(folder, 0755), QString());
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures[0].startsWith(failure.arg(r.at(QStringLiteral("ENEX/sub")))), qPrintable(failures[0]));
        QCOMPARE(r.notesOf(QStringLiteral("ENEX/sub/a.md")), before);
        // The entry stays here, unlike that of a file which was read and found broken. With the
        // same stamp still in place, the pass after the folder is readable again has nothing to
        // do.
        QCOMPARE(r.index(), index);

        QCOMPARE(r.sync(), QStringList{});
        QCOMPARE(r.notesOf(QStringLiteral("ENEX/sub/a.md")), before);
        // Only now is the folder listed without the file, and that is what permits deleting its
        // note and its entry.
        QVERIFY(QFile::remove(r.at(QStringLiteral("ENEX/sub/a.md"))));
        QCOMPARE(r.sync(), QStringList{});
        QVERIFY(r.notesOf(QStringLiteral("ENEX/sub/a.md")).isEmpty());
        QVERIFY(!r.index().contains("ENEX/sub/a.md"));
        QCOMPARE(r.notesOf(QStringLiteral("MD/other.md")).size(), 1);
    }

    // A folder swapped for a link to an outside folder, again and again while the notes are
    // synchronised: nothing of the outside folder is ever stored.
    void aFolderSwappedForALinkIsNeverReadThrough() {
        Root r;
        const QString outside = r.profile.path(QStringLiteral("outside"));
        // Both folders hold the same names, s000.md to s099.md, but the outside texts are longer.
        // A look through the link would therefore see another size, take the file as changed and
        // store the outside text.
        constexpr int files = 100;
        for (int i = 0; i < files; ++i) {
            const QString name = QStringLiteral("s%1.md").arg(i, 3, 10, QLatin1Char('0'));
            r.file(QStringLiteral("MD/swap/") + name, "# inside\ninside text");
            test::writeFile(outside + u'/' + name, "# outside\nOUTSIDE MARKER, longer than the inside text");
        }
        // This name has no counterpart inside, so a note from it would show that the folder was
        // listed through the link.
        test::writeFile(outside + QStringLiteral("/only-outside.md"), "# outside\nOUTSIDE MARKER");
        QCOMPARE(r.sync(), QStringList{});
        // Looks at the text, the title and the source name, so that one of them getting through is
        // enough to be reported.
        const auto outsideNotes = [&] {
            QStringList found;
            for (const Note& note : test::await(r.db.allNotes())) {
                if (note.content.contains(QStringLiteral("OUTSIDE")) || note.title == u"outside"
                    || note.sourceFile.contains(QStringLiteral("only-outside"))) {
                    found << note.sourceFile;
                }
            }
            return found;
        };
        {
            QUORVIA_SKIP_UNLESS_SUPPORTED(test::linksUnsupported());
        // Lives only within this block, so the swapping is over before the last sync checks the
        // final state.
        test::FolderSwapper swapper(r.at(QStringLiteral("MD/swap")), r.at(QStringLiteral("MD/.held")), outside);
            for (int pass = 0; pass < 60; ++pass) {
                r.sync(); // failures of files caught between the steps of a swap are expected
                // Checked after every pass and not once at the end, since a later pass could
                // delete a wrongly stored note again.
                const QStringList found = outsideNotes();
                QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
            }
            // Without at least one completed swap the passes above would have proved nothing.
            QVERIFY(swapper.stop() > 0);
        }
        QCOMPARE(r.sync(), QStringList{});
        QCOMPARE(r.notesOf(QStringLiteral("MD/swap/s000.md")).constFirst().content, QStringLiteral("inside text"));
        // After the swapping each inside file has exactly one note: a file lost in a pass has come
        // back, and none has been stored twice.
        QCOMPARE(test::await(r.db.allNotes()).size(), files);
    }

    // A file that is no note file is never a notes failure, whether or not it can be looked at;
    // a note file beside it that can't be is.
    void aFileThatIsNoNoteIsNoNotesFailure() {
        QUORVIA_SKIP_UNLESS_SUPPORTED(test::os::folderPermissionsUnsupported());
        if (const auto child = test::rerunAsOrdinaryUser()) {
            QVERIFY2(child->first == 0, qPrintable(child->second));
            return;
        }
        Root r;
        r.file(QStringLiteral("DOC/noexec/x.pdf"), "%PDF");
        r.file(QStringLiteral("MD/noexec/not-a-chat.txt"), "text"); // a chat only in ENEX
        const QStringList folders{r.at(QStringLiteral("DOC/noexec")), r.at(QStringLiteral("MD/noexec"))};
        for (const QString& folder : folders) {
            // With mode 0444 the names can be read but the files not looked at, so the sync must
            // decide by the name and place alone that neither is a note file.
            QUORVIA_SKIP_UNLESS_SUPPORTED(test::os::setFolderMode(folder, 0444));
        }
        // A failing check returns early, so the modes are restored by a guard. It is declared
        // after the Root and therefore runs before the root's files are cleared away.
        auto restore = qScopeGuard([&] {
            for (const QString& folder : folders) {
                test::os::setFolderMode(folder, 0755);
            }
        });
        QCOMPARE(test::await(r.ws.syncNotes(r.db, test::await(r.ws.walkRoot()))), QStringList{});
        r.file(QStringLiteral("DOC/noexec2/a.md"), "# A");
        const QString notes = r.at(QStringLiteral("DOC/noexec2"));
        QCOMPARE(test::os::setFolderMode(notes, 0444), QString());
        auto restoreNotes = qScopeGuard([&] { test::os::setFolderMode(notes, 0755); });
        const QStringList failures = test::await(r.ws.syncNotes(r.db, test::await(r.ws.walkRoot())));
        // The first two folders are still locked in this pass; the single failure shows that they
        // stay silent beside the real one.
        QCOMPARE(failures.size(), 1);
        QVERIFY2(QDir::fromNativeSeparators(failures[0]).startsWith(QStringLiteral("DOC/noexec2/a.md: ")),
                 qPrintable(failures[0]));
    }

    // A broken index is set aside, kept under a free name, and every note file is read again;
    // one line says so, in the user's words, instead of the parser's error.
    void aBrokenIndexIsSetAside_data() {
        QTest::addColumn<QByteArray>("broken");
        QTest::newRow("not JSON") << QByteArray("{broken");
        // Valid JSON of the wrong shape: parsing succeeds, so the check that the top level is an
        // object has to catch it.
        QTest::newRow("not an object") << QByteArray("[1,2]");
    }
    void aBrokenIndexIsSetAside() {
        QFETCH(QByteArray, broken);
        Root r;
        r.file(QStringLiteral("MD/a.md"), "a");
        // Builds the one line expected for a file name under which the broken index was kept.
        const auto line = [](const char* aside) {
            return QStringLiteral(".quorvia/index.json: 노트 색인 파일을 읽을 수 없어 %1(으)로 옮겨 두었습니다. "
                                  "노트 파일을 모두 다시 읽습니다.")
                .arg(QString::fromUtf8(aside));
        };
        // The first round finds index.broken.json free. In the second that name is taken, so the
        // copy gets "(2)" and the first one is not overwritten.
        for (const char* aside : {"index.broken.json", "index.broken (2).json"}) {
            test::writeFile(r.ws.notesIndex(), broken);
            QCOMPARE(r.sync(), QStringList{line(aside)});
            QCOMPARE(test::readFile(r.ws.metadata() + u'/' + QString::fromUtf8(aside)), broken);
            QCOMPARE(r.notesOf(QStringLiteral("MD/a.md")).size(), 1);
            QCOMPARE(r.indexKeys(), QStringList{"MD/a.md"});
            // The pass above has written a sound index, so the notice comes once and not at every
            // sync.
            QCOMPARE(r.sync(), QStringList{});
        }
    }

    // The index is trusted only with the database it was written for: one deleted or emptied
    // since (the index still there, every stamp unchanged) has every note file read again.
    void theIndexIsTrustedOnlyWithItsDatabase_data() {
        QTest::addColumn<bool>("emptied");
        QTest::newRow("database deleted") << false;
        QTest::newRow("database emptied") << true;
    }
    void theIndexIsTrustedOnlyWithItsDatabase() {
        QFETCH(bool, emptied);
        Root r;
        r.file(QStringLiteral("ENEX/export.enex"), test::readFile(data("three-notes.enex")));
        r.file(QStringLiteral("MD/a.md"), "# A\nbody");
        QCOMPARE(r.sync(), QStringList{});
        // The index names its database by an identity stored in that database, not by its path:
        // the path stays the same throughout this case while the identity changes.
        const QString identity = r.indexDatabase();
        QVERIFY(!identity.isEmpty());
        QCOMPARE(test::await(r.db.identity()), identity);
        const QByteArray index = r.index();
        // Closed first, because an open connection would go on with the old content, and some
        // systems don't delete a file that is in use.
        test::await(r.db.close());
        if (emptied) {
            QFile file(r.ws.notesDatabase());
            QVERIFY(file.open(QIODevice::ReadWrite));
            // SQLite takes a file of zero length for a new, empty database, so opening it succeeds
            // and only the identity shows that the notes are gone.
            QVERIFY(file.resize(0));
        } else {
            QVERIFY(QFile::remove(r.ws.notesDatabase()));
        }
        r.db = AppDatabase::atPath(r.ws.notesDatabase());
        QCOMPARE(r.sync(), QStringList{});
        QCOMPARE(r.notesOf(QStringLiteral("ENEX/export.enex")).size(), 3);
        QCOMPARE(r.notesOf(QStringLiteral("MD/a.md")).size(), 1);
        // A new database gets an identity of its own, and the index written by this sync already
        // names it.
        QVERIFY(r.indexDatabase() != identity);
        QCOMPARE(r.indexKeys(), Root::keysOf(index));
    }

    // An index of an earlier version names no database: trusted beside notes, and from then on
    // it names the database.
    void anIndexThatNamesNoDatabaseIsTrustedBesideNotes() {
        Root r;
        r.file(QStringLiteral("MD/a.md"), "# A\nbody");
        QCOMPARE(r.sync(), QStringList{});
        const Note before = r.notesOf(QStringLiteral("MD/a.md")).constFirst();
        // Read raw and not through index(), because it is written back and its keys must keep the
        // system's separators.
        Json earlier = Json::parse(test::readFile(r.ws.notesIndex()).toStdString());
        earlier.erase(".database");
        test::writeFile(r.ws.notesIndex(), QByteArray::fromStdString(earlier.dump()));
        // The text changes, yet the index written below is given exactly the stamp the file now
        // has, its size and time 0. A pass that trusts that index must skip the file; one that
        // doesn't would store the new text.
        r.file(QStringLiteral("MD/a.md"), "# A\nchanged, same stamp");
        r.touch(QStringLiteral("MD/a.md"), 0);
        Json stamped = earlier;
        stamped[QDir::toNativeSeparators(QStringLiteral("MD/a.md")).toStdString()] =
            QStringLiteral("%1:0").arg(QFileInfo(r.at(QStringLiteral("MD/a.md"))).size()).toStdString();
        test::writeFile(r.ws.notesIndex(), QByteArray::fromStdString(stamped.dump()));
        QCOMPARE(r.sync(), QStringList{});
        // The old row beside a changed file is the proof that the index was believed.
        QCOMPARE(r.notesOf(QStringLiteral("MD/a.md")), QList<Note>{before}); // not read again
        QCOMPARE(r.indexDatabase(), test::await(r.db.identity()));
    }

    // The index follows the walk's order: one whose entries say the same in another order is
    // rewritten.
    void anIndexInAnotherOrderIsRewritten() {
        Root r;
        r.file(QStringLiteral("MD/a.md"), "a");
        r.file(QStringLiteral("MD/b.md"), "b");
        QCOMPARE(r.sync(), QStringList{});
        const QByteArray index = test::readFile(r.ws.notesIndex());
        const Json ordered = Json::parse(index.toStdString());
        std::vector<std::pair<std::string, Json>> members;
        for (const auto& [key, value] : ordered.items()) {
            members.emplace_back(key, value);
        }
        // The two files and the ".database" member.
        QCOMPARE(members.size(), size_t(3));
        Json reordered = Json::object();
        // Keeps the first member and exchanges the other two. This relies on Json keeping the
        // order of insertion; with sorted keys the written index would equal the original and the
        // case would test nothing.
        for (const size_t i : {0, 2, 1}) {
            reordered[members[i].first] = members[i].second;
        }
        test::writeFile(r.ws.notesIndex(), QByteArray::fromStdString(reordered.dump()));
        QCOMPARE(r.sync(), QStringList{});
        QCOMPARE(test::readFile(r.ws.notesIndex()), index);
    }

    // A link in the metadata folder, to a file outside or to nothing, is refused before anything
    // is read or written through it.
    void linksInTheMetadataFolderAreRefused_data() {
        // Four names, each with a link to a file and one to nothing. The second kind matters
        // because writing through a dangling link would create the file outside.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dangling");
        for (const char* name : {"index.json", "notes.sqlite", "notes.sqlite-journal", "legacy-imported.json"}) {
            QTest::addRow("%s to a file outside", name) << QString::fromLatin1(name) << false;
            QTest::addRow("%s to nothing", name) << QString::fromLatin1(name) << true;
        }
    }
    void linksInTheMetadataFolderAreRefused() {
        QFETCH(QString, name);
        QFETCH(bool, dangling);
        services::setPathProvider(std::make_shared<test::PlatformPaths>());
        Root r;
        r.file(QStringLiteral("MD/note.md"), "# 제목\n본문");
        const QString outside = r.profile.path(QStringLiteral("outside/") + name);
        if (!dangling) {
            test::writeFile(outside, "{\"outside\":true}");
        }
        // Needed for the dangling rows, where no file was written: without the folder, a write
        // through the link would fail by itself and the case would pass for the wrong reason.
        QDir().mkpath(QFileInfo(outside).path());
        const QString link = r.ws.metadata() + u'/' + name;
        // Root may already have put a file of this name there, and a link can't be made where an
        // entry exists.
        QFile::remove(link);
        QUORVIA_SYMLINK(outside, link);

        // Each name is reached through the operation that uses it: a sync for the index, the
        // migration for its marker, and the opening with a first query for the database and its
        // journal.
        const QString error = failure([&] {
            if (name == u"index.json") {
                r.sync();
            } else if (name == u"legacy-imported.json") {
                test::await(r.ws.migrateLegacy(r.db));
            } else {
                test::await(r.ws.openNotesDatabase().allNotes());
            }
        });
        QCOMPARE(error, QStringLiteral("Bad state: 메타데이터 폴더에는 외부 연결을 둘 수 없습니다: ") + link);
        if (dangling) {
            QVERIFY(!QFileInfo::exists(outside));
        } else {
            QCOMPARE(test::readFile(outside), QByteArray("{\"outside\":true}"));
        }
        // The whole folder is listed, so a journal, a temporary file or a copy beside the target
        // would be found too.
        QCOMPARE(QDir(QFileInfo(outside).path()).entryList(QDir::Files | QDir::Hidden), dangling ? QStringList{} : QStringList{name});
    }

    // The metadata folder swapped for a link to an outside folder between the index's check and
    // its write: the index goes into the folder that was checked, or nowhere; never outside.
    void theIndexIsNeverWrittenThroughASwappedMetadataFolder() {
        Root r;
        r.file(QStringLiteral("MD/note.md"), "# 제목\n본문");
        const QString outside = r.profile.path(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(outside));
        const QString metadata = r.ws.metadata();
        const QString held = metadata + QStringLiteral("-held");
        QUORVIA_SKIP_UNLESS_SUPPORTED(test::linksUnsupported());
        bool swapped = false;
        // The hook is called at named steps inside the sync, which makes the swap happen at one
        // exact moment instead of by chance. The flag keeps it to a single swap, even if the step
        // is reached again.
        steps::setHook([&](std::string_view step) {
            if (step == "sync.index" && !swapped) {
                swapped = QDir().rename(metadata, held) && QFile::link(outside, metadata);
            }
        });
        // The hook refers to local variables, so it must be gone before they are. Removing the
        // metadata path takes away only the link, after which the real folder can return to its
        // place for the cleanup of the root.
        auto unhook = qScopeGuard([&] {
            steps::setHook({});
            if (swapped) {
                QFile::remove(metadata);
                QDir().rename(held, metadata);
            }
        });
        failure([&] { r.sync(); }); // refused, or written into the held folder
        // Makes sure that the step was reached and the swap succeeded; otherwise the empty outside
        // folder would mean nothing.
        QVERIFY(swapped);
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    }

    void replacingAFileNeverWritesThroughALink() {
        TemporaryProfile profile;
        const QString outside = profile.path(QStringLiteral("outside.json"));
        const QString link = profile.path(QStringLiteral("index.json"));
        test::writeFile(outside, "old");
        QUORVIA_SYMLINK(outside, link);
        replaceFile(link, "new");
        // The link itself has been replaced by a regular file, and its former target keeps the old
        // bytes.
        QCOMPARE(platform::entryType(link), platform::EntryType::File);
        QCOMPARE(test::readFile(link), QByteArray("new"));
        QCOMPARE(test::readFile(outside), QByteArray("old"));
        // Just the two known files: no temporary file of the replacement is left behind.
        QCOMPARE(QDir(profile.base()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // One file that can't be read is its own failure; the rest of the sync goes on.
    void oneBadNoteFileDoesNotStopTheOthers() {
        Root r;
        r.file(QStringLiteral("MD/good.md"), "# 좋은 노트\n본문");
        // The byte FF can't occur in UTF-8, so this name can't be turned into a proper path. File
        // systems that refuse such names skip the case.
        QUORVIA_SKIP_UNLESS_SUPPORTED(test::os::writeRawName(r.at(QStringLiteral("MD")), "bad\xff.md", "x"));
        {
            QFile huge(r.at(QStringLiteral("MD/huge.md")));
            QVERIFY(huge.open(QIODevice::WriteOnly));
            // One byte above the limit of 256 MiB: 256 * 1024 * 1024 + 1 = 268435457, the number
            // in the message below. Resizing sets the length without the test having to write the
            // data.
            QVERIFY(huge.resize(256LL * 1024 * 1024 + 1));
        }
        for (int run = 0; run < 2; ++run) {
            const QStringList failures = r.sync();
            QCOMPARE(failures.size(), 2);
            // The undecodable name can't be quoted exactly, so its failure is recognised by the
            // mention of UTF-8 alone.
            QVERIFY2(failures.filter(QStringLiteral("UTF-8")).size() == 1, qPrintable(failures.join(u'\n')));
            QVERIFY2(failures.contains(QStringLiteral("MD/huge.md: 노트로 읽기에는 파일이 너무 큽니다: 268435457바이트 (최대 268435456바이트)")),
                     qPrintable(failures.join(u'\n')));
            QCOMPARE(r.notesOf(QStringLiteral("MD/good.md")).size(), 1);
            QCOMPARE(r.notesOf(QStringLiteral("MD/huge.md")).size(), 0);
            // Neither failure is remembered as done: both are tried again next time.
            QCOMPARE(r.indexKeys(), QStringList{"MD/good.md"});
        }
    }
};

// Supplies a main with an application object but no GUI, which is enough for the event loop that
// signals and waits need. The moc file is included after it because the Q_OBJECT class is declared
// in this source and not in a header.
QTEST_GUILESS_MAIN(SyncTest)
#include "test_sync.moc"
