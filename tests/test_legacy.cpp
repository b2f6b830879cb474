#include "db/database.h"
#include "errors.h"
#include "platform/platform.h"
#include "services.h"
#include "test_support.h"
#include "workspace/workspace.h"

#include <QtTest>

using namespace quorvia;
using quorvia::test::TemporaryProfile;

namespace {

class PlatformPaths : public PathProvider {
public:
    QString documentsKnownFolder() override { return platform::documentsKnownFolder(); }
};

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

struct Root {
    TemporaryProfile profile;
    ManagedWorkspace ws{test::await(ManagedWorkspace::create(QStringLiteral("Quorvia")))};
    AppDatabase db{AppDatabase::atPath(ws.notesDatabase())};
    ~Root() { test::await(db.close()); }
    QString legacyPath() const { return profile.documents() + QStringLiteral("/quorvia.sqlite"); }
    QString preserved(qint64 id) const {
        return ws.folder(QStringLiteral("ENEX")) + QStringLiteral("/기존노트/note-%1.md").arg(id);
    }
    int migrate() const { return test::await(ws.migrateLegacy(db)); }
};

} // namespace

class LegacyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { services::setPathProvider(std::make_shared<PlatformPaths>()); }

    void withoutALegacyFileOnlyTheMarkerIsWritten() {
        Root r;
        QCOMPARE(r.migrate(), 0);
        QCOMPARE(test::readFile(r.ws.legacyMarker()),
                 QByteArray("{\"notes\":0,\"legacy\":\"") + r.legacyPath().toUtf8() + "\"}");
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
                 QByteArray("{\"notes\":3,\"legacy\":\"") + r.legacyPath().toUtf8() + "\"}");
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
        test::symlink(r.profile.path(QStringLiteral("outside")), r.ws.folder(QStringLiteral("ENEX")) + QStringLiteral("/기존노트"));
        QCOMPARE(test::failure([&] { r.migrate(); }), QStringLiteral("Bad state: 외부 연결은 사용할 수 없습니다."));
        QVERIFY(!QFileInfo::exists(r.ws.legacyMarker()));
        QVERIFY(QDir(r.profile.path(QStringLiteral("outside"))).isEmpty());
        QVERIFY(test::await(r.db.allNotes()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(LegacyTest)
#include "test_legacy.moc"
