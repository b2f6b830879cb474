// Notes database: insert throughput through insertNotes in batches of 200 and the file's size
// (the search index included), and the search for rare and common terms, short and long, in the
// full form and in the watched list form, compared in the same run with the sqlite3
// command-line tool running the same LIKE query (a scan) on the same file. Min and median of 7.
//
//   bench_notes_db [notes=100000] [folder] [--search-only]   (--search-only reuses folder/bench.sqlite)
#include "db/database.h"
#include "platform/platform.h"
#include "signal_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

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

// The median time of the sqlite3 command-line tool running the same LIKE query; a run that fails
// (a locked file) is no figure.
std::optional<double> cliSeconds(const QString& file, const QString& term, const QString& limit) {
    const QString pattern = u'%' + term + u'%';
    const QString sql = QStringLiteral("SELECT \"id\", \"title\", \"content\", \"content_html\", \"created\", \"updated\", "
                                       "\"tags\", \"source_file\" FROM \"notes\" WHERE \"title\" LIKE '%1' OR \"content\" "
                                       "LIKE '%1' OR \"tags\" LIKE '%1' ORDER BY \"updated\" DESC%2;")
                            .arg(pattern, limit);
    QList<double> runs;
    for (int i = 0; i < 7; ++i) {
        QProcess cli;
        cli.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        cli.start(QStringLiteral("sqlite3"), {file, sql});
        cli.waitForFinished(-1);
        if (cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0) {
            std::printf("sqlite3 failed: %s\n", cli.readAllStandardError().trimmed().constData());
            return std::nullopt;
        }
        runs << timer.nsecsElapsed() / 1e9;
    }
    return median(runs);
}

void printRuns(const char* what, const QList<double>& runs, std::optional<double> reference) {
    std::printf("  %-28s min %.4f / median %.4f s", what, minimum(runs), median(runs));
    if (reference) {
        std::printf(", sqlite3 CLI median %.4f s, ratio %.3f", *reference, median(runs) / *reference);
    }
    std::printf("\n");
}

QCoro::Task<void> run(int notes, QString folder, bool searchOnly) {
    const QString file = folder + QStringLiteral("/bench.sqlite");
    if (!searchOnly) {
        QFile::remove(file);
    }
    const AppDatabase db = AppDatabase::atPath(file);
    QRandomGenerator random(42);

    QElapsedTimer timer;
    timer.start();
    for (int start = 0; start < notes && !searchOnly; start += 200) {
        QList<NotesCompanion> batch;
        for (int i = start; i < std::min(notes, start + 200); ++i) {
            batch << NotesCompanion::insert(QStringLiteral("노트 %1 meeting").arg(i), body(random, i), QString(),
                                            QStringLiteral("/root/ENEX/n%1.enex").arg(i / 100), std::nullopt,
                                            QDateTime::fromSecsSinceEpoch(1'600'000'000 + i), QStringLiteral("업무, test"));
        }
        co_await db.insertNotes(batch);
    }
    const double insertSeconds = timer.nsecsElapsed() / 1e9;
    if (!searchOnly) {
        std::printf("insertNotes: %d notes in batches of 200: %.2f s, %.0f notes/s\n", notes, insertSeconds,
                    notes / insertSeconds);
    }

    std::printf("file size: %.1f MB\n", QFileInfo(file).size() / 1e6);
    // The worker indexes new rows while it is idle; searches are timed once it has caught up.
    timer.restart();
    while (!co_await db.searchIndexCaughtUp()) {
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(50);
        SignalOrGone<> paused(&pause, &QTimer::timeout);
        co_await std::move(paused);
    }
    std::printf("search index caught up %.2f s after the last insert\n", timer.nsecsElapsed() / 1e9);

    NotesListFilter everything{QString(), QStringLiteral("/root"), QStringLiteral("/"), nullptr, std::nullopt};
    for (const QString& term : {QString(), QStringLiteral("드문낱말"), QStringLiteral("노트 12345"), QStringLiteral("meeting"),
                                QStringLiteral("회의"), QStringLiteral("드문%말")}) {
        QList<double> full;
        QList<double> list;
        QList<double> page;
        QList<double> count;
        qsizetype found = 0;
        NotesListFilter filter = everything;
        filter.query = term;
        // Pages first: the worker frees a whole list after handing it over, which the next request waits for.
        for (int i = 0; i < 7; ++i) {
            timer.restart();
            co_await db.notesPage(filter, std::nullopt, 100);
            page << timer.nsecsElapsed() / 1e9;
            timer.restart();
            co_await db.countNotes(filter);
            count << timer.nsecsElapsed() / 1e9;
        }
        for (int i = 0; i < 7; ++i) {
            timer.restart();
            found = (co_await db.searchNotes(term)).size();
            full << timer.nsecsElapsed() / 1e9;
            timer.restart();
            co_await db.searchNoteList(term);
            list << timer.nsecsElapsed() / 1e9;
        }
        std::printf("search '%s': %lld notes\n", term.toUtf8().constData(), static_cast<long long>(found));
        printRuns("full rows", full, cliSeconds(file, term, QString()));
        printRuns("whole list (list form)", list, std::nullopt);
        printRuns("first page of 100", page, cliSeconds(file, term, QStringLiteral(" LIMIT 100")));
        printRuns("count", count, std::nullopt);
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
