// ENEX import: time against `xmllint --stream --noout` on the same generated export (min and
// median of several runs, and their ratios), and how far the import grows the process's
// resident memory above what it was before (peak; mapped database pages count).
//
//   bench_enex_import [--runs N] [megabytes...]  (default: 3 runs of 25 100 400)
//   bench_enex_import --generate MB FILE          (only writes the export)
//   bench_enex_import --child FILE PROFILE        (only imports it, in a new root below PROFILE)
// Every import runs in a child process of its own, so that its peak memory is its own. The
// import is the application's from the copy on: the export is copied into a new root's ENEX
// folder, the database opens with the notes sync that takes it in, and the notes list's first
// page and count are read as the notes page reads them; the clock stops when the list is there. Then the child runs one search that scans every note and reports it apart.
// xmllint comes from Debian's libxml2-utils.
#include "db/database.h"
#include "enex/enex_importer.h"
#include "notes/notes_list_model.h"
#include "platform/platform.h"
#include "proc_status.h"
#include "workspace/workspace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace quorvia;
using quorvia::bench::statusKilobytes;

namespace {

// Notes of about 15 KB: a 5 KB body and a 10 KB base64 attachment.
void generate(const QString& path, qint64 megabytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE en-export SYSTEM \"http://xml.example.invalid/pub/evernote-export4.dtd\">\n"
               "<en-export export-date=\"20230415T093012Z\" application=\"Notes\" version=\"10\">\n");
    QRandomGenerator random(7);
    QByteArray attachment(7500, Qt::Uninitialized);
    for (char& c : attachment) {
        c = static_cast<char>(random.bounded(256));
    }
    const QByteArray base64 = attachment.toBase64();
    const QByteArray paragraph = QStringLiteral("<div>회의 내용 정리 meeting notes &amp; 일정 검토 budget</div>").toUtf8();
    for (int i = 0; file.size() < megabytes * 1024 * 1024; ++i) {
        QByteArray note = "<note><title>노트 " + QByteArray::number(i) + "</title><content><![CDATA["
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE en-note SYSTEM "
                          "\"http://xml.example.invalid/pub/enml2.dtd\"><en-note>";
        while (note.size() < 5000) {
            note += paragraph;
        }
        note += "</en-note>]]></content><created>20230415T093012Z</created><updated>20230416T093012Z</updated>"
                "<tag>업무</tag><tag>bench</tag><note-attributes><author>me</author></note-attributes>"
                "<resource><data encoding=\"base64\">"
              + base64 + "</data><mime>image/png</mime></resource></note>\n";
        file.write(note);
    }
    file.write("</en-export>\n");
}

// Starts a new peak at the present resident size; returns that size.
qint64 restartPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
    return statusKilobytes("VmRSS:");
}

// Reading and converting alone, without the database.
double parseSeconds(const QString& enex) {
    QElapsedTimer timer;
    timer.start();
    QFile file(enex);
    file.open(QIODevice::ReadOnly);
    EnexParser parser(enex);
    std::vector<char> chunk(1 << 20);
    for (qint64 got; (got = file.read(chunk.data(), static_cast<qint64>(chunk.size()))) > 0;) {
        parser.feed(chunk.data(), got);
        parser.take(parser.pending());
    }
    parser.finish();
    parser.take(parser.pending());
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// Prints "seconds growthMB notes searchSeconds searchGrowthMB found syncSeconds syncGrowthMB" for the
// parent to read: until listed, then the sync alone.
QCoro::Task<void> importOnce(QString enex, QString profile) {
    if (qEnvironmentVariableIsSet("BENCH_PARSE_ONLY")) {
        std::fprintf(stderr, "reading and converting alone: %.2f s\n", parseSeconds(enex));
    }
    qputenv("USERPROFILE", profile.toUtf8());
    qputenv("LOCALAPPDATA", (profile + QStringLiteral("/local")).toUtf8());
    const ManagedWorkspace ws = co_await ManagedWorkspace::create(QStringLiteral("Bench"));
    const AppDatabase db = AppDatabase::atPath(ws.notesDatabase()); // opens with its first request
    const qint64 before = restartPeak();
    QElapsedTimer timer;
    timer.start();
    if (!QFile::copy(enex, ws.folder(QStringLiteral("ENEX")) + QStringLiteral("/export.enex"))) {
        std::fprintf(stderr, "could not copy the export into the root\n");
        std::exit(1);
    }
    const QStringList failures = co_await ws.syncNotes(db);
    const double syncSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const qint64 syncPeak = statusKilobytes("VmHWM:");
    const NotesListFilter listed{QString(), ws.root(), platform::pathRules().separator(), ws.containsFileTest(),
                                 std::nullopt};
    const NotesPage first = co_await db.notesPage(listed, std::nullopt, NotesListModel::pageSize);
    const qint64 notes = co_await db.countNotes(listed);
    if (first.notes.isEmpty() != (notes == 0)) {
        std::fprintf(stderr, "the first page and the count disagree\n");
        std::exit(1);
    }
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const qint64 importPeak = statusKilobytes("VmHWM:");
    if (!failures.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failures.join(u'\n')));
        std::exit(1);
    }
    const qint64 beforeSearch = restartPeak();
    timer.restart();
    const qsizetype found = (co_await db.searchNotes(QStringLiteral("no such text anywhere"))).size();
    const double searchSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const qint64 searchPeak = statusKilobytes("VmHWM:");
    co_await db.close();
    std::printf("%.3f %.1f %lld %.3f %.1f %lld %.3f %.1f\n", seconds, static_cast<double>(importPeak - before) / 1024,
                static_cast<long long>(notes), searchSeconds, static_cast<double>(searchPeak - beforeSearch) / 1024,
                static_cast<long long>(found), syncSeconds, static_cast<double>(syncPeak - before) / 1024);
    std::fflush(stdout);
    QCoreApplication::quit();
}

