#include "db/notes_db.h"
#include "gate/gate_controller.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QtTest>

using namespace quorvia;
using quorvia::test::TemporaryProfile;

namespace {

QByteArray settingsOf(const QString& root) { return QByteArray("{\"root\":\"") + test::jsonPath(root) + "\"}"; }

// A root made and opened as the gate makes it, holding one Markdown note and its index, with the
// database closed again.
QString rootWithANote(const QString& name) {
    GateController gate;
    test::await(gate.create(name));
    if (!gate.workspace()) {
        qFatal("%s", qPrintable(gate.message()));
    }
    const ManagedWorkspace ws = *gate.workspace();
    test::writeFile(test::join(ws.root(), QStringLiteral("MD/회의록.md")), "# 회의록\n\n예산 검토");
    if (!test::await(ws.syncNotes(db())).isEmpty()) {
        qFatal("sync failed");
    }
    test::await(db().close());
    return ws.root();
}

} // namespace

class GateControllerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { services::setPathProvider(std::make_shared<test::PlatformPaths>()); }

    void nothingRememberedAsksForANameThenCreates() {
        TemporaryProfile profile;
        GateController gate;
        QSignalSpy wanted(&gate, &GateController::nameWanted);
        QSignalSpy opened(&gate, &GateController::opened);
        QVERIFY(gate.busy());
        test::await(gate.load());
        QCOMPARE(wanted.size(), 1);
        QVERIFY(!gate.busy());
        QCOMPARE(gate.message(), QStringLiteral("루트 폴더 설정 확인 중"));

        test::await(gate.create(QStringLiteral("보관함")));
        QCOMPARE(opened.size(), 1);
        const QString root = test::join(profile.documents(), QStringLiteral("보관함"));
        QCOMPARE(gate.workspace()->root(), root);
        QVERIFY(!gate.busy());
        QCOMPARE(gate.message(), QString());
        QCOMPARE(db().path(), test::join(root, QStringLiteral(".quorvia/notes.sqlite")));
        QCOMPARE(test::readFile(profile.settingsFile()), settingsOf(root));
        test::await(db().close());
    }

    void aMovedRootIsTakenUpWithItsNotesAndIndex() {
        TemporaryProfile profile;
        const QString old = rootWithANote(QStringLiteral("Quorvia"));
        const QString moved = test::join(profile.documents(), QStringLiteral("Quorvia 2024 업무"));
        const QByteArray index = test::readFile(test::join(old, QStringLiteral(".quorvia/index.json")));
        QVERIFY(!index.isEmpty());
        QVERIFY(QDir().rename(old, moved));

        GateController gate;
        test::await(gate.load());
        QCOMPARE(gate.message(), QStringLiteral("Bad state: 저장된 루트 폴더를 찾을 수 없습니다: ") + old);
        QVERIFY(!gate.busy());

        auto picker = std::make_shared<test::ScriptedPicker>();
        picker->answers.push_back({moved});
        services::setFilePicker(picker);
        QSignalSpy opened(&gate, &GateController::opened);
        test::await(gate.chooseExisting());
        QCOMPARE(picker->askedFolders, QStringList{profile.documents()});
        QCOMPARE(opened.size(), 1);
        QCOMPARE(gate.workspace()->root(), moved);
        QCOMPARE(gate.message(), QString());
        QCOMPARE(test::readFile(profile.settingsFile()), settingsOf(moved));
        QCOMPARE(db().path(), test::join(moved, QStringLiteral(".quorvia/notes.sqlite")));
        const QList<Note> notes = test::await(db().allNotes());
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.constFirst().title, QStringLiteral("회의록"));
        QCOMPARE(test::readFile(test::join(moved, QStringLiteral(".quorvia/index.json"))), index);
        // They name the files where they are now: the next sync keeps them, reading nothing again.
        QCOMPARE(notes.constFirst().sourceFile, test::join(moved, QStringLiteral("MD/회의록.md")));
        QCOMPARE(test::await(gate.workspace()->syncNotes(db())), QStringList());
        const QList<Note> synced = test::await(db().allNotes());
        QCOMPARE(synced.size(), 1);
        QCOMPARE(synced.constFirst().id, notes.constFirst().id);
        test::await(db().close());

        // The next start opens it as the remembered root.
        GateController next;
        test::await(next.load());
        QCOMPARE(next.workspace()->root(), moved);
        test::await(db().close());
    }

    void onlyARootOfOursDirectlyInDocumentsIsTakenUp_data() {
        QTest::addColumn<QString>("make");
        QTest::addColumn<QString>("message");
        QTest::newRow("no notes database") << "plain" << "Bad state: Quorvia 루트 폴더가 아닙니다 (.quorvia/notes.sqlite가 없습니다): ";
        QTest::newRow("notes database is a folder")
            << "database folder" << "Bad state: Quorvia 루트 폴더가 아닙니다 (.quorvia/notes.sqlite가 없습니다): ";
        QTest::newRow("metadata folder is a link")
            << "metadata link" << "Bad state: Quorvia 루트 폴더가 아닙니다 (.quorvia/notes.sqlite가 없습니다): ";
        QTest::newRow("deeper in Documents") << "deeper" << "Bad state: Documents 바로 아래의 폴더만 루트로 사용할 수 있습니다.";
        QTest::newRow("gone") << "gone" << "Bad state: 폴더를 찾을 수 없습니다: ";
        QTest::newRow("a link to a root") << "root link" << "Bad state: 루트 폴더의 외부 연결은 허용되지 않습니다.";
    }

    void onlyARootOfOursDirectlyInDocumentsIsTakenUp() {
        QFETCH(QString, make);
        QFETCH(QString, message);
        TemporaryProfile profile;
        const QString root = rootWithANote(QStringLiteral("Quorvia"));
        const QByteArray settings = test::readFile(profile.settingsFile());
        QString folder = test::join(profile.documents(), QStringLiteral("다른 폴더"));
        if (make == u"plain") {
            QDir().mkpath(folder);
        } else if (make == u"database folder") {
            QDir().mkpath(test::join(folder, QStringLiteral(".quorvia/notes.sqlite")));
        } else if (make == u"metadata link") {
            QDir().mkpath(folder);
            QUORVIA_SYMLINK(test::join(root, QStringLiteral(".quorvia")), test::join(folder, QStringLiteral(".quorvia")));
        } else if (make == u"deeper") {
            folder = test::join(root, QStringLiteral("MD"));
        } else if (make == u"root link") {
            QUORVIA_SYMLINK(root, folder);
        }
        const bool namesFolder = message.endsWith(u' ');
        GateController gate;
        test::await(gate.useExisting(folder));
        QCOMPARE(gate.message(), namesFolder ? message + folder : message);
        QVERIFY(!gate.busy());
        QVERIFY(!gate.workspace());
        QCOMPARE(test::readFile(profile.settingsFile()), settings);
        if (make == u"plain") {
            // Nothing is made in a folder that was refused.
            QVERIFY(QDir(folder).isEmpty());
        }
    }

    void cancellingThePickerChangesNothing() {
        TemporaryProfile profile;
        auto picker = std::make_shared<test::ScriptedPicker>();
        services::setFilePicker(picker);
        GateController gate;
        test::await(gate.load());
        test::await(gate.chooseExisting());
        QVERIFY(!gate.busy());
        QCOMPARE(gate.message(), QStringLiteral("루트 폴더 설정 확인 중"));
        QVERIFY(!gate.workspace());
    }

    void aControllerGoneMeanwhileTouchesNothing() {
        TemporaryProfile profile;
        rootWithANote(QStringLiteral("Quorvia"));
        auto* gate = new GateController;
        QCoro::Task<void> loading = gate->load();
        delete gate;
        test::await(std::move(loading));
        test::await(db().close());
    }
};

QTEST_GUILESS_MAIN(GateControllerTest)
#include "test_gate_controller.moc"
