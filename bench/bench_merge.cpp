// MP4 merging: ten alike 20-second 1280x720 clips (the copy path) and three unlike ones (the
// re-encoding path) through `merge`, against the time of the same FFmpeg commands alone. Each
// command goes through a small wrapper that records its own running time, so the difference is
// what the orchestration adds. Then a pair of one camera's 30-second clips (one with a dropped
// frame, so their average frame rates differ) joined by copy, against `ffmpeg -f concat -c copy`
// on the same files.
//
//   bench_merge
#include "errors.h"
#include "platform/platform.h"
#include "video/video_tools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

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

// `ffmpeg -f concat -c copy` on the files, in seconds; negative when it fails.
double concatCopy(const QString& folder, const QStringList& files) {
    const QString list = folder + QStringLiteral("/pair.txt");
    QFile text(list);
    text.open(QIODevice::WriteOnly);
    for (const QString& file : files) {
        text.write("file '" + file.toUtf8() + "'\n");
    }
    text.close();
    QElapsedTimer timer;
    timer.start();
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("concat"),
                                            QStringLiteral("-safe"), QStringLiteral("0"), QStringLiteral("-i"), list,
                                            QStringLiteral("-c"), QStringLiteral("copy"), folder + QStringLiteral("/pair-direct.mp4")});
    ffmpeg.waitForFinished(-1);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        std::printf("ffmpeg -f concat -c copy failed: %s\n", ffmpeg.readAllStandardError().constData());
        return -1;
    }
    return seconds;
}

double childSeconds(const QString& log) {
    QFile file(log);
    file.open(QIODevice::ReadOnly);
    double total = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        total += line.toDouble() / 1e9;
    }
    return total;
}

QCoro::Task<void> run(QString folder) {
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
    const double direct = concatCopy(folder, pair);
    QString how;
    QElapsedTimer timer;
    timer.start();
    VideoTools tools;
    try {
        co_await tools.merge(pair, folder + QStringLiteral("/pair-merged.mp4"), [&how](double, const QString& label) {
            if (label.contains(QStringLiteral("스트림 복사")) || label.contains(QStringLiteral("규격 통일"))) {
                how = label;
            }
        });
        const double ours = timer.nsecsElapsed() / 1e9;
        std::printf("one camera's pair, 2 x 30 s 1280x720 (%s): merge %.2f s, ffmpeg -f concat -c copy %.2f s, ratio %.3f\n",
                    how.toUtf8().constData(), ours, direct, direct > 0 ? ours / direct : 0.0);
    } catch (const std::exception& error) {
        std::printf("one camera's pair: failed: %s\n", displayForm(error).toUtf8().constData());
    }
    std::fflush(stdout);
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv) {
    platform::prepareProcess();
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    QTimer::singleShot(0, [&folder] { run(folder.path()); });
    return app.exec();
}
