/*
 * Runs the managed workspace against real folders, files and links: which names it accepts, what
 * creating one lays down, how its root is saved and restored, and which paths count as inside it.
 * A test that touches the disk first sets up a temporary profile, or a temporary root that brings
 * its own profile, then arranges the disk, calls the workspace and looks at what is left there.
 * Refusals pass through failure(), whose text is compared with the displayed form of the error; an
 * empty text means that nothing was thrown. Tables of cases come from the slots ending in _data.
 */
#include "errors.h"
#include "test_support.h"
#include "workspace/workspace.h"

#include <QCoroTask>
#include <QtTest>

using namespace quorvia;
using quorvia::test::failure;
using quorvia::test::TemporaryProfile;

namespace {


// Waits for the coroutine to end, so tests read as plain sequential code; an error in it comes out
// of this call, where failure() can catch it.
ManagedWorkspace createRoot(const QString& name) { return test::await(ManagedWorkspace::create(name)); }

// An empty result means that no root was ever remembered. A remembered root that cannot be used is
// an error instead, as restoreRefusals shows.
std::optional<ManagedWorkspace> restoreRoot() { return test::await(ManagedWorkspace::restore()); }

// The displayed form, prefix included. validateName() returns the same sentence without the
// prefix, so a change of wording has to be made in both places.
const QString rulesMessage =
    QStringLiteral("Invalid argument(s): 경로 없이 사용할 폴더 이름만 입력하세요. 특수문자·예약 이름은 사용할 수 없습니다.");

} // namespace

