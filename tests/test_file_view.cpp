#include "async.h"
#include "db/notes_db.h"
#include "keyed_rows_model.h"
#include "list_roles.h"
#include "services.h"
#include "shell/path_list_models.h"
#include "shell/shell_controller.h"
#include "steps.h"
#include "test_support.h"
#include "workspace/file_view.h"
#include "workspace/workspace.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace quorvia;
using quorvia::test::TemporaryProfile;

namespace {

// Rows of a key and a value: a row whose value differs under the same key is a changed row.
using Pair = std::pair<QString, int>;

class PairRows : public KeyedRowsModel<Pair> {
public:
    void set(QList<Pair> next) {
        replaceRows(std::move(next), [](const Pair& row) { return row.first; });
    }
    QList<Pair> all() const { return rows(); }
    QVariant data(const QModelIndex& index, int role) const override {
        return index.isValid() && role == Qt::DisplayRole ? QVariant(rowAt(index.row()).first + QString::number(rowAt(index.row()).second))
                                                          : QVariant();
    }
};

QList<Pair> pairs(const QString& keys) {
    QList<Pair> out;
    for (const QChar key : keys) {
        out << Pair{QString(key.toLower()), key.isUpper() ? 1 : 0}; // upper case: the changed value
    }
    return out;
}

// The main screen's controller on a fresh root, without a screen.
struct ControllerRoot : test::TemporaryRoot {
    std::shared_ptr<test::ScriptedPicker> picker = std::make_shared<test::ScriptedPicker>();
    std::unique_ptr<ShellController> controller;

    ControllerRoot() {
        services::setFilePicker(picker);
        setDb(AppDatabase::atPath(ws.notesDatabase()));
    }
    ~ControllerRoot() {
        controller.reset();
        test::await(db().close());
    }
    void start() {
        controller = std::make_unique<ShellController>(ws, QString());
        QTRY_VERIFY(controller->idle());
    }
    QStringList listed() const {
        QStringList relative;
        for (const QString& path : controller->listedFiles()) {
            relative << QDir::fromNativeSeparators(path.mid(ws.root().size() + 1));
        }
        return relative;
    }
};

} // namespace

