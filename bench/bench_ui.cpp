// Responsiveness of the main screen on a root of 100,000 files with 100,000 notes: the longest
// stall of the UI thread's event loop while a full refresh runs and while a search text is typed
// into each search field, and the time until the list shows the result; then the stall while a
// 20 MB Markdown file opens in the preview and while keys are typed with it shown.
//
//   QT_QPA_PLATFORM=offscreen bench_ui [files=100000]
#include "db/database.h"
#include "db/notes_db.h"
#include "shell/managed_folder_shell.h"
#include "shell/preview_pane.h"
#include "notes_page/home_page.h"
#include "notes/notes_list_model.h"
#include "platform/platform.h"
#include "proc_status.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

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
        });
    }
    void start() {
        clock_.start();
        last_ = 0;
        longest_ = 0;
        timer_.start();
    }
    double stopMs() {
        timer_.stop();
        return std::max<qint64>(0, longest_ - 5'000'000) / 1e6;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

void waitUntil(const std::function<bool()>& done) {
    while (!done()) {
        QTest::qWait(2);
    }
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

// Keys typed into the file search beside a large preview.
void measureTypingBesidePreview(QLineEdit* search, StallMeter& meter) {
    meter.start();
    for (const QChar c : QStringLiteral("large")) {
        QTest::keyClick(search, c.toLatin1());
        QTest::qWait(80);
    }
    QTest::qWait(500);
    std::printf("keys typed with the preview shown: stall %.1f ms\n", meter.stopMs());
}

} // namespace

int main(int argc, char** argv) {
    platform::prepareProcess();
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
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
        notes << NotesCompanion::insert(QStringLiteral("노트 %1").arg(i), QStringLiteral("본문 %1 meeting 회의").arg(i), QString(),
                                        path, std::nullopt, QDateTime::fromSecsSinceEpoch(1'600'000'000 + i));
        if (notes.size() == 1000) {
            QCoro::waitFor(db.insertNotes(notes));
            notes.clear();
        }
    }
    setDb(db);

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
    waitUntil([&] { return notesList->count() == count; });
    std::printf("notes page: first page %lld ms and count %lld ms after the screen was made; resident %lld MB\n",
                static_cast<long long>(listedAt), static_cast<long long>(construction.elapsed()),
                bench::statusKilobytes("VmRSS:") / 1024);
    waitUntil([&] { return shell.files().size() == count; });
    QTest::qWait(1000);

    // A full refresh pass, nothing changed.
    int passes = shell.passes();
    meter.start();
    QElapsedTimer timer;
    timer.start();
    shell.refresh();
    waitUntil([&] { return shell.passes() > passes && !shell.files().isEmpty(); });
    QTest::qWait(100);
    waitUntil([&] { return timer.elapsed() > 0; });
    std::printf("refresh of %d files: stall %.1f ms\n", count, meter.stopMs());

    // Typing into the file view's search field.
    shell.selectCategory(QStringLiteral("PDF"));
    waitUntil([&] { return !shell.listedFiles().isEmpty(); });
    QTest::qWait(3000);
    auto* search = shell.findChild<QLineEdit*>();
    for (QLineEdit* field : shell.findChildren<QLineEdit*>()) {
        if (field->placeholderText() == QStringLiteral("루트 안 파일명·경로 검색")) {
            search = field;
        }
    }
    bool listShown = false;
    QObject::connect(&shell, &ManagedFolderShell::fileListShown, [&] { listShown = true; });
    meter.start();
    for (const QChar c : QStringLiteral("file12")) {
        listShown = false;
        QTest::keyClick(search, c.toLatin1());
        timer.restart();
        QTest::qWait(80);
    }
    waitUntil([&] { return listShown; });
    std::printf("file search 'file12' over %d files: stall %.1f ms, list shown and checked %lld ms after the last key "
                "(%lld files)\n",
                count, meter.stopMs(), static_cast<long long>(timer.elapsed()),
                static_cast<long long>(shell.listedFiles().size()));

    // Typing into the notes search field.
    shell.selectCategory(QStringLiteral("ENEX"));
    HomePage* page = shell.homePage();
    waitUntil([&] { return page->controller()->list()->count() == count; });
    QTest::qWait(3000);
    QLineEdit* notesSearch = page->findChild<QLineEdit*>();
    meter.start();
    for (const QChar c : QStringLiteral("12345")) {
        QTest::keyClick(notesSearch, c.toLatin1());
        timer.restart();
        QTest::qWait(80);
    }
    waitUntil([&] {
        return !page->scopedNotes().isEmpty() && page->scopedNotes().size() < 100
            && page->scopedNotes().constFirst().title.contains(QStringLiteral("12345"));
    });
    const qint64 shown = timer.elapsed();
    QTest::qWait(2000);
    std::printf("notes search '12345' over %d notes: stall %.1f ms, list shown %lld ms after the last key (%lld notes)\n",
                count, meter.stopMs(), static_cast<long long>(shown), static_cast<long long>(page->scopedNotes().size()));

    // A term that every note holds, three keys 150 ms apart: each key's search gives way to the next.
    NotesListModel* list = page->controller()->list();
    notesSearch->clear();
    waitUntil([&] { return list->count() == count; });
    QTest::qWait(1000);
    bool rowsRead = false;
    QObject::connect(list, &NotesListModel::rowsRead, [&] { rowsRead = true; });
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
                count, meter.stopMs(), static_cast<long long>(firstPage), static_cast<long long>(counted),
                static_cast<long long>(list->notes().size()));

    std::printf("resident after the searches: %lld MB\n", bench::statusKilobytes("VmRSS:") / 1024);
    measurePreview(ws, shell, meter, 20, false);
    measureTypingBesidePreview(search, meter);
    measurePreview(ws, shell, meter, 10, true);
    return 0;
}
