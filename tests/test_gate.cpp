/*
 * Drives the start screen that stands before the main screen until a root folder has been
 * restored, created or picked. Each test prepares a TemporaryProfile with its own documents folder
 * and settings file, shows a WorkspaceGate and works its real buttons and fields. The gate does
 * its work in the background, so the tests poll for one of its outcomes: a name dialog, the idle
 * gate with a message, or the main screen. Afterwards they check the settings file, the folders on
 * disk and the global notes database.
 */
#include "db/database.h"
#include "db/notes_db.h"
#include "plugins.h"
#include "shell/managed_folder_shell.h"
#include "test_support.h"
#include "gate/workspace_gate.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <iostream>

using namespace quorvia;
using quorvia::test::TemporaryProfile;

namespace {

// Searches the gate's children anew on each call and skips hidden dialogs, so a closed one that
// still exists is not taken for an open one. Returns null if none is shown, which lets QTRY_VERIFY
// poll it.
RootNameDialog* visibleDialog(QWidget* gate) {
    for (auto* dialog : gate->findChildren<RootNameDialog*>()) {
        if (dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// Found by its text, so a new caption has to be changed here too.
QPushButton* gateButton(QWidget* gate) {
    for (auto* button : gate->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("루트 폴더 만들기")) {
            return button;
        }
    }
    return nullptr;
}

// The gate idle: not busy, the button shown, no dialog.
bool idle(WorkspaceGate& gate) {
    return !gate.state()->busy() && gateButton(&gate)->isVisible() && !visibleDialog(&gate);
}

void writeSettings(const TemporaryProfile& profile, const QString& root) {
    // The path goes into the JSON as it is, so it must hold nothing that needs escaping, such as a
    // quote or backslash. Whether the folder exists is not checked, which the tests for a missing
    // root make use of.
    test::writeFile(profile.settingsFile(), QByteArray("{\"root\":\"") + root.toUtf8() + "\"}");
}

} // namespace

class GateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this once before the first test, so the plugins are in place before any gate
    // opens a main screen.
    void initTestCase() { registerPlugins(defaultPlugins(), std::cout); }

    void firstStartAsksForANameWithLiveRules() {
        TemporaryProfile profile;
        WorkspaceGate gate;
        gate.show();
        // Checked without waiting: the gate must be busy as soon as it is shown, before the
        // settings have been read.
        QVERIFY(gate.state()->busy());
        QCOMPARE(gate.state()->message(), QStringLiteral("루트 폴더 설정 확인 중"));
        RootNameDialog* dialog = nullptr;
        // No settings exist in a fresh profile, so the gate ends up asking for a name. The
        // assignment inside the macro keeps the dialog that was found.
        QTRY_VERIFY((dialog = visibleDialog(&gate)) != nullptr);
        auto* state = dialog->state();
        QCOMPARE(state->field()->text(), QStringLiteral("Quorvia"));
        QTRY_COMPARE(QApplication::focusWidget(), state->field());
        QCOMPARE(state->preview()->text(), profile.documents() + QStringLiteral("/Quorvia"));
        QVERIFY(state->errorLine()->text().isEmpty());
        QVERIFY(state->createButton()->isEnabled());

        // An empty name is invalid. The error and the disabled button must follow at once, without
        // an attempt to submit.
        state->field()->clear();
        QCOMPARE(state->errorLine()->text(),
                 QStringLiteral("경로 없이 사용할 폴더 이름만 입력하세요. 특수문자·예약 이름은 사용할 수 없습니다."));
        QVERIFY(!state->createButton()->isEnabled());
        // Typed key by key here and set as a whole further down: the preview has to follow both
        // ways of changing the text.
        QTest::keyClicks(state->field(), QStringLiteral("Notes"));
        QVERIFY(state->errorLine()->text().isEmpty());
        QVERIFY(state->createButton()->isEnabled());
        QCOMPARE(state->preview()->text(), profile.documents() + QStringLiteral("/Notes"));
        state->field()->setText(QStringLiteral("보관함"));
        QCOMPARE(state->preview()->text(), profile.documents() + QStringLiteral("/보관함"));

        // Enter in the field does not submit.
        QTest::keyClick(state->field(), Qt::Key_Return);
        QTest::keyClick(state->field(), Qt::Key_Enter);
        // The dialog is still open and no folder was made, so only the button creates one.
        QVERIFY(dialog->isVisible());
        QVERIFY(!QFileInfo::exists(profile.documents() + QStringLiteral("/보관함")));

        QTest::mouseClick(state->createButton(), Qt::LeftButton);
        QTRY_VERIFY(gate.state()->mainScreen() != nullptr);
        QVERIFY(gate.state()->mainScreen()->isVisible());
        QCOMPARE(gate.state()->message(), QString());
        QCOMPARE(gate.state()->workspace()->root(), profile.documents() + QStringLiteral("/보관함"));
        // Compared byte for byte: the file holds the root as its only entry, with Korean text as
        // plain UTF-8 and not as escapes.
        QCOMPARE(test::readFile(profile.settingsFile()),
                 QByteArray("{\"root\":\"") + (profile.documents() + QStringLiteral("/보관함")).toUtf8() + "\"}");
    }

    void laterLeavesTheGateIdleAndTheButtonReopens() {
        TemporaryProfile profile;
        WorkspaceGate gate;
        gate.show();
        RootNameDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = visibleDialog(&gate)) != nullptr);
        // A changed name that is then put off, so that the reopened dialog can show whether it was
        // kept.
        dialog->state()->field()->setText(QStringLiteral("다른 이름"));
        QTest::mouseClick(dialog->state()->laterButton(), Qt::LeftButton);
        QTRY_VERIFY(idle(gate));
        QCOMPARE(gate.state()->message(), QStringLiteral("루트 폴더 설정 확인 중"));
        // Putting the choice off must not remember a root.
        QVERIFY(!QFileInfo::exists(profile.settingsFile()));