// The file view's rules, without a screen: which files a category, a folder and a search show.
class FileViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void visibleFiles_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("scope"); // relative; empty: the whole root
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("whole root, any case of extension")
            << "PDF" << "" << "" << QStringList{"MP3/stray.pdf", "PDF/2024/abc.pdf", "PDF/B.PDF"};
        QTest::newRow("a folder narrows") << "PDF" << "PDF/2024" << "" << QStringList{"PDF/2024/abc.pdf"};
        QTest::newRow("query over the relative path, any case") << "PDF" << "" << test::native(QStringLiteral("2024/AB")) << QStringList{"PDF/2024/abc.pdf"};
        QTest::newRow("query never matches above the root") << "PDF" << "" << "Quorvia" << QStringList{};
        QTest::newRow("DOC takes two extensions") << "DOC" << "" << "" << QStringList{"DOC/a.doc", "DOC/b.docx"};
        QTest::newRow("ENEX lists notes files") << "ENEX" << "" << "" << QStringList{"ENEX/chat.txt", "ENEX/x.enex", "MD/n.md"};
        QTest::newRow("a sibling folder with the same prefix") << "PDF" << "PDF/20" << "" << QStringList{};
    }
    void visibleFiles() {
        QFETCH(QString, category);
        QFETCH(QString, scope);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        TemporaryProfile profile;
        const ManagedWorkspace ws = test::await(ManagedWorkspace::create(QStringLiteral("Quorvia")));
        QStringList files;
        for (const char* name : {"DOC/a.doc", "DOC/b.docx", "ENEX/chat.txt", "ENEX/x.enex", "MD/n.md", "MP3/stray.pdf",
                                 "PDF/2024/abc.pdf", "PDF/B.PDF", "PDF/keep.pdf.bak", "PDF/gone.pdf"}) {
            files << ws.root() + u'/' + QLatin1String(name);
            if (QLatin1String(name) != QLatin1String("PDF/gone.pdf")) {
                test::writeFile(files.last(), "x");
            }
        }
        const QString scopePath = scope.isEmpty() ? ws.root() : ws.root() + u'/' + scope;
        const FileView view{scopePath, category, query};
        auto relative = [&ws](const QStringList& paths) {
            QStringList out;
            for (const QString& path : paths) {
                out << path.mid(ws.root().size() + 1);
            }
            return out;
        };
        QCOMPARE(relative(view.visibleFiles(ws, files)), expected);
        // The same on a worker thread.
        QCOMPARE(relative(test::await(view.visibleFilesOffThread(ws, files, true, {}))), expected);
    }

    // Files that are no regular files inside the root stay out once the file system is asked.
    void theFileTestKeepsTheViewInsideTheRoot() {
        TemporaryProfile profile;
        const ManagedWorkspace ws = test::await(ManagedWorkspace::create(QStringLiteral("Quorvia")));
        const QString outside = profile.path(QStringLiteral("outside.pdf"));
        test::writeFile(outside, "x");
        test::writeFile(ws.folder(QStringLiteral("PDF")) + QStringLiteral("/in.pdf"), "x");
        QUORVIA_SYMLINK(outside, ws.folder(QStringLiteral("PDF")) + QStringLiteral("/link.pdf"));
        const QStringList files{ws.folder(QStringLiteral("PDF")) + QStringLiteral("/in.pdf"),
                                ws.folder(QStringLiteral("PDF")) + QStringLiteral("/link.pdf"),
                                ws.folder(QStringLiteral("PDF")) + QStringLiteral("/gone.pdf")};
        const FileView view{ws.root(), QStringLiteral("PDF"), QString()};
        QCOMPARE(view.visibleFiles(ws, files, false), files);
        QCOMPARE(view.visibleFiles(ws, files, true), QStringList{files.constFirst()});
        // A stale request stops early and its result is left unused.
        QStringList many;
        for (int i = 0; i < 1000; ++i) {
            many << files.constFirst();
        }
        int asked = 0;
        QVERIFY(view.visibleFiles(ws, many, true, [&asked] { return ++asked == 1; }).isEmpty());
        QCOMPARE(asked, 1);
    }

    // Names written on macOS are decomposed on disk; the search compares composed forms, and the
    // view hands on the name as it is on disk.
    void searchComparesComposedForms_data() {
        QTest::addColumn<QString>("onDisk"); // relative, in the form written to disk
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("found");
        const auto nfd = [](const char16_t* text) { return QString::fromUtf16(text).normalized(QString::NormalizationForm_D); };
        QTest::newRow("decomposed Hangul name, composed query") << nfd(u"PDF/회의록.pdf") << QStringLiteral("회의") << true;
        QTest::newRow("composed name, decomposed query") << QStringLiteral("PDF/회의록.pdf") << nfd(u"회의") << true;
        QTest::newRow("decomposed folder") << nfd(u"PDF/회의/a.pdf") << test::native(QStringLiteral("회의/A")) << true;
        QTest::newRow("combining accent, composed query") << QStringLiteral("PDF/cafe\u0301.pdf") << QStringLiteral("café") << true;
        QTest::newRow("combining accent, any case") << QStringLiteral("PDF/CAFE\u0301.pdf") << QStringLiteral("café") << true;
        QTest::newRow("another syllable still differs") << nfd(u"PDF/회의록.pdf") << QStringLiteral("회이") << false;
    }
    void searchComparesComposedForms() {
        QFETCH(QString, onDisk);
        QFETCH(QString, query);
        QFETCH(bool, found);
        TemporaryProfile profile;
        const ManagedWorkspace ws = test::await(ManagedWorkspace::create(QStringLiteral("Quorvia")));
        const QString path = test::join(ws.root(), onDisk);
        test::writeFile(path, "x");
        const QStringList files = ws.scanBlocking();
        QVERIFY(files.contains(path)); // the file system kept the form
        const QStringList listed = FileView{ws.root(), QStringLiteral("PDF"), query}.visibleFiles(ws, files);
        QCOMPARE(listed, found ? QStringList{path} : QStringList{});
        if (found) {
            QCOMPARE(QFile::encodeName(listed.constFirst()), QFile::encodeName(path));
        }
    }

    void liesBeneath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("beneath");
        QTest::newRow("below, slash") << "/r/PDF/a.pdf" << "/r/PDF" << true;
        QTest::newRow("below, backslash") << "C:\\r\\PDF\\a.pdf" << "C:\\r\\PDF" << true;
        QTest::newRow("separators of either kind") << "C:/r\\PDF/a.pdf" << "C:\\r/PDF" << true;
        QTest::newRow("ASCII letters of any case") << "/R/pdf/a.pdf" << "/r/PDF" << true;
        QTest::newRow("other letters keep their case") << "/r/Ä/a" << "/r/ä" << false;
        QTest::newRow("never beneath itself") << "/r/PDF" << "/r/PDF" << false;
        QTest::newRow("a sibling with the same prefix") << "/r/PDF2/a.pdf" << "/r/PDF" << false;
        QTest::newRow("a base ending in a separator") << "C:\\a.pdf" << "C:\\" << true;
        QTest::newRow("above") << "/r" << "/r/PDF" << false;
    }
    void liesBeneath() {
        QFETCH(QString, path);
        QFETCH(QString, base);
        QFETCH(bool, beneath);
        QCOMPARE(quorvia::liesBeneath(path, base), beneath);
    }

    void theLeftPaneOffersTheCategoryFolderAndBelow() {
        const QStringList folders{"/r/MD", "/r/PDF", "/r/PDF/2024", "/r/PDF/2024/01", "/r/PDF2", "/r/pdf/x"};
        QCOMPARE(categoryFolders(folders, QStringLiteral("/r/PDF")),
                 (QStringList{"/r/PDF", "/r/PDF/2024", "/r/PDF/2024/01", "/r/pdf/x"}));
    }

    // New rows are applied by rows, never by a reset: every step leaves a consistent model (the
    // tester checks each signal), exactly the rows that stay in their order keep their persistent
    // index (the others were removed and inserted again), and a row changed under its key is
    // reported changed.
    void rowsChangeByRows_data() {
        QTest::addColumn<QString>("old"); // a row per letter; upper case: another value
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("kept"); // the rows that keep their index
        QTest::addColumn<int>("changed");
        QTest::newRow("from nothing") << "" << "abc" << "" << 0;
        QTest::newRow("to nothing") << "abc" << "" << "" << 0;
        QTest::newRow("the same") << "abc" << "abc" << "abc" << 0;
        QTest::newRow("narrowed") << "abcdefgh" << "bdeh" << "bdeh" << 0;
        QTest::newRow("widened") << "bdeh" << "abcdefgh" << "bdeh" << 0;
        QTest::newRow("mixed") << "abdfg" << "acdegh" << "adg" << 0;
        QTest::newRow("one moved down") << "abcd" << "bcad" << "ad" << 0;
        QTest::newRow("one moved up") << "abcd" << "dabc" << "abc" << 0;
        QTest::newRow("reversed") << "abcd" << "dcba" << "a" << 0;
        QTest::newRow("changed in place") << "abcd" << "aBcD" << "abcd" << 2;
        QTest::newRow("changed and narrowed") << "abcd" << "Bd" << "bd" << 1;
    }

    void rowsChangeByRows() {
        QFETCH(QString, old);
        QFETCH(QString, next);
        QFETCH(QString, kept);
        QFETCH(int, changed);
        PairRows model;
        model.set(pairs(old));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<QPersistentModelIndex> held;
        for (int row = 0; row < model.rowCount(); ++row) {
            held << QPersistentModelIndex(model.index(row));
        }
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        model.set(pairs(next));
        QCOMPARE(model.all(), pairs(next));
        QCOMPARE(resets.size(), 0);
        QCOMPARE(changes.size(), changed);
        for (qsizetype i = 0; i < held.size(); ++i) {
            const QChar key = old.at(i).toLower();
            QVERIFY2(held[i].isValid() == kept.contains(key), qPrintable(QString(key)));
            if (held[i].isValid()) {
                QCOMPARE(held[i].row(), next.toLower().indexOf(key));
                QVERIFY(held[i].data().toString().startsWith(key));
            }
        }
    }

    // The main screen's logic without a screen: the file view's list follows the category, the
    // folder and the search by rows; a newer search ends the older one's work before it shows.
    void theControllerListsTheFileView() {
        ControllerRoot f;
        // Names of one script: how scripts order among themselves is the system collator's own.
        for (const char* name : {"PDF/하.pdf", "PDF/2024/보고서.pdf", "PDF/2024/예산.pdf", "HWP/x.hwp"}) {
            f.file(QString::fromUtf8(name));
        }
        f.start();
        ShellController& c = *f.controller;
        QCOMPARE(c.category(), QStringLiteral("ENEX"));
        QVERIFY(c.listedFiles().isEmpty());
        QSignalSpy final(&c, &ShellController::fileListShown);
        c.selectCategory(QStringLiteral("PDF"));
        QTRY_COMPARE(final.size(), 1);
        // Which files, not their order: the order is the file table's, tested there on the widgets
        // (Wine's collation keeps the walk's order).
        QStringList listed = f.listed();
        listed.sort();
        QCOMPARE(listed, (QStringList{"PDF/2024/보고서.pdf", "PDF/2024/예산.pdf", "PDF/하.pdf"}));
        // The contents index's progress joins the line while it reads the four files; none of
        // them is a document ("x"), and the line says so once they are read.
        QTRY_COMPARE_WITH_TIMEOUT(c.countLine(), QStringLiteral("3개 파일 · 루트 내부만 검색 · 읽지 못한 문서 4개"), 30000);
        QCOMPARE(c.folderList()->rowCount(), 3); // the whole root, PDF, PDF/2024
        QCOMPARE(QDir::fromNativeSeparators(c.folderList()->index(2).data().toString()), QStringLiteral("PDF/2024"));

        QSignalSpy resets(c.fileList(), &QAbstractItemModel::modelReset);
        const QPersistentModelIndex kept = c.fileList()->index(f.listed().indexOf(QStringLiteral("PDF/2024/예산.pdf")));
        QList<QStringList> shown;
        connect(&c, &ShellController::fileListShown, &c, [&] { shown << f.listed(); });
        // The workers held until both searches were asked: the first one's work ends unseen.
        QSemaphore held;
        QAtomicInt holding = 0;
        const int workers = workerPool()->maxThreadCount();
        for (int i = 0; i < workers; ++i) {
            runOnWorkerPool([&] {
                ++holding;
                held.acquire();
            });
        }
        QTRY_COMPARE(holding.loadRelaxed(), workers);
        c.setQuery(QStringLiteral("보고"));
        c.setQuery(QStringLiteral("예산"));
        held.release(workers);
        QTRY_COMPARE(shown.size(), 1);
        QCOMPARE(shown, QList<QStringList>{QStringList{"PDF/2024/예산.pdf"}});
        QVERIFY(kept.isValid()); // the first search's list would have removed it
        QCOMPARE(kept.row(), 0);

        c.setQuery({});
        c.chooseFolder(f.at(QStringLiteral("PDF/2024")));
        QTRY_COMPARE(f.listed(), (QStringList{"PDF/2024/보고서.pdf", "PDF/2024/예산.pdf"}));
        QCOMPARE(c.folderList()->rowOf(c.chosenFolder()), 2);
        QCOMPARE(resets.size(), 0);

        // Opening shows the file first and highlights it.
        auto opener = std::make_shared<test::RecordingOpener>();
        services::setProgramOpener(opener);
        test::await(c.open(f.at(QStringLiteral("PDF/2024/예산.pdf"))));
        QCOMPARE(opener->opened, QStringList{f.at(QStringLiteral("PDF/2024/예산.pdf"))});
        QVERIFY(c.fileList()->index(1).data(HighlightRole).toBool());
        QVERIFY(!c.fileList()->index(0).data(HighlightRole).toBool());
        // Outside the root nothing opens; the banner says why.
        test::await(c.open(QDir::tempPath()));
        QVERIFY(c.message().startsWith(QStringLiteral("파일 열기 실패: ")));
        QCOMPARE(opener->opened.size(), 1);
    }

    // An import chosen in the picker copies into the category, then shows what it brought: the
    // folder turns to them, a search that would hide them gives way, and they are highlighted.
    // The folder of a Markdown file swapped for a link to an outside folder between the check of
    // the click and the read: the outside file's text is never shown, once at that exact step and
    // again and again while the file is opened.
    void aMarkdownPreviewIsNeverReadThroughALink() {
        ControllerRoot f;
        f.file(QStringLiteral("MD/swap/read.md"), "안쪽 글");
        const QString outside = f.profile.path(QStringLiteral("outside"));
        test::writeFile(outside + QStringLiteral("/read.md"), "바깥 글");
        QUORVIA_SKIP_UNLESS_SUPPORTED(test::linksUnsupported());
        f.start();
        ShellController& c = *f.controller;
        c.selectCategory(QStringLiteral("MD"));
        const QString file = f.at(QStringLiteral("MD/swap/read.md"));
        const QString folder = f.at(QStringLiteral("MD/swap"));
        const QString held = f.at(QStringLiteral("MD/.held"));

        std::atomic<bool> swapped = false;
        steps::setHook([&](std::string_view step) {
            if (step == "preview.markdown" && !swapped) {
                swapped = QDir().rename(folder, held) && QFile::link(outside, folder);
            }
        });
        auto unhook = qScopeGuard([] { steps::setHook({}); });
        test::await(c.open(file));
        steps::setHook({});
        QVERIFY(swapped);
        QVERIFY2(!c.preview().contains(QStringLiteral("바깥")), qPrintable(c.preview()));
        QCOMPARE(c.message(), QStringLiteral("파일 열기 실패: Bad state: 외부 연결은 사용할 수 없습니다: ") + folder);
        QVERIFY(QFile::remove(folder) && QDir().rename(held, folder));

        {
            test::FolderSwapper swapper(folder, held, outside);
            for (int i = 0; i < 300; ++i) {
                c.closeBanner();
                test::await(c.open(file));
                QVERIFY2(!c.preview().contains(QStringLiteral("바깥")), qPrintable(c.preview()));
            }
            QVERIFY(swapper.stop() > 0);
        }
        // With the folder back in its place the same file reads again.
        c.closeBanner();
        test::await(c.open(file));
        QCOMPARE(c.message(), QString());
        QVERIFY2(c.preview().contains(QStringLiteral("안쪽 글")), qPrintable(c.preview()));
    }

    void theControllerImports() {
        ControllerRoot f;
        f.start();
        ShellController& c = *f.controller;
        c.selectCategory(QStringLiteral("HWP"));
        c.setQuery(QStringLiteral("없는 이름"));
        QTemporaryDir outside;
        const QString chosen = outside.filePath(QStringLiteral("서식.hwp"));
        test::writeFile(chosen, "hwp");
        f.picker->answers.push_back({chosen});
        test::await(c.importFiles());
        QCOMPARE(f.picker->askedFolders, QStringList{f.at(QStringLiteral("HWP"))});
        QCOMPARE(c.message(), f.at(QStringLiteral("HWP")) + QStringLiteral(" 안에 가져왔습니다. 원본은 그대로 유지됩니다."));
        QCOMPARE(c.broughtFiles(), QStringList{f.at(QStringLiteral("HWP/서식.hwp"))});
        QCOMPARE(c.query(), QString());
        QTRY_COMPARE(f.listed(), QStringList{"HWP/서식.hwp"});
        QVERIFY(c.fileList()->index(0).data(HighlightRole).toBool());
        QVERIFY(QFile::exists(chosen)); // the original stays where it was
    }
};

QTEST_MAIN(FileViewTest)
#include "test_file_view.moc"
