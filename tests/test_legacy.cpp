#include "db/database.h"
#include "errors.h"
#include "platform/platform.h"
#include "services.h"
#include "steps.h"
#include "test_support.h"
#include "workspace/workspace.h"

#include <QtTest>

#include <sqlite3.h>

using namespace quorvia;

namespace {

// An older database in the Documents known folder holding notes with the given ids.
void writeLegacy(const QString& path, const QList<std::pair<qint64, QString>>& notes) {
    QDir().mkpath(QFileInfo(path).path());
    const AppDatabase legacy = AppDatabase::atPath(path);
    QList<NotesCompanion> rows;
    for (const auto& [id, title] : notes) {
        NotesCompanion c = NotesCompanion::insert(title, QStringLiteral("본문 ") + title, QStringLiteral("<p>html</p>"),
                                                  QStringLiteral("old"), QDateTime::fromSecsSinceEpoch(100),
                                                  QDateTime::fromSecsSinceEpoch(200), QStringLiteral("a, b"));
        c.id = id;
        rows << c;
    }
    test::await(legacy.insertNotes(rows));
    test::await(legacy.close());
}

// A database file built by plain SQL, as another program would leave it.
void writeForeignDatabase(const QString& path, const QByteArray& sql) {
    QDir().mkpath(QFileInfo(path).path());
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(platform::sqliteFileName(path).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

struct Root : test::TemporaryRootWithDatabase {
    QString legacyPath() const { return test::join(profile.documents(), QStringLiteral("quorvia.sqlite")); }
    QString preserved(qint64 id) const {
        return test::join(ws.folder(QStringLiteral("ENEX")), QStringLiteral("기존노트/note-%1.md").arg(id));
    }
    LegacyMigration migration() const { return test::await(ws.migrateLegacy(db)); }
    // The count of a migration that read the older database; its report otherwise fails the test.
    int migrate() const {
        const LegacyMigration m = migration();
        if (m.failure) {
            throw ReportedError(*m.failure);
        }
        return m.count;
    }
};

} // namespace

class LegacyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { services::setPathProvider(std::make_shared<test::PlatformPaths>()); }

    void withoutALegacyFileOnlyTheMarkerIsWritten() {
        Root r;
        QCOMPARE(r.migrate(), 0);
        QCOMPARE(test::readFile(r.ws.legacyMarker()),
                 QByteArray("{\"notes\":0,\"legacy\":\"") + test::jsonPath(r.legacyPath()) + "\"}");
        QVERIFY(!QFileInfo::exists(r.ws.folder(QStringLiteral("ENEX")) + QStringLiteral("/기존노트")));
        QVERIFY(test::await(r.db.allNotes()).isEmpty());
    }

    void threeNotesBecomeFilesAndNotesOnce() {
        Root r;
        writeLegacy(r.legacyPath(), {{1, QStringLiteral("첫째")}, {5, QStringLiteral("다섯째")}, {9, QString()}});
        const QByteArray legacyBefore = test::readFile(r.legacyPath());
        QCOMPARE(r.migrate(), 3);
        QCOMPARE(test::readFile(r.preserved(1)), QStringLiteral("# 첫째\n\n본문 첫째\n").toUtf8());
        QCOMPARE(test::readFile(r.preserved(5)), QStringLiteral("# 다섯째\n\n본문 다섯째\n").toUtf8());
        // An empty title still gives the hash sign and a blank.
        QCOMPARE(test::readFile(r.preserved(9)), QStringLiteral("# \n\n본문 \n").toUtf8());
        const QList<Note> notes = test::await(r.db.allNotes());
        QCOMPARE(notes.size(), 3);
        QCOMPARE(notes[1].sourceFile, r.preserved(5));
        QCOMPARE(notes[1].title, QStringLiteral("다섯째"));
        QCOMPARE(notes[1].contentHtml, QStringLiteral("<p>html</p>"));
        QCOMPARE(notes[1].tags, QStringLiteral("a, b"));
        QCOMPARE(notes[1].created->toSecsSinceEpoch(), 100);
        QCOMPARE(notes[1].updated->toSecsSinceEpoch(), 200);
        QCOMPARE(test::readFile(r.ws.legacyMarker()),
                 QByteArray("{\"notes\":3,\"legacy\":\"") + test::jsonPath(r.legacyPath()) + "\"}");
        QCOMPARE(test::readFile(r.legacyPath()), legacyBefore);

        // A second opening stops at the marker.
        QCOMPARE(r.migrate(), 0);
        QCOMPARE(test::await(r.db.allNotes()).size(), 3);

        // Without the marker: nothing is rewritten and nothing is inserted twice.
        QVERIFY(QFile::remove(r.ws.legacyMarker()));
        test::writeFile(r.preserved(5), "edited by the user");
        QCOMPARE(r.migrate(), 0);
        QCOMPARE(test::await(r.db.allNotes()).size(), 3);
        QCOMPARE(test::readFile(r.preserved(5)), QByteArray("edited by the user"));
    }

    void anExistingFileWithoutANoteIsKeptAndLinked() {
        Root r;
        writeLegacy(r.legacyPath(), {{7, QStringLiteral("t")}});
        test::writeFile(r.preserved(7), "mine");
        QCOMPARE(r.migrate(), 1);
        QCOMPARE(test::readFile(r.preserved(7)), QByteArray("mine"));
        QCOMPARE(test::await(r.db.notesOfSource(r.preserved(7))).size(), 1);
    }

    void aLinkedPreservationFolderFailsWithoutTheMarker() {
        Root r;
        writeLegacy(r.legacyPath(), {{1, QStringLiteral("t")}});
        QDir().mkpath(r.profile.path(QStringLiteral("outside")));
        QUORVIA_SYMLINK(r.profile.path(QStringLiteral("outside")), r.ws.folder(QStringLiteral("ENEX")) + QStringLiteral("/기존노트"));
        QCOMPARE(test::failure([&] { r.migrate(); }), QStringLiteral("Bad state: 외부 연결은 사용할 수 없습니다."));
        QVERIFY(!QFileInfo::exists(r.ws.legacyMarker()));
        QVERIFY(QDir(r.profile.path(QStringLiteral("outside"))).isEmpty());
        QVERIFY(test::await(r.db.allNotes()).isEmpty());
    }

    // ENEX/기존노트 swapped for a link to an outside folder between the check of a note's file
    // and its creation: the migration fails, and nothing is written outside.
    void aPreservationFolderSwappedBeforeTheWriteIsNeverWrittenThrough() {
        Root r;
        writeLegacy(r.legacyPath(), {{10, QStringLiteral("열째")}});
        const QString outside = r.profile.path(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(outside));
        QUORVIA_SKIP_UNLESS_SUPPORTED(test::linksUnsupported());
        const QString folder = test::join(r.ws.folder(QStringLiteral("ENEX")), QStringLiteral("기존노트"));
        std::atomic<bool> swapped = false;
        steps::setHook([&](std::string_view step) {
            if (step == "workspace.newFile" && !swapped) {
                swapped = QDir().rename(folder, test::join(r.ws.folder(QStringLiteral("ENEX")), QStringLiteral(".held")))
                    && QFile::link(outside, folder);
            }
        });
        auto unhook = qScopeGuard([] { steps::setHook({}); });
        const QString failed = test::failure([&] { r.migrate(); });
        QVERIFY(swapped);
        QCOMPARE(failed, QStringLiteral("Bad state: 외부 연결은 사용할 수 없습니다: ") + folder);
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
        QVERIFY(!QFileInfo::exists(r.ws.legacyMarker()));
        QVERIFY(test::await(r.db.allNotes()).isEmpty());
    }

    // The same folder swapped again and again while the migration runs (run again after a failure,
    // and again for more older notes): whatever each run does, nothing is written outside.
    void aPreservationFolderSwappedAgainAndAgainIsNeverWrittenThrough() {
        Root r;
        const QString outside = r.profile.path(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(outside));
        const QString folder = test::join(r.ws.folder(QStringLiteral("ENEX")), QStringLiteral("기존노트"));
        QVERIFY(QDir().mkpath(folder));
        QUORVIA_SKIP_UNLESS_SUPPORTED(test::linksUnsupported());
        test::FolderSwapper swapper(folder, test::join(r.ws.folder(QStringLiteral("ENEX")), QStringLiteral(".held")),
                                    outside);
        for (qint64 round = 0; round < 5; ++round) {
            QList<std::pair<qint64, QString>> notes;
            for (qint64 id = round * 200 + 1; id <= round * 200 + 200; ++id) {
                notes.append({id, QStringLiteral("노트 %1").arg(id)});
            }
            writeLegacy(r.legacyPath(), notes);
            QFile::remove(r.ws.legacyMarker()); // the metadata folder is not the one swapped
            bool done = false;
            for (int run = 0; run < 200 && !done; ++run) {
                done = test::failure([&] { r.migrate(); }).isEmpty();
            }
        }
        QVERIFY(swapper.stop() > 0);
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    }

    void anUnreadableLegacyFileIsReportedAndLeftAsItWas_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QString>("expected"); // %1: the legacy path

        const QString cannotOpen = QStringLiteral("노트 데이터베이스를 열 수 없습니다: %1 (file is not a database)");
        QTest::newRow("not a database") << QByteArray("plain text, not SQLite\n").repeated(100) << QByteArray()
                                        << cannotOpen;
        QTest::newRow("empty file") << QByteArray() << QByteArray() << QStringLiteral("no such table: notes");
        QTest::newRow("no notes table") << QByteArray()
                                        << QByteArray("CREATE TABLE recipes (name TEXT); "
                                                      "INSERT INTO recipes VALUES ('김치찌개');")
                                        << QStringLiteral("no such table: notes");
        QTest::newRow("foreign notes table") << QByteArray()
                                             << QByteArray("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); "
                                                           "INSERT INTO notes VALUES (1, 'x');")
                                             << QStringLiteral("no such column: title");
        QTest::newRow("newer schema")
            << QByteArray()
            << QByteArray("CREATE TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, "
                          "content TEXT NOT NULL, content_html TEXT NOT NULL, created INTEGER, updated INTEGER, "
                          "tags TEXT NOT NULL DEFAULT '', source_file TEXT NOT NULL, pinned INTEGER); "
                          "INSERT INTO notes (title, content, content_html, source_file) VALUES ('t', 'c', '', 's'); "
                          "PRAGMA user_version = 2;")
            << QStringLiteral("지원하지 않는 노트 데이터베이스 버전입니다: %1 (user_version 2)");
    }

