// MP4 merging: ten alike 20-second 1280x720 clips (the copy path) and three unlike ones (the
// re-encoding path) through `merge`, against the time of the same FFmpeg commands alone. Each
// command goes through a small wrapper that records its own running time, so the difference is
// what the orchestration adds. Then a pair of one camera's 30-second clips (one with a dropped
// frame, so their average frame rates differ) joined by copy, several times, against
// `ffmpeg -f concat -c copy` on the same files (what users run by hand) and against that join
// followed by the same decode check of the result that the merge makes (the same work), each
// run's exit status checked.
//
//   bench_merge [runs]
#include "errors.h"
#include "platform/platform.h"
#include "video/video_tools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace quorvia;

namespace {

void clip(const QString& path, const QString& size, const QString& source, int seconds = 20, bool dropFrame = false) {
    QStringList arguments{QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                          QStringLiteral("-i"), QStringLiteral("%1=size=%2:rate=30:duration=%3").arg(source, size).arg(seconds),
                          QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("sine=duration=%1:sample_rate=48000").arg(seconds), QStringLiteral("-c:v"),
                          QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-pix_fmt"),
                          QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac")};
    if (dropFrame) {
        arguments << QStringLiteral("-vf") << QStringLiteral("select=not(eq(n\\,100))") << QStringLiteral("-fps_mode")
                  << QStringLiteral("passthrough");
    }
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments << path);
    ffmpeg.waitForFinished(-1);
    if (ffmpeg.exitCode() != 0) {
        std::printf("making %s failed: %s\n", qPrintable(path), ffmpeg.readAllStandardError().constData());
    }
}

// Runs ffmpeg to its end; false, saying why, when it fails.
bool ffmpeg(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), arguments);
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::printf("ffmpeg %s failed: %s\n", qPrintable(arguments.join(u' ')), process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// `ffmpeg -f concat -c copy` on the files into `out`, then, with `check`, the merge's decode check
// of every frame of it; in seconds, negative when a run fails.
double concatCopy(const QString& folder, const QStringList& files, const QString& out, bool check) {
    const QString list = folder + QStringLiteral("/pair.txt");
    QFile text(list);
    text.open(QIODevice::WriteOnly);
    for (const QString& file : files) {
        text.write("file '" + file.toUtf8() + "'\n");
    }
    text.close();
    QFile::remove(out);
    QElapsedTimer timer;
    timer.start();
    if (!ffmpeg({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"),
                 QStringLiteral("0"), QStringLiteral("-i"), list, QStringLiteral("-c"), QStringLiteral("copy"), out})) {
        return -1;
    }
    if (check && !ffmpeg({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-xerror"), QStringLiteral("-autorotate"),
                          QStringLiteral("0"), QStringLiteral("-i"), out, QStringLiteral("-map"), QStringLiteral("0:v:0"),
                          QStringLiteral("-map"), QStringLiteral("0:a:0?"), QStringLiteral("-f"), QStringLiteral("null"),
                          QStringLiteral("-")})) {
        return -1;
    }
    return timer.nsecsElapsed() / 1e9;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// Adds up the nanoseconds the wrappers logged, one command a line. The empty piece after the last
// newline converts to 0 and changes nothing.
double childSeconds(const QString& log) {
    QFile file(log);
    file.open(QIODevice::ReadOnly);
    double total = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        total += line.toDouble() / 1e9;
    }
    return total;
}

QCoro::Task<void> run(QString folder, int runs) {
    QStringList alike;
    for (int i = 0; i < 10; ++i) {
        alike << folder + QStringLiteral("/alike%1.mp4").arg(i);
        clip(alike.last(), QStringLiteral("1280x720"), QStringLiteral("testsrc"));
    }
    const QStringList unlike{alike[0], folder + QStringLiteral("/b.mp4"), folder + QStringLiteral("/c.mp4")};
    clip(unlike[1], QStringLiteral("960x540"), QStringLiteral("testsrc2"));
    clip(unlike[2], QStringLiteral("1280x720"), QStringLiteral("smptebars"));

    // Wrappers that time each real program.
    const QString bin = folder + QStringLiteral("/bin");
    QDir().mkpath(bin);
    const QString log = folder + QStringLiteral("/times.log");
    for (const char* program : {"ffmpeg", "ffprobe"}) {
        QFile wrapper(bin + u'/' + QLatin1String(program));
        wrapper.open(QIODevice::WriteOnly);
        wrapper.write(QByteArray("#!/bin/sh\nstart=$(date +%s%N)\n") + program + " \"$@\"\ncode=$?\n"
                      "echo $(( $(date +%s%N) - start )) >> '" + log.toUtf8() + "'\nexit $code\n");
        wrapper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("QUORVIA_FFMPEG", bin.toUtf8());

    for (const auto& [name, inputs] : {std::pair{"copy path, 10 x 20 s 1280x720", alike},
                                       std::pair{"re-encoding path, 3 unlike x 20 s", unlike}}) {
        QFile::remove(log);
        const QString output = folder + QStringLiteral("/out-%1.mp4").arg(inputs.size());
        QElapsedTimer timer;
        timer.start();
        VideoTools tools;
        try {
            co_await tools.merge(inputs, output, {});
        } catch (const std::exception& error) {
            std::printf("%s: failed: %s\n", name, displayForm(error).toUtf8().constData());
            continue;
        }
        const double ours = timer.nsecsElapsed() / 1e9;
        const double direct = childSeconds(log);
        std::printf("%s: merge %.2f s, the same FFmpeg commands alone %.2f s, ratio %.3f\n", name, ours, direct, ours / direct);
        std::fflush(stdout);
    }

    qunsetenv("QUORVIA_FFMPEG");
    const QStringList pair{folder + QStringLiteral("/camera1.mp4"), folder + QStringLiteral("/camera2.mp4")};
    clip(pair[0], QStringLiteral("1280x720"), QStringLiteral("testsrc2"), 30);
    clip(pair[1], QStringLiteral("1280x720"), QStringLiteral("testsrc2"), 30, true);
    // Taken in turn within each round, so that the machine's load falls on all three alike.
    QList<double> plain;
    QList<double> checked;
    QList<double> merged;
    QString how;
    for (int round = 0; round < runs; ++round) {
        plain << concatCopy(folder, pair, folder + QStringLiteral("/pair-direct.mp4"), false);
        checked << concatCopy(folder, pair, folder + QStringLiteral("/pair-checked.mp4"), true);
        const QString output = folder + QStringLiteral("/pair-merged-%1.mp4").arg(round);
        QElapsedTimer timer;
        timer.start();
        VideoTools tools;
        try {
            co_await tools.merge(pair, output, [&how](double, const QString& label) {
                if (label.contains(QStringLiteral("스트림 복사")) || label.contains(QStringLiteral("규격 통일"))) {
                    how = label;
                }
            });
            merged << timer.nsecsElapsed() / 1e9;
        } catch (const std::exception& error) {
            std::printf("one camera's pair: failed: %s\n", displayForm(error).toUtf8().constData());
            merged << -1;
        }
        QFile::remove(output);
        if (plain.last() < 0 || checked.last() < 0 || merged.last() < 0) {
            std::printf("one camera's pair: a run failed, no figure\n");
            break;
        }
    }
    if (merged.size() == runs && merged.last() >= 0) {
        auto figures = [](const QList<double>& times) {
            return QStringLiteral("min %1 s, median %2 s")
                .arg(*std::min_element(times.begin(), times.end()), 0, 'f', 3)
                .arg(median(times), 0, 'f', 3);
        };
        std::printf("one camera's pair, 2 x 30 s 1280x720 (%s), %d runs:\n  merge %s\n  ffmpeg -f concat -c copy %s: "
                    "ratio %.2f\n  the same with the decode check %s: ratio %.3f\n",
                    how.toUtf8().constData(), runs, qPrintable(figures(merged)), qPrintable(figures(plain)),
                    median(merged) / median(plain), qPrintable(figures(checked)), median(merged) / median(checked));
    }
    std::fflush(stdout);
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv) {
    platform::prepareProcess();
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 7;
    QTemporaryDir folder;
    QTimer::singleShot(0, [&folder, runs] { run(folder.path(), runs); });
    return app.exec();
}
