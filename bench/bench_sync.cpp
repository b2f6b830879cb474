// Two measurements of syncNotes, each against a reference in the same run (min and median of
// several runs, and their ratio):
// - the first sync of a root of Markdown notes, against a program that reads the same files,
//   inserts them in one transaction with SQLite's C API into a table with the same indexes and
//   writes a record of them as JSON (every step's result checked);
// - a refresh pass (the walk and the sync) of a root of files in which nothing changed, against
//   `find ROOT -type f -printf '%s %T@\n'` (a walk that looks at each file);
// - the sync after the sync's own record (index.json) was lost, of 3,000 notes of 24 KB, against
//   the first sync of the same root.
//
//   bench_sync [files=100000] [notes=5000] [runs=5]
#include "db/database.h"
#include "platform/platform.h"
#include "workspace/workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace quorvia;

namespace {

// Both figures need at least one value, so the benchmark must run with runs of 1 or more. For an
// even number of values the median is the upper middle one: index 2 of four.
struct Times {
    QList<double> values;
    double min() const { return *std::min_element(values.begin(), values.end()); }
    double median() const {
        QList<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

// Each ratio is our figure divided by the reference's, so above 1 means slower: medians of 2.0 s
// and 0.5 s print 4.0. The two minimums may come from different runs.
void report(const char* what, const Times& ours, const char* reference, const Times& theirs) {
    std::printf("%s: ours min %.3f s median %.3f s; %s min %.3f s median %.3f s; ratio min %.1f median %.1f\n", what,
                ours.min(), ours.median(), reference, theirs.min(), theirs.median(), ours.min() / theirs.min(),
                ours.median() / theirs.median());
}

// A fresh root below the profile folder.
QCoro::Task<ManagedWorkspace> freshRoot(QString name) {
    co_return co_await ManagedWorkspace::create(name);
}

// Writes the notes 100 to a folder. referenceImport depends on their form: a first line that
// starts with "# " and ends in a newline. With bodyBytes at 0 the shared body stays empty;
// otherwise it grows line by line until it reaches that size, so it can end slightly above.
void writeNotes(const ManagedWorkspace& ws, int notes, qsizetype bodyBytes = 0) {
    QByteArray body;
    while (body.size() < bodyBytes) {
        body += QStringLiteral("본문 회의 기록 meeting notes %1\n").arg(body.size()).toUtf8();
    }
    for (int i = 0; i < notes; ++i) {
        const QString folder = ws.folder(QStringLiteral("MD")) + QStringLiteral("/f%1").arg(i / 100);
        if (i % 100 == 0) {
            QDir().mkpath(folder);
        }
        QFile file(folder + QStringLiteral("/note%1.md").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("# 노트 %1\n본문 첫 줄\n둘째 줄 %1\n").arg(i).toUtf8() + body);
    }
}

// Stops the benchmark when the reference's own work fails: a failed reference would flatter us.
void check(sqlite3* db, int code, int wanted = SQLITE_OK) {
    if (code != wanted) {
        std::fprintf(stderr, "reference failed: %s\n", db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
        std::exit(1);
    }
}

void exec(sqlite3* db, const char* sql) { check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr)); }

// The work of a first sync done directly: reads every Markdown file below `folder`, inserts it in
// one transaction into a table with the notes' indexes (by source, by update, the trigram text
// index), and writes a record of each file's size and time as index.json.
void referenceImport(const QString& folder, const QString& file) {
    sqlite3* db = nullptr;
    check(nullptr, sqlite3_open(platform::sqliteFileName(file).constData(), &db));
    exec(db, "CREATE TABLE IF NOT EXISTS notes (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, "
             "content TEXT NOT NULL, content_html TEXT NOT NULL, created INTEGER, updated INTEGER, "
             "tags TEXT NOT NULL DEFAULT '', source_file TEXT NOT NULL)");
    exec(db, "CREATE INDEX IF NOT EXISTS notes_by_source ON notes (source_file)");
    exec(db, "CREATE INDEX IF NOT EXISTS notes_by_update ON notes (updated, id)");
    exec(db, "CREATE VIRTUAL TABLE IF NOT EXISTS notes_index USING fts5(title, content, tags, content='notes', "
             "content_rowid='id', tokenize='trigram', detail=none, columnsize=0)");
    exec(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* index = nullptr;
    check(db, sqlite3_prepare_v2(db, "INSERT INTO notes (title, content, content_html, updated, source_file) "
                                     "VALUES (?, ?, '', ?, ?)", -1, &insert, nullptr));
    check(db, sqlite3_prepare_v2(db, "INSERT INTO notes_index (rowid, title, content, tags) VALUES (?, ?, ?, '')", -1,
                                 &index, nullptr));
    QJsonObject record;
    QDirIterator it(folder, {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "reference failed: %s\n", qPrintable(source.errorString()));
            std::exit(1);
        }
        const QByteArray text = source.readAll();
        const QFileInfo info(path);
        const qint64 modified = info.lastModified().toMSecsSinceEpoch();
        const qsizetype newline = text.indexOf('\n');
        const QByteArray utf8Path = path.toUtf8();
        sqlite3_bind_text(insert, 1, text.constData() + 2, int(newline - 2), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, text.constData() + newline + 1, int(text.size() - newline - 1), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, modified);
        sqlite3_bind_text(insert, 4, utf8Path.constData(), int(utf8Path.size()), SQLITE_TRANSIENT);
        check(db, sqlite3_step(insert), SQLITE_DONE);
        check(db, sqlite3_reset(insert));
        sqlite3_bind_int64(index, 1, sqlite3_last_insert_rowid(db));
        sqlite3_bind_text(index, 2, text.constData() + 2, int(newline - 2), SQLITE_TRANSIENT);
        sqlite3_bind_text(index, 3, text.constData() + newline + 1, int(text.size() - newline - 1), SQLITE_TRANSIENT);
        check(db, sqlite3_step(index), SQLITE_DONE);
        check(db, sqlite3_reset(index));
        record.insert(path, QJsonObject{{QStringLiteral("size"), info.size()}, {QStringLiteral("modified"), modified}});
    }
    check(db, sqlite3_finalize(insert));
    check(db, sqlite3_finalize(index));
    exec(db, "COMMIT");
    check(db, sqlite3_close(db));
    QFile json(QFileInfo(file).dir().filePath(QStringLiteral("reference-index.json")));
    const QByteArray bytes = QJsonDocument(record).toJson(QJsonDocument::Compact);
    if (!json.open(QIODevice::WriteOnly) || json.write(bytes) != bytes.size() || !json.flush()) {
        std::fprintf(stderr, "reference failed: %s\n", qPrintable(json.errorString()));
        std::exit(1);
    }
}

// Runs a reference program to its end; stops the benchmark when it fails.
void runChecked(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "reference failed: %s exited with %d\n", qPrintable(program), process.exitCode());
        std::exit(1);
    }
}

