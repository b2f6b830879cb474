// The notes list while a large export comes in: during the notes sync of one ENEX export (90,000
// notes of about 2 KB by default, 180 MB), the list's first page is asked again as soon as the
// last one was answered, and each page's time from ask to answer is kept (min, median, max and
// how many); against the same page asked with nothing else running, after the sync, in the same run.
//
//   bench_import_pages [notes=90000]
#include "db/database.h"
#include "platform/platform.h"
#include "workspace/workspace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace quorvia;

namespace {

// The fixed seed picks the same words on every run, so two runs with the same count read the same
// export.
void generate(const QString& path, int notes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "could not write the export\n");
        std::exit(1);
    }
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<en-export>\n");
    QRandomGenerator random(7);
    const QList<QByteArray> words{"회의", "보고서", "일정", "the", "project", "notes", "자료", "meeting", "budget", "검토"};
    for (int i = 0; i < notes; ++i) {
        QByteArray body;
        // The size counts UTF-8 bytes, not letters: the longest word, 보고서, takes 9 and its space
        // 1, so a body ends at 2000 to 2009 bytes.
        while (body.size() < 2000) {
            body += words[random.bounded(words.size())] + ' ';
        }
        file.write("<note><title>노트 " + QByteArray::number(i) + "</title><content><![CDATA[<div>" + body
                   + "</div>]]></content><created>20230415T093012Z</created><updated>20230416T093012Z</updated>"
                     "<tag>업무</tag></note>\n");
    }
    file.write("</en-export>\n");
}

double milliseconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

// Sorts its own copy, so the caller's list keeps the order of asking. An even count gives the mean
// of the middle two: for the 20 idle times, those at index 9 and 10. The list must not be empty.
double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void report(const char* what, const QList<double>& values) {
    std::printf("%s: %lld pages, min %.1f ms, median %.1f ms, max %.1f ms\n", what, static_cast<long long>(values.size()),
                *std::min_element(values.begin(), values.end()), median(values),
                *std::max_element(values.begin(), values.end()));
}

// Takes the profile path by value: the coroutine outlives the call that starts it, and a reference
// to the caller's temporary would dangle after the first suspension.
QCoro::Task<void> run(int notes, QString profile) {
    qputenv("USERPROFILE", profile.toUtf8());
    qputenv("LOCALAPPDATA", (profile + QStringLiteral("/local")).toUtf8());
    const ManagedWorkspace ws = co_await ManagedWorkspace::create(QStringLiteral("Bench"));
    const AppDatabase db = AppDatabase::atPath(ws.notesDatabase());
    generate(ws.folder(QStringLiteral("ENEX")) + QStringLiteral("/export.enex"), notes);
    const NotesListFilter listed{QString(), ws.root(), platform::pathRules().separator(), ws.containsFileTest(),
                                 std::nullopt};
    // Asked before any clock starts, so that opening is not counted in a measured page.
    co_await db.notesPage(listed, std::nullopt, 100); // opens the file

    bool syncing = true;
    QList<double> during;
    QElapsedTimer sync;
    sync.start();
    // The lambda captures nothing because its closure is gone after this statement, while
    // parameters live on in the coroutine's frame. Only the flag is a reference, to a local that
    // outlasts the task awaited below.
    auto pass = [](ManagedWorkspace root, AppDatabase notesDb, bool& running) -> QCoro::Task<void> {
        const QStringList failures = co_await root.syncNotes(notesDb);
        if (!failures.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(failures.join(u'\n')));
            std::exit(1);
        }
        running = false;
    }(ws, db, syncing);
    // The flag is read before each ask, so the last page may be answered after the sync has ended;
    // the sync's time, taken below, includes that wait.
    while (syncing) {
        QElapsedTimer page;
        page.start();
        co_await db.notesPage(listed, std::nullopt, 100);
        during << milliseconds(page);
    }
    co_await std::move(pass);
    const double syncSeconds = milliseconds(sync) / 1000;
    const qint64 count = co_await db.countNotes(listed);
    QList<double> idle;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer page;
        page.start();
        co_await db.notesPage(listed, std::nullopt, 100);
        idle << milliseconds(page);
    }
    std::printf("sync of %lld notes: %.2f s\n", static_cast<long long>(count), syncSeconds);
    report("first page during the sync", during);
    report("first page, nothing else running", idle);
    co_await db.close();
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int notes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 90000;
    QTemporaryDir profile;
    // Starts from within the event loop, since a quit() before exec() would have no effect. The
    // profile folder stays until exec() returns, by which time the database has been closed.
    QTimer::singleShot(0, [&] { run(notes, profile.path()); });
    return app.exec();
}
