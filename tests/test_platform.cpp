// The cases that the Windows side passes under Wine (tests/wine/platform_tests), here against
// the POSIX side of the platform layer.
#include "async.h"
#include "cases/platform_cases.h"
#include "diagnostics.h"
#include "errors.h"
#include "platform/platform.h"
#include "platform/tree_watch.h"
#include "steps.h"
#include "test_support.h"

#include <QLibrary>
#include <QRegularExpression>
#include <QtTest>

#include <sys/stat.h>

using namespace quorvia;

namespace {

// Turns a table's kind into the platform's type. None leaves the switch by break and shares the
// final return with a value outside the enum.
platform::EntryType expected(cases::Kind kind) {
    switch (kind) {
    case cases::Kind::File: return platform::EntryType::File;
    case cases::Kind::Folder: return platform::EntryType::Folder;
    case cases::Kind::None: break;
    }
    return platform::EntryType::None;
}

// A folder holding "dir/file.txt" and "dir/sub".
QString makeTree(const QTemporaryDir& dir) {
    // The temporary path may itself run through a link. Resolving it first lets finalPaths compare
    // realPath results with this base as plain text.
    const QString base = platform::realPath(dir.path());
    platform::createFolders(base + QStringLiteral("/dir/sub"));
    platform::writeNewFile(base + QStringLiteral("/dir/file.txt"), "x");
    return base;
}

using test::failure;

// The folders that the inotify instances of this process watch, by inode, as Linux reports them;
// nothing where the system makes no such report.
std::optional<QSet<quint64>> watchedInodes() {
    // This folder holds one report per open descriptor. Returning nullopt when it is absent keeps
    // "cannot tell" apart from an empty set, which means that nothing is watched.
    const QDir reports(QStringLiteral("/proc/self/fdinfo"));
    if (!reports.exists()) {
        return std::nullopt;
    }
    static const QRegularExpression watch(QStringLiteral("^inotify wd:\\d+ ino:([0-9a-f]+) "));
    QSet<quint64> inodes;
    for (const QString& name : reports.entryList(QDir::Files)) {
        QFile report(reports.filePath(name));
        if (!report.open(QIODevice::ReadOnly)) {
            continue; // the listing's own descriptor, closed by now
        }
        for (const QByteArray& line : report.readAll().split('\n')) {
            if (const QRegularExpressionMatch found = watch.match(QString::fromLatin1(line)); found.hasMatch()) {
                // The report writes inode numbers in hexadecimal, so the base must be given: "1a"
                // is 26, the form in which inode() returns the same number.
                inodes.insert(found.captured(1).toULongLong(nullptr, 16));
            }
        }
    }
    return inodes;
}

// stat follows links, so the number is that of the folder a path leads to at the moment of the
// call. A path that cannot be read gives 0.
quint64 inode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<quint64>(st.st_ino) : 0;
}

// Wine renames and removes an entry by the path its folder was opened by; Windows and POSIX act
// on the folder held (tests/wine/platform_tests checks the handle layer itself).
bool underWine() {
    // Wine's ntdll exports this function. Where the library cannot be loaded or lacks the export,
    // resolve gives null and the answer is false.
    return QLibrary(QStringLiteral("ntdll")).resolve("wine_get_version") != nullptr;
}

// What is at `relative` below the held folder, reached one name at a time.
cases::Reached reach(const platform::Folder& from, const QString& relative) {
    // For "dir/sub/x" the names on the way are "dir" and "sub" and the last is "x". Splitting
    // gives at least one element even for empty text, so takeLast has something to take.
    QStringList names = relative.split(u'/');
    const QString last = names.takeLast();
    try {
        // A single name is asked of the held folder itself, because there is no folder on the way
        // to open. Otherwise the folder opened on the way is a temporary that lasts until
        // entryType has answered.
        const platform::EntryType type =
            names.isEmpty() ? from.entryType(last) : from.folder(names.join(u'/')).entryType(last);
        switch (type) {
        case platform::EntryType::File: return cases::Reached::File;
        case platform::EntryType::Folder: return cases::Reached::Folder;
        case platform::EntryType::None: return cases::Reached::None;
        // An entry type outside the three above ends as Failed, through the return at the bottom.
        default: break;
        }
    } catch (const ArgumentError&) {
        // A path rejected as an argument is told apart from one the file system fails on, as the
        // tables expect different answers. Exceptions of other types pass through to the calling
        // test.
        return cases::Reached::Refused;
    } catch (const FileSystemError&) {
        return cases::Reached::Failed;
    }
    return cases::Reached::Failed;
}