QCoro::Task<void> firstSync(int notes, int runs) {
    Times ours;
    Times reference;
    for (int run = 0; run < runs; ++run) {
        // A root of its own for each run makes each sync a first one; in a reused root the notes
        // would be known already.
        const ManagedWorkspace ws = co_await freshRoot(QStringLiteral("First%1").arg(run));
        writeNotes(ws, notes);
        const AppDatabase db = AppDatabase::atPath(ws.notesDatabase());
        QElapsedTimer timer;
        timer.start();
        const QStringList errors = co_await ws.syncNotes(db);
        ours.values << timer.nsecsElapsed() / 1e9;
        co_await db.close();
        const QString file = ws.metadata() + QStringLiteral("/reference.sqlite");
        timer.restart();
        referenceImport(ws.folder(QStringLiteral("MD")), file);
        reference.values << timer.nsecsElapsed() / 1e9;
        if (!errors.isEmpty()) {
            std::printf("%lld errors\n", static_cast<long long>(errors.size()));
        }
    }
    report(qPrintable(QStringLiteral("first sync of %1 Markdown notes").arg(notes)), ours, "read + insert in one transaction",
           reference);
}

void writeFiles(const ManagedWorkspace& ws, int files) {
    // 100 files a folder, spread over the categories; every twentieth is a Markdown note.
    const QStringList categories = ManagedWorkspace::categories();
    for (int i = 0; i < files; ++i) {
        const QString folder = ws.folder(categories[(i / 100) % categories.size()]) + QStringLiteral("/f%1").arg(i / 100);
        if (i % 100 == 0) {
            QDir().mkpath(folder);
        }
        // The PDFs are created empty, as opening for writing is enough to make the file. File 240
        // becomes note240.md in folder f2, and file 241 becomes file241.pdf beside it.
        QFile file(folder + (i % 20 == 0 ? QStringLiteral("/note%1.md").arg(i) : QStringLiteral("/file%1.pdf").arg(i)));
        file.open(QIODevice::WriteOnly);
        if (i % 20 == 0) {
            file.write("# Note\nbody\n");
        }
    }
}

