/*
 * Exercises video probing, merging and the clip list's controller with real FFmpeg and ffprobe,
 * replacing them by small shell scripts where a test needs a failure, a delay or a log of what was
 * started. The source clips are generated once, before the tests, and shared by them. Merges run
 * in this process, or in a helper process where one must be killed or run beside another. Which
 * programs are used depends on the environment variable QUORVIA_FFMPEG, state of the whole
 * process, so a test that sets it must put it back to empty. Working folders land in the test's
 * own temporary folder, where leftovers can be counted after success, failure, cancelling and
 * killing.
 */
#include "cases/video_cases.h"
#include "platform/platform.h"
#include "platform/process_run.h"
#include "steps.h"
#include "test_support.h"
#include "video/media_probe.h"
#include "video/mp4_controller.h"
#include "video/merge_checks.h"
#include "video/video_tools.h"
#include "workspace/workspace.h"

#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QtEndian>
#include <QSignalSpy>
#include <QtTest>

using namespace quorvia;
using quorvia::test::failure;

namespace {

// The recipe for one generated clip; the defaults give one second of 320x240 H.264 at 30 frames a
// second, with sound. Callers fill it by position, as in {"320x240", 1, false}, so a new field
// belongs at the end: one put in the middle would shift the values of the longer lists.
struct Clip {
    QString size = QStringLiteral("320x240");
    // Length of the picture and, where there is sound, of the tone as well, so that both streams
    // of a clip end together.
    double seconds = 1;
    bool audio = true;
    QString codec = QStringLiteral("libx264");
    QString pixels = QStringLiteral("yuv420p"); // odd sizes need 4:4:4
    int rate = 30;
    int rotation = 0;       // degrees in the display matrix, as phones store portrait video
    bool dropFrame = false; // as real recordings have now and then
    // An FFmpeg lavfi source, either a bare name or a name that already carries options, such as
    // color=c=gray; makeClip joins its own options to either form.
    QString source = QStringLiteral("testsrc");
};

// Runs a program to its end and shows its standard error when it exits with another code than 0. A
// failing QVERIFY returns from this function only: the test is marked as failed, but the caller
// goes on with its next line.
void run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    // False when the program did not start as well as when it needs more than a minute, so a
    // missing FFmpeg already fails here.
    QVERIFY(process.waitForFinished(60000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
}

// Encodes a clip from FFmpeg's generated picture and tone. A rotated clip takes two runs: the
// first writes the pictures as they are stored, the second copies them into the final file with
// the rotation added.
void makeClip(const QString& path, const Clip& clip) {
    // FFmpeg cannot read and write one file in the same run, hence a second name for the first
    // pass. It still ends in .mp4, because FFmpeg picks the container by the ending.
    const QString stored = clip.rotation ? path + QStringLiteral(".upright.mp4") : path;
    // A lavfi source takes its first option after "=" and further ones after ":". So testsrc
    // becomes testsrc=size=320x240:rate=30:duration=1, while color=c=gray becomes
    // color=c=gray:size=320x180:rate=30:duration=1. The -y keeps FFmpeg from asking before it
    // overwrites a file.
    QStringList args{QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("%1%2size=%3:rate=%4:duration=%5").arg(clip.source, clip.source.contains(u'=') ? u":" : u"=", clip.size).arg(clip.rate).arg(clip.seconds)};
    // The tone is a second input and has to stand before the output options, as FFmpeg applies
    // options to the next file named. Without this input the clip has no audio stream at all, not
    // a silent one.
    if (clip.audio) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(clip.seconds);
    }
    args << QStringLiteral("-c:v") << clip.codec << QStringLiteral("-preset") << QStringLiteral("ultrafast")
         << QStringLiteral("-pix_fmt") << clip.pixels;
    // The hvc1 tag is what the stream-copy test expects to find again as "hevc:hvc1" in the merged
    // file. x265 keeps a log of its own apart from FFmpeg's -v, so it is silenced separately.
    if (clip.codec == u"libx265") {
        args << QStringLiteral("-x265-params") << QStringLiteral("log-level=none") << QStringLiteral("-tag:v")
             << QStringLiteral("hvc1");
    }
    // Drops the frame with index 10, the eleventh as n counts from 0; the comma is escaped because
    // a bare one would end the filter. With passthrough the gap stays a gap, leaving 29 frames in
    // the second instead of 30, where a constant rate would fill it with a repeated frame.
    if (clip.dropFrame) {
        args << QStringLiteral("-vf") << QStringLiteral("select=not(eq(n\\,10))") << QStringLiteral("-fps_mode")
             << QStringLiteral("passthrough");
    }
    if (clip.audio) {
        args << QStringLiteral("-c:a") << QStringLiteral("aac");
    }
    run(QStringLiteral("ffmpeg"), args << stored);
    // Copying the streams leaves the encoded pictures untouched: portrait.mp4 stays 320x180 as
    // stored and only its metadata speaks of the turn. The upright file is of no use afterwards.
    if (clip.rotation) {
        run(QStringLiteral("ffmpeg"), {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                                       stored, QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-metadata:s:v:0"),
                                       QStringLiteral("rotate=%1").arg(clip.rotation), path});
        QFile::remove(stored);
    }
}

// What ffprobe tells of one entry of every video packet (its data's hash, its size…), in order.
QStringList videoPackets(const QString& path, const QString& entry) {
    QProcess ffprobe;
    // The csv writer with p=0 leaves out the section's name, so each line holds just the asked
    // value of one packet. With data_hash, two equal lists mean the same encoded packets in the
    // same order, which a re-encode would not give.
    ffprobe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                             QStringLiteral("v:0"), QStringLiteral("-show_data_hash"), QStringLiteral("MD5"),
                                             QStringLiteral("-show_entries"), QStringLiteral("packet=") + entry,
                                             QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    ffprobe.waitForFinished(60000);
    // The output ends in a line break, which would otherwise add an empty last entry to the list.
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The last crop that FFmpeg's cropdetect proposes for the whole clip: what is not black border.
QString cropOf(const QString& path) {
    QProcess ffmpeg;
    // The null output decodes the clip without writing a file. cropdetect reports through FFmpeg's
    // ordinary log, so no -v error here. With reset=0 the found area only grows over the clip,
    // which is why its last report covers the whole of it; round=2 keeps the sizes even.
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-i"), path, QStringLiteral("-vf"),
                                            QStringLiteral("cropdetect=limit=24:round=2:reset=0"), QStringLiteral("-f"),
                                            QStringLiteral("null"), QStringLiteral("-")});
    ffmpeg.waitForFinished(60000);
    const QString said = QString::fromUtf8(ffmpeg.readAllStandardError());
    // Each report ends its line with something like crop=180:320:0:0, being width, height, left
    // and top. The last one is cut at the line's end; with no report at all the result is an empty
    // string.
    const qsizetype at = said.lastIndexOf(QStringLiteral("crop="));
    return at < 0 ? QString() : said.mid(at).section(u'\n', 0, 0).trimmed();
}

// Blocks until the probing coroutine has finished, and passes its error on as an exception. tools
// stays alive for as long as the wait lasts.
Json probe(const QString& path) {
    VideoTools tools;
    return test::await(tools.probe(path));
}

// Gives a "type:codec" text for each stream, such as video:h264, in the order of the probe.
// Comparing the whole list catches a missing, an extra and a reordered stream at once; an absent
// entry turns into an empty text rather than an exception.
QStringList streamTypes(const Json& probed) {
    QStringList types;
    for (const Json& s : VideoTools::streams(probed)) {
        if (s.value("codec_type", "") == "data") {
            continue; // the chapters' text track
        }
        types << QString::fromStdString(s.value("codec_type", "")) + u':' + QString::fromStdString(s.value("codec_name", ""));
    }
    return types;
}