    void anUnreadableLegacyFileIsReportedAndLeftAsItWas() {
        QFETCH(QByteArray, raw);
        QFETCH(QByteArray, sql);
        QFETCH(QString, expected);
        Root r;
        if (sql.isEmpty()) {
            test::writeFile(r.legacyPath(), raw);
        } else {
            writeForeignDatabase(r.legacyPath(), sql);
        }
        const QByteArray before = test::readFile(r.legacyPath());

        const LegacyMigration failed = r.migration();
        QCOMPARE(failed.failure.value_or(QStringLiteral("(no failure)")),
                 expected.contains(u"%1") ? expected.arg(r.legacyPath()) : expected);
        QCOMPARE(failed.count, 0);
        QVERIFY(!QFileInfo::exists(r.ws.legacyMarker()));
        QCOMPARE(test::readFile(r.legacyPath()), before);
        QCOMPARE(QDir(r.profile.documents()).entryList(QDir::Files), QStringList{QStringLiteral("quorvia.sqlite")});
        QVERIFY(!QFileInfo::exists(r.ws.folder(QStringLiteral("ENEX")) + QStringLiteral("/기존노트")));
        QVERIFY(test::await(r.db.allNotes()).isEmpty());

        // No marker, so the next opening tries again; a good file then goes through.
        QVERIFY(QFile::remove(r.legacyPath()));
        writeLegacy(r.legacyPath(), {{2, QStringLiteral("둘째")}, {3, QStringLiteral("셋째")}});
        QCOMPARE(r.migrate(), 2);
        QCOMPARE(test::readFile(r.preserved(3)), QStringLiteral("# 셋째\n\n본문 셋째\n").toUtf8());
        QCOMPARE(test::readFile(r.ws.legacyMarker()),
                 QByteArray("{\"notes\":2,\"legacy\":\"") + test::jsonPath(r.legacyPath()) + "\"}");
    }