double lintSeconds(const QString& enex) {
    QElapsedTimer timer;
    timer.start();
    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--stream"), QStringLiteral("--noout"), enex});
    if (!xmllint.waitForFinished(-1) || xmllint.exitCode() != 0) {
        std::fprintf(stderr, "xmllint failed (is libxml2-utils installed?)\n");
        std::exit(1);
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

struct ImportRun {
    double seconds = 0;
    double growthMb = 0;
    int notes = 0;
    double searchSeconds = 0;
    double searchGrowthMb = 0;
    double syncSeconds = 0;
    double syncGrowthMb = 0;
};

ImportRun importInChild(const QString& self, const QString& enex) {
    QTemporaryDir profile;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, {QStringLiteral("--child"), enex, profile.path()});
    child.waitForFinished(-1);
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() < 8) {
        std::fprintf(stderr, "the import failed\n");
        std::exit(1);
    }
    return {fields[0].toDouble(), fields[1].toDouble(), fields[2].toInt(), fields[3].toDouble(),
            fields[4].toDouble(), fields[6].toDouble(), fields[7].toDouble()};
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double minimum(const QList<double>& values) { return *std::min_element(values.begin(), values.end()); }

void benchSize(const QString& self, const QTemporaryDir& dir, qint64 size, int runs) {
    const QString enex = dir.filePath(QStringLiteral("bench-%1.enex").arg(size));
    generate(enex, size);
    QList<double> lint, import, search, growth, searchGrowth, sync, syncGrowth;
    int notes = 0;
    for (int run = 0; run < runs; ++run) {
        lint << lintSeconds(enex);
        const ImportRun r = importInChild(self, enex);
        import << r.seconds;
        growth << r.growthMb;
        search << r.searchSeconds;
        searchGrowth << r.searchGrowthMb;
        sync << r.syncSeconds;
        syncGrowth << r.syncGrowthMb;
        notes = r.notes;
    }
    const double megabytes = static_cast<double>(QFileInfo(enex).size()) / 1048576.0;
    std::printf("%.0f MB, %d notes, %d runs (min / median):\n", megabytes, notes, runs);
    std::printf("  xmllint --stream --noout  %.2f / %.2f s\n", minimum(lint), median(lint));
    std::printf("  copy, sync until listed   %.2f / %.2f s, %.1f MB/s at the median\n", minimum(import), median(import),
                megabytes / median(import));
    std::printf("  ratio to xmllint          %.2fx / %.2fx\n", minimum(import) / minimum(lint),
                median(import) / median(lint));
    std::printf("  of which the sync alone   %.2f / %.2f s (%.2fx / %.2fx), memory growth %.1f MB peak\n", minimum(sync),
                median(sync), minimum(sync) / minimum(lint), median(sync) / median(lint), median(syncGrowth));
    std::printf("  resident memory growth    until listed %.1f MB peak (max of runs %.1f); then the full search %.2f s, "
                "+%.1f MB\n",
                median(growth), *std::max_element(growth.begin(), growth.end()), median(search), median(searchGrowth));
    std::fflush(stdout);
    QFile::remove(enex);
}

} // namespace

int main(int argc, char** argv) {
    platform::prepareProcess();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == u"--generate") {
        generate(args[3], args[2].toLongLong());
        return 0;
    }
    if (args.size() == 4 && args[1] == u"--child") {
        QTimer::singleShot(0, [&] { importOnce(args[2], args[3]); });
        return app.exec();
    }
    int runs = 3;
    if (args.size() >= 3 && args[1] == u"--runs") {
        runs = std::max(1, args[2].toInt());
        args.remove(1, 2);
    }
    QList<qint64> sizes;
    for (qsizetype i = 1; i < args.size(); ++i) {
        sizes << args[i].toLongLong();
    }
    if (sizes.isEmpty()) {
        sizes = {25, 100, 400};
    }
    QTemporaryDir dir;
    for (const qint64 size : sizes) {
        benchSize(app.applicationFilePath(), dir, size, runs);
    }
    return 0;
}
