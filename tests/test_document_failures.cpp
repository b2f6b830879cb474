// Documents that fail, and the index that fails: helpers killed or at their memory limit, the disk
// full or the index damaged while it is written, the list of documents that could not be read, and
// Markdown searched through the notes it already is.
#include "db/notes_db.h"
#include "documents/document_indexer.h"
#include "documents/extractor.h"
#include "platform/platform.h"
#include "shell/shell_controller.h"
#include "steps.h"
#include "document_support.h"
#include "test_support.h"

#include <QProcess>

#include <sqlite3.h>

#include <atomic>
#include <cstring>

using namespace quorvia;
using namespace quorvia::test;

namespace {

QString sample(const QString& folder, const QString& name) {
    return QStringLiteral(QUORVIA_TEST_DATA "/") + folder + u'/' + name;
}

// Ends a process as a user's task manager does.
void killProcess(qint64 pid) {
    if (rules().style() == paths::Style::Windows) {
        QProcess::execute(QStringLiteral("taskkill"), {QStringLiteral("/F"), QStringLiteral("/PID"), QString::number(pid)});
    } else {
        QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-KILL"), QString::number(pid)});
    }
}

// A file of `size` zero bytes, made without writing them where the file system allows.
void writeSparse(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(size));
}

// --- A disk that is full for the contents index, through SQLite's own VFS interface ---------------

std::atomic<bool> indexDiskFull = false;
sqlite3_vfs* realVfs = nullptr;

struct ShimFile {
    sqlite3_file base;
    sqlite3_file* real;
    bool index; // a file of documents.sqlite (its journals included)
};

sqlite3_file* realOf(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file)->real; }

int shimClose(sqlite3_file* f) { return realOf(f)->pMethods->xClose(realOf(f)); }
int shimRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return realOf(f)->pMethods->xRead(realOf(f), b, n, o); }
int shimWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    if (reinterpret_cast<ShimFile*>(f)->index && indexDiskFull) {
        return SQLITE_FULL;
    }
    return realOf(f)->pMethods->xWrite(realOf(f), b, n, o);
}
int shimTruncate(sqlite3_file* f, sqlite3_int64 s) { return realOf(f)->pMethods->xTruncate(realOf(f), s); }
int shimSync(sqlite3_file* f, int flags) { return realOf(f)->pMethods->xSync(realOf(f), flags); }
int shimFileSize(sqlite3_file* f, sqlite3_int64* s) { return realOf(f)->pMethods->xFileSize(realOf(f), s); }
int shimLock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xLock(realOf(f), l); }
int shimUnlock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xUnlock(realOf(f), l); }
int shimReserved(sqlite3_file* f, int* r) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), r); }
int shimControl(sqlite3_file* f, int op, void* a) { return realOf(f)->pMethods->xFileControl(realOf(f), op, a); }
int shimSector(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int shimDevice(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int shimShmMap(sqlite3_file* f, int i, int s, int e, void volatile** p) {
    return realOf(f)->pMethods->xShmMap(realOf(f), i, s, e, p);
}
int shimShmLock(sqlite3_file* f, int o, int n, int flags) { return realOf(f)->pMethods->xShmLock(realOf(f), o, n, flags); }
void shimShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int shimShmUnmap(sqlite3_file* f, int d) { return realOf(f)->pMethods->xShmUnmap(realOf(f), d); }
int shimFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return realOf(f)->pMethods->xFetch(realOf(f), o, n, p); }
int shimUnfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return realOf(f)->pMethods->xUnfetch(realOf(f), o, p); }

const sqlite3_io_methods shimMethods{3,           shimClose,   shimRead,       shimWrite,      shimTruncate, shimSync,
                                     shimFileSize, shimLock,   shimUnlock,     shimReserved,   shimControl,  shimSector,
                                     shimDevice,   shimShmMap, shimShmLock,    shimShmBarrier, shimShmUnmap, shimFetch,
                                     shimUnfetch};

int shimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* shim = reinterpret_cast<ShimFile*>(file);
    shim->base.pMethods = nullptr;
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    shim->index = name && std::strstr(name, "documents.sqlite") != nullptr;
    const int rc = realVfs->xOpen(realVfs, name, shim->real, flags, outFlags);
    if (shim->real->pMethods) {
        shim->base.pMethods = &shimMethods;
    }
    return rc;
}

// Every connection of this process goes through it; only the contents index's writes can fail.
void installFullDiskVfs() {
    static sqlite3_vfs shim;
    if (realVfs) {
        return;
    }
    realVfs = sqlite3_vfs_find(nullptr);
    shim = *realVfs;
    shim.zName = "quorvia-full-disk";
    shim.szOsFile = static_cast<int>(sizeof(ShimFile)) + realVfs->szOsFile;
    shim.xOpen = shimOpen;
    sqlite3_vfs_register(&shim, 1);
}

