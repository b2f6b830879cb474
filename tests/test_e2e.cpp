// Starts the real executable on an X server of its own against a prepared root and checks what
// the user sees, through the texts the application reports while QUORVIA_UI_DUMP is set.
#include "platform/platform.h"
#include "test_support.h"
#include "x_server.h"

#include <QRegularExpression>

using namespace quorvia;

namespace {

// One element of the user interface as the dump reports it. The tests match on kind and text and
// use rect to aim the pointer.
struct Shown {
    QString kind, text;
    QRect rect;
};

// Parses one element per line as kind|text|x,y,width,height. The first and last fields are fixed
// and whatever lies between is joined again, so a text may itself contain "|":
// "row|a|b|10,20,100,30" gives kind "row", text "a|b". Lines with fewer than three fields are
// skipped, and a missing or non-numeric coordinate becomes 0.
QList<Shown> read(const QString& file) {
    QList<Shown> shown;
    for (const QString& line : QString::fromUtf8(test::readFile(file)).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(u'|');
        if (parts.size() < 3) {
            continue;
        }
        const QStringList r = parts.last().split(u',');
        shown.append({parts.first(), parts.mid(1, parts.size() - 2).join(u'|'),
                      QRect(r.value(0).toInt(), r.value(1).toInt(), r.value(2).toInt(), r.value(3).toInt())});
    }
    return shown;
}

// The first element of that kind whose text is `text`, or begins with it when it ends in " / ".
std::optional<Shown> find(const QString& file, const QString& kind, const QString& text) {
    // The file is parsed anew on each call, so polling with this function sees the newest dump. An
    // empty text does not end in " / " and therefore matches only an element whose text is empty.
    for (const Shown& s : read(file)) {
        if (s.kind == kind && (s.text == text || (text.endsWith(QStringLiteral(" / ")) && s.text.startsWith(text)))) {
            return s;
        }
    }
    return std::nullopt;
}

bool contains(const QString& file, const QString& kind, const QString& text) { return find(file, kind, text).has_value(); }

} // namespace

// Each test prepares a profile, starts its own process on the shared X server, then alternates
// between pointer or keyboard input through xdotool and checks of the dump file. Input takes
// effect asynchronously, so the first check after an action has to poll; plain checks follow once
// that state has been seen.
class EndToEndTest : public QObject {
    Q_OBJECT
private:
    // Shared by both tests and started once in initTestCase, so an application must have ended
    // before the next test starts its own.
    test::XServer x_;

    void click(const QString& dump, const QString& kind, const QString& text) {
        std::optional<Shown> target;
        // The assignment sits inside the condition because the macro evaluates it repeatedly:
        // every attempt rereads the dump until the element appears. On timeout the macro returns,
        // so target is dereferenced only when it holds a value.
        QTRY_VERIFY2((target = find(dump, kind, text)).has_value(), qPrintable(text));
        // The pointer is moved by these numbers unchanged, so the dump's rectangles have to be in
        // screen coordinates. A rectangle 10,20,101,41 is clicked at 60,40.
        const QPoint centre = target->rect.center();
        x_.xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
    }

private Q_SLOTS:
    // When this fails, Qt Test runs none of the test functions.
    void initTestCase() { QVERIFY(x_.start()); }

