// Responsiveness of the main screen on a root of 100,000 files (or a million) of which a tenth
// are notes: the longest stall of the UI thread's event loop, the time and the resident memory
// while a full refresh (F5) runs, against `find -type f -printf '%s %T@\n'` in the same run; the
// time from each key typed into each search field until its rows show (the next key waits for
// them), against `grep -F -i` over the list of paths; then the stall while a 20 MB Markdown file
// opens in the preview and while keys are typed with it shown.
//
//   QT_QPA_PLATFORM=offscreen bench_ui [files=100000] [notes=files/10]
#include "db/database.h"
#include "db/notes_db.h"
#include "documents/document_indexer.h"
#include "documents/extractor.h"
#include "shell/managed_folder_shell.h"
#include "shell/path_list_models.h"
#include "shell/shell_controller.h"
#include "shell/preview_pane.h"
#include "notes_page/home_page.h"
#include "notes/notes_list_model.h"
#include "platform/platform.h"
#include "proc_status.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace quorvia;

namespace {

// Measures the longest gap between ticks of a 5 ms timer, less the 5 ms.
class StallMeter : public QObject {
public:
    StallMeter() {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
            peakKb_ = std::max(peakKb_, bench::statusKilobytes("VmRSS:"));
        });
    }
    void start() {
        clock_.start();
        last_ = 0;
        longest_ = 0;
        peakKb_ = 0;
        timer_.start();
    }
    // The most memory resident at a tick since start.
    qint64 peakMb() const { return peakKb_ / 1024; }
    double stopMs() {
        timer_.stop();
        return std::max<qint64>(0, longest_ - 5'000'000) / 1e6;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    qint64 peakKb_ = 0;
};

qint64 residentMb() { return bench::statusKilobytes("VmRSS:") / 1024; }

// Runs the event loop until `done`; the stall meter's timer wakes it at least every 5 ms, work
// finished on a worker at once.
void waitUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
}

// Runs a reference program to its end and returns its seconds; stops the benchmark when it fails.
double timeProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit
        || (process.exitCode() != 0 && !(program == u"grep" && process.exitCode() == 1))) {
        std::fprintf(stderr, "reference failed: %s exited with %d\n", qPrintable(program), process.exitCode());
        std::exit(1);
    }
    return timer.nsecsElapsed() / 1e6;
}

// A Markdown file of `megabytes` in the preview: lines of 70 bytes, or one line without a break.
void measurePreview(const ManagedWorkspace& ws, ManagedFolderShell& shell, StallMeter& meter, qint64 megabytes,
                    bool oneLine) {
    const QString markdown = ws.folder(QStringLiteral("MD")) + QStringLiteral("/large%1.md").arg(oneLine);
    QFile large(markdown);
    large.open(QIODevice::WriteOnly);
    QByteArray line = QStringLiteral("## 제목 줄 — 본문 텍스트 lorem ipsum dolor sit amet 1234567890\n").toUtf8();
    if (oneLine) {
        line.chop(1);
        line += ' ';
    }
    for (qint64 written = 0; written < megabytes * 1'000'000; written += line.size()) {
        large.write(line);
    }
    large.close();
    shell.selectCategory(QStringLiteral("MD"));
    QTest::qWait(1000);
    auto* pane = shell.findChild<PreviewPane*>();
    meter.start();
    QElapsedTimer timer;
    timer.start();
    QCoro::waitFor(shell.open(markdown));
    const qint64 opened = timer.elapsed();
    waitUntil([&] { return pane->complete() && shell.preview().size() > 1'000'000; });
    const qint64 complete = timer.elapsed();
    std::printf("%lld MB Markdown preview%s: stall %.1f ms, read and first part shown %lld ms, all of it in %lld ms\n",
                static_cast<long long>(megabytes), oneLine ? " on one line" : "", meter.stopMs(),
                static_cast<long long>(opened), static_cast<long long>(complete));
}

// Keys typed into the file search beside a large preview, each after the list of the one before.
void measureTypingBesidePreview(ManagedFolderShell& shell, QLineEdit* search, StallMeter& meter) {
    bool shown = false;
    const QMetaObject::Connection connection =
        QObject::connect(&shell, &ManagedFolderShell::fileListShown, [&] { shown = true; });
    meter.start();
    for (const QChar c : QStringLiteral("large")) {
        shown = false;
        QTest::keyClick(search, c.toLatin1());
        waitUntil([&] { return shown; });
    }
    QObject::disconnect(connection);
    std::printf("keys typed with the preview shown: stall %.1f ms\n", meter.stopMs());
}

} // namespace

