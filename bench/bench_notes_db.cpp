// Notes database: insert throughput through insertNotes in batches of 200, and the watched search
// for a rare and a common term, compared in the same run with the sqlite3 command-line tool
// running the same query on the same file.
//
//   bench_notes_db [notes=100000] [folder] [--search-only]   (--search-only reuses folder/bench.sqlite)
#include "db/database.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace quorvia;

namespace {

QString body(QRandomGenerator& random, int index) {
    static const QStringList words{QStringLiteral("회의"), QStringLiteral("보고서"), QStringLiteral("일정"),
                                   QStringLiteral("the"), QStringLiteral("project"), QStringLiteral("notes"),
                                   QStringLiteral("자료"), QStringLiteral("정리"), QStringLiteral("meeting"),
                                   QStringLiteral("budget"), QStringLiteral("내용"), QStringLiteral("검토")};
    QString text;
    text.reserve(1100);
    while (text.size() < 1000) { // about 2 KB of UTF-8 with the Hangul
        text += words[random.bounded(words.size())];
        text += u' ';
    }
    if (index % 10000 == 0) {
        text += QStringLiteral("드문낱말");
    }
    return text;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double cliSeconds(const QString& file, const QString& term) {
    const QString pattern = u'%' + term + u'%';
    const QString sql = QStringLiteral("SELECT \"id\", \"title\", \"content\", \"content_html\", \"created\", \"updated\", "
                                       "\"tags\", \"source_file\" FROM \"notes\" WHERE \"title\" LIKE '%1' OR \"content\" "
                                       "LIKE '%1' OR \"tags\" LIKE '%1' ORDER BY \"updated\" DESC;")
                            .arg(pattern);
    QList<double> runs;
    for (int i = 0; i < 5; ++i) {
        QProcess cli;
        cli.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        cli.start(QStringLiteral("sqlite3"), {file, sql});
        cli.waitForFinished(-1);
        runs << timer.nsecsElapsed() / 1e9;
    }
    return median(runs);
}

QCoro::Task<void> run(int count, QString folder, bool searchOnly) {
    const QString file = folder + QStringLiteral("/bench.sqlite");
    if (!searchOnly) {
        QFile::remove(file);
    }
    const AppDatabase db = AppDatabase::atPath(file);
    QRandomGenerator random(42);

    QElapsedTimer timer;
    timer.start();
    for (int start = 0; start < count && !searchOnly; start += 200) {
        QList<NotesCompanion> batch;
        for (int i = start; i < std::min(count, start + 200); ++i) {
            batch << NotesCompanion::insert(QStringLiteral("노트 %1 meeting").arg(i), body(random, i), QString(),
                                            QStringLiteral("/root/ENEX/n%1.enex").arg(i / 100), std::nullopt,
                                            QDateTime::fromSecsSinceEpoch(1'600'000'000 + i), QStringLiteral("업무, test"));
        }
        co_await db.insertNotes(batch);
    }
    const double insertSeconds = timer.nsecsElapsed() / 1e9;
    if (!searchOnly) {
        std::printf("insertNotes: %d notes in batches of 200: %.2f s, %.0f notes/s\n", count, insertSeconds,
                    count / insertSeconds);
    }

    for (const QString& term : {QStringLiteral("드문낱말"), QStringLiteral("meeting")}) {
        QList<double> ours;
        qsizetype found = 0;
        for (int i = 0; i < 5; ++i) {
            timer.restart();
            const QList<Note> notes = co_await db.searchNotes(term);
            ours << timer.nsecsElapsed() / 1e9;
            found = notes.size();
        }
        const double cli = cliSeconds(file, term);
        std::printf("watchNotes '%s': %lld notes, ours %.3f s, sqlite3 CLI %.3f s, ratio %.2f\n",
                    term.toUtf8().constData(), static_cast<long long>(found), median(ours), cli, median(ours) / cli);
    }
    co_await db.close();
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv) {
    platform::prepareProcess();
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir temporary;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
    const bool searchOnly = argc > 3 && QByteArray(argv[3]) == "--search-only";
    QTimer::singleShot(0, [count, folder, searchOnly] { run(count, folder, searchOnly); });
    return app.exec();
}