    void aPreparedRootAsTheUserSeesIt() {
        test::TemporaryProfile profile;
        const QString root = profile.documents() + QStringLiteral("/Quorvia");
        test::writeFile(root + QStringLiteral("/ENEX/export.enex"), test::readFile(QStringLiteral(QUORVIA_TEST_DATA "/three-notes.enex")));
        test::writeFile(root + QStringLiteral("/ENEX/대화/친구.txt"), QStringLiteral("친구: 안녕\n나: 반가워").toUtf8());
        test::writeFile(root + QStringLiteral("/MD/메모.md"), QStringLiteral("# 장보기\n\n우유, 빵").toUtf8());
        test::writeFile(root + QStringLiteral("/PDF/2024/결산.pdf"), "%PDF");
        test::writeFile(root + QStringLiteral("/PDF/2024/분기/보고.pdf"), "%PDF");
        // The path goes into the JSON without escaping, so it must contain no quote or backslash.
        test::writeFile(profile.settingsFile(), QByteArray("{\"root\":\"") + root.toUtf8() + "\"}");
        const QString dump = profile.path(QStringLiteral("ui.txt"));

        QProcess app;
        QProcessEnvironment env = x_.environment();
        env.insert(QStringLiteral("QUORVIA_UI_DUMP"), dump);
        // Copies the values these variables have in the test process now, replacing those from the
        // X server's environment. The profile therefore has to exist before this point.
        for (const char* name : {"USERPROFILE", "LOCALAPPDATA", "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            env.insert(QLatin1String(name), qEnvironmentVariable(name));
        }
        app.setProcessEnvironment(env);
        // No arguments are passed; the root is given only through the settings file written above.
        app.start(QStringLiteral(QUORVIA_EXECUTABLE), {});
        QVERIFY(app.waitForStarted());

        // The remembered root opens on the notes archive with every note file imported.
        QTRY_VERIFY_WITH_TIMEOUT(contains(dump, QStringLiteral("window"), QStringLiteral("Quorvia")), 15000);
        // Five notes: the .txt and the .md count one each, the export supplies the other three.
        QTRY_VERIFY_WITH_TIMEOUT(contains(dump, QStringLiteral("label"), QStringLiteral("노트 5개")), 15000);
        QVERIFY(contains(dump, QStringLiteral("label"), QStringLiteral("ENEX 보관함")));
        QVERIFY(contains(dump, QStringLiteral("label"), root));
        QStringList rows;
        for (const Shown& s : read(dump)) {
            if (s.kind == u"row") {
                // A row's text continues after its title, so only the part before the first " / "
                // is compared.
                rows << s.text.section(QStringLiteral(" / "), 0, 0);
            }
        }
        QVERIFY2(rows.contains(QStringLiteral("카카오톡 · 친구")) && rows.contains(QStringLiteral("장보기"))
                     && rows.contains(QStringLiteral("회의록 & 메모")),
                 qPrintable(rows.join(u',')));

        // Reading a note.
        click(dump, QStringLiteral("row"), QStringLiteral("장보기 / "));
        QTRY_VERIFY(contains(dump, QStringLiteral("text"), QStringLiteral("우유, 빵")));
        QVERIFY(contains(dump, QStringLiteral("label"), QStringLiteral("관리 파일: ") + root + QStringLiteral("/MD/메모.md")));

        // The PDF view lists the nested files and the left pane their folders.
        click(dump, QStringLiteral("button"), QStringLiteral("PDF"));
        // Both PDFs consist of the four bytes "%PDF" and cannot be read as documents, yet they are
        // still listed and counted.
        QTRY_VERIFY(contains(dump, QStringLiteral("label"), QStringLiteral("2개 파일 · 루트 내부만 검색 · 읽지 못한 문서 2개")));
        QVERIFY(contains(dump, QStringLiteral("row"), QStringLiteral("결산.pdf")));
        QVERIFY(contains(dump, QStringLiteral("row"), QStringLiteral("PDF/2024/분기")));
        click(dump, QStringLiteral("row"), QStringLiteral("PDF/2024/분기"));
        // Choosing the folder narrows the file count to 보고.pdf, while the count of unreadable
        // documents stays at 2.
        QTRY_VERIFY(contains(dump, QStringLiteral("label"), QStringLiteral("1개 파일 · 루트 내부만 검색 · 읽지 못한 문서 2개")));

        // An export from outside the root, brought in through the real file dialog with the keyboard.
        const QString outside = profile.path(QStringLiteral("downloads/mobile.enex"));
        test::writeFile(outside, test::readFile(QStringLiteral(QUORVIA_TEST_DATA "/ios-export-no-cdata.enex")));
        click(dump, QStringLiteral("button"), QStringLiteral("ENEX"));
        click(dump, QStringLiteral("button"), QStringLiteral("ENEX 가져오기"));
        // The dialog is Korean and its file-name field is the only empty one on screen.
        QTRY_VERIFY(contains(dump, QStringLiteral("button"), QStringLiteral("취소")));
        // The empty string selects the field without text. The click gives it the keyboard focus
        // that the typing below depends on.
        click(dump, QStringLiteral("field"), QString());
        x_.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), outside});
        x_.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        // Five notes from the start plus one from this export.
        QTRY_VERIFY_WITH_TIMEOUT(contains(dump, QStringLiteral("label"), QStringLiteral("노트 6개")), 15000);
        QVERIFY(contains(dump, QStringLiteral("row"), QStringLiteral("Sample Note / ")));
        // The import must leave a byte-for-byte copy under the root.
        QCOMPARE(test::readFile(root + QStringLiteral("/ENEX/mobile.enex")), test::readFile(outside));
        QVERIFY(!contains(dump, QStringLiteral("button"), QStringLiteral("취소")));

        // The same export once more: it is in the root already, so no second file and no second set of notes.
        click(dump, QStringLiteral("button"), QStringLiteral("ENEX 가져오기"));
        // The button was verified as gone above, so seeing it again means that a new dialog has
        // opened.
        QTRY_VERIFY(contains(dump, QStringLiteral("button"), QStringLiteral("취소")));
        click(dump, QStringLiteral("field"), QString());
        x_.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), outside});
        x_.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QTRY_VERIFY_WITH_TIMEOUT(contains(dump, QStringLiteral("label"),
                                          QStringLiteral("이미 루트에 있는 파일입니다: ") + root + QStringLiteral("/ENEX/mobile.enex")),
                                 15000);
        QVERIFY(contains(dump, QStringLiteral("label"), QStringLiteral("노트 6개")));
        // Only plain files are listed, so the folder 대화 does not appear here.
        QCOMPARE(QDir(root + QStringLiteral("/ENEX")).entryList(QDir::Files, QDir::Name), (QStringList{"export.enex", "mobile.enex"}));

        app.terminate();
        QVERIFY(app.waitForFinished(10000));
    }
    // Closing the window during a merge asks first; "계속" keeps both, "종료" ends FFmpeg and
    // removes the merge's working folder before the app exits.
    void closingDuringAMergeAsksAndLeavesNothing() {
        test::TemporaryProfile profile;
        const QString root = profile.documents() + QStringLiteral("/Quorvia");
        const QString clip = root + QStringLiteral("/MP4/a.mp4");
        QVERIFY(QDir().mkpath(root + QStringLiteral("/MP4")));
        // Generates a one-second clip with the FFmpeg found on PATH; execute() returns a negative
        // value if it cannot be started or crashes.
        QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"),
                                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                    QStringLiteral("-i"), QStringLiteral("testsrc=size=320x240:rate=30:duration=1"),
                                    QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                                    QStringLiteral("yuv420p"), clip}),
                 0);
        QVERIFY(QFile::copy(clip, root + QStringLiteral("/MP4/b.mp4")));
        test::writeFile(profile.settingsFile(), QByteArray("{\"root\":\"") + root.toUtf8() + "\"}");
        // FFmpeg as installed, except that the merge's own run never ends by itself.
        const QString bin = profile.path(QStringLiteral("ffmpeg-bin"));
        const QString pidFile = profile.path(QStringLiteral("ffmpeg.pid"));
        // A call with -progress among its arguments writes its process ID and becomes sleep. exec
        // keeps that ID, so the file names the very process the application started; a child would
        // have another one. Other calls go on to the ffmpeg on PATH, so bin must not be on PATH or
        // the script would call itself.
        test::writeFile(bin + QStringLiteral("/ffmpeg"), "#!/bin/sh\ncase \"$*\" in *-progress*) echo $$ > '" + pidFile.toUtf8()
                                                          + "'; exec sleep 600;; esac\nexec ffmpeg \"$@\"\n");
        test::writeFile(bin + QStringLiteral("/ffprobe"), "#!/bin/sh\nexec ffprobe \"$@\"\n");
        for (const char* name : {"/ffmpeg", "/ffprobe"}) {
            QFile::setPermissions(bin + QLatin1String(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // A temporary folder of its own, so that whatever is found there later was left by this
        // run.
        const QString temporary = profile.path(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(temporary));
        const QString dump = profile.path(QStringLiteral("ui.txt"));

        QProcess app;
        QProcessEnvironment env = x_.environment();
        env.insert(QStringLiteral("QUORVIA_UI_DUMP"), dump);
        env.insert(QStringLiteral("QUORVIA_FFMPEG"), bin);
        env.insert(QStringLiteral("TMPDIR"), temporary);
        for (const char* name : {"USERPROFILE", "LOCALAPPDATA", "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            env.insert(QLatin1String(name), qEnvironmentVariable(name));
        }
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(QUORVIA_EXECUTABLE), {});
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(contains(dump, QStringLiteral("window"), QStringLiteral("Quorvia")), 60000);

        click(dump, QStringLiteral("button"), QStringLiteral("MP4"));
        click(dump, QStringLiteral("button"), QStringLiteral("MP4 파일 추가"));
        QTRY_VERIFY(contains(dump, QStringLiteral("button"), QStringLiteral("취소")));
        // Both paths are typed as quoted names to select two files at once. No field is clicked
        // first, so the dialog must open with the focus in its file name.
        x_.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"),
                    QStringLiteral("\"%1\" \"%2\"").arg(clip, root + QStringLiteral("/MP4/b.mp4"))});
        x_.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QTRY_VERIFY(!contains(dump, QStringLiteral("button"), QStringLiteral("취소")));
        click(dump, QStringLiteral("button"), QStringLiteral("병합"));
        // The shell creates the file before echo fills it, hence the wait for content as well as
        // existence.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(pidFile) && !test::readFile(pidFile).isEmpty(), 60000);
        const qint64 ffmpeg = test::readFile(pidFile).trimmed().toLongLong();
        QVERIFY(platform::processExists(ffmpeg));
        // Proves that the working folder exists during the merge; without this the check for an
        // empty folder at the end would say little.
        QCOMPARE(QDir(temporary).entryList({QStringLiteral("quorvia-merge-*")}, QDir::Dirs).size(), 1);

        // This local name hides the helper find() for the rest of the function; click() and
        // contains() still use the helper. The anchors keep out windows whose title merely
        // contains the name.
        const QStringList find{QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                               QStringLiteral("^Quorvia$")};
        QStringList windows;
        QTRY_VERIFY_WITH_TIMEOUT(!(windows = x_.xdotool(find)).isEmpty(), 60000);
        const unsigned long window = windows.first().toULong();
        const QString question = QStringLiteral("병합이 진행 중입니다. 종료할까요?");
        QVERIFY(x_.requestClose(window));
        click(dump, QStringLiteral("button"), QStringLiteral("계속"));
        QTRY_VERIFY(!contains(dump, QStringLiteral("label"), question));
        // After "계속" both the application and the merge process must still be alive.
        QCOMPARE(app.state(), QProcess::Running);
        QVERIFY(platform::processExists(ffmpeg));

        QVERIFY(x_.requestClose(window));
        // The question was seen to disappear before, so this is the answer to the second close
        // request.
        QTRY_VERIFY(contains(dump, QStringLiteral("label"), question));
        click(dump, QStringLiteral("button"), QStringLiteral("종료"));
        QVERIFY(app.waitForFinished(60000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        // Checked separately because a child process can outlive the application that started it.
        QVERIFY(!platform::processExists(ffmpeg));
        // Wider than the pattern used during the merge: files and hidden entries count too.
        QCOMPARE(QDir(temporary).entryList({QStringLiteral("quorvia-*")}, QDir::Dirs | QDir::Files | QDir::Hidden), QStringList{});
        // The interrupted merge may leave no partial output. A missing folder also lists as empty,
        // so the test does not require it to exist.
        QCOMPARE(QDir(root + QStringLiteral("/MP4/출력")).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }
};

// The test opens no window of its own, so it needs no display; only the started application uses
// the X server.
QTEST_GUILESS_MAIN(EndToEndTest)
#include "test_e2e.moc"
