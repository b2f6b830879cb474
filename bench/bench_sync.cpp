// syncNotes on a root of 100,000 files in which nothing changed, compared in the same run with
// `find ROOT -type f` on the same tree.
//
//   bench_sync [files=100000]
#include "db/database.h"
#include "platform/platform.h"
#include "workspace/workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace quorvia;

namespace {

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QCoro::Task<void> run(int files) {
    QTemporaryDir profile;
    qputenv("USERPROFILE", profile.path().toUtf8());
    qputenv("LOCALAPPDATA", profile.filePath(QStringLiteral("local")).toUtf8());
    const ManagedWorkspace ws = co_await ManagedWorkspace::create(QStringLiteral("Quorvia"));
    // 100 files a folder, spread over the categories; every twentieth is a Markdown note.
    const QStringList categories = ManagedWorkspace::categories();
    for (int i = 0; i < files; ++i) {
        const QString folder = ws.folder(categories[(i / 100) % categories.size()]) + QStringLiteral("/f%1").arg(i / 100);
        if (i % 100 == 0) {
            QDir().mkpath(folder);
        }
        QFile file(folder + (i % 20 == 0 ? QStringLiteral("/note%1.md").arg(i) : QStringLiteral("/file%1.pdf").arg(i)));
        file.open(QIODevice::WriteOnly);
        if (i % 20 == 0) {
            file.write("# Note\nbody\n");
        }
    }
    const AppDatabase db = AppDatabase::atPath(ws.notesDatabase());
    QElapsedTimer timer;
    timer.start();
    const QStringList errors = co_await ws.syncNotes(db);
    std::printf("%d files, %d notes: first syncNotes %.2f s (%lld errors)\n", files, files / 20,
                timer.nsecsElapsed() / 1e9, static_cast<long long>(errors.size()));

    QList<double> ours;
    QList<double> find;
    for (int round = 0; round < 3; ++round) {
        timer.restart();
        co_await ws.syncNotes(db);
        ours << timer.nsecsElapsed() / 1e9;
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        timer.restart();
        process.start(QStringLiteral("find"), {ws.root(), QStringLiteral("-type"), QStringLiteral("f")});
        process.waitForFinished(-1);
        find << timer.nsecsElapsed() / 1e9;
    }
    std::printf("unchanged syncNotes %.3f s, find -type f %.3f s, ratio %.1f\n", median(ours), median(find),
                median(ours) / median(find));
    co_await db.close();
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv) {
    platform::prepareProcess();
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTimer::singleShot(0, [files] { run(files); });
    return app.exec();
}