// Waits until the shell's passes and its index have nothing left to do.
void settle(ShellController& shell) {
    QTRY_VERIFY_WITH_TIMEOUT(shell.idle() && shell.documents()->idle() && shell.passes() > 0, 60000);
}

} // namespace

class DocumentFailuresTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { services::setProgramOpener(std::make_shared<RecordingOpener>()); }

    // The helper killed while it holds the file: a new helper reads it; killed again, the file
    // is damaged.
    void killedHelperCostsOnlyItsFile_data() {
        QTest::addColumn<int>("kills");
        QTest::addColumn<QString>("failure");
        QTest::newRow("killed once") << 1 << QString();
        QTest::newRow("killed twice") << 2 << QStringLiteral("손상된 문서입니다: 읽는 중 ");
    }

    void killedHelperCostsOnlyItsFile() {
        QFETCH(int, kills);
        QFETCH(QString, failure);
        const QString folder = QStringLiteral(QUORVIA_TEST_DATA "/documents");
        DocumentExtractor extractor(QStringLiteral(QUORVIA_EXTRACT), folder);
        QList<qint64> killed;
        StepHook hook([&](std::string_view step) {
            if (step == "documents.request" && killed.size() < kills) {
                killed << extractor.helperProcessId();
                killProcess(killed.last());
            }
        });
        const Extraction read = extractWith(extractor, QStringLiteral("표.hwp"));
        QCOMPARE(killed.size(), kills);
        QVERIFY(!killed.contains(0));
        if (failure.isEmpty()) {
            QCOMPARE(read.failure, QString());
            QVERIFY(read.text.contains(QStringLiteral("GHI")));
        } else {
            QVERIFY2(read.failure.startsWith(failure), qPrintable(read.failure));
        }
        // The next file gets a helper of its own.
        QVERIFY(extractWith(extractor, QStringLiteral("test02.docx")).text.contains(QStringLiteral("My name is Ryan")));
    }

    // The helper that met its memory limit ends after its answer; the next file is not written to
    // it, but read by a new one.
    void fileAfterTheMemoryLimitIsRead() {
        if (!platform::ownMemoryLimitApplies()) {
            QSKIP("the helper's memory limit does not take effect here (sanitizers, or Wine)");
        }
        QTemporaryDir dir;
        writeSparse(dir.filePath(QStringLiteral("zeros.txt")), 500LL * 1024 * 1024);
        QVERIFY(QFile::copy(sample(QStringLiteral("documents"), QStringLiteral("test02.docx")), dir.filePath(QStringLiteral("good.docx"))));
        DocumentExtractor extractor(QStringLiteral(QUORVIA_EXTRACT), dir.path());
        QCOMPARE(extractWith(extractor, QStringLiteral("zeros.txt")).failure,
                 QStringLiteral("손상된 문서입니다: 메모리 한도를 넘었습니다"));
        const Extraction next = extractWith(extractor, QStringLiteral("good.docx"));
        QCOMPARE(next.failure, QString());
        QVERIFY(next.text.contains(QStringLiteral("My name is Ryan")));
    }

    // The disk full while the index is written: one line in the banner, however many refreshes
    // meet it; once there is room, the next refresh indexes every document.
    void fullDiskReachesTheBannerOnceAndIndexingResumes() {
        installFullDiskVfs();
        TemporaryRootWithDatabase root;
        constexpr int documents = 12;
        for (int i = 0; i < documents; ++i) {
            writeFile(root.at(QStringLiteral("DOC/문서%1.txt").arg(i)), "fullword " + QByteArray::number(i));
        }
        int writes = 0;
        StepHook hook([&](std::string_view step) {
            if (step == "documents.write" && ++writes == 4) {
                indexDiskFull = true;
            }
        });
        const auto room = qScopeGuard([] { indexDiskFull = false; });
        setDb(root.db);
        ShellController shell(root.ws, QString());
        QStringList lines;
        connect(shell.documents(), &DocumentIndexer::reported, this, [&](const QString& line) { lines << line; });
        settle(shell);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.constFirst().startsWith(QStringLiteral("문서 색인 실패: ")), qPrintable(lines.constFirst()));
        QCOMPARE(shell.message(), lines.constFirst());
        QVERIFY(rowsHolding(shell.documents()->databaseFile(), QStringLiteral("fullword")) < documents);

        shell.closeBanner();
        await(shell.refresh());
        QTRY_VERIFY_WITH_TIMEOUT(shell.documents()->idle(), 60000);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(shell.message(), QString());

        indexDiskFull = false;
        await(shell.refresh());
        QTRY_VERIFY_WITH_TIMEOUT(shell.documents()->idle(), 60000);
        QCOMPARE(shell.documents()->failure(), QString());
        QCOMPARE(rowsHolding(shell.documents()->databaseFile(), QStringLiteral("fullword")), documents);
        QCOMPARE(lines.size(), 1);
    }

    // A damaged index file is emptied and filled again, and the banner says so.
    void damagedIndexIsRebuiltWithALine() {
        TemporaryRootWithDatabase root;
        writeFile(root.at(QStringLiteral("DOC/보고.txt")), "rebuiltword");
        writeFile(join(root.ws.metadata(), QStringLiteral("documents.sqlite")), QByteArray(8192, 'x'));
        setDb(root.db);
        ShellController shell(root.ws, QString());
        settle(shell);
        QCOMPARE(shell.message(), QStringLiteral("문서 색인이 손상되어 새로 만들었습니다. 문서를 다시 읽습니다."));
        QCOMPARE(shell.documents()->failure(), QString());
        QCOMPARE(rowsHolding(shell.documents()->databaseFile(), QStringLiteral("rebuiltword")), 1);
    }

    // Each document that can't be read is counted in the count line and listed with its reason.
    void unreadDocumentsAreListedWithTheirReasons_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // empty: a sparse file of 600 MB
        QTest::addColumn<QString>("reason");
        const QByteArray hwp = readFile(sample(QStringLiteral("documents"), QStringLiteral("표.hwp")));
        QTest::newRow("password") << "HWP/암호.hwp" << readFile(sample(QStringLiteral("documents2"), QStringLiteral("암호-12345.hwp")))
                                  << "암호가 걸린 문서입니다";
        QTest::newRow("DRM") << "HWP/보안.hwp" << readFile(sample(QStringLiteral("documents2"), QStringLiteral("보안문서.hwp")))
                             << "보안 프로그램으로 잠긴 문서입니다";
        QTest::newRow("damaged") << "HWP/잘림.hwp" << hwp.left(1536) << "손상된 문서입니다: ";
        QTest::newRow("too large") << "DOC/큰파일.txt" << QByteArray() << "너무 커서 읽지 않았습니다";
        QTest::newRow("unsupported") << "HWP/옛문서.hwp"
                                     << QByteArray("HWP Document File V3.00 \x1a\x01\x02\x03\x04\x05").leftJustified(4096, '\0')
                                     << "지원하지 않는 형식입니다";
    }

    void unreadDocumentsAreListedWithTheirReasons() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        TemporaryRootWithDatabase root;
        if (bytes.isEmpty()) {
            writeSparse(root.at(name), 600LL * 1024 * 1024);
        } else {
            writeFile(root.at(name), bytes);
        }
        writeFile(root.at(QStringLiteral("HWP/표.hwp")), readFile(sample(QStringLiteral("documents"), QStringLiteral("표.hwp"))));
        setDb(root.db);
        ShellController shell(root.ws, QString());
        settle(shell);
        QVERIFY2(shell.countLine().endsWith(QStringLiteral(" · 읽지 못한 문서 1개")), qPrintable(shell.countLine()));
        const QList<UnreadDocument> unread = await(shell.unreadDocuments(0, 100));
        QCOMPARE(unread.size(), 1);
        QCOMPARE(unread.constFirst().key, root.at(name));
        QVERIFY2(reason.endsWith(u' ') ? unread.constFirst().reason.startsWith(reason) && unread.constFirst().reason.size() > reason.size()
                                       : unread.constFirst().reason == reason,
                 qPrintable(unread.constFirst().reason));
    }

    // Markdown's text is the notes database's: the contents index keeps none of it, and the MD
    // category's content search finds it by the notes' rule (here the initials of two words).
    void markdownIsSearchedInTheNotes() {
        TemporaryRootWithDatabase root;
        writeFile(root.at(QStringLiteral("MD/회의.md")), "# 회의\n다음 분기 예산 검토를 합니다.\n");
        writeFile(root.at(QStringLiteral("MD/일정.md")), "# 일정\n다음 주 출장\n");
        writeFile(root.at(QStringLiteral("DOC/보고.txt")), "예산 검토 보고");
        setDb(root.db);
        ShellController shell(root.ws, QString());
        settle(shell);
        QCOMPARE(rowsHolding(shell.documents()->databaseFile(), QStringLiteral("분기")), 0);
        QCOMPARE(rowsHolding(shell.documents()->databaseFile(), QStringLiteral("보고")), 1);
        shell.selectCategory(QStringLiteral("MD"));
        shell.setQuery(QStringLiteral("ㅇㅅㄱㅌ"));
        QTRY_COMPARE(shell.listedFiles(), QStringList{root.at(QStringLiteral("MD/회의.md"))});
        shell.setQuery(QStringLiteral("분기"));
        QTRY_COMPARE(shell.listedFiles(), QStringList{root.at(QStringLiteral("MD/회의.md"))});
    }
};

QTEST_MAIN(DocumentFailuresTest)
#include "test_document_failures.moc"