    void aTakenNameIsNeverOverwritten_data() {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringList() << QStringLiteral("note-5.md");
        QTest::newRow("taken") << QStringList{QStringLiteral("note-5.md")} << QStringLiteral("note-5 (2).md");
        QTest::newRow("two taken") << QStringList{QStringLiteral("note-5.md"), QStringLiteral("note-5 (2).md")}
                                   << QStringLiteral("note-5 (3).md");
    }

    // The exclusive create behind the preserved notes: a name taken after the migration looked
    // (here: before the write) keeps its file, and the note goes to the next free name.
    void aTakenNameIsNeverOverwritten() {
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        Root r;
        const QString folder = test::join(r.ws.folder(QStringLiteral("ENEX")), QStringLiteral("기존노트"));
        for (const QString& name : taken) {
            test::writeFile(folder + u'/' + name, "mine " + name.toUtf8());
        }
        QVERIFY(QDir().mkpath(folder));
        const QString written = r.ws.writeNewFileBlocking(test::join(folder, QStringLiteral("note-5.md")), "# 새 노트\n");
        QCOMPARE(written, test::join(folder, expected));
        QCOMPARE(test::readFile(written), QByteArray("# 새 노트\n"));
        for (const QString& name : taken) {
            QCOMPARE(test::readFile(folder + u'/' + name), "mine " + name.toUtf8());
        }
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), taken.size() + 1);
    }

    void aNewFileThroughALinkIsRefused_data() {
        QTest::addColumn<bool>("linkedFolder"); // else a link to nothing outside takes the name
        QTest::newRow("linked folder") << true;
        QTest::newRow("dangling link at the name") << false;
    }

    void aNewFileThroughALinkIsRefused() {
        QFETCH(bool, linkedFolder);
        Root r;
        const QString outside = r.profile.path(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(outside));
        const QString folder = test::join(r.ws.folder(QStringLiteral("ENEX")), QStringLiteral("기존노트"));
        if (linkedFolder) {
            QUORVIA_SYMLINK(outside, folder);
        } else {
            QVERIFY(QDir().mkpath(folder));
            QUORVIA_SYMLINK(outside + QStringLiteral("/note.md"), r.preserved(1));
        }
        QCOMPARE(test::failure([&] { r.ws.writeNewFileBlocking(r.preserved(1), "x"); }),
                 QStringLiteral("Bad state: 외부 연결은 사용할 수 없습니다."));
        QVERIFY(QDir(outside).isEmpty());
    }
};

QTEST_GUILESS_MAIN(LegacyTest)
#include "test_legacy.moc"
