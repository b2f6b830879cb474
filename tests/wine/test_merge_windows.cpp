// The merge's Windows side, under Wine, through stand-in FFmpeg programs (ffmpeg_standin.cpp):
// arguments reach the program exactly as given, a whole merge runs on names with Korean letters,
// spaces and quotes, and the job object ends FFmpeg together with the application.
#include "cases/video_cases.h"
#include "platform/process_run.h"
#include "test_support.h"
#include "video/video_tools.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <QtTest>

namespace test = quorvia::test;
using namespace quorvia;

namespace {

// The program's folder holds the stand-ins (ffmpeg.exe, ffprobe.exe).
QString standins() { return QCoreApplication::applicationDirPath(); }

} // namespace

class MergeWindowsTest : public QObject {
    Q_OBJECT
    QTemporaryDir temp_;
    QString log_;

    // Each run of a stand-in: its name, then its arguments.
    QList<QStringList> runs() const {
        QList<QStringList> all;
        for (const QString& line : QString::fromUtf8(test::readFile(log_)).split(u'\n', Qt::SkipEmptyParts)) {
            all << line.split(QChar(0x1f));
        }
        return all;
    }
    QString clip(const QString& relative, double seconds) const {
        const QString path = temp_.filePath(relative);
        test::writeFile(path, "standin-mp4 duration=" + QByteArray::number(seconds));
        return path;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(temp_.isValid());
        qputenv("QUORVIA_FFMPEG", standins().toUtf8());
    }
    void init() {
        log_ = temp_.filePath(QStringLiteral("runs-%1.log").arg(QTest::currentTestFunction()));
        qputenv("QUORVIA_STANDIN_LOG", log_.toUtf8());
    }

    // The command line is built from the list and split again by the child's runtime: what the
    // child receives is the list, whatever quotes, backslashes and spaces it holds.
    void argumentsReachTheProgramExactly() {
        const QStringList arguments{QStringLiteral("한글 인수"), QStringLiteral("a\"b"), QStringLiteral("C:\\폴더 이름\\"),
                                    QStringLiteral("\\\"\\"), QString(), QStringLiteral("  앞뒤 공백  "),
                                    QStringLiteral("끝\\\\"), QStringLiteral("'작은따옴표' %PATH% ^&|<>")};
        platform::ProcessRun run(standins() + QStringLiteral("/ffmpeg.exe"), arguments);
        test::await(run.finish());
        QCOMPARE(runs().size(), 1);
        QCOMPARE(runs().constFirst(), QStringList{QStringLiteral("ffmpeg")} + arguments);
    }

    // A whole merge: the tools find what they expect, and the concat list names the parts so that
    // the join reads every one of them (the result's length is their sum).
    void aMergeOfKoreanNamesWithQuotesGoesThrough() {
        QVERIFY(QDir().mkpath(temp_.filePath(QStringLiteral("영상 폴더 (1)"))));
        const QStringList inputs{clip(QStringLiteral("영상 폴더 (1)/첫 번째 '클립'.mp4"), 1.5),
                                 clip(QStringLiteral("영상 폴더 (1)/두 번째 클립.mp4"), 2.25)};
        const QString output = temp_.filePath(QStringLiteral("영상 폴더 (1)/합친 결과.mp4"));
        QStringList labels;
        VideoTools tools;
        test::await(tools.merge(inputs, output, [&labels](double, const QString& label) { labels << label; }));
        QCOMPARE(test::readFile(output), QByteArray("standin-mp4 duration=3.750000"));
        QVERIFY2(labels.constLast().startsWith(QStringLiteral("완료: ")), qPrintable(labels.join(u'\n')));
        // Each input reached ffprobe by the path that the system reports for the file held open.
        QStringList probed;
        for (const QStringList& run : runs()) {
            if (run.constFirst() == u"ffprobe" && run.size() > 2) {
                probed << QDir::fromNativeSeparators(run.constLast()).toLower();
            }
        }
        for (const QString& input : inputs) {
            const QString held = QFileInfo(input).canonicalFilePath().toLower();
            QVERIFY2(probed.contains(held), qPrintable(held + u'\n' + probed.join(u'\n')));
        }
    }