// Qt Test runs the private slots as tests and fills the table of a test from the slot of the same
// name plus _data. The class has no fields, so nothing passes from one test to the next through
// it.
class WorkspaceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void validateName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("leading blank") << " Quorvia" << false;
        QTest::newRow("trailing blank") << "Quorvia " << false;
        QTest::newRow("trailing ideographic space") << QStringLiteral("Quorvia\u3000") << false;
        // U+FEFF is not white space to Qt, so trimming alone would not find it; the ideographic
        // space in the row above is.
        QTest::newRow("leading byte-order mark") << QStringLiteral("\uFEFFQuorvia") << false;
        QTest::newRow("100 units") << QString(100, u'a') << true;
        // The limit is 100 UTF-16 units: 100 pass, one more fails.
        QTest::newRow("101 units") << QString(101, u'a') << false;
        QTest::newRow("trailing dot") << "name." << false;
        QTest::newRow("three dots") << "..." << false;
        QTest::newRow("inner dot") << "a.b" << true;
        QTest::newRow("colon") << "a:b" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("tab") << "a\tb" << false;
        QTest::newRow("question mark") << "a?" << false;
        // Device names are refused in upper, lower or mixed case, and also with an extension:
        // con.txt counts as con. The whole part before the dot has to match, so conx, CONSOLE and
        // LPT10 pass, and so does com0.
        QTest::newRow("nul") << "nul" << false;
        QTest::newRow("Com3") << "Com3" << false;
        QTest::newRow("con.txt") << "con.txt" << false;
        QTest::newRow("Aux.txt") << "Aux.txt" << false;
        QTest::newRow("lpt1.x") << "lpt1.x" << false;
        QTest::newRow("com0") << "com0" << true;
        QTest::newRow("conx") << "conx" << true;
        QTest::newRow("CONSOLE") << "CONSOLE" << true;
        QTest::newRow("LPT10") << "LPT10" << true;
        QTest::newRow("Korean") << QStringLiteral("내 자료") << true;
        // The system's limit of a name: 255 bytes of UTF-8 here, 255 UTF-16 units on Windows.
        QTest::newRow("85 Hangul letters, 255 bytes") << QString(85, u'가') << true;
        // A Hangul letter takes 3 bytes in UTF-8, so 85 letters make exactly 255 bytes and 86 make
        // 258. In UTF-16 it is one unit, which keeps 86 well within the limits on Windows; hence
        // the expected value depends on the platform.
        QTest::newRow("86 Hangul letters, 258 bytes") << QString(86, u'가') << test::os::isWindows();
        QTest::newRow("100 Hangul letters, 300 bytes") << QString(100, u'가') << test::os::isWindows();
        // Each letter is a surrogate pair, so 50 of them make 100 units, exactly the limit, and
        // 200 bytes of UTF-8, below 255. The row passes on both kinds of system.
        QTest::newRow("50 letters beyond the BMP, 100 units") << QString::fromUcs4(std::u32string(50, U'\U0001F600').data(), 50) << true;
    }
    void validateName() {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        const auto message = ManagedWorkspace::validateName(name);
        // No message means the name is accepted.
        QCOMPARE(!message.has_value(), accepted);
        if (message) {
            QCOMPARE(*message, QStringLiteral("경로 없이 사용할 폴더 이름만 입력하세요. 특수문자·예약 이름은 사용할 수 없습니다."));
        }
    }

    // The two error classes put their own prefix before the message, while another exception shows
    // its bare text. The expected texts throughout these tests rely on this.
    void errorDisplayForms() {
        QCOMPARE(StateError(QStringLiteral("x")).displayForm(), QStringLiteral("Bad state: x"));
        QCOMPARE(ArgumentError(QStringLiteral("y")).displayForm(), QStringLiteral("Invalid argument(s): y"));
        QCOMPARE(displayForm(std::runtime_error("plain")), QStringLiteral("plain"));
    }

    void createMakesTheLayoutAndMissingDocuments() {
        TemporaryProfile profile;
        // Documents must be missing at the start, or the test would not show that create() makes
        // it too.
        QVERIFY(!QFileInfo::exists(profile.documents()));
        const ManagedWorkspace ws = createRoot(QStringLiteral("자료실"));
        QCOMPARE(ws.root(), test::join(profile.documents(), QStringLiteral("자료실")));
        for (const QString& name : QStringList{"MP4", "MP3", "ENEX", "PDF", "HWP", "DOC", "MD", ".quorvia", "MP4/출력"}) {
            QVERIFY2(QFileInfo(ws.root() + u'/' + name).isDir(), qPrintable(name));
        }
        QVERIFY(!QFileInfo::exists(ws.folder(QStringLiteral("ENEX")) + QStringLiteral("/기존노트")));
        // Creating does not remember.
        QVERIFY(!QFileInfo::exists(profile.settingsFile()));
        QCOMPARE(ws.metadata(), test::join(ws.root(), QStringLiteral(".quorvia")));
    }

    void createRefusesWhatIsAlreadyThere_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
        QTest::newRow("file") << "file";
        // QFileInfo::exists() follows links and reports false for a dangling one, so this row
        // fails if the check for a taken name relies on that call alone.
        QTest::newRow("dangling link") << "link";
    }
    void createRefusesWhatIsAlreadyThere() {
        QFETCH(QString, kind);
        TemporaryProfile profile;
        const QString target = profile.documents() + QStringLiteral("/Quorvia");
        QDir().mkpath(profile.documents());
        if (kind == u"folder") {
            QDir().mkpath(target);
        } else if (kind == u"file") {
            test::writeFile(target, "keep");
        } else {
            // The first argument is what the link points to, here a path that was never made; the
            // second is the link itself.
            QUORVIA_SYMLINK(profile.path(QStringLiteral("nowhere")), target);
        }
        QCOMPARE(failure([] { createRoot(QStringLiteral("Quorvia")); }),
                 QStringLiteral("Bad state: 같은 이름의 폴더가 이미 있습니다. 다른 이름을 입력하세요."));
        // A refusal must leave the occupant as it was: no category folders in the folder, the same
        // bytes in the file, the link still a link.
        if (kind == u"folder") {
            QVERIFY(QDir(target).isEmpty());
        } else if (kind == u"file") {
            QCOMPARE(test::readFile(target), QByteArray("keep"));
        } else {
            QVERIFY(QFileInfo(target).isSymLink());
        }
    }

    void createRefusesBadNamesAndLinkedDocuments() {
        TemporaryProfile profile;
        QCOMPARE(failure([] { createRoot(QStringLiteral("a:b")); }), rulesMessage);
        // The name is checked before anything is created. The link below also needs this, since it
        // takes the place of Documents.
        QVERIFY(!QFileInfo::exists(profile.documents()));

        const QString elsewhere = profile.path(QStringLiteral("elsewhere"));
        QDir().mkpath(elsewhere);
        QUORVIA_SYMLINK(elsewhere, profile.documents());
        QCOMPARE(failure([] { createRoot(QStringLiteral("Quorvia")); }),
                 QStringLiteral("Bad state: Documents가 다른 위치로 연결되어 있습니다. 로컬 Documents 연결을 확인하세요."));
        // Nothing may have been written through the link.
        QVERIFY(QDir(elsewhere).isEmpty());
    }

    void settingsFileBytesForKoreanPath() {
        TemporaryProfile profile;
        // A backslash in the profile path shows the JSON escaping on this platform too.
        const QString userProfile = profile.path(QStringLiteral("a\\b"));
        QDir().mkpath(userProfile);
        // Has to precede createRoot(), so that the root is made below the new profile path.
        profile.set("USERPROFILE", userProfile);
        const ManagedWorkspace ws = createRoot(QStringLiteral("내 자료"));
        test::await(ws.remember());
        const QString root = test::join(userProfile, QStringLiteral("Documents/내 자료"));
        // Compares exact bytes: one key, no blanks around the colon and no line break at the end.
        const QByteArray expected = "{\"root\":\"" + test::jsonPath(root) + "\"}";
        QCOMPARE(test::readFile(profile.settingsFile()), expected);
        // A second write replaces the whole file and leaves no temporary file behind.
        test::await(ws.remember());
        QCOMPARE(test::readFile(profile.settingsFile()), expected);
        // Hidden files are listed as well, so a leftover temporary file whose name starts with a
        // dot would also show.
        QCOMPARE(QDir(profile.local() + QStringLiteral("/Quorvia")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("workspace.json")});
        QCOMPARE(test::await(ManagedWorkspace::restore())->root(), ws.root());
    }

    void restoreRoundTripRecreatesCategories() {
        TemporaryProfile profile;
        QVERIFY(!restoreRoot().has_value());
        const ManagedWorkspace ws = createRoot(QStringLiteral("Quorvia"));
        test::await(ws.remember());
        // Only category folders are removed. Restoring makes these again, down to the subfolder of
        // MP4, but it does not bring back a missing root.
        QVERIFY(QDir(ws.folder(QStringLiteral("PDF"))).removeRecursively());
        QVERIFY(QDir(ws.folder(QStringLiteral("MP4"))).removeRecursively());
        const auto restored = restoreRoot();
        QVERIFY(restored.has_value());
        QCOMPARE(restored->root(), ws.root());
        QVERIFY(QFileInfo(ws.folder(QStringLiteral("PDF"))).isDir());
        QVERIFY(QFileInfo(ws.folder(QStringLiteral("MP4")) + QStringLiteral("/출력")).isDir());
    }

    void restoreRefusals_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected");
        QTest::newRow("subfolder of Documents") << "subfolder" << "Bad state: 저장된 루트가 로컬 Documents 아래에 없습니다.";
        QTest::newRow("another place") << "elsewhere" << "Bad state: 저장된 루트가 로컬 Documents 아래에 없습니다.";
        // The profile path is known only at run time, so %ROOT% stands for the root until the test
        // fills it in.
        QTest::newRow("deleted root") << "deleted" << "Bad state: 저장된 루트 폴더를 찾을 수 없습니다: %ROOT%";
        QTest::newRow("a file in its place") << "file" << "Bad state: 저장된 루트 폴더를 찾을 수 없습니다: %ROOT%";
        QTest::newRow("root is a link") << "link" << "Bad state: 루트 폴더의 외부 연결은 허용되지 않습니다.";
        // The last two rows give only the start of the JSON library's message, which is why the
        // test compares with startsWith().
        QTest::newRow("not JSON") << "garbage" << "[json.exception.parse_error.101]";
        QTest::newRow("root not a string") << "number" << "[json.exception.type_error.302]";
    }
    void restoreRefusals() {
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        TemporaryProfile profile;
        const QString docs = profile.documents();
        // The default place of the root. The "deleted" setup has no branch below: the path is
        // saved, but the folder is never made.
        QString saved = test::join(docs, QStringLiteral("Quorvia"));
        QByteArray content;
        QDir().mkpath(docs);
        if (setup == u"subfolder") {
            saved = test::join(docs, QStringLiteral("a/Quorvia"));
            QDir().mkpath(saved);
        } else if (setup == u"elsewhere") {
            saved = profile.path(QStringLiteral("Quorvia"));
            QDir().mkpath(saved);
        } else if (setup == u"file") {
            test::writeFile(saved, "x");
        } else if (setup == u"link") {
            // The target exists, so the refusal is due to the link and not to a missing folder.
            QDir().mkpath(profile.path(QStringLiteral("outside")));
            QUORVIA_SYMLINK(profile.path(QStringLiteral("outside")), saved);
        } else if (setup == u"garbage") {
            content = "{root";
        } else if (setup == u"number") {
            content = "{\"root\":5}";
        }
        // Only "garbage" and "number" bring their own content; the other setups save a well-formed
        // file that names the chosen root.
        if (content.isEmpty()) {
            content = QByteArray("{\"root\":\"") + test::jsonPath(saved) + "\"}";
        }
        test::writeFile(profile.settingsFile(), content);
        expected.replace(QStringLiteral("%ROOT%"), test::join(docs, QStringLiteral("Quorvia")));
        const QString actual = failure([] { restoreRoot(); });
        QVERIFY2(actual.startsWith(expected), qPrintable(actual));
        // The settings file is never changed by restoring.
        QCOMPARE(test::readFile(profile.settingsFile()), content);
    }

    void assertInsideOnRealFolders_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the root") << "" << "";
        QTest::newRow("a missing path below") << "PDF/new/file.pdf" << "";
        // Quorvia2 begins with the text Quorvia, so a plain prefix comparison would take it for
        // inside. The message repeats the path as it was passed, with its ".." unresolved.
        QTest::newRow("sibling with a digit") << "../Quorvia2/a.pdf"
                                              << "Bad state: 루트 폴더 밖에는 접근할 수 없습니다: %ROOT%/../Quorvia2/a.pdf";
        QTest::newRow("sibling in other case") << "../quorvia/a.pdf"
                                               << "Bad state: 루트 폴더 밖에는 접근할 수 없습니다: %ROOT%/../quorvia/a.pdf";
        // This file exists beyond the link and gets the message about leading outside. The next
        // three rows, a missing path below the link, the link itself and a dangling one, get the
        // message about links.
        QTest::newRow("inside a link leading out") << "PDF/out/secret.txt" << "Bad state: 루트 외부로 연결된 경로입니다.";
        QTest::newRow("missing below a link") << "PDF/out/new/x" << "Bad state: 외부 연결은 사용할 수 없습니다.";
        QTest::newRow("the link itself") << "PDF/out" << "Bad state: 외부 연결은 사용할 수 없습니다.";
        QTest::newRow("a dangling link") << "PDF/dangling" << "Bad state: 외부 연결은 사용할 수 없습니다.";
        // A link on the way is accepted when its target lies within the root, here the MD folder.
        QTest::newRow("inside a link within the root") << "PDF/mdlink/a.md" << "";
    }
    void assertInsideOnRealFolders() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const test::TemporaryRoot r;
        // The siblings are real folders, so that a refusal cannot come from their being missing.
        QDir().mkpath(r.profile.documents() + QStringLiteral("/Quorvia2"));
        QDir().mkpath(r.profile.documents() + QStringLiteral("/quorvia"));
        const QString outside = r.profile.path(QStringLiteral("outside"));
        test::writeFile(outside + QStringLiteral("/secret.txt"), "s");
        test::writeFile(r.ws.folder(QStringLiteral("MD")) + QStringLiteral("/a.md"), "# a");
        QUORVIA_SYMLINK(outside, r.ws.folder(QStringLiteral("PDF")) + QStringLiteral("/out"));
        QUORVIA_SYMLINK(r.profile.path(QStringLiteral("gone")), r.ws.folder(QStringLiteral("PDF")) + QStringLiteral("/dangling"));
        QUORVIA_SYMLINK(r.ws.folder(QStringLiteral("MD")), r.ws.folder(QStringLiteral("PDF")) + QStringLiteral("/mdlink"));

        // An empty path stands for the root itself, without a slash at its end.
        const QString full = path.isEmpty() ? r.ws.root() : r.ws.root() + u'/' + path;
        expected.replace(QStringLiteral("%ROOT%"), r.ws.root());
        QCOMPARE(failure([&] { r.ws.assertInside(full); }), expected);
    }

    void assertInsideFailsWhenTheRootIsGone() {
        const test::TemporaryRoot r;
        QVERIFY(QDir(r.ws.root()).removeRecursively());
        QVERIFY(failure([&] { r.ws.assertInside(r.ws.root() + QStringLiteral("/PDF")); }).contains(r.ws.root()));
    }

    void containsFile() {
        const test::TemporaryRoot r;
        const QString pdf = r.ws.folder(QStringLiteral("PDF"));
        test::writeFile(pdf + QStringLiteral("/a.pdf"), "%PDF");
        test::writeFile(r.profile.path(QStringLiteral("outside.pdf")), "%PDF");
        QUORVIA_SYMLINK(pdf + QStringLiteral("/a.pdf"), pdf + QStringLiteral("/link.pdf"));
        QVERIFY(r.ws.containsFile(pdf + QStringLiteral("/a.pdf")));
        QVERIFY(!r.ws.containsFile(pdf));
        QVERIFY(!r.ws.containsFile(pdf + QStringLiteral("/missing.pdf")));
        // A link is not accepted as a file, even though it points to a.pdf in the same folder.
        QVERIFY(!r.ws.containsFile(pdf + QStringLiteral("/link.pdf")));
        QVERIFY(!r.ws.containsFile(r.profile.path(QStringLiteral("outside.pdf"))));
        QVERIFY(!r.ws.containsFile(QString()));
        // Stays last, since it deletes the files used above. With the root gone containsFile()
        // answers false, where assertInside() throws.
        QVERIFY(QDir(r.ws.root()).removeRecursively());
        QVERIFY(!r.ws.containsFile(pdf + QStringLiteral("/a.pdf")));
    }

    void ensureFoldersRefusesALinkedFixedFolder() {
        const test::TemporaryRoot r;
        // The new root already has this folder; it must go before a link can take its name.
        QVERIFY(QDir(r.ws.folder(QStringLiteral("HWP"))).removeRecursively());
        QDir().mkpath(r.profile.path(QStringLiteral("outside")));
        QUORVIA_SYMLINK(r.profile.path(QStringLiteral("outside")), r.ws.folder(QStringLiteral("HWP")));
        QCOMPARE(failure([&] { test::await(r.ws.ensureFolders()); }),
                 QStringLiteral("Bad state: 관리 폴더에서 외부 연결을 사용할 수 없습니다: ") + r.ws.folder(QStringLiteral("HWP")));
    }

    void samePathFollowsThePlatformCaseRule() {
        // Both sides reduce to /a/c: "b/.." cancels out, and the doubled and trailing slashes do
        // not count.
        QVERIFY(platform::pathRules().same(QStringLiteral("/a/b/../c/"), QStringLiteral("/a//c")));
        QCOMPARE(platform::pathRules().same(QStringLiteral("/a/Quorvia"), QStringLiteral("/a/quorvia")), test::os::isWindows());
    }
};

// Runs the tests under a QCoreApplication, without a GUI. The moc file has to be included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(WorkspaceTest)
#include "test_workspace.moc"