int main(int argc, char** argv) {
    platform::prepareProcess();
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The document helper of the build, beside the application in an installed tree.
    DocumentExtractor::setDefaultProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/../quorvia-extract"));
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int noteCount = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : count / 10;
    QTemporaryDir profile;
    qputenv("USERPROFILE", profile.path().toUtf8());
    qputenv("LOCALAPPDATA", profile.filePath(QStringLiteral("local")).toUtf8());
    const ManagedWorkspace ws = ManagedWorkspace::createBlocking(QStringLiteral("Quorvia"));
    const QStringList categories = ManagedWorkspace::categories();
    QList<NotesCompanion> notes;
    const AppDatabase db = AppDatabase::atPath(ws.notesDatabase());
    for (int i = 0; i < count; ++i) {
        const QString folder = ws.folder(categories[(i / 100) % categories.size()]) + QStringLiteral("/f%1").arg(i / 100);
        if (i % 100 == 0) {
            QDir().mkpath(folder);
        }
        const QString path = folder + QStringLiteral("/file%1.pdf").arg(i);
        QFile(path).open(QIODevice::WriteOnly);
        if (i >= noteCount) {
            continue;
        }
        notes << NotesCompanion::insert(QStringLiteral("노트 %1").arg(i), QStringLiteral("본문 %1 meeting 회의").arg(i), QString(),
                                        path, std::nullopt, QDateTime::fromSecsSinceEpoch(1'600'000'000 + i));
        if (notes.size() == 1000) {
            QCoro::waitFor(db.insertNotes(notes));
            notes.clear();
        }
    }
    QCoro::waitFor(db.insertNotes(notes));
    notes.clear();
    setDb(db);
    // The path list that grep searches, as the file view's search sees the paths.
    const QString pathList = profile.filePath(QStringLiteral("paths.txt"));
    {
        QFile list(pathList);
        list.open(QIODevice::WriteOnly);
        for (const QString& path : ws.scanBlocking()) {
            list.write(path.mid(ws.root().size() + 1).toUtf8() + '\n');
        }
    }

    StallMeter meter;
    QElapsedTimer construction;
    construction.start();
    ManagedFolderShell shell(ws, QString());
    std::printf("main screen created in %lld ms (folders are watched from a worker)\n",
                static_cast<long long>(construction.elapsed()));
    shell.resize(1280, 800);
    shell.show();
    NotesListModel* notesList = shell.homePage()->controller()->list();
    waitUntil([&] { return notesList->listed(); });
    const qint64 listedAt = construction.elapsed();
    waitUntil([&] { return notesList->count() == noteCount; });
    std::printf("notes page (%d notes): first page %lld ms and count %lld ms after the screen was made\n", noteCount,
                static_cast<long long>(listedAt), static_cast<long long>(construction.elapsed()));
    waitUntil([&] { return shell.files().size() == count && shell.idle(); });
    QTest::qWait(3000);
    std::printf("resident settled: %lld MB\n", residentMb());
    std::printf("the walk's list (names, folders, sizes and times, search keys): %lld MB, %lld bytes a file\n",
                static_cast<long long>(shell.files().bytes() >> 20),
                static_cast<long long>(shell.files().bytes() / std::max<qsizetype>(1, shell.files().size())));

    // A full refresh pass (F5), nothing changed: until the pass ends, the notes sync included.
    QElapsedTimer timer;
    for (int run = 0; run < 2; ++run) {
        const int passes = shell.passes();
        // The contents index may still read its first list meanwhile (in the background).
        const QString indexing = shell.controller()->documents()->progressLine();
        meter.start();
        timer.start();
        QTest::keyClick(&shell, Qt::Key_F5);
        waitUntil([&] { return shell.passes() > passes && shell.idle(); });
        const qint64 refreshed = timer.elapsed();
        const double stall = meter.stopMs();
        const double find = timeProgram(QStringLiteral("find"), {ws.root(), QStringLiteral("-type"), QStringLiteral("f"),
                                                                 QStringLiteral("-printf"), QStringLiteral("%s %T@\\n")});
        std::printf("F5 over %d files: %lld ms (find -printf %.0f ms, ratio %.2f); UI stall %.1f ms; resident during "
                    "it up to %lld MB%s\n",
                    count, static_cast<long long>(refreshed), find, refreshed / find, stall, meter.peakMb(),
                    indexing.isEmpty() ? "" : qPrintable(QStringLiteral(" (while %1)").arg(indexing)));
    }
    QTest::qWait(3000);
    std::printf("resident settled after F5: %lld MB\n", residentMb());

    // Typing into the file view's search field.
    shell.selectCategory(QStringLiteral("PDF"));
    // The rows as the model holds them: a list of a million paths is not made per look.
    FileListModel* rows = shell.controller()->fileList();
    waitUntil([&] { return rows->rowCount() > 0; });
    QTest::qWait(3000);
    auto* search = shell.findChild<QLineEdit*>();
    for (QLineEdit* field : shell.findChildren<QLineEdit*>()) {
        if (field->placeholderText() == QStringLiteral("루트 안 파일명·경로 검색")) {
            search = field;
        }
    }
    bool listShown = false;
    QObject::connect(&shell, &ManagedFolderShell::fileListShown, [&] { listShown = true; });
    // What each prefix of the search should list: the PDF files of the root whose path holds it.
    QStringList pdfs;
    for (const QString& path : shell.files().paths()) {
        if (path.endsWith(QStringLiteral(".pdf"))) {
            pdfs << path.mid(ws.root().size() + 1).toLower();
        }
    }
    // The key's own drawing, then the one with its rows (equal in number, for some keys, to those before).
    int redraws = 0;
    QObject::connect(&shell, &ManagedFolderShell::redrawn, [&] { ++redraws; });
    const QString typed = QStringLiteral("file12");
    meter.start();
    double slowest = 0;
    for (qsizetype k = 1; k <= typed.size(); ++k) {
        const QString prefix = typed.left(k);
        const qsizetype expected = std::count_if(pdfs.begin(), pdfs.end(), [&](const QString& p) { return p.contains(prefix); });
        listShown = false;
        redraws = 0;
        timer.restart();
        QTest::keyClick(search, typed[k - 1].toLatin1());
        // The first rows: the list of this key, before the file-system test.
        waitUntil([&] {
            if (timer.elapsed() > 10000) {
                std::fprintf(stderr, "waiting for '%s': query '%s', %d drawings, %lld rows of %lld\n", qPrintable(prefix),
                             qPrintable(shell.query()), redraws, static_cast<long long>(rows->rowCount()),
                             static_cast<long long>(expected));
                std::exit(1);
            }
            return shell.query() == prefix && redraws >= 2 && rows->rowCount() == expected
                && (expected == 0 || rows->fileRows().constFirst().path.toLower().contains(prefix));
        });
        const double firstRows = timer.nsecsElapsed() / 1e6;
        waitUntil([&] { return listShown; });
        const double checked = timer.nsecsElapsed() / 1e6;
        const double grep = timeProgram(QStringLiteral("grep"), {QStringLiteral("-F"), QStringLiteral("-i"), QStringLiteral("-c"),
                                                                 prefix, pathList});
        slowest = std::max(slowest, firstRows);
        std::printf("file search '%s' (%lld rows): first rows %.1f ms, checked %.1f ms; grep -F -i %.1f ms (ratio %.2f)\n",
                    qPrintable(prefix), static_cast<long long>(expected), firstRows, checked, grep, firstRows / grep);
    }
    std::printf("file search over %d files: stall %.1f ms, slowest first rows %.1f ms; resident %lld MB\n", count,
                meter.stopMs(), slowest, residentMb());

    // Typing into the notes search field.
    shell.selectCategory(QStringLiteral("ENEX"));
    HomePage* page = shell.homePage();
    waitUntil([&] { return page->controller()->list()->count() == noteCount; });
    QTest::qWait(3000);
    QLineEdit* notesSearch = page->findChild<QLineEdit*>();
    NotesListModel* list = page->controller()->list();
    bool rowsRead = false;
    QObject::connect(list, &NotesListModel::rowsRead, [&] { rowsRead = true; });
    meter.start();
    for (const QChar c : QStringLiteral("12345")) {
        rowsRead = false;
        timer.restart();
        QTest::keyClick(notesSearch, c.toLatin1());
        waitUntil([&] { return rowsRead && !list->reading(); });
    }
    waitUntil([&] {
        return !page->scopedNotes().isEmpty() && page->scopedNotes().size() < 100
            && page->scopedNotes().constFirst().title.contains(QStringLiteral("12345"));
    });
    const qint64 shown = timer.elapsed();
    QTest::qWait(2000);
    std::printf("notes search '12345' over %d notes: stall %.1f ms, list shown %lld ms after the last key (%lld notes)\n",
                noteCount, meter.stopMs(), static_cast<long long>(shown), static_cast<long long>(page->scopedNotes().size()));

    // A term that every note holds, three keys 150 ms apart: each key's search gives way to the next.
    notesSearch->clear();
    waitUntil([&] { return list->count() == noteCount; });
    QTest::qWait(1000);
    meter.start();
    for (const QChar c : QStringLiteral("mee")) {
        if (c != u'm') {
            QTest::qWait(150);
        }
        rowsRead = false;
        QTest::keyClick(notesSearch, c.toLatin1());
        timer.restart();
    }
    waitUntil([&] { return rowsRead && !list->reading(); });
    const qint64 firstPage = timer.elapsed();
    waitUntil([&] { return !list->counting(); });
    const qint64 counted = timer.elapsed();
    std::printf("notes search 'mee' typed 150 ms a key over %d notes: stall %.1f ms, first page %lld ms and count %lld ms "
                "after the last key (%lld rows read)\n",
                noteCount, meter.stopMs(), static_cast<long long>(firstPage), static_cast<long long>(counted),
                static_cast<long long>(list->notes().size()));

    std::printf("resident after the searches: %lld MB\n", bench::statusKilobytes("VmRSS:") / 1024);
    measurePreview(ws, shell, meter, 20, false);
    measureTypingBesidePreview(shell, search, meter);
    measurePreview(ws, shell, meter, 10, true);
    return 0;
}
