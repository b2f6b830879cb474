#include "test_support.h"
#include "workspace/file_view.h"
#include "workspace/workspace.h"

#include <QtTest>

using namespace quorvia;
using quorvia::test::TemporaryProfile;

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
        QTest::newRow("query over the relative path, any case") << "PDF" << "" << "2024/AB" << QStringList{"PDF/2024/abc.pdf"};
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
};

QTEST_MAIN(FileViewTest)
#include "test_file_view.moc"
