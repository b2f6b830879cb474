/*
 * Checks how a workspace scans its root folder, imports files into it and clears leftover
 * temporaries, using real files in temporary folders. Most of the tests build their own Root, act
 * through its workspace, then compare what is on disk with what the call reported. After many
 * imports the metadata folder is checked as well, because copies are staged there under temporary
 * names. Where a folder could be exchanged for a link in the middle of an operation, a step hook
 * or a FolderSwapper makes that exchange happen while the call runs. Cases the platform cannot
 * provide are skipped rather than failed.
 */
#include "platform/platform.h"
#include "steps.h"
#include "test_support.h"
#include "workspace/workspace.h"

#include <QProcess>
#include <QScopeGuard>
#include <QtTest>



using namespace quorvia;
using quorvia::test::failure;

namespace {

// A temporary root whose listings are cut down to relative names, so that expected values can be
// written as plain literals.
struct Root : test::TemporaryRoot {
    // Waits for the asynchronous scan and keeps its order, so callers can check the sorting too.
    // An error in the scan passes through to the caller, which scanOfAGoneRootFails relies on.
    QStringList scan() const {
        QStringList relative;
        for (const QString& path : test::await(ws.scan())) {
            // Drops the root and the separator after it: with the root "/r", mid(3) turns
            // "/r/DOC/a.pdf" into "DOC/a.pdf". Forward slashes keep the expected lists the same on
            // every platform.
            relative << QDir::fromNativeSeparators(path.mid(ws.root().size() + 1));
        }
        return relative;
    }
    // Hidden is needed because some temporaries begin with a dot and would otherwise be missed.
    // Folders are not listed.
    QStringList metadataFiles() const { return QDir(ws.metadata()).entryList(QDir::Files | QDir::Hidden); }
};

} // namespace

class FilesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Case decides the order here: by code point "B.pdf" would come before "a.pdf", but the list
    // must have a.pdf first. Names that begin with a dot are left out, whether they are files or
    // folders on the way to a file.
    void scanListsRegularFilesInCaseInsensitiveOrder() {
        Root r;
        // An empty root gives an empty list, not an error.
        QCOMPARE(r.scan(), QStringList{});
        r.file(QStringLiteral("DOC/B.pdf"));
        r.file(QStringLiteral("DOC/a.pdf"));
        r.file(QStringLiteral("ENEX/x.enex"));
        r.file(QStringLiteral("DOC/.gitignore"));
        r.file(QStringLiteral("PDF/.hidden/inside.pdf"));
        r.file(QStringLiteral(".quorvia/notes.sqlite"));
        r.file(QStringLiteral("MD/깊은/폴더/note.md"));
        r.file(QStringLiteral("MD/Zeta.md"));
        QDir().mkpath(r.profile.path(QStringLiteral("outside")));
        test::writeFile(r.profile.path(QStringLiteral("outside/secret.pdf")), "s");
        // Three links that would each add entries if followed: an outside folder would bring in
        // secret.pdf, the link to MD would list its notes a second time, and the file link would
        // repeat a.pdf.
        QUORVIA_SYMLINK(r.profile.path(QStringLiteral("outside")), r.at(QStringLiteral("PDF/out")));
        QUORVIA_SYMLINK(r.at(QStringLiteral("MD")), r.at(QStringLiteral("PDF/md-again")));
        QUORVIA_SYMLINK(r.at(QStringLiteral("DOC/a.pdf")), r.at(QStringLiteral("PDF/a-link.pdf")));
        QCOMPARE(r.scan(), (QStringList{"DOC/a.pdf", "DOC/B.pdf", "ENEX/x.enex", "MD/Zeta.md",
                                        QStringLiteral("MD/깊은/폴더/note.md")}));
    }

    // The walk's list keeps, for each file, what its own look found and the key a search compares.
    void theWalkKeepsEachFilesSizeTimeAndSearchKey() {
        // Compares the recorded values with a fresh look at each file, so a value stored under the
        // wrong index shows up. The names cover spaces, Korean text, nested folders and a file
        // directly in the root.
        Root r;
        const QStringList written{QStringLiteral("PDF/사업 계획서.pdf"), QStringLiteral("DOC/Report 2024.docx"),
                                  QStringLiteral("top.txt"), QStringLiteral("MD/깊은/폴더/노트.md")};
        for (qsizetype n = 0; n < written.size(); ++n) {
            // Sizes are 0, 10, 20 and 30 bytes: all different, so swapped entries cannot pass, and
            // one file is empty.
            r.file(written[n], QByteArray(static_cast<int>(10 * n), 'x'));
        }
        // One file gets a fixed old time, so that its recorded time cannot be mistaken for the
        // moment the test ran. QFile can set a time only while the file is open.
        QFile dated(r.at(written[1]));
        QVERIFY(dated.open(QIODevice::ReadWrite));
        QVERIFY(dated.setFileTime(QDateTime::fromSecsSinceEpoch(1'600'000'000), QFileDevice::FileModificationTime));
        // Closed before the scan, so the walk sees the final time.
        dated.close();
        const ScannedFiles files = r.ws.scanRootBlocking({}).files;
        QCOMPARE(files.size(), written.size());
        for (const QString& relative : written) {
            const QString path = r.at(relative);
            // indexOf takes the absolute path. The index it returns is valid for all the per-file
            // getters below.
            const qsizetype i = files.indexOf(path);
            QVERIFY2(i >= 0, qPrintable(relative));
            QCOMPARE(files.path(i), path);
            QCOMPARE(files.relativePath(i), rules().relative(r.ws.root(), path));
            QCOMPARE(files.name(i).toString(), rules().basename(path));
            const platform::FileStatus status = platform::fileStatus(path);
            QCOMPARE(files.fileSize(i), status.size);
            QCOMPARE(files.modifiedMicros(i), status.modifiedMicros);
            // The key is built from the path relative to the root, not from the name alone, so
            // folder names take part in a search.
            QCOMPARE(files.key(i).toString(), SearchKey::of(rules().relative(r.ws.root(), path)).text);
        }
        // 1,600,000,000 seconds are 1,600,000,000,000,000 microseconds, which needs 64 bits; hence
        // the qint64 before the multiplication.
        QCOMPARE(files.modifiedMicros(files.indexOf(r.at(written[1]))), qint64{1'600'000'000} * 1'000'000);
        QCOMPARE(files.indexOf(r.at(QStringLiteral("PDF/없는.pdf"))), -1);
        QVERIFY(files.bytes() > 0);
    }

    // A missing root must be an error that names the folder. An empty list would look the same as
    // a root without files.
    void scanOfAGoneRootFails() {
        Root r;
        QVERIFY(QDir(r.ws.root()).removeRecursively());
        QVERIFY(failure([&] { r.scan(); }).contains(r.ws.root()));
    }

    // Number 1 stands for the unchanged name. From 2 on the number goes before the last dot, so
    // "a.tar.gz" becomes "a.tar (2).gz"; a dot at the very start does not begin an extension, so
    // ".profile" gets the number at its end.
    void candidateNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("second");
        QTest::newRow("extension") << "report.pdf" << "report (2).pdf";
        QTest::newRow("two dots") << "a.tar.gz" << "a.tar (2).gz";
        QTest::newRow("no extension") << "README" << "README (2)";
        QTest::newRow("only a leading dot") << ".profile" << ".profile (2)";
    }
    void candidateNames() {
        QFETCH(QString, name);
        QFETCH(QString, second);
        QCOMPARE(ManagedWorkspace::candidateName(name, 1), name);
        QCOMPARE(ManagedWorkspace::candidateName(name, 2), second);
    }

    // The two existing files differ from the source in content, so neither can be taken for an
    // earlier import of it, and the search goes on to "(3)".
    void importTakesTheNextFreeNameAndNeverOverwrites() {
        Root r;
        const QString source = r.profile.path(QStringLiteral("report.pdf"));
        test::writeFile(source, "new content");
        r.file(QStringLiteral("PDF/report.pdf"), "first");
        r.file(QStringLiteral("PDF/report (2).pdf"), "second");
        const QString target = test::await(r.ws.importFile(source, QStringLiteral("PDF"))).file;
        QCOMPARE(target, r.at(QStringLiteral("PDF/report (3).pdf")));
        QCOMPARE(test::readFile(target), QByteArray("new content"));
        QCOMPARE(test::readFile(r.at(QStringLiteral("PDF/report.pdf"))), QByteArray("first"));
        // The source must still be there unchanged: an import copies, it does not move.
        QCOMPARE(test::readFile(source), QByteArray("new content"));
        // No temporary may remain in the metadata folder after a successful copy.
        QCOMPARE(r.metadataFiles(), QStringList{});

        // A name taken by a folder or a dangling link counts as taken too.
        const QString readme = r.profile.path(QStringLiteral("README"));
        test::writeFile(readme, "r");
        QDir().mkpath(r.at(QStringLiteral("DOC/README")));
        QCOMPARE(test::await(r.ws.importFile(readme, QStringLiteral("DOC"))).file, r.at(QStringLiteral("DOC/README (2)")));
    }

    // The file stays where it is, in MP3, even though PDF was asked for: being inside the root
    // outweighs the requested folder.
    void importOfAFileInsideTheRootCopiesNothing() {
        Root r;
        r.file(QStringLiteral("MP3/song.mp3"));
        const ImportedFile imported = test::await(r.ws.importFile(r.at(QStringLiteral("MP3/song.mp3")), QStringLiteral("PDF")));
        QCOMPARE(imported.file, r.at(QStringLiteral("MP3/song.mp3")));
        QVERIFY(imported.how == ImportedFile::How::Inside);
        QCOMPARE(QDir(r.at(QStringLiteral("PDF"))).entryList(QDir::Files), QStringList{});
    }

    // The folder's files under the source's name or a candidate name of it, compared by size, then
    // by bytes: "big" stands for 600 KiB of one letter, more than one piece of the comparison.
    void aReImportOfTheSameBytesIsNoNewFile_data() {
        // Each entry of "existing" is written as name=content. "expected" is the name the import
        // must report, and "copied" tells whether a new file may appear.
        QTest::addColumn<QStringList>("existing"); // name=content
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("copied");
        QTest::newRow("same name, same bytes") << QStringList{"report.pdf=abc"} << "abc" << "report.pdf" << false;
        QTest::newRow("same bytes under (2)") << QStringList{"report.pdf=xyz", "report (2).pdf=abc"} << "abc"
                                              << "report (2).pdf" << false;
        // The free "(2)" must not end the search: the same bytes are further on under "(3)", so no
        // copy is made.
        QTest::newRow("same bytes under (3), (2) free") << QStringList{"report.pdf=xyz", "report (3).pdf=abc"} << "abc"
                                                        << "report (3).pdf" << false;
        // Both contents have three bytes, so size cannot tell them apart and only the comparison
        // of bytes can.
        QTest::newRow("same name, other bytes of the same size") << QStringList{"report.pdf=abd"} << "abc"
                                                                 << "report (2).pdf" << true;
        QTest::newRow("same name, other size") << QStringList{"report.pdf=abcd"} << "abc" << "report (2).pdf" << true;
        // None of these counts as a candidate name for report.pdf: another base name, a number
        // with a leading zero, text after the number, and an extension in other case. Although all
        // hold the same bytes, the file is copied under its own name.
        QTest::newRow("same bytes under another name") << QStringList{"other.pdf=abc", "report (02).pdf=abc",
                                                                      "report (2) copy.pdf=abc", "report (2).PDF=abc"}
                                                       << "abc" << "report.pdf" << true;
        QTest::newRow("large, the same") << QStringList{"report.pdf=big!"} << "big!" << "report.pdf" << false;
        // Both files have 614,401 bytes and differ only in the last one, so a comparison that
        // stopped after the first piece would wrongly call them equal.
        QTest::newRow("large, the last byte differs") << QStringList{"report.pdf=big!"} << "big?" << "report (2).pdf" << true;
        // Two empty files have no bytes to compare and count as the same.
        QTest::newRow("empty, the same") << QStringList{"report.pdf="} << "" << "report.pdf" << false;
    }
    void aReImportOfTheSameBytesIsNoNewFile() {
        QFETCH(QStringList, existing);
        QFETCH(QString, content);
        QFETCH(QString, expected);
        QFETCH(bool, copied);
        auto bytes = [](const QString& text) {
            // "big!" becomes 614,400 times 'x' followed by "!"; any other text is used as it
            // stands.
            return text.startsWith(QStringLiteral("big")) ? QByteArray(600 * 1024, 'x') + text.mid(3).toUtf8() : text.toUtf8();
        };
        Root r;
        for (const QString& entry : existing) {
            // The name is what precedes the first '=', the content everything after it, so
            // "report.pdf=" makes an empty file.
            r.file(QStringLiteral("PDF/") + entry.section(u'=', 0, 0), bytes(entry.section(u'=', 1)));
        }
        const QString source = r.profile.path(QStringLiteral("받은 파일/report.pdf"));
        test::writeFile(source, bytes(content));
        // Taken before the import, so that the final listing can be derived from it: unchanged for
        // a match, one name longer for a copy.
        const QStringList before = QDir(r.at(QStringLiteral("PDF"))).entryList(QDir::Files);

        const ImportedFile imported = test::await(r.ws.importFile(source, QStringLiteral("PDF")));
        QCOMPARE(imported.file, r.at(QStringLiteral("PDF/") + expected));
        QCOMPARE(imported.copied(), copied);
        QVERIFY(imported.how == (copied ? ImportedFile::How::Copied : ImportedFile::How::SameBytes));
        // Holds in both cases: whether the file was found or written, the path returned leads to
        // the source's bytes.
        QCOMPARE(test::readFile(imported.file), bytes(content));
        QStringList after = before;
        if (copied) {
            after << expected;
        }
        after.sort();
        QStringList listed = QDir(r.at(QStringLiteral("PDF"))).entryList(QDir::Files);
        // Both lists go through the same sort, because the order of entryList need not match that
        // of QStringList::sort.
        listed.sort();
        QCOMPARE(listed, after);
        QCOMPARE(r.metadataFiles(), QStringList{});
    }

    void importFailures() {
        Root r;
        const QString source = r.profile.path(QStringLiteral("a.txt"));
        test::writeFile(source, "a");
        // The source is missing as well, yet the error is about the unsupported folder "TXT": the
        // category is checked before the source.
        QCOMPARE(failure([&] { test::await(r.ws.importFile(r.profile.path(QStringLiteral("missing")), QStringLiteral("TXT"))); }),
                 QStringLiteral("Invalid argument(s): 지원하지 않는 형식"));
        // With a valid category the missing source is what fails, and the message must name it.
        // Neither a partial file nor a temporary may be left behind.
        const QString missing = failure([&] { test::await(r.ws.importFile(r.profile.path(QStringLiteral("missing.pdf")), QStringLiteral("PDF"))); });
        QVERIFY2(missing.contains(QStringLiteral("missing.pdf")), qPrintable(missing));
        QCOMPARE(QDir(r.at(QStringLiteral("PDF"))).entryList(QDir::Files), QStringList{});
        QCOMPARE(r.metadataFiles(), QStringList{});

        // The category folder has become a link: refused before anything is copied.
        QVERIFY(QDir(r.at(QStringLiteral("HWP"))).removeRecursively());
        QDir().mkpath(r.profile.path(QStringLiteral("elsewhere")));
        QUORVIA_SYMLINK(r.profile.path(QStringLiteral("elsewhere")), r.at(QStringLiteral("HWP")));
        QVERIFY(failure([&] { test::await(r.ws.importFile(source, QStringLiteral("HWP"))); }).startsWith(QStringLiteral("Bad state: ")));
        // The link's target is still empty, so nothing was written through it.
        QVERIFY(QDir(r.profile.path(QStringLiteral("elsewhere"))).isEmpty());
        QCOMPARE(r.metadataFiles(), QStringList{});
    }

    // Opening a pipe without a writer for reading can block, and reading /dev/zero does not end.
    // If the kind of file were not checked first, these rows would hang instead of failing.
    void sourcesThatAreNoRegularFilesAreRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a pipe without a writer") << "fifo";
        QTest::newRow("an endless device") << "/dev/zero";
        QTest::newRow("a folder") << "folder";
    }
    void sourcesThatAreNoRegularFilesAreRefused() {
        QFETCH(QString, kind);
        Root r;
        // The device row is used as the path itself; for the other two rows the source is replaced
        // by something made in the profile.
        QString source = kind;
        if (kind == u"fifo") {
            // The pipe and the folder are named like a PDF, so it must be their kind and not their
            // name that gets them refused.
            source = r.profile.path(QStringLiteral("pipe.pdf"));
            QUORVIA_SKIP_UNLESS_SUPPORTED(test::os::makeFifo(source));
        } else if (kind == u"folder") {
            source = r.profile.path(QStringLiteral("folder.pdf"));
            QVERIFY(QDir().mkpath(source));
        }
        QCOMPARE(failure([&] { test::await(r.ws.importFile(source, QStringLiteral("PDF"))); }),
                 QStringLiteral("Invalid argument(s): 일반 파일만 가져올 수 있습니다: ") + test::native(source));
        QCOMPARE(QDir(r.at(QStringLiteral("PDF"))).entryList(QDir::Files), QStringList{});
        QCOMPARE(r.metadataFiles(), QStringList{});
    }

    // A write that fails (here past a file size limit, as on a full disk) names the file the
    // user would look for, not our temporary, and leaves neither behind.
    void aFailedWriteNamesTheUsersFile() {
        Root r;
        const QString source = r.profile.path(QStringLiteral("big.pdf"));
        // 256 KiB against a limit of 64 KiB, so the copy starts and then fails partway. The source
        // is written before the limit applies, or writing it would fail too.
        test::writeFile(source, QByteArray(256 * 1024, 'x'));
        QString error;
        {
            // Lives only in this block, so the limit covers the import and nothing after it.
            const test::os::FileSizeLimit limit(64 * 1024);
            QUORVIA_SKIP_UNLESS_SUPPORTED(limit.unsupported());
            error = failure([&] { test::await(r.ws.importFile(source, QStringLiteral("PDF"))); });
        }
        QVERIFY2(error.contains(QStringLiteral("파일을 쓸 수 없습니다: ") + r.at(QStringLiteral("PDF/big.pdf"))), qPrintable(error));
        QVERIFY2(!error.contains(QStringLiteral(".tmp")), qPrintable(error));
        QCOMPARE(QDir(r.at(QStringLiteral("PDF"))).entryList(QDir::Files), QStringList{});
        QCOMPARE(r.metadataFiles(), QStringList{});
    }

    // A copy killed halfway leaves its temporary; the next opening of the root removes it, but
    // never one that belongs to a process still running.
    void temporariesOfEndedRunsAreRemovedAtTheNextOpening() {
        Root r;
        // restore() below is given no root; it opens the one remembered here.
        test::await(r.ws.remember());
        const QString big = r.profile.path(QStringLiteral("big.pdf"));
        {
            QFile file(big);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(qint64(1) << 30)); // sparse: nothing to read from disk, plenty to copy
        }
        QProcess child;
        // The copy runs in a separate program because it has to be killed in the middle, and
        // because its temporary must carry the id of a process that has ended.
        child.start(QStringLiteral(QUORVIA_IMPORT_CHILD), {r.ws.root(), big, QStringLiteral("PDF")});
        QVERIFY(child.waitForStarted());
        const qint64 pid = child.processId();
        QStringList temporaries;
        // Polls until the child's temporary appears, which proves that the copy has begun. The
        // assignment runs on each try and keeps the last listing for the checks below.
        QTRY_VERIFY_WITH_TIMEOUT(!(temporaries = r.metadataFiles().filter(QStringLiteral(".tmp"))).isEmpty(), 20000);
        child.kill();
        QVERIFY(child.waitForFinished());
        // CrashExit shows that the kill met a running child. A normal exit would mean that it had
        // already finished and the test proved nothing.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(r.metadataFiles(), temporaries);
        // The second field between dashes is the writer's process id: "import-1234-00ff.tmp" gives
        // "1234". The removal later depends on it.
        QCOMPARE(temporaries.constFirst().section(u'-', 1, 1), QString::number(pid));

        // Replaced files' temporaries too, and the names earlier versions gave them.
        const QString running = platform::temporaryName(QStringLiteral("index.json"));
        const QString runningImport = QStringLiteral("import-%1-00ff.tmp").arg(QCoreApplication::applicationPid());
        const QStringList ended{QStringLiteral(".index.json-%1-00000000000000ff.tmp").arg(pid),
                                QStringLiteral("import-1700000000123456.tmp"), QStringLiteral(".index.json.Ab3xYz"),
                                QStringLiteral(".legacy-imported.json.q1W2e3")};
        // Ends like one of the older temporaries, but is not the temporary of a file known here,
        // so it must survive.
        const QString notOurs = QStringLiteral("notes.txt.Ab3xYz");
        for (const QString& name : ended + QStringList{running, runningImport, notOurs}) {
            test::writeFile(r.ws.metadata() + u'/' + name, "x");
        }
        // Opening the root is what triggers the removal, so no separate call is made.
        QVERIFY(test::await(ManagedWorkspace::restore()).has_value());
        QStringList kept{running, runningImport, notOurs};
        kept.sort();
        QCOMPARE(r.metadataFiles(), kept);
        // The killed import must not have left a partial file under the final name either.
        QVERIFY(!QFileInfo::exists(r.at(QStringLiteral("PDF/big.pdf"))));
    }

    // A process id that names a running process is its temporary's writer only if that process
    // had started by the time the file was last written: after a restart the ids are handed out
    // again, and yesterday's temporary of id 7 is not today's process 7.
    void temporariesOfReusedProcessIdsAreRemoved_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("writtenBeforeTheProcessStarted");
        QTest::addColumn<bool>("removed");
        // The id of the test program itself: certainly running, so the id alone would protect the
        // file, and only the file's time can make the difference.
        const qint64 pid = QCoreApplication::applicationPid();
        const QString replaced = QStringLiteral(".index.json-%1-00000000000000ff.tmp").arg(pid);
        const QString import = QStringLiteral("import-%1-00ff.tmp").arg(pid);
        // Both shapes of name are tried with both ages, four rows in all, since each shape has its
        // id in another place.
        QTest::newRow("replaced file, written since") << replaced << false << false;
        QTest::newRow("replaced file, a day older than the process") << replaced << true << true;
        QTest::newRow("import, written since") << import << false << false;
        QTest::newRow("import, a day older than the process") << import << true << true;
    }
    void temporariesOfReusedProcessIdsAreRemoved() {
        QFETCH(QString, name);
        QFETCH(bool, writtenBeforeTheProcessStarted);
        QFETCH(bool, removed);
        Root r;
        test::await(r.ws.remember());
        const QString path = r.ws.metadata() + u'/' + name;
        test::writeFile(path, "x");
        const std::optional<qint64> started = platform::processStartedMicros(QCoreApplication::applicationPid());
        QVERIFY(started.has_value());
        // The start time must be in microseconds since the epoch, like the file times it is
        // compared with; a value in the future would point to another unit or clock.
        QVERIFY(*started <= QDateTime::currentMSecsSinceEpoch() * 1000);
        // Dates the file one day before the process started. The start is divided by 1000 because
        // QDateTime takes milliseconds. Otherwise the file keeps its time of writing, which is
        // after the start.
        if (writtenBeforeTheProcessStarted) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::fromMSecsSinceEpoch(*started / 1000).addDays(-1),
                                     QFileDevice::FileModificationTime));
        }
        QVERIFY(test::await(ManagedWorkspace::restore()).has_value());
        QCOMPARE(QFileInfo::exists(path), !removed);
    }

    // The folder swapped for a link to an outside folder between the listing and the removal:
    // the temporary goes from the folder that was listed; the outside file of the same name stays.
    void endedTemporariesAreRemovedFromTheFolderListed() {
        // Works on a bare folder and calls the platform function directly; no workspace is
        // involved.
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("meta"));
        const QString held = dir.filePath(QStringLiteral("held"));
        const QString outside = dir.filePath(QStringLiteral("outside"));
        QUORVIA_SKIP_UNLESS_SUPPORTED(test::linksUnsupported());
        QProcess ended; // a process id that surely belongs to no running process of ours
        // With "-functions" a Qt Test program prints its test names and exits, which gives a real
        // id of a process that has ended.
        ended.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-functions")});
        QVERIFY(ended.waitForStarted());
        const qint64 pid = ended.processId();
        QVERIFY(ended.waitForFinished());
        const QString name = QStringLiteral(".index.json-%1-00000000000000ff.tmp").arg(pid);
        test::writeFile(folder + u'/' + name, "inside");
        test::writeFile(outside + u'/' + name, "outside");
        bool swapped = false;
        // The step is reached after the listing and before the removal. The swap is done once, and
        // "swapped" becomes true only if both the rename and the link worked.
        steps::setHook([&](std::string_view step) {
            if (step == "temporaries.remove" && !swapped) {
                swapped = QDir().rename(folder, held) && QFile::link(outside, folder);
            }
        });
        // The hook holds references to local variables. The guard is declared after them and so
        // clears the hook before they go, also when a check returns early.
        auto unhook = qScopeGuard([] { steps::setHook({}); });
        platform::removeEndedTemporaries(folder);
        // Without this the test would pass even if the step had not been reached.
        QVERIFY(swapped);
        QCOMPARE(test::readFile(outside + u'/' + name), QByteArray("outside"));
        // The file that was listed is gone from the original folder, now reached under its new
        // name.
        QVERIFY(!QFileInfo::exists(held + u'/' + name));
    }

    // The MP4 folder swapped for a link between its making and its output folder's: the output
    // folder is made in the folder that was made, never outside.
    void theOutputFolderIsMadeInTheHeldMp4Folder() {
        Root r;
        const QString mp4 = r.at(QStringLiteral("MP4"));
        const QString held = r.at(QStringLiteral(".held"));
        const QString outside = r.profile.path(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(outside));
        // MP4 must be missing, so that ensureFoldersBlocking makes it anew before it reaches the
        // step for the output folder.
        QVERIFY(QDir(mp4).removeRecursively());
        QUORVIA_SKIP_UNLESS_SUPPORTED(test::linksUnsupported());
        bool swapped = false;
        steps::setHook([&](std::string_view step) {
            if (step == "workspace.output" && !swapped) {
                swapped = QDir().rename(mp4, held) && QFile::link(outside, mp4);
            }
        });
        auto unhook = qScopeGuard([] { steps::setHook({}); });
        r.ws.ensureFoldersBlocking();
        QVERIFY(swapped);
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
        // The output folder is in the MP4 folder that was moved aside, so it was made relative to
        // the open folder and not by looking the path up again.
        QVERIFY(QFileInfo(held + QStringLiteral("/출력")).isDir());
    }

    // Run as a user whom permissions bind: root lists every folder.
    void aFolderThatCannotBeListedIsLeftOut() {
        QUORVIA_SKIP_UNLESS_SUPPORTED(test::os::folderPermissionsUnsupported());
        // The current user is not bound by permissions, so this same test is run again as user
        // 65534 and its exit code becomes the result here. In that run the permissions bind, so it
        // goes on to the checks below.
        if (test::os::permissionsDoNotBind()) {
            if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
                QSKIP("needs setpriv to run as another user");
            }
            QProcess self;
            self.setProcessChannelMode(QProcess::MergedChannels);
            self.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                    QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                                                    QStringLiteral("aFolderThatCannotBeListedIsLeftOut")});
            QVERIFY(self.waitForFinished(60000));
            QVERIFY2(self.exitStatus() == QProcess::NormalExit && self.exitCode() == 0, self.readAll().constData());
            return;
        }
        Root r;
        r.file(QStringLiteral("PDF/a.pdf"));
        r.file(QStringLiteral("PDF/closed/hidden.pdf"));
        r.file(QStringLiteral("PDF/z.pdf"));
        // Without the execute right the folder cannot be entered, so the file inside is out of
        // reach.
        QVERIFY(QFile::setPermissions(r.at(QStringLiteral("PDF/closed")), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // Gives the right back before the Root is removed, since the folder could not be emptied
        // otherwise. Being declared after r, the guard runs first.
        auto reopen = qScopeGuard([&r] { QFile::setPermissions(r.at(QStringLiteral("PDF/closed")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); });
        QCOMPARE(r.scan(), (QStringList{"PDF/a.pdf", "PDF/z.pdf"}));
        QVERIFY(test::await(r.ws.scan()).size() == 2);
        // One closed subfolder must not cost its parent: PDF is still reported as a walked folder.
        QVERIFY(r.ws.scanRootBlocking({}).folders.contains(r.at(QStringLiteral("PDF"))));
    }

    // A folder swapped for a link to an outside folder, again and again while the root is
    // walked: nothing outside is ever listed.
    void aFolderSwappedForALinkIsNeverListedThrough() {
        Root r;
        const QString outside = r.profile.path(QStringLiteral("outside"));
        // Several subfolders on both sides make the walk through "swap" longer, which gives the
        // swap more moments to fall into. Every outside name contains "outside", so one filter
        // finds them all.
        for (int i = 0; i < 10; ++i) {
            r.file(QStringLiteral("MD/swap/in%1/in.md").arg(i));
            test::writeFile(outside + QStringLiteral("/outside-sub%1/only-outside.md").arg(i), "x");
        }
        test::writeFile(outside + QStringLiteral("/only-outside.md"), "x");
        QUORVIA_SKIP_UNLESS_SUPPORTED(test::linksUnsupported());
        test::FolderSwapper swapper(r.at(QStringLiteral("MD/swap")), r.at(QStringLiteral("MD/.held")), outside);
        for (int pass = 0; pass < 300; ++pass) {
            const RootScan scan = r.ws.scanRootBlocking({});
            // Folders are checked along with files: walking into the outside folder would already
            // show there.
            const QStringList listed = scan.files.paths() + scan.folders;
            QVERIFY2(listed.filter(QStringLiteral("outside")).isEmpty(), qPrintable(listed.join(u'\n')));
        }
        // Zero swaps would mean that the walks met no change at all.
        QVERIFY(swapper.stop() > 0);
        // Once stopped, the real folder is back in place and its ten files are listed again.
        QCOMPARE(r.scan().size(), 10);
    }

    // The target folder swapped for a link to an outside folder, again and again while files
    // are imported: imports may fail, but nothing is ever written outside.
    void anImportTargetSwappedForALinkIsNeverWrittenThrough() {
        Root r;
        const QString outside = r.profile.path(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(outside));
        const QString source = r.profile.path(QStringLiteral("a.pdf"));
        test::writeFile(source, "pdf");
        int imported = 0;
        {
            QUORVIA_SKIP_UNLESS_SUPPORTED(test::linksUnsupported());
            test::FolderSwapper swapper(r.at(QStringLiteral("PDF")), r.at(QStringLiteral(".held")), outside);
            // The same source is imported each time, so once a copy exists later rounds can find
            // the same bytes. They count as imported too.
            for (int i = 0; i < 200; ++i) {
                try {
                    r.ws.importFileBlocking(source, QStringLiteral("PDF"));
                    ++imported;
                } catch (const std::exception&) {
                    // Met the swap between its steps: refused.
                }
            }
            QVERIFY(swapper.stop() > 0);
        }
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
        // At least one import must get through; if all were refused, an empty outside folder would
        // prove little.
        QVERIFY(imported > 0);
    }

    // On a taken name the move must fail and leave both files as they were. Once the name is free
    // the same call succeeds and the source is gone.
    void moveNoReplaceRefusesATakenName() {
        QTemporaryDir dir;
        const QString from = dir.filePath(QStringLiteral("from"));
        const QString to = dir.filePath(QStringLiteral("to"));
        test::writeFile(from, "new");
        test::writeFile(to, "old");
        QVERIFY(!failure([&] { platform::moveNoReplace(from, to); }).isEmpty());
        QCOMPARE(test::readFile(to), QByteArray("old"));
        QCOMPARE(test::readFile(from), QByteArray("new"));
        QVERIFY(QFile::remove(to));
        platform::moveNoReplace(from, to);
        QCOMPARE(test::readFile(to), QByteArray("new"));
        QVERIFY(!QFileInfo::exists(from));
    }
};

// Needs an event loop but no widgets, so it also runs without a display.
QTEST_GUILESS_MAIN(FilesTest)
#include "test_files.moc"