    // The graphics cards' encoders that FFmpeg lists are each tried with one frame, in turn, and
    // the first that works encodes; libx264 when none does.
    void theGraphicsCardsEncodersAreTriedInTurn_data() { cases::encoderTrials(); }
    void theGraphicsCardsEncodersAreTriedInTurn() {
        QFETCH(QString, working);
        QFETCH(QString, chosen);
        QFETCH(QStringList, tried);
        log_ = temp_.filePath(QStringLiteral("runs-cards-%1.log").arg(QTest::currentDataTag()).replace(u' ', u'_'));
        qputenv("QUORVIA_STANDIN_LOG", log_.toUtf8());
        qputenv("QUORVIA_STANDIN_ENCODERS", "h264_amf h264_nvenc h264_qsv libx264");
        qputenv("QUORVIA_STANDIN_WORKING", working.toUtf8());
        VideoTools tools;
        const QString encoder = test::await(tools.check());
        qunsetenv("QUORVIA_STANDIN_ENCODERS");
        qunsetenv("QUORVIA_STANDIN_WORKING");
        QCOMPARE(encoder, chosen);
        QStringList tests;
        for (const QStringList& run : runs()) {
            if (run.contains(QStringLiteral("-frames:v"))) {
                tests << run.at(run.indexOf(QStringLiteral("-c:v")) + 1);
            }
        }
        QCOMPARE(tests, tried);
    }

    // The clips of a root are held open with the folders on their way from the root, none of them
    // shared for deletion: while the merge runs nothing on the way can be renamed or replaced.
    void heldClipsAndTheirFoldersCannotBeRenamed() {
        const QString root = temp_.filePath(QStringLiteral("루트"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/MP4/in")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/MP4/출력")));
        const QStringList inputs{clip(QStringLiteral("루트/MP4/in/a.mp4"), 1), clip(QStringLiteral("루트/MP4/in/b.mp4"), 2)};
        const QString output = root + QStringLiteral("/MP4/출력/merged.mp4");
        const QStringList held{root + QStringLiteral("/MP4"), root + QStringLiteral("/MP4/in"), inputs[0]};
        QStringList moved; // what could be renamed while the merge ran
        bool tried = false;
        VideoTools tools;
        test::await(tools.merge(
            inputs, output,
            [&](double, const QString&) {
                if (tried) {
                    return;
                }
                tried = true;
                for (const QString& path : held) {
                    if (QDir().rename(path, path + QStringLiteral("-moved"))) {
                        moved << path;
                        QDir().rename(path + QStringLiteral("-moved"), path);
                    }
                }
            },
            root));
        QVERIFY(tried);
        QCOMPARE(moved, QStringList{});
        QCOMPARE(test::readFile(output), QByteArray("standin-mp4 duration=3.000000"));
        // Let go once the merge ended.
        QVERIFY(QDir().rename(held[1], held[1] + QStringLiteral("-moved")));
    }

    // The merge runs in a child process that is then killed without warning: the FFmpeg it
    // started ends too (the job object), and so lets go of the file it held.
    void ffmpegEndsWithTheApplication() {
        const QString held = temp_.filePath(QStringLiteral("held by ffmpeg"));
        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUORVIA_STANDIN_HOLD"), held);
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--merge"), clip(QStringLiteral("held.mp4"), 1), temp_.filePath(QStringLiteral("held-out.mp4"))});
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(held), 120000);
        QVERIFY(!QFile::remove(held)); // open without sharing while FFmpeg runs
        app.kill();
        QVERIFY(app.waitForFinished(60000));
        // QTRY evaluates again after a success: removed, or removed by an earlier try.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::remove(held) || !QFileInfo::exists(held), 60000);
    }
};

// "--merge INPUT OUTPUT": merges as the application does, for the test above to kill.
int main(int argc, char** argv) {
    if (argc == 4 && QByteArray(argv[1]) == "--merge") {
        QCoreApplication app(argc, argv);
        const QStringList arguments = app.arguments();
        QTimer::singleShot(0, [arguments] {
            [](QStringList inputs, QString output) -> QCoro::Task<void> {
                try {
                    co_await VideoTools().merge(inputs, output, {});
                } catch (const std::exception&) {
                }
                QCoreApplication::exit(0);
            }({arguments[2]}, arguments[3]);
        });
        return app.exec();
    }
    QCoreApplication app(argc, argv);
    MergeWindowsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_merge_windows.moc"