// Writes an executable script.
void script(const QString& path, const QByteArray& body) {
    // The scripts are started directly as programs, so they need this first line to find their
    // shell, and the owner's execute permission set below.
    test::writeFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// QtTest runs the private slots in the order they are declared, and a slot with a _data twin once
// for each row of it. The object lives through all of them, so files left in its two folders are
// seen by later tests; names made from the row's tag keep rows apart.
class VideoTest : public QObject {
    Q_OBJECT
private:
    // Holds the generated source clips. Tests may add files of their own here but must leave the
    // shared clips as they are.
    QTemporaryDir clips_;
    // Scratch folder for outputs and fake programs, and also the TMPDIR of this process and its
    // children, which makes a merge's working folder appear directly inside it.
    QTemporaryDir temp_;
    QString clip(const char* name) const { return clips_.filePath(QLatin1String(name)); }

    // Merges and returns the labels reported, in order.
    QStringList merge(const QStringList& inputs, const QString& output, std::function<void(double, const QString&)> also = {}) {
        // Progress comes many times within one stage, so a label is kept only when it differs from
        // the last one: two reports of "병합 중" in a row give one entry. An error of the merge
        // leaves this function as an exception, and the labels gathered so far are lost with it.
        QStringList labels;
        VideoTools tools;
        test::await(tools.merge(inputs, output, [&](double fraction, const QString& label) {
            QVERIFY(fraction >= 0 && fraction <= 1);
            if (labels.isEmpty() || labels.last() != label) {
                labels << label;
            }
            // Called at each report, not only when the label changes, so a test that acts here has
            // to guard against acting twice.
            if (also) {
                also(fraction, label);
            }
        }));
        return labels;
    }
    // Working folders of merges that are running or were left behind. After a merge that cleaned
    // up, and with no other one running, the list is empty.
    QStringList workFolders() const { return QDir(temp_.path()).entryList({QStringLiteral("quorvia-*")}, QDir::Dirs); }
    // Finds results still under their hidden name. QDir skips names that begin with a dot unless
    // Hidden is asked for, so the name pattern alone would find nothing.
    static QStringList hiddenFiles(const QString& folder) {
        return QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    }
    // Real FFmpeg, started through scripts that log each process id and command line; the first
    // re-encode reads its input at its own pace (ten seconds for long.mp4) so it is caught running,
    // and so does the result's decode check when SLOW_CHECK is set. Returns the log's path.
    QString loggedFfmpeg() {
        const QString bin = temp_.filePath(QStringLiteral("logged"));
        const QString log = bin + QStringLiteral("/pids.log");
        QDir().mkpath(bin);
        // exec puts FFmpeg in the shell's place under the same process id, so the id written by $$
        // is the one to look for later. Each log line is the id, a blank and the arguments. The
        // pattern *part0.mp4 matches only a command line that ends in that name, where it is the
        // output. The -re goes before the other arguments because it applies to the input named
        // next.
        script(bin + QStringLiteral("/ffmpeg"), "echo $$ \"$*\" >> '" + log.toUtf8()
                                                   + "'\ncase \"$*\" in *part0.mp4) exec ffmpeg -re \"$@\";; esac\n"
                                                     "case \"$*\" in *-xerror*) [ -n \"$SLOW_CHECK\" ] && exec ffmpeg -re \"$@\";; esac\n"
                                                     "exec ffmpeg \"$@\"\n");
        // QUORVIA_FFMPEG names a folder for both programs, so ffprobe has to be there too. Plain
        // names inside the scripts reach the real programs through PATH.
        script(bin + QStringLiteral("/ffprobe"), "exec ffprobe \"$@\"\n");
        // The tests share this folder, and a log of an earlier test would mix its process ids with
        // those of the next.
        QFile::remove(log);
        return log;
    }
    // Starts merge_helper on the programs of loggedFfmpeg().
    void startHelper(QProcess& helper, const QStringList& arguments, bool slowCheck = false) {
        // A copy of this process's environment, TMPDIR included, so the helper's working folder
        // shows up in workFolders(). The changes below reach the helper only: merges in the test
        // process go on with their own FFmpeg.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUORVIA_FFMPEG"), temp_.filePath(QStringLiteral("logged")));
        if (slowCheck) {
            environment.insert(QStringLiteral("SLOW_CHECK"), QStringLiteral("1"));
        }
        helper.setProcessEnvironment(environment);
        // The macro gives the path of the helper program as a string. Its arguments are the output
        // path first, then the inputs in their order.
        helper.start(QStringLiteral(QUORVIA_MERGE_HELPER), arguments);
        QVERIFY(helper.waitForStarted());
    }
    // A root with clips, a folder and links, beside an outside folder; made once, returns the base.
    QString confinedLayout() {
        const QString base = temp_.filePath(QStringLiteral("confined"));
        // Later rows and tests find the layout on disk and use it again, so none of them may
        // change it.
        if (QFileInfo::exists(base)) {
            return base;
        }
        // One byte is enough: the tests that use this layout call the path checks alone and start
        // no merge, and the allowed rows pass with such files.
        for (const char* file : {"root/MP4/a.mp4", "root/MP4/b.mp4", "outside/x.mp4", "outside/sub/y.mp4"}) {
            test::writeFile(base + u'/' + QLatin1String(file), "x");
        }
        QDir().mkpath(base + QStringLiteral("/root/MP4/출력"));
        QDir().mkpath(base + QStringLiteral("/root/MP4/folder.mp4"));
        // Three links, each for another case: a file link out of the root, a file link whose
        // target is inside it, and a folder link that leads outside.
        QFile::link(base + QStringLiteral("/outside/x.mp4"), base + QStringLiteral("/root/MP4/out-link.mp4"));
        QFile::link(base + QStringLiteral("/root/MP4/a.mp4"), base + QStringLiteral("/root/MP4/in-link.mp4"));
        QFile::link(base + QStringLiteral("/outside"), base + QStringLiteral("/root/linked"));
        return base;
    }
    // ffprobe gives the length as text, such as "2.000000", hence the conversion. A probe without
    // it throws here.
    static double seconds(const Json& probed) { return std::stod(probed["format"]["duration"].get<std::string>()); }

private Q_SLOTS:
    void initTestCase() {
        // Has to come before the first merge, since workFolders() looks in this folder and nowhere
        // else.
        qputenv("TMPDIR", temp_.path().toUtf8());
        // Unset, not empty: the two mean different things to VideoTools, and the search test that
        // follows needs the variable to be absent. This also keeps a setting of the surrounding
        // shell out of the tests.
        qunsetenv("QUORVIA_FFMPEG");
        // These two share one recipe, so a merge of them can copy the streams. Most other clips
        // differ from them in one respect, which is then the reason for what a test expects.
        makeClip(clip("a.mp4"), {});
        makeClip(clip("b.mp4"), {});
        makeClip(clip("silent.mp4"), {QStringLiteral("320x240"), 1, false});
        makeClip(clip("silent2.mp4"), {QStringLiteral("320x240"), 1, false});
        makeClip(clip("big.mp4"), {QStringLiteral("1921x1081"), 1, true, QStringLiteral("libx264"), QStringLiteral("yuv444p")});
        makeClip(clip("small.mp4"), {QStringLiteral("1280x720"), 1, true});
        makeClip(clip("hevc.mp4"), {QStringLiteral("320x240"), 1, true, QStringLiteral("libx265")});
        // Ten seconds, so that an encode reading it at its own pace is still running when a test
        // kills or cancels it.
        makeClip(clip("long.mp4"), {QStringLiteral("160x120"), 10, false});
        // As long as a.mp4 but 160x120, so that the width, and not the length, tells which of the
        // two was read.
        makeClip(clip("tiny.mp4"), {QStringLiteral("160x120"), 1, true});
        // Stored 320x180 and turned by 90 degrees, it is shown as 180x320. The plain gray picture
        // has no dark parts of its own, so black borders found by cropOf can only come from
        // padding.
        const Clip portrait{QStringLiteral("320x180"), 1, true, QStringLiteral("libx264"), QStringLiteral("yuv420p"),
                            30, 90, false, QStringLiteral("color=c=gray")};
        makeClip(clip("portrait.mp4"), portrait);
        // Half the size and turned the other way, thus shown as 90x160. The shape is that of the
        // larger clip, so scaling it up to 180x320 fills the frame without borders.
        Clip smaller = portrait;
        smaller.size = QStringLiteral("160x90");
        smaller.rotation = 270;
        makeClip(clip("portrait-small.mp4"), smaller);
        makeClip(clip("dropped.mp4"), {QStringLiteral("320x240"), 1, true, QStringLiteral("libx264"), QStringLiteral("yuv420p"), 30, 0, true});
        makeClip(clip("hevc2.mp4"), {QStringLiteral("320x240"), 1, true, QStringLiteral("libx265")});
        makeClip(clip("fast.mp4"), {QStringLiteral("320x240"), 1, true, QStringLiteral("libx264"), QStringLiteral("yuv420p"), 60});
        makeClip(clip("a.mov"), {});
    }

    // The search runs once per process (its result is cached), so it comes first.
    void binSearchesThePackagesOnceAndCaches() {
        test::TemporaryProfile profile;
        const QString local = profile.local();
        // Four places with something like an FFmpeg in them, of which the test expects one folder
        // back. The expected one lies a level deeper than its package's bin would, so the search
        // has to go down into the packages.
        test::writeFile(local + QStringLiteral("/Quorvia/ffmpeg-7.1.1/ffmpeg-7.1.1-essentials_build/bin/ffmpeg"), "x");
        test::writeFile(local + QStringLiteral("/Microsoft/WinGet/Packages/Other.Tool/bin/ffmpeg"), "x");
        test::writeFile(local + QStringLiteral("/Microsoft/WinGet/Packages/B.Pakket.FFmpeg_1/bin/FFMPEG"), "x");
        test::writeFile(local + QStringLiteral("/Microsoft/WinGet/Packages/C.Pakket.FFmpeg_2/deep/bin/myffmpeg"), "x");
        VideoTools tools;
        const QString found = local + QStringLiteral("/Microsoft/WinGet/Packages/C.Pakket.FFmpeg_2/deep/bin");
        QCOMPARE(tools.bin(), found);
        // With the package tree gone a new search could not give this folder again; the same
        // answer therefore comes from the cache.
        QVERIFY(QDir(local + QStringLiteral("/Microsoft")).removeRecursively());
        QCOMPARE(tools.bin(), found);
        QCOMPARE(tools.exe(QStringLiteral("ffprobe")), found + QStringLiteral("/ffprobe"));

        // The variable is read at each call and wins over the cached folder, which is what lets
        // the tests below change programs at any time.
        qputenv("QUORVIA_FFMPEG", "/opt/none");
        QCOMPARE(tools.exe(QStringLiteral("ffmpeg")), QStringLiteral("/opt/none/ffmpeg"));
        // Set but empty gives the bare name, to be found on PATH. Later tests go back to this
        // value rather than unsetting the variable: unset would lead to the cached folder, whose
        // programs no longer exist.
        qputenv("QUORVIA_FFMPEG", "");
        QCOMPARE(tools.exe(QStringLiteral("ffmpeg")), QStringLiteral("ffmpeg"));
    }

    void runReturnsStandardOutputOrFailsWithStandardError() {
        const QString folder = temp_.filePath(QStringLiteral("fake"));
        QDir().mkpath(folder);
        // Writes to both streams in either case and exits with 3 only when its first argument is
        // "fail", so the exit code alone decides which stream the caller gets.
        script(folder + QStringLiteral("/ffmpeg"), "echo out; echo noise >&2; [ \"$1\" = fail ] && exit 3; exit 0\n");
        qputenv("QUORVIA_FFMPEG", folder.toUtf8());
        VideoTools tools;
        QCOMPARE(test::await(tools.run(QStringLiteral("ffmpeg"), {QStringLiteral("ok")})), QStringLiteral("out\n"));
        // On failure the error's text is the program's standard error as it came, line break
        // included; what went to standard output is not part of it.
        QCOMPARE(failure([&] { test::await(tools.run(QStringLiteral("ffmpeg"), {QStringLiteral("fail")})); }),
                 QStringLiteral("Bad state: noise\n"));
        // The folder holds no ffprobe, so it cannot be started, and the error has to name the
        // program that is missing.
        QVERIFY(failure([&] { test::await(tools.run(QStringLiteral("ffprobe"), {})); }).contains(QStringLiteral("ffprobe")));
        // check stops at ffprobe; ffmpeg is not started.
        QVERIFY(failure([&] { test::await(tools.check()); }).contains(QStringLiteral("ffprobe")));
        qputenv("QUORVIA_FFMPEG", "");
    }

    void aProcessRunTellsHowTheProgramEnded_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<bool>("crashed");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QByteArray>("errors");
        QTest::newRow("exit code and both streams kept") << QByteArray("echo out; echo err >&2; exit 3\n") << false << false
                                                         << 3 << QByteArray("out\n") << QByteArray("err\n");
        QTest::newRow("both streams forwarded") << QByteArray("echo out; echo err >&2\n") << true << false << 0
                                                << QByteArray("out\n") << QByteArray("err\n");
        // The shell ends itself by a signal. What it wrote before is kept, and the exit code reads
        // -1 because a crashed program has none of its own.
        QTest::newRow("a crash") << QByteArray("echo out; kill -SEGV $$\n") << false << true << -1 << QByteArray("out\n")
                                 << QByteArray();
        // Passed through a shell, the semicolon would split the argument into two commands and
        // $HOME would be replaced. The script prints it back unchanged.
        QTest::newRow("the argument as it is, no shell") << QByteArray("printf '%s\\n' \"$1\"\n") << false << false << 0
                                                         << QByteArray("x; echo $HOME\n") << QByteArray();
        // cat returns only at the end of its input. Were standard input left open, the program
        // would never reach its second command and the run would not finish.
        QTest::newRow("standard input closed") << QByteArray("cat; echo done\n") << false << false << 0
                                               << QByteArray("done\n") << QByteArray();
    }
    void aProcessRunTellsHowTheProgramEnded() {
        QFETCH(QByteArray, body);
        QFETCH(bool, forward);
        QFETCH(bool, crashed);
        QFETCH(int, code);
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, errors);
        const QString program = temp_.filePath(QStringLiteral("run-%1").arg(QTest::currentDataTag()).replace(u' ', u'_'));
        script(program, body);
        // Every row gets this argument, though just the row that prints $1 makes use of it.
        platform::ProcessRun run(program, {QStringLiteral("x; echo $HOME")});
        QByteArray forwardedOutput;
        QByteArray forwardedErrors;
        // The handlers have to be in place before finish() is awaited, as the output arrives while
        // the program runs.
        if (forward) {
            run.forwardOutput([&](const QByteArray& piece) { forwardedOutput += piece; });
            run.forwardErrors([&](const QByteArray& piece) { forwardedErrors += piece; });
        }
        test::await(run.finish());
        QCOMPARE(run.crashed(), crashed);
        QCOMPARE(run.exitCode(), code);
        QCOMPARE(forward ? forwardedOutput : run.output(), output);
        QCOMPARE(forward ? forwardedErrors : run.errors(), errors);
        // A forwarded stream is not also kept: both buffers stay empty, and the pieces given to
        // the handlers are the only copy.
        if (forward) {
            QCOMPARE(run.output() + run.errors(), QByteArray());
        }
    }

    void aProgramThatCannotStartIsAnError() {
        const QString missing = temp_.filePath(QStringLiteral("no-such-program"));
        platform::ProcessRun run(missing, {});
        const QString error = failure([&] { test::await(run.finish()); });
        // Only the beginning is compared, the path and the fixed words, because the reason after
        // the colon is the system's own text.
        QVERIFY2(error.startsWith(missing + QStringLiteral("을(를) 시작할 수 없습니다: ")), qPrintable(error));
    }

    void checkFallsBackFromAnUnusableGraphicsCard() {
        VideoTools tools;
        // The real FFmpeg comes first and has to end at libx264, so the test expects a machine on
        // which no graphics card's encoder passes its trial.
        QCOMPARE(test::await(tools.check()), QStringLiteral("libx264"));
        const QString folder = temp_.filePath(QStringLiteral("no-h264"));
        QDir().mkpath(folder);
        script(folder + QStringLiteral("/ffprobe"), "exit 0\n");
        // This fake lists h264_nvenc as its only encoder and fails each command that has it as an
        // argument. With libx264 missing from the list there is nothing to fall back on, and
        // check() must give an error instead of a name.
        script(folder + QStringLiteral("/ffmpeg"), "echo ' V..... h264_nvenc'; for a; do [ \"$a\" = h264_nvenc ] && exit 1; done; exit 0\n");
        qputenv("QUORVIA_FFMPEG", folder.toUtf8());
        QCOMPARE(failure([&] { test::await(tools.check()); }), QStringLiteral("Bad state: H.264 인코더가 없습니다."));
        qputenv("QUORVIA_FFMPEG", "");
    }

    // Each graphics card's encoder that FFmpeg lists is tried with one frame, in turn.
    void theGraphicsCardsEncodersAreTriedInTurn_data() { cases::encoderTrials(); }
    void theGraphicsCardsEncodersAreTriedInTurn() {
        QFETCH(QString, working);
        QFETCH(QString, chosen);
        QFETCH(QStringList, tried);
        const QString folder = temp_.filePath(QStringLiteral("cards-%1").arg(QTest::currentDataTag()).replace(u' ', u'_'));
        QDir().mkpath(folder);
        const QString log = folder + QStringLiteral("/tried.log");
        script(folder + QStringLiteral("/ffprobe"), "exit 0\n");
        // Asked for its encoders, the fake lists three of graphics cards and libx264. Otherwise it
        // logs the first argument beginning with h264_ and succeeds only if that is the row's
        // working encoder. The name libx264 does not match that pattern, so it never appears in
        // the log.
        script(folder + QStringLiteral("/ffmpeg"),
               "case \"$*\" in *-encoders*) printf ' V..... h264_amf\\n V..... h264_nvenc\\n V..... h264_qsv\\n V..... libx264\\n'; exit 0;; esac\n"
               "for a; do case \"$a\" in h264_*) echo \"$a\" >> '" + log.toUtf8() + "'; [ \"$a\" = '" + working.toUtf8()
                   + "' ] && exit 0; exit 1;; esac; done; exit 1\n");
        qputenv("QUORVIA_FFMPEG", folder.toUtf8());
        // A failing QCOMPARE returns from the test at once; the guard still resets the variable,
        // so the fake does not reach the tests that follow.
        const auto restore = qScopeGuard([] { qputenv("QUORVIA_FFMPEG", ""); });
        VideoTools tools;
        QCOMPARE(test::await(tools.check()), chosen);
        // The log holds the trials in the order they were made, so this checks the order and also
        // that nothing was tried after the first success.
        QCOMPARE(QString::fromUtf8(test::readFile(log)).split(u'\n', Qt::SkipEmptyParts), tried);
    }

    void durationText_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        // A whole number keeps one decimal, 1.0 and 3600.0, while other values show just the
        // digits they need: 10.023, not 10.023000.
        QTest::newRow("whole") << 1.0 << "1.0";
        QTest::newRow("half") << 1.5 << "1.5";
        QTest::newRow("tenth") << 0.1 << "0.1";
        QTest::newRow("ffprobe value") << 10.023 << "10.023";
        QTest::newRow("large") << 3600.0 << "3600.0";
    }
    void durationText() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(VideoTools::durationText(seconds), text);
    }

    // The merge's progress divides by the probed length.
    void aProbedDurationMustBePositive_data() {
        QTest::addColumn<QString>("duration");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a clip") << "2.000000" << true;
        QTest::newRow("zero") << "0.000000" << false;
        QTest::newRow("negative") << "-1.5" << false;
        QTest::newRow("not a number") << "nan" << false;
        // "inf" can be read as a number and is greater than zero, so a test for the sign alone
        // would let it through.
        QTest::newRow("infinite") << "inf" << false;
        QTest::newRow("missing") << "N/A" << false;
    }
    void aProbedDurationMustBePositive() {
        QFETCH(QString, duration);
        QFETCH(bool, accepted);
        // The list of streams is empty, so the length can come from the format entry only.
        const Json probe = {{"streams", Json::array()}, {"format", {{"duration", duration.toStdString()}}}};
        if (accepted) {
            QCOMPARE(media_probe::duration(probe), duration.toDouble());
        } else {
            QVERIFY(!failure([&] { media_probe::duration(probe); }).isEmpty());
        }
    }

    void mergeOutputPath_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file"); // empty: no usable output path
        const QString folder = QStringLiteral("/r/MP4/출력");
        QTest::newRow("plain name") << folder << "report" << "report.mp4";
        // An ending that is already there counts in either case and is kept as typed, so no
        // clip.MP4.mp4 comes out.
        QTest::newRow("already .MP4") << folder << "clip.MP4" << "clip.MP4";
        QTest::newRow("leading blank kept") << folder << " a" << " a.mp4";
        QTest::newRow("empty") << folder << "" << "";
        QTest::newRow("blank") << folder << "   " << "";
        // A name must be a single file name. The slash and the backslash separate folders, and
        // Windows allows neither of them nor the colon or the question mark in a name.
        QTest::newRow("folder part") << folder << "a/b.mp4" << "";
        QTest::newRow("colon") << folder << "a:b" << "";
        QTest::newRow("question mark") << folder << "a?" << "";
        QTest::newRow("backslash") << folder << "a\\b" << "";
        QTest::newRow("no folder chosen") << "" << "report" << "";
    }
    void mergeOutputPath() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, file);
        QCOMPARE(merge_checks::outputPath(folder, name), file.isEmpty() ? QString() : folder + u'/' + file);
    }

    // What the app lets a merge read and write; paths are relative to confinedLayout().
    void mergeStaysInsideTheWorkspace_data() {
        QTest::addColumn<bool>("confined");
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("error"); // "%1": the output path; empty: allowed
        const QString inside = QStringLiteral("root/MP4/출력");
        const QStringList clips{"root/MP4/a.mp4", "root/MP4/b.mp4"};
        const QString onlyInside = QStringLiteral("Bad state: 루트 안에 있는 영상만 처리할 수 있습니다.");
        const QString outOfRoot = QStringLiteral("Bad state: 루트 폴더 밖에는 접근할 수 없습니다: %1");
        QTest::newRow("inside") << true << clips << inside << "";
        QTest::newRow("input outside the root") << true << QStringList{"root/MP4/a.mp4", "outside/x.mp4"} << inside << onlyInside;
        QTest::newRow("input linked out of the root") << true << QStringList{"root/MP4/out-link.mp4"} << inside << onlyInside;
        // Refused although the target lies inside the root: an input has to be a file itself, not
        // a link to one.
        QTest::newRow("input linked inside the root") << true << QStringList{"root/MP4/in-link.mp4"} << inside << onlyInside;
        QTest::newRow("missing input") << true << QStringList{"root/MP4/gone.mp4"} << inside << onlyInside;
        QTest::newRow("folder as input") << true << QStringList{"root/MP4/folder.mp4"} << inside << onlyInside;
        QTest::newRow("output folder outside the root") << true << clips << "outside" << outOfRoot;
        // Both the input and the output are wrong here; the expected message is the output's,
        // which fixes the order of the two checks.
        QTest::newRow("output checked before inputs") << true << QStringList{"outside/x.mp4"} << "outside" << outOfRoot;
        QTest::newRow("output folder is a link") << true << clips << "root/linked" << "Bad state: 외부 연결은 사용할 수 없습니다.";
        // The folder itself is an ordinary one, outside/sub, reached through the link above it.
        // Looking at the last part of the path alone would not notice that, and the message
        // differs from the one for a link.
        QTest::newRow("output folder beneath a link") << true << clips << "root/linked/sub"
                                                      << "Bad state: 루트 외부로 연결된 경로입니다.";
        QTest::newRow("no workspace: anything goes") << false << QStringList{"outside/x.mp4"} << "outside" << "";
    }
    void mergeStaysInsideTheWorkspace() {
        QFETCH(bool, confined);
        QFETCH(QStringList, inputs);
        QFETCH(QString, folder);
        QFETCH(QString, error);
        const QString base = confinedLayout();
        // An empty optional means that no workspace is open, and then the same paths outside the
        // root are allowed.
        const std::optional<ManagedWorkspace> workspace =
            confined ? std::optional(ManagedWorkspace(base + QStringLiteral("/root"))) : std::nullopt;
        for (QString& input : inputs) {
            input = base + u'/' + input;
        }
        const QString output = base + u'/' + folder + QStringLiteral("/merged.mp4");
        QString checked;
        // The output path is filled in only where the expected text has a place for it, because
        // QString::arg warns when there is no marker to replace. An error leaves checked empty,
        // which the comparison after this one relies on.
        QCOMPARE(failure([&] {
                     checked = merge_checks::checkMerge(workspace, inputs, base + u'/' + folder, QStringLiteral("merged"));
                 }),
                 error.contains(QStringLiteral("%1")) ? error.arg(output) : error);
        QCOMPARE(checked, error.isEmpty() ? output : QString());
    }

    void aSaveFolderStaysInsideTheWorkspace_data() {
        QTest::addColumn<bool>("confined");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("error"); // "%1": the folder
        QTest::newRow("inside") << true << "root/MP4/출력" << "";
        // The root counts as inside itself, so saving directly into it is allowed.
        QTest::newRow("the root itself") << true << "root" << "";
        QTest::newRow("outside the root") << true << "outside" << "Bad state: 루트 폴더 밖에는 접근할 수 없습니다: %1";
        QTest::newRow("a link out of the root") << true << "root/linked" << "Bad state: 외부 연결은 사용할 수 없습니다.";
        QTest::newRow("no workspace") << false << "outside" << "";
    }
    void aSaveFolderStaysInsideTheWorkspace() {
        QFETCH(bool, confined);
        QFETCH(QString, folder);
        QFETCH(QString, error);
        const QString base = confinedLayout();
        const std::optional<ManagedWorkspace> workspace =
            confined ? std::optional(ManagedWorkspace(base + QStringLiteral("/root"))) : std::nullopt;
        const QString path = base + u'/' + folder;
        QCOMPARE(failure([&] { merge_checks::checkOutputFolder(workspace, path); }),
                 error.contains(QStringLiteral("%1")) ? error.arg(path) : error);
    }

    void alikeClipsAreCopied() {
        // The capital ending shows that .MP4 is accepted as an output as well.
        const QString out = temp_.filePath(QStringLiteral("copied.MP4"));
        // One clip is given twice on purpose: a repeated input is joined again, and its chapter
        // appears a second time.
        const QStringList labels = merge({clip("a.mp4"), clip("b.mp4"), clip("a.mp4")}, out);
        QCOMPARE(labels, (QStringList{"FFmpeg 및 인코더 확인", "동일 규격 · 스트림 복사", "병합 중", "결과 검증 중",
                                      QStringLiteral("완료: ") + out}));
        const Json result = probe(out);
        QCOMPARE(streamTypes(result), (QStringList{"video:h264", "audio:aac"}));
        // The extradata holds the decoder's set-up data. Finding the first input's in the result
        // is a sign that the video was copied, not encoded anew.
        QCOMPARE(result["streams"][0]["extradata"], probe(clip("a.mp4"))["streams"][0]["extradata"]);
        // Three clips of one second. AAC comes in frames of 1024 samples, about 21 ms at 48 kHz,
        // so a stream does not end exactly on the second and some room is needed.
        QVERIFY(std::abs(std::stod(result["format"]["duration"].get<std::string>()) - 3.0) < 0.2);
        QCOMPARE(workFolders(), QStringList{});
        // Each source a chapter, named after its file.
        QProcess ffprobe;
        ffprobe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_chapters"),
                                                 QStringLiteral("-of"), QStringLiteral("json"), out});
        QVERIFY(ffprobe.waitForFinished(30000));
        const Json told = Json::parse(ffprobe.readAllStandardOutput().toStdString());
        QStringList chapters;
        // Each entry is the title and the start rounded to whole seconds, so a start at 1.02
        // becomes "b@1".
        for (const Json& chapter : told["chapters"]) {
            chapters << QString::fromStdString(chapter["tags"]["title"].get<std::string>()) + u'@'
                            + QString::number(std::lround(std::stod(chapter["start_time"].get<std::string>())));
        }
        QCOMPARE(chapters, (QStringList{"a@0", "b@1", "a@2"}));
    }

    // Joined by stream copy, the packets those of the inputs: one camera's clips differing in
    // their average frame rate (a dropped frame), alike HEVC kept as phones store it, portrait
    // clips keeping their rotation, and a QuickTime pair.
    void clipsAlikeForAConcatenationAreCopied_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("codec");
        QTest::newRow("a dropped frame") << QStringList{"a.mp4", "dropped.mp4"} << "h264:avc1";
        QTest::newRow("HEVC") << QStringList{"hevc.mp4", "hevc2.mp4"} << "hevc:hvc1";
        QTest::newRow("portrait") << QStringList{"portrait.mp4", "portrait.mp4"} << "h264:avc1";
        QTest::newRow(".mov") << QStringList{"a.mov", "a.mov"} << "h264:avc1";
    }
    void clipsAlikeForAConcatenationAreCopied() {
        QFETCH(QStringList, names);
        QFETCH(QString, codec);
        QStringList inputs;
        QStringList packets;
        // The packet hashes of all inputs are put one after the other, in the order of the merge;
        // the result's own list has to be exactly this one.
        for (const QString& name : names) {
            inputs << clips_.filePath(name);
            packets += videoPackets(inputs.last(), QStringLiteral("data_hash"));
        }
        const QString out = temp_.filePath(QStringLiteral("alike-%1.mp4").arg(QTest::currentDataTag()).replace(u' ', u'_'));
        const QStringList labels = merge(inputs, out);
        QVERIFY2(labels.contains(QStringLiteral("동일 규격 · 스트림 복사")) && !labels.join(u'|').contains(QStringLiteral("규격 통일")),
                 qPrintable(labels.join(u'|')));
        QCOMPARE(videoPackets(out, QStringLiteral("data_hash")), packets);
        const Json result = probe(out);
        const Json& video = media_probe::firstVideo(result);
        QCOMPARE(QString::fromStdString(video["codec_name"].get<std::string>() + ':' + video["codec_tag_string"].get<std::string>()),
                 codec);
        // The rotation lives beside the pictures, so a copy that lost it would have the right
        // packets and still be shown lying on its side.
        QCOMPARE(media_probe::rotation(video), media_probe::rotation(media_probe::firstVideo(probe(inputs.first()))));
    }

    void clipsWithoutAudioAreCopiedWithoutAudio() {
        const QString out = temp_.filePath(QStringLiteral("silent-copy.mp4"));
        const QStringList labels = merge({clip("silent.mp4"), clip("silent2.mp4")}, out);
        QVERIFY(labels.contains(QStringLiteral("동일 규격 · 스트림 복사")));
        // Sound is not invented: with no audio in any input the result has none. It differs from a
        // merge where one clip has sound and another does not, which does give an audio stream.
        QCOMPARE(streamTypes(probe(out)), QStringList{"video:h264"});
    }

    void unlikeClipsAreReEncoded_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // The larger clip is odd on both sides, but the usual 4:2:0 pixel format needs even ones;
        // the result is expected to be 1920x1080.
        QTest::newRow("sizes: 1921x1081 then 1280x720") << QStringList{"big.mp4", "small.mp4"} << 1920 << 1080;
        QTest::newRow("a clip without audio") << QStringList{"a.mp4", "silent.mp4"} << 320 << 240;
        QTest::newRow("H.264 then HEVC") << QStringList{"a.mp4", "hevc.mp4"} << 320 << 240;
        // The expected size is the one shown, not the one stored: 320x180 turned by 90 degrees is
        // 180 wide and 320 high.
        QTest::newRow("portrait, stored rotated, of two sizes") << QStringList{"portrait.mp4", "portrait-small.mp4"} << 180 << 320;
    }
    void unlikeClipsAreReEncoded() {
        QFETCH(QStringList, names);
        QFETCH(int, width);
        QFETCH(int, height);
        QStringList inputs;
        for (const QString& name : names) {
            inputs << clips_.filePath(name);
        }
        const QString out = temp_.filePath(QStringLiteral("re-%1.mp4").arg(QTest::currentDataTag()).replace(u' ', u'_').remove(u':'));
        const QStringList labels = merge(inputs, out);
        // The first stages only, in their order: one re-encode for each input, named with its
        // number and encoder, and then the joining of the parts.
        QCOMPARE(labels.mid(0, 4), (QStringList{"FFmpeg 및 인코더 확인", QStringLiteral("규격 통일 1/2 · libx264"),
                                                QStringLiteral("규격 통일 2/2 · libx264"), "병합 중"}));
        const Json result = probe(out);
        QCOMPARE(streamTypes(result), (QStringList{"video:h264", "audio:aac"}));
        QCOMPARE(result["streams"][0]["width"].get<int>(), width);
        QCOMPARE(result["streams"][0]["height"].get<int>(), height);
        // FFmpeg's sine source has one channel, so two channels show that the sound was brought to
        // a common form too.
        QCOMPARE(result["streams"][1]["channels"].get<int>(), 2);
        QCOMPARE(workFolders(), QStringList{});
        // Upright as decoded, the pictures filling the frame.
        QCOMPARE(media_probe::rotation(result["streams"][0]), 0);
        if (names.first().startsWith(QStringLiteral("portrait"))) {
            QCOMPARE(cropOf(out), QStringLiteral("crop=%1:%2:0:0").arg(width).arg(height));
        }
    }

    // Re-encoded at the first input's rate, up to 60 a second.
    void aReEncodeKeepsTheFrameRate_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("rate");
        // The first input decides in both rows: 60 then 30 gives 60, and 30 then 60 gives 30.
        QTest::newRow("60 then 30") << QStringList{"fast.mp4", "small.mp4"} << "60/1";
        QTest::newRow("30 then 60") << QStringList{"tiny.mp4", "fast.mp4"} << "30/1";
    }
    void aReEncodeKeepsTheFrameRate() {
        QFETCH(QStringList, names);
        QFETCH(QString, rate);
        const QString out = temp_.filePath(QStringLiteral("rate-%1.mp4").arg(QTest::currentDataTag()).replace(u' ', u'_'));
        merge({clips_.filePath(names[0]), clips_.filePath(names[1])}, out);
        const Json probed = probe(out);
        const Json& video = media_probe::firstVideo(probed);
        // Both rates must agree. The average would differ from the other one if frames were
        // missing or unevenly spaced.
        QCOMPARE(QString::fromStdString(video["r_frame_rate"].get<std::string>()), rate);
        QCOMPARE(QString::fromStdString(video["avg_frame_rate"].get<std::string>()), rate);
    }

    void failuresInTheirOrder() {
        const QString existing = temp_.filePath(QStringLiteral("existing.mp4"));
        test::writeFile(existing, "keep");
        const QString audioOnly = temp_.filePath(QStringLiteral("audio.mp4"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"),
                                                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                QStringLiteral("sine=duration=1"), QStringLiteral("-c:a"), QStringLiteral("aac"), audioOnly});
        QVERIFY(ffmpeg.waitForFinished(30000));
        const QString fresh = temp_.filePath(QStringLiteral("fresh.mp4"));
        // Some cases break more than one rule, and the message tells which check comes first. The
        // first has no inputs and an existing output, and the missing inputs are reported. In the
        // fifth, OUT.mp4 does not exist, yet it is refused for matching out.mp4, which shows that
        // upper and lower case are not told apart here.
        const QList<std::pair<std::pair<QStringList, QString>, QString>> cases{
            {{{}, existing}, "Invalid argument(s): MP4 파일을 선택하세요."},
            {{{clip("a.mp4")}, temp_.filePath(QStringLiteral("x.mov"))}, "Invalid argument(s): 출력 확장자는 .mp4여야 합니다."},
            {{{clip("a.mp4")}, existing}, "Bad state: 기존 파일이 있습니다. 다른 이름을 지정하세요."},
            {{{clip("a.mp4")}, temp_.filePath(QStringLiteral("missing/x.mp4"))}, "Bad state: 저장 폴더가 없습니다."},
            {{{clip("a.mp4"), clips_.filePath(QStringLiteral("OUT.mp4"))}, clips_.filePath(QStringLiteral("out.mp4"))},
             "Bad state: 원본에 저장할 수 없습니다."},
            {{{clip("a.mp4"), audioOnly}, fresh}, QStringLiteral("Bad state: 영상이 없습니다: ") + audioOnly},
        };
        for (const auto& [arguments, message] : cases) {
            VideoTools tools;
            // The empty progress function is allowed and means that nobody listens.
            QCOMPARE(failure([&] { test::await(tools.merge(arguments.first, arguments.second, {})); }), message);
        }
        // None of the refused merges may have touched the existing file, created the new one or
        // left a working folder.
        QCOMPARE(test::readFile(existing), QByteArray("keep"));
        QVERIFY(!QFileInfo::exists(fresh));
        QCOMPARE(workFolders(), QStringList{});
    }

    void anOutputCreatedDuringTheMergeIsLeftAlone() {
        const QString out = temp_.filePath(QStringLiteral("raced.mp4"));
        QString error = failure([&] {
            merge({clip("a.mp4")}, out, [&](double, const QString& label) {
                // By this stage the check at the merge's start has passed, so only the last step,
                // giving the result its name, can still notice the file. The second condition
                // writes it once, as reports may repeat.
                if (label == u"결과 검증 중" && !QFileInfo::exists(out)) {
                    test::writeFile(out, "someone else");
                }
            });
        });
        QCOMPARE(error, QStringLiteral("Bad state: 기존 파일이 있습니다. 다른 이름을 지정하세요."));
        QCOMPARE(test::readFile(out), QByteArray("someone else"));
        QCOMPARE(workFolders(), QStringList{});
        QCOMPARE(hiddenFiles(temp_.path()), QStringList{});
    }

    // A result that fails its decode check never gets the output's name, and its hidden file goes.
    void aResultFailingItsCheckIsRemoved() {
        const QString bin = temp_.filePath(QStringLiteral("broken-check"));
        QVERIFY(QDir().mkpath(bin));
        // Just the decode check, known by its -xerror, is made to fail; probing and joining are
        // done by the real programs. So a complete result exists by the time it is refused.
        script(bin + QStringLiteral("/ffmpeg"), "case \"$*\" in *-xerror*) echo 'Invalid NAL unit size' >&2; exit 1;; esac\n"
                                                "exec ffmpeg \"$@\"\n");
        script(bin + QStringLiteral("/ffprobe"), "exec ffprobe \"$@\"\n");
        qputenv("QUORVIA_FFMPEG", bin.toUtf8());
        const auto restore = qScopeGuard([] { qputenv("QUORVIA_FFMPEG", ""); });
        const QString folder = temp_.filePath(QStringLiteral("broken-out"));
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(failure([&] { merge({clip("a.mp4"), clip("b.mp4")}, folder + QStringLiteral("/merged.mp4")); }),
                 QStringLiteral("Bad state: Invalid NAL unit size\n"));
        // The folder was made for this merge alone and hidden entries are listed too, so an empty
        // list means that the refused result is gone under either name.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList{});
        QCOMPARE(workFolders(), QStringList{});
    }

    // The output folder swapped for a link to an outside folder, again and again while the merge
    // runs: the result goes to the folder the merge began with, never outside.
    void anOutputFolderSwappedForALinkIsNeverWrittenThrough() {
        const QString folder = temp_.filePath(QStringLiteral("swapped"));
        const QString outside = temp_.filePath(QStringLiteral("swap-outside"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir().mkpath(outside));
        const QString out = folder + QStringLiteral("/merged.mp4");
        std::optional<test::FolderSwapper> swapper;
        QCOMPARE(failure([&] {
                     merge({clip("a.mp4"), clip("b.mp4")}, out, [&](double, const QString&) {
                         // The first report shows that the merge has begun, and only then does the
                         // swapping start; later reports find the swapper already running.
                         if (!swapper) {
                             swapper.emplace(folder, temp_.filePath(QStringLiteral(".swapped-held")), outside);
                         }
                     });
                 }),
                 QString());
        // Stopped before the files are looked at, so that the folder no longer changes under the
        // checks. The count has to be above zero: without one swap the test would have shown
        // nothing.
        QVERIFY(swapper && swapper->stop() > 0);
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
        QVERIFY(QFileInfo(out).isFile());
        QVERIFY(QFile::remove(out));
    }

    // FFmpeg's list names the opened files, never the user's path: a line break in a name is no
    // line of the list, and the clip is joined as it is.
    void aPathWithALineBreakIsNeverWrittenIntoTheList() {
        // Written into the list as it is, the part after the line break would read as a second
        // line beginning with the list's own word "file", and would name another clip.
        const QString odd = clips_.filePath(QStringLiteral("line\nfile 'x.mp4"));
        QVERIFY(QFile::copy(clip("a.mp4"), odd));
        const QString out = temp_.filePath(QStringLiteral("odd.mp4"));
        const QStringList labels = merge({odd, clip("b.mp4")}, out);
        QVERIFY2(labels.contains(QStringLiteral("동일 규격 · 스트림 복사")), qPrintable(labels.join(u'|')));
        const Json result = probe(out);
        QCOMPARE(streamTypes(result), (QStringList{"video:h264", "audio:aac"}));
        QVERIFY(std::abs(seconds(result) - 2.0) < 0.2);
    }

    // A name that FFmpeg's list could misread must still name that file: the decoy is what a
    // misreading would pick up instead (ten seconds, 160x120, where the clip is one second, 320x240).
    void unusualNamesAreJoinedAsTheyAre_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("decoy");
        QTest::newRow("backslash beside a folder") << "x\\y.mp4" << "x/y.mp4";
        QTest::newRow("quote") << "it's.mp4" << "";
        QTest::newRow("backslash before a quote") << "q\\'s.mp4" << "q/'s.mp4";
        QTest::newRow("quote backslash quote") << "a'\\'b.mp4" << "a'/'b.mp4";
    }
    void unusualNamesAreJoinedAsTheyAre() {
        QFETCH(QString, name);
        QFETCH(QString, decoy);
        const QString folder = temp_.filePath(QStringLiteral("names-%1").arg(QTest::currentDataTag()).replace(u' ', u'_'));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(clip("a.mp4"), folder + QStringLiteral("/first.mp4")));
        QVERIFY(QFile::copy(clip("b.mp4"), folder + u'/' + name));
        // The decoy sits at the path that results when the backslash is taken for a folder
        // separator. The row without one has only its quote to get right.
        if (!decoy.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(folder + u'/' + decoy).path()));
            QVERIFY(QFile::copy(clip("long.mp4"), folder + u'/' + decoy));
        }
        const QString out = folder + QStringLiteral("/out.mp4");
        QStringList labels;
        QCOMPARE(failure([&] { labels = merge({folder + QStringLiteral("/first.mp4"), folder + u'/' + name}, out); }), QString());
        QVERIFY2(!labels.join(u'|').contains(QStringLiteral("규격 통일")), qPrintable(labels.join(u'|')));
        const Json result = probe(out);
        // One second and one second. Had the ten-second decoy been taken for the second clip, the
        // result would last about 11 seconds.
        QVERIFY2(std::abs(seconds(result) - 2.0) < 0.2, result["format"]["duration"].get<std::string>().c_str());
        QCOMPARE(result["streams"][0]["width"].get<int>(), 320);
    }

    // A merge killed in the middle leaves no output under its name and no FFmpeg; the next merge
    // removes what it left (the working folder, the result written under a hidden name) and succeeds.
    void aKilledMergeIsCleanedUpByTheNext_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("verifying"); // killed while the result is checked, else while FFmpeg re-encodes
        QTest::newRow("while FFmpeg re-encodes") << QStringList{"long.mp4", "a.mp4"} << false;
        QTest::newRow("while the result is checked") << QStringList{"a.mp4", "b.mp4"} << true;
    }
    void aKilledMergeIsCleanedUpByTheNext() {
        QFETCH(QStringList, names);
        QFETCH(bool, verifying);
        QStringList inputs;
        for (const QString& name : names) {
            inputs << clips_.filePath(name);
        }
        const QString log = loggedFfmpeg();
        const QString folder = temp_.filePath(QStringLiteral("killed-%1").arg(verifying));
        QVERIFY(QDir().mkpath(folder));
        const QString out = folder + QStringLiteral("/merged.mp4");

        QProcess helper;
        // The merge runs in a process of its own, since killing it must not end the tests. The
        // last argument slows the decode check down for the row that is killed there.
        startHelper(helper, QStringList{out} << inputs, verifying);
        const qint64 helperPid = helper.processId();
        QStringList ffmpegPids;
        // Reads the log afresh at each call, as FFmpeg runs are added while the merge goes on. The
        // id is what stands before the first blank of a line.
        auto pids = [&] {
            ffmpegPids.clear();
            for (const QByteArray& line : test::readFile(log).split('\n')) {
                if (!line.isEmpty()) {
                    ffmpegPids << QString::fromUtf8(line.left(line.indexOf(' ')));
                }
            }
            return ffmpegPids;
        };
        // Ends whatever the merge left running, whether or not the checks below pass.
        const auto stopLeftovers = qScopeGuard([&] {
            for (const QString& pid : pids()) {
                if (platform::processExists(pid.toLongLong())) {
                    QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-KILL"), pid});
                }
            }
        });
        // Caught while the decode check, or the first re-encode, reads at its own pace.
        const QByteArray stage = verifying ? "결과 검증 중" : "규격 통일 1/2 · libx264";
        const QString running = verifying ? QStringLiteral("-xerror") : QStringLiteral("part0.mp4");
        QByteArray said;
        // The output arrives in pieces, so it is gathered: the label may be split between two
        // reads, and a read by itself would miss it.
        QTRY_VERIFY_WITH_TIMEOUT((said += helper.readAllStandardOutput()).contains(stage), 30000);
        // The label can be reported before its FFmpeg has started. Waiting until the log's last
        // line is the slowed run makes sure that there is a running process to leave behind.
        QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(test::readFile(log)).trimmed().section(u'\n', -1).contains(running), 30000);
        QCOMPARE(helper.state(), QProcess::Running);
        QVERIFY(platform::processExists(pids().constLast().toLongLong()));
        // kill() gives the helper no chance to tidy up, so what is found afterwards is just what a
        // sudden end leaves.
        helper.kill();
        QVERIFY(helper.waitForFinished());
        QVERIFY(!platform::processExists(helperPid));
        QVERIFY(!pids().isEmpty());
        // Each FFmpeg that the helper ever started must be gone, not only the last one. The check
        // is repeated because a process may take a moment to end.
        for (const QString& pid : pids()) {
            QTRY_VERIFY2(!platform::processExists(pid.toLongLong()), qPrintable(QStringLiteral("ffmpeg ") + pid));
        }
        QVERIFY2(!QFileInfo::exists(out), "no output under its name");
        const QStringList pending = hiddenFiles(folder);
        // Killed during the check, the merge leaves a complete result of two seconds under its
        // hidden name. Killed while re-encoding, it has not yet written anything to the output
        // folder.
        if (verifying) {
            QCOMPARE(pending.size(), 1);
            QVERIFY(std::abs(seconds(probe(folder + u'/' + pending.constFirst())) - 2.0) < 0.2);
        } else {
            QCOMPARE(pending, QStringList{});
        }
        QCOMPARE(workFolders().size(), 1);

        // The same output path is used again: nothing left by the killed merge may block it, and
        // both kinds of leftovers have to be gone after it.
        QCOMPARE(failure([&] { merge({clip("a.mp4"), clip("b.mp4")}, out); }), QString());
        QVERIFY(std::abs(seconds(probe(out)) - 2.0) < 0.2);
        QCOMPARE(workFolders(), QStringList{});
        QCOMPARE(hiddenFiles(folder), QStringList{});
    }

    void aRunningMergeKeepsItsWorkingFolder() {
        // Called for the scripts it writes; the path of the log is not needed here.
        loggedFfmpeg();
        const QString folder = temp_.filePath(QStringLiteral("side-by-side"));
        QVERIFY(QDir().mkpath(folder));
        QProcess helper;
        startHelper(helper, {folder + QStringLiteral("/slow.mp4"), clip("long.mp4"), clip("a.mp4")});
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += helper.readAllStandardOutput()).contains("규격 통일 1/2 · libx264"), 30000);
        const QStringList running = workFolders();
        QCOMPARE(running.size(), 1);

        // The clean-up at this merge's start finds the folder of the other one, whose process is
        // alive, and has to leave it. The quick merge uses the plain programs, so it is done long
        // before the ten-second encode.
        QCOMPARE(failure([&] { merge({clip("a.mp4"), clip("b.mp4")}, folder + QStringLiteral("/quick.mp4")); }), QString());
        QCOMPARE(workFolders(), running);
        QVERIFY(helper.waitForFinished(60000));
        QCOMPARE(helper.exitCode(), 0);
        // Ten seconds and one second. A working folder removed too early would have cost the slow
        // merge its parts.
        QVERIFY(std::abs(seconds(probe(folder + QStringLiteral("/slow.mp4"))) - 11.0) < 0.3);
        QCOMPARE(workFolders(), QStringList{});
    }

    // Cancelled while FFmpeg encodes, or once the result is written under its hidden name: FFmpeg
    // ended, the working folder and the hidden result gone, nothing written.
    void aCancelledMergeLeavesNothing_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("lastRun"); // in the command line of the last FFmpeg started
        QTest::newRow("while FFmpeg encodes") << QStringList{"long.mp4", "a.mp4"} << "규격 통일 1/2" << "/part0.mp4";
        QTest::newRow("with the result written") << QStringList{"a.mp4", "b.mp4"} << "결과 검증 중" << "concat";
    }
    void aCancelledMergeLeavesNothing() {
        QFETCH(QStringList, names);
        QFETCH(QString, stage);
        QFETCH(QString, lastRun);
        const QString log = loggedFfmpeg();
        qputenv("QUORVIA_FFMPEG", temp_.filePath(QStringLiteral("logged")).toUtf8());
        const auto restore = qScopeGuard([] { qputenv("QUORVIA_FFMPEG", ""); });
        const QString folder = temp_.filePath(QStringLiteral("cancelled-%1").arg(QTest::currentDataTag()).replace(u' ', u'-'));
        QVERIFY(QDir().mkpath(folder));
        // Shared by the test and the merge: the progress function below sets it, and the merge
        // sees it while it is running.
        auto stop = std::make_shared<MergeStop>();
        VideoTools tools;
        QStringList inputs;
        for (const QString& name : names) {
            inputs << clips_.filePath(name);
        }
        const bool written = stage == u"결과 검증 중";
        const VideoTools::Progress onProgress = [&](double fraction, const QString& label) {
            // While encoding, a fraction above zero shows that FFmpeg is already at work, so a
            // running process is stopped and not one about to start. Once the result is written
            // the label is enough. The last condition keeps further reports from checking and
            // stopping again.
            if (label.startsWith(stage) && (written || fraction > 0) && !stop->stopped()) {
                QCOMPARE(workFolders().size(), 1);
                QCOMPARE(hiddenFiles(folder).size(), written ? 1 : 0);
                stop->stop();
            }
        };
        const QString out = folder + QStringLiteral("/never.mp4");
        QCOMPARE(failure([&] { test::await(tools.merge(inputs, out, onProgress, std::nullopt, stop)); }),
                 QStringLiteral("Bad state: 병합을 취소했습니다."));
        QVERIFY(stop->stopped());
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList{});
        QCOMPARE(workFolders(), QStringList{});
        const QStringList started = QString::fromUtf8(test::readFile(log)).split(u'\n', Qt::SkipEmptyParts);
        // The last program started must belong to the cancelled stage. In the second row it is the
        // joining run, so the decode check was not begun after the stop.
        QVERIFY2(started.last().contains(lastRun), qPrintable(started.join(u'\n')));
        QVERIFY(!platform::processExists(started.last().section(u' ', 0, 0).toLongLong()));
    }

    void aFailingGraphicsCardEncodeIsRetriedWithLibx264() {
        const QString folder = temp_.filePath(QStringLiteral("nvenc"));
        QDir().mkpath(folder);
        // Lists NVENC and passes the one-frame test, but every real NVENC encode fails.
        const QString log = folder + QStringLiteral("/calls.log");
        // The first matching pattern counts, so their order matters: the one-frame trial is let
        // through before the wider h264_nvenc pattern catches the real encodes, logs them and
        // fails. Commands without NVENC go to the real FFmpeg.
        script(folder + QStringLiteral("/ffmpeg"),
               "case \"$*\" in *-encoders*) echo ' V..... h264_nvenc'; echo ' V..... libx264'; exit 0;; esac\n"
               "case \"$*\" in *'-frames:v 1'*h264_nvenc*) exit 0;; *h264_nvenc*) echo nvenc \"$*\" >> '"
                   + log.toUtf8() + "'; echo 'no device' >&2; exit 1;; esac\n"
               "exec ffmpeg \"$@\"\n");
        script(folder + QStringLiteral("/ffprobe"), "exec ffprobe \"$@\"\n");
        qputenv("QUORVIA_FFMPEG", folder.toUtf8());
        const QString out = temp_.filePath(QStringLiteral("nvenc.mp4"));
        // Sound in one clip only makes the two unlike, which forces the re-encode that this test
        // needs.
        const QStringList labels = merge({clip("a.mp4"), clip("silent.mp4")}, out);
        qputenv("QUORVIA_FFMPEG", "");
        // Each input tried NVENC first (failing before any progress), then libx264.
        const QStringList attempts = QString::fromUtf8(test::readFile(log)).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(attempts.size(), 2);
        QVERIFY2(attempts[0].contains(QStringLiteral("/part0.mp4")) && attempts[1].contains(QStringLiteral("/part1.mp4")),
                 qPrintable(attempts.join(u'\n')));
        QCOMPARE(labels.mid(0, 3), (QStringList{"FFmpeg 및 인코더 확인", QStringLiteral("규격 통일 1/2 · libx264"),
                                                QStringLiteral("규격 통일 2/2 · libx264")}));
        QCOMPARE(streamTypes(probe(out)), (QStringList{"video:h264", "audio:aac"}));
    }

    // The panel's commands without a panel: the list, the output name and a merge whose progress
    // changes the message and never the list.
    void theControllerCommandsAMerge() {
        test::TemporaryRoot r;
        auto picker = std::make_shared<test::ScriptedPicker>();
        services::setFilePicker(picker);
        int refreshes = 0;
        // Counts how often the controller asks for a refresh. The function is a coroutine because
        // the controller awaits it.
        Mp4Controller c(r.ws, [&refreshes]() -> QCoro::Task<void> {
            ++refreshes;
            co_return;
        });
        // One answer for each of the two add() calls, in their order.
        picker->answers = {{clip("a.mp4"), clip("b.mp4")}, {clip("a.mp4")}};
        test::await(c.add());
        const QString a = r.at(QStringLiteral("MP4/a.mp4"));
        const QString b = r.at(QStringLiteral("MP4/b.mp4"));
        QCOMPARE(c.files(), (QStringList{a, b}));
        // The arguments are the row and how far it moves, so this swaps the two clips.
        c.moveFile(0, 1);
        c.moveFile(1, 1); // past the end: nothing
        QCOMPARE(c.files(), (QStringList{b, a}));
        // Takes the clip off the list but leaves its file in the root; that is why the next add()
        // finds it there and makes no "a (2).mp4".
        c.remove(1);
        test::await(c.add()); // the root holds its bytes already: listed, not copied again
        QCOMPARE(c.files(), (QStringList{b, a}));
        QVERIFY(!QFileInfo::exists(r.at(QStringLiteral("MP4/a (2).mp4"))));
        c.setOutputName(QStringLiteral("joined"));
        QCOMPARE(c.outputPath(), r.at(QStringLiteral("MP4/출력/joined.mp4")));
        QVERIFY(c.canMerge());

        // Set up only now, so that the signals of the adding and moving above are not counted.
        QSignalSpy lists(&c, &Mp4Controller::filesChanged);
        QStringList messages;
        connect(&c, &Mp4Controller::changed, &c, [&] {
            if (messages.isEmpty() || messages.last() != c.message()) {
                messages << c.message();
            }
        });
        test::await(c.merge());
        QCOMPARE(c.message(), QStringLiteral("완료: ") + c.outputPath());
        QVERIFY2(messages.contains(QStringLiteral("동일 규격 · 스트림 복사")), qPrintable(messages.join(u'|')));
        QCOMPARE(lists.count(), 2); // busy and idle again
        // Three commands changed something in the root: two adds and one merge. Moving and
        // removing rows are no reason to refresh.
        QCOMPARE(refreshes, 3);
        QVERIFY(!c.busy());
    }

    // Each row tells its length, shown size and codec, shows an upright frame, and whether it
    // joins the first without re-encoding; rows move, they are not rebuilt, by command or by a drag.
    void theControllerDescribesEachClip() {
        test::TemporaryRoot r;
        auto picker = std::make_shared<test::ScriptedPicker>();
        services::setFilePicker(picker);
        Mp4Controller c(r.ws, [] () -> QCoro::Task<void> { co_return; });
        picker->answers = {{clip("a.mp4"), clip("portrait.mp4"), clip("a.mov")}};
        test::await(c.add());
        test::await(c.addDropped({QUrl::fromLocalFile(clip("b.mp4"))}));
        QCOMPARE(c.files(), (QStringList{r.at(QStringLiteral("MP4/a.mp4")), r.at(QStringLiteral("MP4/portrait.mp4")),
                                         r.at(QStringLiteral("MP4/a.mov")), r.at(QStringLiteral("MP4/b.mp4"))}));
        // describing() counts the clips still being read. The rows have no details or thumbnails
        // to compare until it is back at 0.
        QTRY_COMPARE_WITH_TIMEOUT(c.describing(), 0, 60000);
        ClipList& list = *c.clips();
        auto rows = [&](int role) {
            QStringList texts;
            for (int row = 0; row < list.rowCount(); ++row) {
                texts << list.data(list.index(row), role).toString();
            }
            return texts;
        };
        QCOMPARE(rows(Qt::DisplayRole), (QStringList{"a.mp4", "portrait.mp4", "a.mov", "b.mp4"}));
        QCOMPARE(rows(ClipList::DetailRole), (QStringList{"0:01 · 320×240 · H.264", "0:01 · 180×320 · H.264",
                                                          "0:01 · 320×240 · H.264", "0:01 · 320×240 · H.264"}));
        QCOMPARE(rows(ClipList::JoinRole), (QStringList{"그대로 이어 붙입니다", "다시 인코딩: 해상도가 다릅니다",
                                                        "그대로 이어 붙입니다", "그대로 이어 붙입니다"}));
        // PNG frames 144 high, the portrait one upright (narrower than high).
        auto pngSize = [&](int row) {
            const QByteArray png = list.data(list.index(row), ClipList::ThumbnailRole).toByteArray();
            // A PNG begins with an 8-byte signature, followed by the length and the type of its
            // first chunk, 4 bytes each. So the width stands at byte 16 and the height at byte 20,
            // both with the high byte first, and 24 bytes must be there to read them.
            if (!png.startsWith("\x89PNG") || png.size() < 24) {
                return QSize();
            }
            auto word = [&](int at) { return qFromBigEndian<quint32>(png.constData() + at); };
            return QSize(int(word(16)), int(word(20)));
        };
        // 320x240 brought to a height of 144 is 192 wide. The portrait clip, shown as 180x320,
        // comes to about 81 at that height, hence the looser check on it.
        QCOMPARE(pngSize(0), QSize(192, 144));
        QCOMPARE(pngSize(1).height(), 144);
        QVERIFY(pngSize(1).width() < 144);

        QSignalSpy moved(&list, &QAbstractItemModel::rowsMoved);
        QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
        // Moves row 1 up by one. The joining text compares each clip with the first, so a new
        // first clip changes the texts of rows that did not move relative to each other.
        c.moveFile(1, -1); // the portrait clip first: the others now differ from it
        QCOMPARE(rows(Qt::DisplayRole), (QStringList{"portrait.mp4", "a.mp4", "a.mov", "b.mp4"}));
        QCOMPARE(rows(ClipList::JoinRole).mid(0, 2), (QStringList{"그대로 이어 붙입니다", "다시 인코딩: 해상도가 다릅니다"}));
        // A drag of the first card below the last, as a view drops it.
        std::unique_ptr<QMimeData> dragged(list.mimeData({list.index(0)}));
        // Row 4 means after the last of four rows. Counted before the move, as Qt does, the
        // dragged card ends up at row 3.
        QVERIFY(list.dropMimeData(dragged.get(), Qt::MoveAction, 4, 0, QModelIndex()));
        QCOMPARE(rows(Qt::DisplayRole), (QStringList{"a.mp4", "a.mov", "b.mp4", "portrait.mp4"}));
        // One move for the command and one for the drag. A reset or a removal would make a view
        // build its rows again.
        QCOMPARE(moved.count(), 2);
        QCOMPARE(reset.count() + removed.count(), 0);
        // After a move by dragging, a view asks the model to remove the rows it dragged. Agreeing
        // would delete a clip that has already been moved, so the answer is no and four rows
        // remain.
        QVERIFY(!list.removeRows(0, 1)); // what a view asks after a move: the drop did it all
        QCOMPARE(list.rowCount(), 4);
    }

    // A clip's reading ends with the clip or with the controller: its ffprobe, a real one that
    // waits for ever on a pipe nobody writes, is ended, not left behind.
    void aClipsReadingEndsWithItsOwner_data() {
        QTest::addColumn<bool>("controllerGoes"); // else the clip is removed from the list
        QTest::newRow("the controller goes") << true;
        QTest::newRow("the clip is removed") << false;
    }
    void aClipsReadingEndsWithItsOwner() {
        QFETCH(bool, controllerGoes);
        const QString bin = temp_.filePath(QStringLiteral("held-probe-%1").arg(controllerGoes));
        QVERIFY(QDir().mkpath(bin));
        const QString pipe = bin + QStringLiteral("/never-written");
        // Opening a named pipe for reading waits until somebody opens it for writing. As nobody
        // does, ffprobe hangs until it is ended from outside.
        run(QStringLiteral("mkfifo"), {pipe});
        const QString log = bin + QStringLiteral("/pids.log");
        // Ignores the arguments it is given and reads the pipe instead. Thanks to exec the logged
        // id is that of ffprobe itself, so the test watches the real program and not a shell
        // around it.
        script(bin + QStringLiteral("/ffprobe"), "echo $$ >> '" + log.toUtf8() + "'\nexec ffprobe -v error -show_format '"
                                                     + pipe.toUtf8() + "'\n");
        script(bin + QStringLiteral("/ffmpeg"), "exec ffmpeg \"$@\"\n");
        qputenv("QUORVIA_FFMPEG", bin.toUtf8());
        const auto restore = qScopeGuard([] { qputenv("QUORVIA_FFMPEG", ""); });
        test::TemporaryRoot r;
        auto picker = std::make_shared<test::ScriptedPicker>();
        services::setFilePicker(picker);
        picker->answers = {{clip("a.mp4")}};
        // Held by a pointer so that one of the rows can destroy it while the clip is still being
        // read.
        auto c = std::make_unique<Mp4Controller>(r.ws, [] () -> QCoro::Task<void> { co_return; });
        test::await(c->add());
        // The reading starts on its own after add(), so the test first waits until the log shows a
        // started ffprobe.
        QTRY_VERIFY(!test::readFile(log).isEmpty());
        const qint64 pid = test::readFile(log).trimmed().toLongLong();
        const auto stopLeftover = qScopeGuard([pid] {
            if (platform::processExists(pid)) {
                QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-KILL"), QString::number(pid)});
            }
        });
        QVERIFY(platform::processExists(pid));
        if (controllerGoes) {
            c.reset();
        } else {
            c->remove(0);
        }
        QTRY_VERIFY(!platform::processExists(pid));
        // The pointer is empty when the controller was destroyed. Where only the clip went, the
        // list must be empty and no reading may still be counted.
        if (c) {
            QCOMPARE(c->files(), QStringList{});
            QCOMPARE(c->describing(), 0);
        }
    }

    // Stopped from the panel's controller: its message says so, nothing is written; a finished
    // merge is played, or its folder opened, in the system's programs.
    void theControllerCancelsAndPlays() {
        test::TemporaryRoot r;
        auto picker = std::make_shared<test::ScriptedPicker>();
        services::setFilePicker(picker);
        auto opener = std::make_shared<test::RecordingOpener>();
        services::setProgramOpener(opener);
        Mp4Controller c(r.ws, [] () -> QCoro::Task<void> { co_return; });
        picker->answers = {{clip("long.mp4"), clip("a.mp4")}};
        test::await(c.add());
        loggedFfmpeg();
        qputenv("QUORVIA_FFMPEG", temp_.filePath(QStringLiteral("logged")).toUtf8());
        auto restore = qScopeGuard([] { qputenv("QUORVIA_FFMPEG", ""); });
        QStringList messages;
        connect(&c, &Mp4Controller::changed, &c, [&] {
            messages << c.message();
            // Progress beyond one percent means that the encode is under way. The request is made
            // only while the controller says that it can be cancelled.
            if (c.message().startsWith(QStringLiteral("규격 통일 1/2")) && c.progress() > 0.01 && c.canCancel()) {
                c.cancel();
            }
        });
        test::await(c.merge());
        QCOMPARE(c.message(), QStringLiteral("병합을 취소했습니다. 저장한 파일은 없습니다."));
        QVERIFY(!c.busy() && !c.canCancel());
        QVERIFY(!QFileInfo::exists(c.outputPath()));
        QCOMPARE(c.finished(), QString());
        QCOMPARE(workFolders(), QStringList{});
        test::await(c.play()); // nothing finished: nothing opened
        QCOMPARE(opener->opened, QStringList{});

        // The variable is put back by hand here, before the test ends, because the second merge
        // should run at full speed; the guard has nothing left to do.
        restore.dismiss();
        qputenv("QUORVIA_FFMPEG", "");
        // Drops the long clip. The merge of the one that remains is short, and a single input is
        // allowed.
        c.remove(0);
        test::await(c.merge());
        QCOMPARE(c.finished(), c.outputPath());
        test::await(c.play());
        test::await(c.openFolder());
        QCOMPARE(opener->opened, (QStringList{c.outputPath(), r.at(QStringLiteral("MP4/출력"))}));
    }

    void remainingText_data() {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("text");
        // No text is shown in the first moments, when the estimate would jump about, nor at 0,
        // which would mean dividing by zero, nor at 1, when nothing remains.
        QTest::newRow("too early") << qint64(500) << 0.5 << "";
        QTest::newRow("nothing done") << qint64(5000) << 0.0 << "";
        QTest::newRow("done") << qint64(5000) << 1.0 << "";
        // The time left is the elapsed milliseconds times what is undone over what is done: 10000
        // at 0.5 gives 10 seconds. An hour at 0.25 gives three more hours, 3600 x 0.75 / 0.25 =
        // 10800 seconds.
        QTest::newRow("half") << qint64(10000) << 0.5 << "약 10초";
        QTest::newRow("minutes") << qint64(65000) << 0.5 << "약 1분 5초";
        QTest::newRow("hours") << qint64(3600000) << 0.25 << "약 3시간 0분";
    }
    void remainingText() {
        QFETCH(qint64, elapsed);
        QFETCH(double, fraction);
        QFETCH(QString, text);
        QCOMPARE(Mp4Controller::remainingText(elapsed, fraction), text);
    }

    // The clips' folder swapped for a link to an outside folder of other clips (as long, but
    // 160x120) at the step between the checks and FFmpeg's reading: the result holds the clips
    // that the merge opened, or the merge fails; never the outside ones.
    void swappedInputsAreNeverRead_data() {
        QTest::addColumn<QString>("step");
        QTest::newRow("before probing") << "merge.inputs";
        QTest::newRow("before joining") << "merge.join";
    }
    void swappedInputsAreNeverRead() {
        QFETCH(QString, step);
        test::TemporaryRoot r;
        const QString folder = r.at(QStringLiteral("MP4/in"));
        const QString outside = temp_.filePath(QStringLiteral("outside-clips-%1").arg(QTest::currentDataTag()).replace(u' ', u'-'));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir().mkpath(outside));
        // The same names in both folders, so a path that is opened again after the swap finds a
        // clip there, only the wrong one.
        for (const QString& name : {QStringLiteral("a.mp4"), QStringLiteral("b.mp4")}) {
            QVERIFY(QFile::copy(clips_.filePath(name), folder + u'/' + name));
            QVERIFY(QFile::copy(clip("tiny.mp4"), outside + u'/' + name));
        }
        auto picker = std::make_shared<test::ScriptedPicker>();
        services::setFilePicker(picker);
        picker->answers = {{folder + QStringLiteral("/a.mp4"), folder + QStringLiteral("/b.mp4")}};
        Mp4Controller c(r.ws, {});
        test::await(c.add());
        QCOMPARE(c.files().size(), 2);
        bool swapped = false;
        // The merge calls the hook at named points. The swap is made once, at the row's point, and
        // swapped becomes true only if both the renaming and the link succeeded.
        steps::setHook([&](std::string_view reached) {
            if (reached == step.toStdString() && !swapped) {
                swapped = QDir().rename(folder, r.at(QStringLiteral("MP4/in-held"))) && QFile::link(outside, folder);
            }
        });
        // The hook refers to variables of this test, so it has to be cleared before they go, even
        // when a check fails.
        const auto unhook = qScopeGuard([] { steps::setHook({}); });
        test::await(c.merge());
        // Without this a step that is never reached, for instance after a change of its name,
        // would let the test pass with nothing swapped.
        QVERIFY(swapped);
        // Either ending is right. A finished result must have the width of the opened clips, 320
        // where the outside ones have 160; a failed merge must have written nothing.
        if (c.message().startsWith(QStringLiteral("완료: "))) {
            const Json result = probe(c.outputPath());
            QCOMPARE(result["streams"][0]["width"].get<int>(), 320);
            QVERIFY(std::abs(seconds(result) - 2.0) < 0.2);
        } else {
            QVERIFY2(c.message().startsWith(QStringLiteral("실패: ")), qPrintable(c.message()));
            QVERIFY(!QFileInfo::exists(c.outputPath()));
        }
    }

    // A folder where the clean-up removes an ended merge's leftover, swapped for a link to an
    // outside folder holding a file of the same name just before the removal: the outside file stays.
    void theCleanUpNeverRemovesThroughALink_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("output"); // the unfinished output in the output folder, else a working folder
        QTest::newRow("an unfinished output") << "merge.leftovers" << true;
        QTest::newRow("a working folder") << "merge.work-leftovers" << false;
    }
    void theCleanUpNeverRemovesThroughALink() {
        QFETCH(QString, step);
        QFETCH(bool, output);
        QProcess ended; // a process id that surely belongs to no running process
        // Starts this test program again with an option that lists its functions and exits at
        // once. Waiting for its end makes the id that of a finished process.
        ended.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-functions")});
        QVERIFY(ended.waitForStarted());
        const qint64 pid = ended.processId();
        QVERIFY(ended.waitForFinished());
        const QString base = temp_.filePath(QStringLiteral("tidy-%1").arg(output));
        const QString outFolder = base + QStringLiteral("/out");
        QVERIFY(QDir().mkpath(outFolder));
        // The folder swapped and the leftover's name in it.
        const QString folder = output ? outFolder : temp_.filePath(QStringLiteral("quorvia-merge-%1-x").arg(pid));
        const QString name = output ? QStringLiteral(".quorvia-merge-%1-x.mp4").arg(pid) : QStringLiteral("result.mp4");
        const QString held = base + QStringLiteral("/held");
        const QString outside = base + QStringLiteral("/outside");
        // The two files share a name but not their text, so it can be told which one survived.
        test::writeFile(folder + u'/' + name, "inside");
        test::writeFile(outside + u'/' + name, "outside");
        bool swapped = false;
        steps::setHook([&](std::string_view reached) {
            if (reached == step.toStdString() && !swapped) {
                swapped = QDir().rename(folder, held) && QFile::link(outside, folder);
            }
        });
        const auto unhook = qScopeGuard([&] {
            steps::setHook({});
            // Removes the link and not what it points to. In the row with a working folder it
            // stands in the shared temporary folder under a quorvia- name, where later tests would
            // count it.
            QFile::remove(folder); // the link
        });
        const QString out = outFolder + QStringLiteral("/merged.mp4");
        QCOMPARE(failure([&] { merge({clip("a.mp4"), clip("b.mp4")}, out); }), QString());
        QVERIFY(swapped);
        QCOMPARE(test::readFile(outside + u'/' + name), QByteArray("outside"));
        // The leftover is removed all the same, from the real folder now called held: the clean-up
        // works on the folder it opened, not on the path.
        QVERIFY(!QFileInfo::exists(held + u'/' + name));
        // The result follows the same rule. With the output folder swapped it is found in the
        // renamed one; otherwise it lies at the path that was asked for.
        QVERIFY(QFileInfo(output ? held + QStringLiteral("/merged.mp4") : out).isFile());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The generated file is included
// at the end because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(VideoTest)
#include "test_video.moc"