QCoro::Task<void> unchangedSync(int files, int runs) {
    const ManagedWorkspace ws = co_await freshRoot(QStringLiteral("Unchanged"));
    writeFiles(ws, files);
    const AppDatabase db = AppDatabase::atPath(ws.notesDatabase());
    co_await ws.syncNotes(db);
    Times ours;
    Times find;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        // What a refresh pass (F5) does: one walk for the file view, the folders and the notes.
        RootScan scan = co_await ws.walkRoot();
        co_await ws.syncNotes(db, std::move(scan));
        ours.values << timer.nsecsElapsed() / 1e9;
        timer.restart();
        // A walk that looks at each file's size and time, as the sync's record compares them.
        runChecked(QStringLiteral("find"), {ws.root(), QStringLiteral("-type"), QStringLiteral("f"),
                                            QStringLiteral("-printf"), QStringLiteral("%s %T@\\n")});
        find.values << timer.nsecsElapsed() / 1e9;
    }
    report(qPrintable(QStringLiteral("refresh pass (walk and sync) of %1 unchanged files").arg(files)), ours,
           "find -type f -printf '%s %T@\\n'", find);
    co_await db.close();
}

QCoro::Task<void> lostIndexSync(int runs) {
    Times again;
    Times first;
    for (int run = 0; run < runs; ++run) {
        const ManagedWorkspace ws = co_await freshRoot(QStringLiteral("Lost%1").arg(run));
        writeNotes(ws, 3000, 24 * 1024);
        const AppDatabase db = AppDatabase::atPath(ws.notesDatabase());
        QElapsedTimer timer;
        timer.start();
        co_await ws.syncNotes(db);
        first.values << timer.nsecsElapsed() / 1e9;
        // The database and its notes stay; just the record goes. The next sync therefore meets
        // files whose rows exist already, which is the case to measure against the first.
        QFile::remove(ws.notesIndex());
        timer.restart();
        const QStringList errors = co_await ws.syncNotes(db);
        again.values << timer.nsecsElapsed() / 1e9;
        if (!errors.isEmpty()) {
            std::printf("%lld errors\n", static_cast<long long>(errors.size()));
        }
        co_await db.close();
    }
    report("sync of 3000 notes of 24 KB after index.json was lost", again, "their first sync", first);
}

QCoro::Task<void> run(int files, int notes, int runs) {
    // The profile must outlive the three measurements, whose roots lie below it, and the variables
    // must be set before the first root is created. Each measurement is awaited before the next
    // starts, so they do not compete.
    QTemporaryDir profile;
    qputenv("USERPROFILE", profile.path().toUtf8());
    qputenv("LOCALAPPDATA", profile.filePath(QStringLiteral("local")).toUtf8());
    co_await firstSync(notes, runs);
    co_await unchangedSync(files, runs);
    co_await lostIndexSync(runs);
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv) {
    platform::prepareProcess();
    QCoreApplication app(argc, argv);
    // Arguments are positional: setting runs means giving files and notes too. Text that is no
    // number becomes 0.
    const int files = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int notes = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5000;
    const int runs = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 5;
    QTimer::singleShot(0, [files, notes, runs] { run(files, notes, runs); });
    return app.exec();
}