// Sorting makes two listings comparable whatever order the folder returned its entries in.
QStringList sortedNames(const std::vector<platform::FolderEntry>& entries) {
    QStringList names;
    for (const platform::FolderEntry& entry : entries) {
        names << entry.name;
    }
    names.sort();
    return names;
}

QString read(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as an empty string, the same as an empty file. Comparing
    // with the expected text therefore proves the file is there only when that text is not empty.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Runs the call; false when it refused.
bool attempt(cases::Call call, const QString& source, const QString& target) {
    try {
        switch (call) {
        // Writing tells a refusal by its return value, while copying and moving tell it by
        // throwing. Both forms become one bool here. Since any standard exception counts as a
        // refusal, noOverwrite also checks what is left on disk.
        case cases::Call::WriteNew: return platform::writeNewFile(target, cases::newContent);
        case cases::Call::CopyNew: platform::copyToNewFile(source, target); return true;
        case cases::Call::MoveNoReplace: platform::moveNoReplace(source, target); return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

// Performs one change directly inside `base`. Except for the two creations, each needs "old.txt"
// to be there already, which notifications() sees to.
void change(cases::Change kind, const QString& base) {
    switch (kind) {
    case cases::Change::CreateFile: platform::writeNewFile(test::join(base, QStringLiteral("new.txt")), "x"); break;
    case cases::Change::ModifyFile: platform::replaceFileContent(test::join(base, QStringLiteral("old.txt")), "changed"); break;
    case cases::Change::DeleteFile: platform::removeFile(test::join(base, QStringLiteral("old.txt"))); break;
    case cases::Change::MoveFile:
        platform::moveNoReplace(test::join(base, QStringLiteral("old.txt")), test::join(base, QStringLiteral("moved.txt")));
        break;
    case cases::Change::CreateFolder: platform::createFolder(test::join(base, QStringLiteral("folder"))); break;
    }
}

} // namespace

// Most tests here are table-driven: a slot ending in _data adds one row per case, and QtTest runs
// the slot of the same name once for each. Every test makes its own temporary folder, so no row
// sees the files of another. Tests that set process-wide hooks or limits put them back through a
// scope guard, which also runs when a failed check returns early.
class PlatformTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lookups_data() {
        // The column carries an index into the table, so the case's struct need not be known to
        // Qt's type system. The column name must match the one in QFETCH.
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(cases::lookups)); ++i) {
            QTest::newRow(cases::lookups[i].row) << i;
        }
    }
    void lookups() {
        QFETCH(int, row);
        const cases::Lookup& lookup = cases::lookups[row];
        QTemporaryDir dir;
        const QString path = makeTree(dir) + u'/' + QString::fromUtf8(lookup.asked);
        // Each case holds the answer for both systems, and the one for the running system is
        // picked here.
        const cases::Kind kind = test::os::isWindows() ? lookup.windows : lookup.posix;
        QCOMPARE(platform::entryType(path), expected(kind));
        // The two shortcuts must agree with entryType: for a kind of None both have to be false.
        QCOMPARE(platform::isFile(path), kind == cases::Kind::File);
        QCOMPARE(platform::isFolder(path), kind == cases::Kind::Folder);
    }

    void finalPaths_data() {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(cases::finals)); ++i) {
            QTest::newRow(cases::finals[i].row) << i;
        }
    }
    void finalPaths() {
        QFETCH(int, row);
        const cases::Final& final = cases::finals[row];
        QTemporaryDir dir;
        const QString base = makeTree(dir);
        const QString path = base + u'/' + QString::fromUtf8(final.asked);
        const char* found = test::os::isWindows() ? final.windows : final.posix;
        // A null entry in the table means the path has no final form, so realPath must throw.
        // Returning here also keeps the null from being read as text below.
        if (!found) {
            QVERIFY_THROWS_EXCEPTION(FileSystemError, platform::realPath(path));
            return;
        }
        // Both sides are brought to forward slashes, so that only the path counts and not the
        // separator the system prefers.
        QCOMPARE(QDir::fromNativeSeparators(platform::realPath(path)), QDir::fromNativeSeparators(base + u'/' + QString::fromUtf8(found)));
    }

    void noOverwrite_data() {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(cases::noOverwrites)); ++i) {
            QTest::newRow(cases::noOverwrites[i].row) << i;
        }
    }
    void noOverwrite() {
        QFETCH(int, row);
        const cases::NoOverwrite& call = cases::noOverwrites[row];
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.txt"));
        const QString target = dir.filePath(QStringLiteral("target"));
        // Writing takes its content from memory, so only copying and moving need a source file.
        if (call.call != cases::Call::WriteNew) {
            platform::writeNewFile(source, cases::newContent);
        }
        if (call.occupant == cases::Occupant::File) {
            platform::writeNewFile(target, cases::oldContent);
        } else if (call.occupant == cases::Occupant::Folder) {
            platform::createFolder(target);
        }
        // Hidden entries are included so that a leftover dot file would show up as a difference.
        // entryList sorts by name, so the two listings can be compared directly.
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const bool done = attempt(call.call, source, target);
        QCOMPARE(done, call.occupant == cases::Occupant::Nothing);
        if (done) {
            QCOMPARE(read(target), QString::fromUtf8(cases::newContent));
            // The source remains only after a copy. After a move it is gone, and for a plain write
            // it was never made, so None is right for both.
            QCOMPARE(platform::entryType(source),
                     call.call == cases::Call::CopyNew ? platform::EntryType::File : platform::EntryType::None);
            return;
        }
        // Refused: everything as it was, and no debris beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        if (call.occupant == cases::Occupant::File) {
            QCOMPARE(read(target), QString::fromUtf8(cases::oldContent));
        } else {
            QCOMPARE(platform::entryType(target), platform::EntryType::Folder);
        }
    }

    void notifications_data() {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(cases::notifications)); ++i) {
            QTest::newRow(cases::notifications[i].row) << i;
        }
    }
    void notifications() {
        QFETCH(int, row);
        const cases::Notification& notification = cases::notifications[row];
        QTemporaryDir dir;
        const QString base = test::native(dir.path());
        // This has to exist before the watch does. Otherwise a report of its creation could pass
        // for the report of the change under test.
        platform::writeNewFile(test::join(base, QStringLiteral("old.txt")), "old");
        platform::TreeWatch watch(base, QString());
        QSet<QString> reported;
        connect(&watch, &platform::TreeWatch::changed, this, [&](const QString& path) { reported.insert(path); });
        change(notification.change, base);
        // Unused places in the array are null and are skipped. Only the listed paths are required,
        // so extra reports do not fail the row. A move can thus list both its old and its new
        // name.
        for (const char* name : notification.reported) {
            if (name) {
                const QString path = test::join(base, QString::fromUtf8(name));
                // Reports arrive through the event loop, which this macro keeps running until the
                // path is there or the time runs out.
                QTRY_VERIFY2(reported.contains(path), qPrintable(path));
            }
        }
    }
    // Past the system's limit of change-notification watches the watch says so once, in the
    // user's words, however many folders are left unwatched; the folders it watches still
    // report. Each refusal is a warning of its category, written only when asked for.
    void runningOutOfWatchesIsSaidOnce() {
        // An empty string means the test can run, and any other text is the reason for skipping
        // it.
        QUORVIA_SKIP_UNLESS_SUPPORTED(test::os::isWindows() ? QStringLiteral("one watch serves a whole tree here")
                                                            : QString());
        QTemporaryDir dir;
        const QString base = test::native(dir.path());
        // This makes 40 folders with one sub-folder each, 81 with the root. With a limit of 3, 78
        // of them go unwatched, and still a single failure signal is expected.
        for (int i = 0; i < 40; ++i) {
            platform::createFolders(test::join(base, QStringLiteral("f%1/sub").arg(i)));
        }
        // The category has to be silent by default. The filter rule below then turns it on for
        // this test.
        QVERIFY(!log::watch().isWarningEnabled());
        // A message handler is a plain function pointer, so the lambda cannot capture and reaches
        // these as statics. The lock is needed because a handler runs on whichever thread logs.
        // Statics outlive a run of the test, hence the clear.
        static QMutex heardLock;
        static QStringList heard;
        heard.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("quorvia.watch.warning=true"));
        const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context,
                                                                  const QString& message) {
            // The category is a C string; comparing it with a string_view compares the text and
            // not the addresses. Messages of other categories are dropped while this handler is
            // installed.
            if (context.category == std::string_view("quorvia.watch")) {
                const QMutexLocker locker(&heardLock);
                heard << message;
            }
        });
        // Walks of earlier tests' watches, still queued on a loaded machine, would say "walked" too.
        workerPool()->waitForDone();
        // Atomic because the hook runs on the thread that does the walk, while the test polls the
        // value from its own.
        std::atomic<bool> walked = false;
        steps::setHook([&](std::string_view step) {
            if (step == "watch.walked") {
                walked = true;
            }
        });
        // The limit must be in force before the watch is made, as its walk uses the watches up.
        // The root has to be among those watched, or the folder made below in it would go
        // unreported.
        platform::limitWatchesForTest(3); // the root, f0 and f0/sub
        // Declared before the watch and so run after the watch is destroyed: the limit, the hook
        // and the handler stay in place for as long as it lives. The flag that the hook refers to
        // is declared earlier still and outlives both.
        auto restore = qScopeGuard([before] {
            platform::limitWatchesForTest(-1);
            steps::setHook({});
            qInstallMessageHandler(before);
            QLoggingCategory::setFilterRules(QString());
        });
        platform::TreeWatch watch(base, QString());
        QSignalSpy failed(&watch, &platform::TreeWatch::failed);
        QSet<QString> reported;
        connect(&watch, &platform::TreeWatch::changed, this, [&](const QString& path) { reported.insert(path); });
        // The new folder must come after the walk, so that it reaches the test as a change and not
        // as part of the first listing.
        QTRY_VERIFY(walked);
        // A folder made now is refused a watch as well, and said no more.
        const QString made = test::join(base, QStringLiteral("new"));
        platform::createFolders(made);
        QTRY_VERIFY(reported.contains(made));
        // Delivers whatever is still queued, so that a second failure signal would be counted by
        // the next check.
        QCoreApplication::processEvents();
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.constFirst().constFirst().toString(),
                 QStringLiteral("폴더 변경 감시 한도를 넘었습니다: 새로고침으로 확인하세요"));
        // Walking threads may still write to the list. Being declared last, the lock is released
        // before the watch is destroyed.
        const QMutexLocker locker(&heardLock);
        QVERIFY2(!heard.filter(QStringLiteral("not watched")).isEmpty(), qPrintable(heard.join(u'\n')));
    }

    // Lookups through a held folder, one name at a time.
    void heldLookups_data() {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(cases::heldLookups)); ++i) {
            QTest::newRow(cases::heldLookups[i].row) << i;
        }
    }
    void heldLookups() {
        QFETCH(int, row);
        const cases::HeldLookup& lookup = cases::heldLookups[row];
        QTemporaryDir dir;
        const platform::Folder held = platform::Folder::open(makeTree(dir));
        QCOMPARE(reach(held, QString::fromUtf8(lookup.asked)), test::os::isWindows() ? lookup.windows : lookup.posix);
    }

    // A held folder's calls that create a name never replace what has it already.
    void heldNoOverwrite_data() { noOverwrite_data(); }
    void heldNoOverwrite() {
        QFETCH(int, row);
        const cases::NoOverwrite& call = cases::noOverwrites[row];
        QTemporaryDir dir;
        const QString base = platform::realPath(dir.path());
        const QString target = base + QStringLiteral("/target");
        if (call.call != cases::Call::WriteNew) {
            platform::writeNewFile(base + QStringLiteral("/source.txt"), cases::newContent);
        }
        if (call.occupant == cases::Occupant::File) {
            platform::writeNewFile(target, cases::oldContent);
        } else if (call.occupant == cases::Occupant::Folder) {
            platform::createFolder(target);
        }
        const platform::Folder held = platform::Folder::open(base);
        const QStringList before = sortedNames(held.list());
        bool done = false;
        // As in attempt(), writing returns its refusal and the other two throw it. Only a file
        // system error counts as a refusal here; any other exception fails the test.
        try {
            switch (call.call) {
            case cases::Call::WriteNew: done = held.writeNewFile(QStringLiteral("target"), cases::newContent); break;
            case cases::Call::CopyNew:
                held.copyToNewFile(base + QStringLiteral("/source.txt"), QStringLiteral("target"));
                done = true;
                break;
            case cases::Call::MoveNoReplace:
                // The held folder is also given as the destination, which makes this a rename
                // within one folder.
                held.moveNoReplace(QStringLiteral("source.txt"), held, QStringLiteral("target"));
                done = true;
                break;
            }
        } catch (const FileSystemError&) {
        }
        QCOMPARE(done, call.occupant == cases::Occupant::Nothing);
        if (done) {
            QCOMPARE(read(target), QString::fromUtf8(cases::newContent));
            return;
        }
        QCOMPARE(sortedNames(held.list()), before);
        if (call.occupant == cases::Occupant::File) {
            QCOMPARE(read(target), QString::fromUtf8(cases::oldContent));
        } else {
            QCOMPARE(held.entryType(QStringLiteral("target")), platform::EntryType::Folder);
        }
    }

    // A held folder is the folder that was opened: moved away and its name taken by a link to
    // an outside folder, or by another folder, it is still the one listed, read and written.
    void aHeldFolderStaysTheFolderThatWasOpened_data() {
        QTest::addColumn<bool>("link");
        QTest::newRow("a link in its place") << true;
        QTest::newRow("another folder in its place") << false;
    }
    void aHeldFolderStaysTheFolderThatWasOpened() {
        QFETCH(bool, link);
        QTemporaryDir dir;
        const QString base = makeTree(dir);
        const QString outside = base + QStringLiteral("/outside");
        platform::createFolders(outside);
        // Must be opened before the rename below, since the test is about what this object refers
        // to once its path leads elsewhere.
        const platform::Folder held = platform::Folder::open(base + QStringLiteral("/dir"));
        QVERIFY(QFile::rename(base + QStringLiteral("/dir"), base + QStringLiteral("/moved")));
        if (link) {
            QUORVIA_SYMLINK(outside, base + QStringLiteral("/dir"));
        } else {
            // The outside folder itself takes the name. In both rows base/dir then leads to an
            // empty folder, so anything written there by mistake would be seen.
            QVERIFY(QFile::rename(outside, base + QStringLiteral("/dir")));
        }
        QVERIFY(platform::writeNewFile(base + QStringLiteral("/source.txt"), "copied"));

        held.copyToNewFile(base + QStringLiteral("/source.txt"), QStringLiteral("new.txt"));
        QVERIFY(held.writeNewFile(QStringLiteral("written.txt"), "written"));
        held.ensureFolder(QStringLiteral("made"));
        // Under Wine the calls that rename, replace or remove are left out, and the expectations
        // below change with them: the copy keeps the name new.txt and written.txt keeps its first
        // content.
        const bool renames = !underWine();
        if (renames) {
            held.moveNoReplace(QStringLiteral("new.txt"), held, QStringLiteral("kept.txt"));
            held.replaceFile(QStringLiteral("written.txt"), "replaced");
        }
        const QString kept = renames ? QStringLiteral("kept.txt") : QStringLiteral("new.txt");
        // file.txt and sub come from makeTree, the rest from the calls above. Sorting is needed
        // because new.txt in place of kept.txt belongs after made.
        QStringList expected{"file.txt", kept, "made", "sub", "written.txt"};
        expected.sort();
        QCOMPARE(sortedNames(held.list()), expected);
        QCOMPARE(held.entryType(QStringLiteral("sub")), platform::EntryType::Folder);
        // Reading by the new path shows that the bytes went into the folder that was opened,
        // wherever it now lies.
        QCOMPARE(read(base + QStringLiteral("/moved/") + kept), QStringLiteral("copied"));
        QCOMPARE(read(base + QStringLiteral("/moved/written.txt")), renames ? QStringLiteral("replaced") : QStringLiteral("written"));
        // Listing by the old path follows the link in the first row, so this covers the outside
        // folder in both.
        QCOMPARE(QDir(base + QStringLiteral("/dir")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
        QCOMPARE(QString::fromUtf8(held.openFile(QStringLiteral("file.txt"))->readAll()), QStringLiteral("x"));
        if (renames) {
            held.removeFile(QStringLiteral("kept.txt"));
            // Removing a name that is already gone must not throw, since an exception here would
            // end the test as failed.
            held.removeFile(QStringLiteral("kept.txt"));
            QVERIFY(!QFileInfo::exists(base + QStringLiteral("/moved/kept.txt")));
        }
    }

    // Reached from a held folder, a link is refused at every step, never followed.
    void linksAreRefusedAtEveryStep_data() {
        QTest::addColumn<QString>("relative"); // below the tree; "link" leads to "dir"
        QTest::addColumn<bool>("file");        // opened as a file, else as a folder
        QTest::addColumn<QString>("error");    // %1: the tree
        const QString link = QStringLiteral("Bad state: 외부 연결은 사용할 수 없습니다: %1/");
        QTest::newRow("the folder") << "link" << false << link + "link";
        // The error names the link and not the whole path asked for, because the walk stops at the
        // first step that is a link.
        QTest::newRow("a folder on the way") << "link/sub" << false << link + "link";
        QTest::newRow("a file's folder") << "link/file.txt" << true << link + "link";
        QTest::newRow("the file") << "dir/file-link.txt" << true << link + "dir/file-link.txt";
        // No link is involved, and the path would lead back to an existing file. The step up alone
        // is enough for a refusal.
        QTest::newRow("a step up") << "dir/../dir/file.txt" << true
                                   << "Invalid argument(s): 폴더 안의 경로가 아닙니다: dir/../dir/file.txt";
        // A file asked for as a folder. The empty error text selects the looser check, which
        // compares only the start of the message.
        QTest::newRow("no folder") << "dir/file.txt" << false << "";
    }
    void linksAreRefusedAtEveryStep() {
        QFETCH(QString, relative);
        QFETCH(bool, file);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString base = makeTree(dir);
        QUORVIA_SYMLINK(base + QStringLiteral("/dir"), base + QStringLiteral("/link"));
        QUORVIA_SYMLINK(base + QStringLiteral("/dir/file.txt"), base + QStringLiteral("/dir/file-link.txt"));
        const platform::Folder tree = platform::Folder::open(base);
        const QString message = failure([&] {
            if (file) {
                tree.openFile(relative);
            } else {
                tree.folder(relative);
            }
        });
        if (error.isEmpty()) {
            QVERIFY2(message.startsWith(QStringLiteral("폴더를 읽을 수 없습니다: ") + base + u'/' + relative), qPrintable(message));
        } else {
            // Only messages with a place marker take the tree's path. The one for the step up has
            // none, and arg would log a warning about it.
            QCOMPARE(message, error.contains(u'%') ? error.arg(base) : error);
        }
        // Where folder() throws for a link, subFolder() has to return an empty result.
        QVERIFY(!tree.subFolder(QStringLiteral("link")));
        QVERIFY(tree.subFolder(QStringLiteral("dir")));
        // Opening a folder by path must refuse a link as well when the last name is one.
        QVERIFY(failure([&] { platform::Folder::open(base + QStringLiteral("/link")); }).startsWith(QStringLiteral("Bad state: ")));
    }

    // A folder swapped for a link to an outside folder between the listing of its parent and the
    // watch of its sub-folder: the sub-folder watched is the root's own; nothing outside is listed
    // (its sub-folder would be watched too) or watched.
    void aFolderSwappedForALinkIsNeitherListedNorWatchedThrough() {
        if (!watchedInodes()) {
            QSKIP("this system reports no folder watches");
        }
        QTemporaryDir dir;
        const QString base = platform::realPath(dir.path());
        const QString root = base + QStringLiteral("/root");
        const QString outside = base + QStringLiteral("/outside");
        platform::createFolders(root + QStringLiteral("/a/b"));
        platform::createFolders(outside + QStringLiteral("/b/c"));
        // Checked up front because the link is made later, inside the hook, where the test can no
        // longer be skipped.
        QUORVIA_SKIP_UNLESS_SUPPORTED(test::linksUnsupported());
        // Taken before the swap: afterwards the same path leads through the link to outside/b and
        // would give the wrong inode.
        const quint64 own = inode(root + QStringLiteral("/a/b"));
        const QSet<quint64> outsideFolders{inode(outside + QStringLiteral("/b")), inode(outside + QStringLiteral("/b/c"))};
        std::atomic<int> reached = 0;
        std::atomic<bool> swapped = false;
        // The count goes up only for this step, as && stops at any other name. Comparing with
        // exactly 2 makes the swap happen once, at the moment between listing a and watching a/b.
        steps::setHook([&](std::string_view step) {
            // The second folder reached is a/b, once a is listed.
            if (step == "watch.folder" && ++reached == 2) {
                // The real folder is moved aside first, to free its name for the link. Both
                // operations must succeed for the flag to be set, and the test checks it before
                // trusting the outcome.
                swapped = QDir().rename(root + QStringLiteral("/a"), root + QStringLiteral("/.held"))
                    && QFile::link(outside, root + QStringLiteral("/a"));
            }
        });
        // Declared before the watch, so the hook is removed only after the watch is gone. The
        // counter and the flag it uses are declared earlier and live longer.
        auto unhook = qScopeGuard([] { steps::setHook({}); });
        platform::TreeWatch watch(root, QString());
        // Waits for either outcome, so that a watch placed outside fails at once in the checks
        // below and does not wait for the timeout.
        QTRY_VERIFY(watchedInodes()->contains(own) || watchedInodes()->intersects(outsideFolders));
        QVERIFY(swapped);
        // The set holds outside/b and outside/b/c: the first shows a watch set through the link,
        // the second that the outside folder was listed as well.
        QVERIFY(!watchedInodes()->intersects(outsideFolders));
        // The original a/b keeps its inode though it now lies under .held, so this shows that the
        // root's own folder is the one watched.
        QVERIFY(watchedInodes()->contains(own));
    }

    // A listing closes what it opened, also when it fails.
    void listingsLeaveNoDescriptorOpen() {
        QTemporaryDir dir;
        const QString base = makeTree(dir);
        QUORVIA_SKIP_UNLESS_SUPPORTED(test::os::openFiles() ? QString() : QStringLiteral("no count of open files here"));
        // Reads the optional without a check, which holds because the test was skipped above when
        // there is no count.
        const auto open = [] { return *test::os::openFiles(); };
        const int before = open();
        const platform::Folder held = platform::Folder::open(base);
        // Repeating makes a leak plain: one descriptor left open per round would raise the count
        // by 20.
        for (int i = 0; i < 20; ++i) {
            // dir holds file.txt and sub, hence 2, while the base holds only dir, hence 1 for the
            // held listing.
            QCOMPARE(platform::listFolder(base + QStringLiteral("/dir")).size(), size_t(2));
            QCOMPARE(held.list().size(), size_t(1));
            QVERIFY(!failure([&] { platform::listFolder(base + QStringLiteral("/none")); }).isEmpty());
            // The folder dir exists and only the file is missing, so the call fails after its
            // first step. Whatever it opened on the way must be closed again.
            QVERIFY(!failure([&] { held.openFile(QStringLiteral("dir/none.txt")); }).isEmpty());
        }
        // The one descriptor more is the held folder itself, still open at this point.
        QCOMPARE(open(), before + 1);
    }
};

// Runs with a core application: the watches' signals need an event loop, but the tests need no
// display.
QTEST_GUILESS_MAIN(PlatformTest)
#include "test_platform.moc"
