// Notes database: insert throughput through insertNotes in batches of 200 and the file's size
// (the search index included), and the search for rare and common terms, short and long, in the
// full form and in the watched list form, compared in the same run with the sqlite3
// command-line tool running the same LIKE query (a scan) on the same file. Min and median of 7.
//
//   bench_notes_db [notes=100000] [folder] [--search-only]   (--search-only reuses folder/bench.sqlite)
#include "db/database.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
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

double minimum(const QList<double>& values) { return *std::min_element(values.begin(), values.end()); }

double cliSeconds(const QString& file, const QString& term) {
    const QString pattern = u'%' + term + u'%';
    const QString sql = QStringLiteral("SELECT \"id\", \"title\", \"content\", \"content_html\", \"created\", \"updated\", "
                                       "\"tags\", \"source_file\" FROM \"notes\" WHERE \"title\" LIKE '%1' OR \"content\" "
                                       "LIKE '%1' OR \"tags\" LIKE '%1' ORDER BY \"updated\" DESC;")
                            .arg(pattern);
    QList<double> runs;
    for (int i = 0; i < 7; ++i) {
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

    std::printf("file size: %.1f MB\n", QFileInfo(file).size() / 1e6);

    for (const QString& term : {QStringLiteral("드문낱말"), QStringLiteral("노트 12345"), QStringLiteral("meeting"),
                                QStringLiteral("회의"), QStringLiteral("드문%말")}) {
        QList<double> full;
        QList<double> list;
        qsizetype found = 0;
        for (int i = 0; i < 7; ++i) {
            timer.restart();
            found = (co_await db.searchNotes(term)).size();
            full << timer.nsecsElapsed() / 1e9;
            timer.restart();
            co_await db.searchNoteList(term);
            list << timer.nsecsElapsed() / 1e9;
        }
        const double cli = cliSeconds(file, term);
        std::printf("search '%s': %lld notes, full rows min %.4f / median %.4f s, list rows min %.4f / median %.4f s, "
                    "sqlite3 CLI scan median %.3f s, ratio %.3f\n",
                    term.toUtf8().constData(), static_cast<long long>(found), minimum(full), median(full), minimum(list),
                    median(list), cli, median(full) / cli);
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