        QTest::mouseClick(gateButton(&gate), Qt::LeftButton);
        QTRY_VERIFY((dialog = visibleDialog(&gate)) != nullptr);
        // The reopened dialog starts from the default again; the name typed before is dropped.
        QCOMPARE(dialog->state()->field()->text(), QStringLiteral("Quorvia"));
    }

    void aTakenNameShowsTheStateErrorAndTheButton() {
        TemporaryProfile profile;
        // Takes the default name in advance, so pressing the button without typing already meets
        // the conflict.
        QDir().mkpath(profile.documents() + QStringLiteral("/Quorvia"));
        WorkspaceGate gate;
        gate.show();
        RootNameDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = visibleDialog(&gate)) != nullptr);
        QTest::mouseClick(dialog->state()->createButton(), Qt::LeftButton);
        QTRY_COMPARE(gate.state()->message(),
                     QStringLiteral("Bad state: 같은 이름의 폴더가 이미 있습니다. 다른 이름을 입력하세요."));
        QVERIFY(idle(gate));
        QVERIFY(!gate.state()->mainScreen());
        // The name was refused, so it must not be remembered either. Otherwise the next start
        // would open a folder that was not made here.
        QVERIFY(!QFileInfo::exists(profile.settingsFile()));
        // The message is selectable so that it can be copied.
        for (auto* label : gate.findChildren<QLabel*>()) {
            if (label->text() == gate.state()->message()) {
                QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
            }
        }
    }

    void aDeletedRememberedRootShowsItsPath() {
        TemporaryProfile profile;
        const QString root = profile.documents() + QStringLiteral("/Quorvia");
        // Only the documents folder is made; the root named in the settings stays missing.
        QDir().mkpath(profile.documents());
        writeSettings(profile, root);
        WorkspaceGate gate;
        gate.show();
        QTRY_COMPARE(gate.state()->message(), QStringLiteral("Bad state: 저장된 루트 폴더를 찾을 수 없습니다: ") + root);
        // A lost root leads to the message and the button, not straight to the dialog, so the user
        // first sees which path was expected.
        QVERIFY(idle(gate));
    }

    void aRememberedRootOpensWithoutTheDialog() {
        TemporaryProfile profile;
        const QString root = profile.documents() + QStringLiteral("/Quorvia");
        // An empty folder is enough for a remembered root to open.
        QDir().mkpath(root);
        writeSettings(profile, root);
        WorkspaceGate gate;
        gate.show();
        QTRY_VERIFY(gate.state()->mainScreen() != nullptr);
        QVERIFY(!visibleDialog(&gate));
        auto* shell = qobject_cast<ManagedFolderShell*>(gate.state()->mainScreen());
        QVERIFY(shell);
        QCOMPARE(shell->message(), QString());
        QCOMPARE(shell->workspace().root(), root);
        // Restoring recreated the category folders.
        QVERIFY(QFileInfo(root + QStringLiteral("/MP4/출력")).isDir());
    }

    void olderNotesAreReportedOnTheFirstOpeningOnly() {
        TemporaryProfile profile;
        const QString root = profile.documents() + QStringLiteral("/Quorvia");
        QDir().mkpath(root);
        writeSettings(profile, root);
        // The older notes are in a database directly in the documents folder, outside the root.
        const AppDatabase legacy = AppDatabase::atPath(profile.documents() + QStringLiteral("/quorvia.sqlite"));
        QList<NotesCompanion> rows;
        for (int i = 0; i < 3; ++i) {
            rows << NotesCompanion::insert(QStringLiteral("n%1").arg(i), QStringLiteral("c"), QString(), QStringLiteral("x"));
        }
        test::await(legacy.insertNotes(rows));
        // Closed before the gate starts, so the migration opens a finished file.
        test::await(legacy.close());
        // Two starts with the same profile: the first reports three preserved notes, the second
        // has nothing to report. The gate is destroyed between them, as when the program is
        // closed.
        for (const QString& expected : {QStringLiteral("기존 노트 3개를 ENEX/기존노트로 보존했습니다."), QString()}) {
            WorkspaceGate gate;
            gate.show();
            QTRY_VERIFY(gate.state()->mainScreen() != nullptr);
            QCOMPARE(qobject_cast<ManagedFolderShell*>(gate.state()->mainScreen())->message(), expected);
            QVERIFY(hasDb());
            QCOMPARE(db().path(), root + QStringLiteral("/.quorvia/notes.sqlite"));
            // Three notes in both rounds; a second import of the same notes would make six.
            QCOMPARE(test::await(db().allNotes()).size(), 3);
        }
    }

    void aFailedMigrationShowsTheErrorAndKeepsTheSettings() {
        TemporaryProfile profile;
        const QString root = profile.documents() + QStringLiteral("/Quorvia");
        QDir().mkpath(root + QStringLiteral("/ENEX"));
        QDir().mkpath(profile.path(QStringLiteral("outside")));
        // The folder that is to receive the older notes is a link to a place outside the root, so
        // the migration has to refuse it.
        QUORVIA_SYMLINK(profile.path(QStringLiteral("outside")), root + QStringLiteral("/ENEX/기존노트"));
        writeSettings(profile, root);
        const QByteArray settings = test::readFile(profile.settingsFile());
        const AppDatabase legacy = AppDatabase::atPath(profile.documents() + QStringLiteral("/quorvia.sqlite"));
        QList<NotesCompanion> rows{NotesCompanion::insert(QStringLiteral("n"), QString(), QString(), QString())};
        test::await(legacy.insertNotes(rows));
        test::await(legacy.close());

        WorkspaceGate gate;
        gate.show();
        QTRY_COMPARE(gate.state()->message(), QStringLiteral("Bad state: 외부 연결은 사용할 수 없습니다."));
        QVERIFY(idle(gate));
        QVERIFY(!gate.state()->mainScreen());
        // The remembered root stays as it was, so a later start can try the same root again.
        QCOMPARE(test::readFile(profile.settingsFile()), settings);
        // Another database may still be open from an earlier test; what must not be open is the
        // one of this root.
        QVERIFY(!hasDb() || db().path() != root + QStringLiteral("/.quorvia/notes.sqlite"));
        QVERIFY(QDir(profile.path(QStringLiteral("outside"))).isEmpty());
    }

    void anUnreadableLegacyFileStillOpensANewRoot() {
        TemporaryProfile profile;
        const QString legacyPath = profile.documents() + QStringLiteral("/quorvia.sqlite");
        // 64 lines of 15 bytes, 960 in all: more than the 100-byte header of an SQLite file, but
        // without its signature.
        test::writeFile(legacyPath, QByteArray("not a database\n").repeated(64));
        const QByteArray legacyBefore = test::readFile(legacyPath);
        const QString root = profile.documents() + QStringLiteral("/Quorvia");
        const QString marker = root + QStringLiteral("/.quorvia/legacy-imported.json");
        {
            WorkspaceGate gate;
            gate.show();
            RootNameDialog* dialog = nullptr;
            QTRY_VERIFY((dialog = visibleDialog(&gate)) != nullptr);
            QTest::mouseClick(dialog->state()->createButton(), Qt::LeftButton);
            QTRY_VERIFY(gate.state()->mainScreen() != nullptr);
            QVERIFY(gate.state()->mainScreen()->isVisible());
            const QString notice = QStringLiteral("기존 노트를 ENEX/기존노트로 보존하지 못했습니다: 노트 데이터베이스를 열 수 없습니다: ")
                + legacyPath + QStringLiteral(" (file is not a database)");
            // Unlike a refused link in a remembered root, an unreadable older file does not keep
            // the main screen from opening; the failure is only reported there.
            QCOMPARE(qobject_cast<ManagedFolderShell*>(gate.state()->mainScreen())->message(), notice);
            QCOMPARE(gate.state()->message(), notice);
            // The marker stands for a finished migration. If it were written here, the notes would
            // not be tried again.
            QVERIFY(!QFileInfo::exists(marker));
            QCOMPARE(test::readFile(profile.settingsFile()), QByteArray("{\"root\":\"") + root.toUtf8() + "\"}");
            QCOMPARE(test::readFile(legacyPath), legacyBefore);
            QVERIFY(hasDb());
            QCOMPARE(db().path(), root + QStringLiteral("/.quorvia/notes.sqlite"));
        }

        // Without a marker the next start tries again; a repaired file is then preserved.
        QVERIFY(QFile::remove(legacyPath));
        const AppDatabase legacy = AppDatabase::atPath(legacyPath);
        QList<NotesCompanion> rows{NotesCompanion::insert(QStringLiteral("n"), QStringLiteral("c"), QString(), QString())};
        test::await(legacy.insertNotes(rows));
        test::await(legacy.close());
        WorkspaceGate gate;
        gate.show();
        QTRY_VERIFY(gate.state()->mainScreen() != nullptr);
        // The root was remembered on the first start despite the failed migration, so no name is
        // asked for now.
        QVERIFY(!visibleDialog(&gate));
        QCOMPARE(qobject_cast<ManagedFolderShell*>(gate.state()->mainScreen())->message(),
                 QStringLiteral("기존 노트 1개를 ENEX/기존노트로 보존했습니다."));
        QVERIFY(QFileInfo::exists(marker));
    }

    void aRenamedRootIsTakenUpFromTheDialog() {
        TemporaryProfile profile;
        const QString old = profile.documents() + QStringLiteral("/Quorvia");
        {
            // Builds a used root with one synced note, then closes its database so that the folder
            // can be renamed.
            const ManagedWorkspace ws = test::await(ManagedWorkspace::create(QStringLiteral("Quorvia")));
            const AppDatabase notes = ws.openNotesDatabase();
            test::writeFile(ws.folder(QStringLiteral("MD")) + QStringLiteral("/회의록.md"), "# 회의록\n\n예산");
            QCOMPARE(test::await(ws.syncNotes(notes)), QStringList());
            test::await(notes.close());
        }
        // The settings keep the old path while the folder gets a new name, so restoring fails and
        // the gate becomes idle.
        writeSettings(profile, old);
        const QString moved = profile.documents() + QStringLiteral("/업무 보관");
        QVERIFY(QDir().rename(old, moved));
        auto picker = std::make_shared<test::ScriptedPicker>();
        // Stands in for the system's folder dialog: the renamed folder is the answer to the first
        // question.
        picker->answers.push_back({moved});
        services::setFilePicker(picker);

        WorkspaceGate gate;
        gate.show();
        QTRY_VERIFY(idle(gate));
        QTest::mouseClick(gateButton(&gate), Qt::LeftButton);
        RootNameDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = visibleDialog(&gate)) != nullptr);
        QCOMPARE(dialog->state()->useExistingButton()->text(), QStringLiteral("기존 폴더 사용"));
        QTest::mouseClick(dialog->state()->useExistingButton(), Qt::LeftButton);
        QTRY_VERIFY(gate.state()->mainScreen() != nullptr);
        // Exactly one question, starting in the documents folder.
        QCOMPARE(picker->askedFolders, QStringList{profile.documents()});
        QCOMPARE(qobject_cast<ManagedFolderShell*>(gate.state()->mainScreen())->workspace().root(), moved);
        // The note is found under the new path and was not added a second time.
        QCOMPARE(test::await(db().allNotes()).size(), 1);
        QCOMPARE(test::readFile(profile.settingsFile()), QByteArray("{\"root\":\"") + moved.toUtf8() + "\"}");
        // Registers the default plugins again, since this test has put its own file picker among
        // the services.
        registerPlugins(defaultPlugins(), std::cout);
    }

    void aGateClosedWhileRestoringDropsTheResult() {
        TemporaryProfile profile;
        const QString root = profile.documents() + QStringLiteral("/Quorvia");
        QDir().mkpath(root);
        writeSettings(profile, root);
        // Made on the heap because it has to be deleted at a chosen moment, while its restore may
        // still be running.
        auto* gate = new WorkspaceGate;
        gate->show();
        // Lets pending events run once, so that work queued by show() can begin before the gate
        // goes.
        QTest::qWait(0);
        delete gate;
        // The restore finishes on its worker; nothing may touch the deleted screen.
        QTest::qWait(200);
    }
};

// Widgets need a QApplication, which this macro creates, unlike the variant without a GUI.
QTEST_MAIN(GateTest)
#include "test_gate.moc"
