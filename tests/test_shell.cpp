#include "db/database.h"
#include "db/notes_db.h"
#include "list_roles.h"
#include "shell/managed_folder_shell.h"
#include "shell/preview_pane.h"
#include "notes_page/home_page.h"
#include "platform/tree_watch.h"
#include "mp4_panel/mp4_panel.h"
#include "shell_support.h"
#include "signal_wait.h"
#include "test_support.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QTableView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace quorvia;
using quorvia::test::TemporaryProfile;

namespace {

using Fixture = test::ShellScreen;

// An opener whose viewer stays open until the test ends it, with a failure.
class HeldOpener : public QObject, public ProgramOpener {
    Q_OBJECT
public:
    QCoro::Task<void> open(QString) override {
        co_await SignalOrGone<>(this, &HeldOpener::ended);
        throw FileSystemError(QStringLiteral("뷰어가 끝났습니다"));
    }
Q_SIGNALS:
    void ended();
};

} // namespace

class ShellTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsOnTheNotesPageWithTheNotice() {
        Fixture f(QStringLiteral("기존 노트 3개를 ENEX/기존노트로 보존했습니다."));
        QCOMPARE(f.shell->category(), QStringLiteral("ENEX"));
        QVERIFY(f.shell->homePage()->isVisible());
        QCOMPARE(f.shell->message(), QStringLiteral("기존 노트 3개를 ENEX/기존노트로 보존했습니다."));
        f.shell->closeBanner();
        QCOMPARE(f.shell->message(), QString());
        // A successful refresh does not clear a banner.
        f.shell->open(f.at(QStringLiteral("PDF/none.pdf")));
        QTRY_VERIFY(!f.shell->message().isEmpty());
        f.refreshNow();
        QVERIFY(!f.shell->message().isEmpty());
    }

    // "읽지 못한 문서 N개" in the count line opens the list of those documents with their reasons.
    void countLineOpensTheUnreadDocuments() {
        Fixture f;
        f.file(QStringLiteral("HWP/잘림.hwp"));
        f.refreshNow();
        f.shell->selectCategory(QStringLiteral("HWP"));
        QLabel* count = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            for (QLabel* label : f.shell->findChildren<QLabel*>()) {
                if (label->text().contains(QStringLiteral("<a href=\"unread\">읽지 못한 문서 1개</a>"))) {
                    count = label;
                }
            }
            return count != nullptr;
        }(), 30000);
        Q_EMIT count->linkActivated(QStringLiteral("unread"));
        QListWidget* list = nullptr;
        QTRY_VERIFY((list = f.shell->findChild<QListWidget*>()) != nullptr && list->count() == 1);
        QVERIFY2(list->item(0)->text().startsWith(QStringLiteral("HWP")) &&
                     list->item(0)->text().contains(QStringLiteral("잘림.hwp\n    손상된 문서입니다: ")),
                 qPrintable(list->item(0)->text()));
        QVERIFY(list->window()->isVisible());
    }

    void categorySwitchKeepsTheFolderButNotTheSearch() {
        Fixture f;
        f.file(QStringLiteral("PDF/2024/abc.pdf"));
        f.file(QStringLiteral("PDF/top.pdf"));
        f.file(QStringLiteral("MD/read.md"), "# 제목\n본문");
        f.refreshNow();
        f.shell->selectCategory(QStringLiteral("PDF"));
        QTRY_COMPARE(f.listed(), (QStringList{"PDF/2024/abc.pdf", "PDF/top.pdf"}));
        f.shell->chooseFolder(f.at(QStringLiteral("PDF/2024")));
        f.shell->setQuery(QStringLiteral("abc"));
        test::await(f.shell->open(f.at(QStringLiteral("PDF/2024/abc.pdf"))));
        QCOMPARE(f.opener->opened, QStringList{f.at(QStringLiteral("PDF/2024/abc.pdf"))});
        // The path heads the preview; the text follows, here why there is none (no real PDF).
        QVERIFY(f.shell->preview().startsWith(f.at(QStringLiteral("PDF/2024/abc.pdf")) + u'\n'));
        QTRY_VERIFY(f.shell->preview().contains(QStringLiteral("손상된 문서입니다: ")));

        f.shell->selectCategory(QStringLiteral("MD"));
        f.shell->selectCategory(QStringLiteral("PDF"));
        QCOMPARE(f.shell->folderByCategory().value(QStringLiteral("PDF")), f.at(QStringLiteral("PDF/2024")));
        QCOMPARE(f.shell->query(), QString());
        QCOMPARE(f.shell->preview(), QString());
        QVERIFY(!f.shell->selectedFile().has_value());
        QTRY_COMPARE(f.listed(), QStringList{"PDF/2024/abc.pdf"});

        // A chosen folder that vanishes stays chosen, with an empty list.
        QVERIFY(QDir(f.at(QStringLiteral("PDF/2024"))).removeRecursively());
        f.refreshNow();
        QCOMPARE(f.shell->folderByCategory().value(QStringLiteral("PDF")), f.at(QStringLiteral("PDF/2024")));
        QTRY_COMPARE(f.listed(), QStringList{});
        f.shell->chooseFolder(std::nullopt);
        QTRY_COMPARE(f.listed(), QStringList{"PDF/top.pdf"});
    }

    void openPreviewsMarkdownAndReportsFailures() {
        Fixture f;
        f.file(QStringLiteral("MD/read.md"), "# 제목\n본문");
        f.file(QStringLiteral("MD/bad.md"), "# \xFF\x80 broken");
        f.refreshNow();
        f.shell->selectCategory(QStringLiteral("MD"));
        test::await(f.shell->open(f.at(QStringLiteral("MD/read.md"))));
        QCOMPARE(f.shell->preview(), QStringLiteral("# 제목\n본문"));
        QCOMPARE(f.shell->selectedFile(), std::optional(f.at(QStringLiteral("MD/read.md"))));
        QVERIFY(f.opener->opened.isEmpty());

        test::await(f.shell->open(f.at(QStringLiteral("MD/bad.md"))));
        QVERIFY(f.shell->message().startsWith(QStringLiteral("파일 열기 실패: UTF-8")));
        QCOMPARE(f.shell->preview(), QStringLiteral("# 제목\n본문"));

        QVERIFY(QFile::remove(f.at(QStringLiteral("MD/read.md"))));
        test::await(f.shell->open(f.at(QStringLiteral("MD/read.md"))));
        QCOMPARE(f.shell->message(), QStringLiteral("파일 열기 실패: Bad state: 루트 안의 일반 파일만 열 수 있습니다."));

        test::await(f.shell->controller()->showRoot());
        QCOMPARE(f.opener->opened, QStringList{f.ws.root()});
    }

    // The preview reads a note's file as the notes do: in its encoding, or the error.
    void markdownPreviewReadsItsEncoding_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown"); // the preview, else the message
        QTest::newRow("UTF-8") << QStringLiteral("# 결재\n본문").toUtf8() << QStringLiteral("# 결재\n본문");
        QTest::newRow("UTF-16 LE without a mark")
            << QByteArray("\x23\x00\x20\x00\xB0\xAC\xAC\xC7\x0A\x00\xF8\xBC\x38\xBB", 14) << QStringLiteral("# 결재\n본문");
        QTest::newRow("CP949") << QByteArray("\x23\x20\xB0\xE1\xC0\xE7\x0A\xBA\xBB\xB9\xAE") << QStringLiteral("# 결재\n본문");
        QTest::newRow("no text") << QByteArray("# \xFF\x80")
                                 << QStringLiteral("파일 열기 실패: UTF-8 형식이 잘못되었습니다 (바이트 위치 2)");
    }
    void markdownPreviewReadsItsEncoding() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        Fixture f;
        f.file(QStringLiteral("MD/m.md"), bytes);
        f.refreshNow();
        f.shell->selectCategory(QStringLiteral("MD"));
        test::await(f.shell->open(f.at(QStringLiteral("MD/m.md"))));
        QCOMPARE(shown.startsWith(QStringLiteral("파일 열기 실패")) ? f.shell->message() : f.shell->preview(), shown);
        QCOMPARE(test::readFile(f.at(QStringLiteral("MD/m.md"))), bytes);
    }

    // The opened file is shown at once, whatever the opener does; its failure, when it reports
    // one, still reaches the banner.
    void openingNeverHoldsTheScreen() {
        Fixture f;
        f.file(QStringLiteral("PDF/a.pdf"));
        f.refreshNow();
        f.shell->selectCategory(QStringLiteral("PDF"));
        auto held = std::make_shared<HeldOpener>();
        services::setProgramOpener(held);
        QCoro::Task<void> opening = f.shell->open(f.at(QStringLiteral("PDF/a.pdf")));
        QCOMPARE(f.shell->selectedFile(), std::optional(f.at(QStringLiteral("PDF/a.pdf"))));
        QVERIFY(!opening.isReady());
        QVERIFY(f.shell->message().isEmpty());
        Q_EMIT held->ended();
        test::await(std::move(opening));
        QCOMPARE(f.shell->message(), QStringLiteral("파일 열기 실패: 뷰어가 끝났습니다"));
    }

    void refreshRequestsDuringAPassCollapseIntoOne() {
        Fixture f;
        int before = f.shell->passes();
        // A pass whose work the workers finish before the caller awaits it ends at once; the
        // requests below must come while one is running.
        while (f.shell->refresh().isReady()) {
            before = f.shell->passes();
        }
        for (int i = 0; i < 5; ++i) {
            f.shell->refresh(); // returns at once
        }
        f.settle();
        QCOMPARE(f.shell->passes(), before + 2);
    }

    void changesRestartOneTimerAndMetadataIsIgnored() {
        Fixture f;
        int before = f.shell->passes();
        auto* watch = f.shell->findChild<platform::TreeWatch*>();
        QVERIFY(watch);
        QSignalSpy seen(watch, &platform::TreeWatch::changed);
        for (int i = 0; i < 10; ++i) {
            f.file(QStringLiteral(".quorvia/noise-%1").arg(i));
        }
        QTRY_VERIFY(std::any_of(seen.cbegin(), seen.cend(), [&f](const QList<QVariant>& event) {
            return event.constFirst().toString() == f.at(QStringLiteral(".quorvia/noise-9"));
        }));
        QVERIFY(f.shell->idle());
        QCOMPARE(f.shell->passes(), before);

        for (int i = 0; i < 10; ++i) {
            f.file(QStringLiteral("PDF/new/burst-%1.pdf").arg(i));
            QTest::qWait(10);
        }
        QTRY_COMPARE(f.shell->passes(), before + 1);
        f.settle();
        QCOMPARE(f.shell->passes(), before + 1);
        QVERIFY(f.shell->files().indexOf(f.at(QStringLiteral("PDF/new/burst-9.pdf"))) >= 0);
        QVERIFY(f.shell->folders().contains(f.at(QStringLiteral("PDF/new"))));

        // A content change in a folder created after the start is noticed too.
        before = f.shell->passes();
        f.file(QStringLiteral("PDF/new/burst-0.pdf"), "changed");
        QTRY_COMPARE(f.shell->passes(), before + 1);
    }

    // The notes page's import waits for the pass that sees its copy, even when one is running.
    void aPageImportDuringAPassHearsHowItWent() {
        Fixture f;
        const QString broken = f.profile.path(QStringLiteral("broken.enex"));
        test::writeFile(broken, test::readFile(QStringLiteral(QUORVIA_TEST_DATA "/broken.enex")));
        f.picker->answers = {{broken}};
        while (f.shell->refresh().isReady()) {
        }
        QVERIFY(!f.shell->idle());
        test::await(f.shell->homePage()->import(false));
        QVERIFY2(f.shell->homePage()->snackBar().startsWith(QStringLiteral("가져오기 실패: ENEX/broken.enex: ")),
                 qPrintable(f.shell->homePage()->snackBar()));
        QVERIFY(f.shell->message().startsWith(QStringLiteral("일부 파일을 색인하지 못했습니다: ENEX/broken.enex: ")));
    }

    void importCopiesAndReportsTheFirstFailure() {
        Fixture f;
        const QString a = f.profile.path(QStringLiteral("a.pdf"));
        const QString b = f.profile.path(QStringLiteral("b.pdf"));
        test::writeFile(a, "a");
        test::writeFile(b, "b");
        f.shell->selectCategory(QStringLiteral("PDF"));
        // A regular file whose reading fails: the kernel refuses to read this one from its start.
        const QString unreadable = QStringLiteral("/proc/self/mem");
        f.picker->answers = {{}, {a}, {a, unreadable, b}};

        test::await(f.shell->importFiles()); // cancelled
        QCOMPARE(f.shell->message(), QString());
        QCOMPARE(f.picker->askedExtensions.constFirst(), QStringList{"pdf"});
        QCOMPARE(f.picker->askedFolders.constFirst(), f.ws.folder(QStringLiteral("PDF")));

        test::await(f.shell->importFiles());
        QCOMPARE(f.shell->message(), f.ws.folder(QStringLiteral("PDF")) + QStringLiteral(" 안에 가져왔습니다. 원본은 그대로 유지됩니다."));
        QVERIFY(f.shell->files().indexOf(f.at(QStringLiteral("PDF/a.pdf"))) >= 0);

        // The failure comes first in the line, then what was done before it: `a` was there already.
        test::await(f.shell->importFiles());
        QVERIFY2(f.shell->message().startsWith(QStringLiteral("가져오기 실패: "))
                     && f.shell->message().endsWith(QStringLiteral(" · 이미 루트에 있는 파일입니다: ") + f.at(QStringLiteral("PDF/a.pdf"))),
                 qPrintable(f.shell->message()));
        QVERIFY(!QFileInfo::exists(f.at(QStringLiteral("PDF/a (2).pdf"))));
        QVERIFY(!QFileInfo::exists(f.at(QStringLiteral("PDF/b.pdf"))));
    }

    // The copy goes into the category folder; the view follows it there, with the new files
    // highlighted and scrolled to, past a search that would hide them.
    void anImportShowsWhatItBrought() {
        Fixture f;
        f.file(QStringLiteral("PDF/2024/old.pdf"));
        for (int i = 0; i < 40; ++i) {
            f.file(QStringLiteral("PDF/a%1.pdf").arg(i, 2, 10, QLatin1Char('0')));
        }
        f.refreshNow();
        f.shell->selectCategory(QStringLiteral("PDF"));
        f.shell->chooseFolder(f.at(QStringLiteral("PDF/2024")));
        f.shell->setQuery(QStringLiteral("old"));
        QTRY_COMPARE(f.listed(), QStringList{QStringLiteral("PDF/2024/old.pdf")});
        const QString report = f.profile.path(QStringLiteral("zz-report.pdf"));
        const QString other = f.profile.path(QStringLiteral("zz-other.pdf"));
        test::writeFile(report, "report");
        test::writeFile(other, "other");
        f.picker->answers = {{report, other}, {report}};

        test::await(f.shell->importFiles());
        QCOMPARE(f.shell->message(), f.ws.folder(QStringLiteral("PDF")) + QStringLiteral(" 안에 가져왔습니다. 원본은 그대로 유지됩니다."));
        const QStringList brought{f.at(QStringLiteral("PDF/zz-report.pdf")), f.at(QStringLiteral("PDF/zz-other.pdf"))};
        QCOMPARE(f.shell->folderByCategory().value(QStringLiteral("PDF")), f.ws.folder(QStringLiteral("PDF")));
        QCOMPARE(f.shell->query(), QString());
        QCOMPARE(f.shell->broughtFiles(), brought);
        QTRY_VERIFY(f.shell->listedFiles().contains(brought.constFirst()) && f.shell->listedFiles().contains(brought.constLast()));
        auto* list = f.shell->findChild<QTableView*>(QStringLiteral("fileTable"));
        QVERIFY(list && list->isVisible());
        QStringList highlighted;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            if (list->model()->index(row, 0).data(HighlightRole).toBool()) {
                highlighted << f.shell->listedFiles().value(row);
            }
        }
        QCOMPARE(highlighted, (QStringList{brought.constLast(), brought.constFirst()}));
        const int shownRow = static_cast<int>(f.shell->listedFiles().indexOf(brought.constFirst()));
        QTRY_VERIFY(list->viewport()->rect().intersects(list->visualRect(list->model()->index(shownRow, 0))));

        // Moving on clears the highlight; a re-import of the same bytes shows the file it found.
        f.shell->chooseFolder(f.at(QStringLiteral("PDF/2024")));
        QCOMPARE(f.shell->broughtFiles(), QStringList{});
        test::await(f.shell->importFiles());
        QCOMPARE(f.shell->message(), QStringLiteral("이미 루트에 있는 파일입니다: ") + brought.constFirst());
        QCOMPARE(f.shell->folderByCategory().value(QStringLiteral("PDF")), f.ws.folder(QStringLiteral("PDF")));
        QCOMPARE(f.shell->broughtFiles(), QStringList{brought.constFirst()});
        QVERIFY(!QFileInfo::exists(f.at(QStringLiteral("PDF/zz-report (2).pdf"))));
    }

    // The real file dialog and the real opener, as the user meets them.
    void importThroughTheRealDialogAndOpenWithTheRealOpener() {
        Fixture f;
        test::useRealDialogs();
        services::setProgramOpener(nullptr);
        const QString a = f.profile.path(QStringLiteral("받은 파일/보고서.pdf"));
        const QString b = f.profile.path(QStringLiteral("받은 파일/b.PDF"));
        test::writeFile(a, "%PDF-1.4 a");
        test::writeFile(b, "%PDF-1.4 b");
        f.shell->selectCategory(QStringLiteral("PDF"));

        QCoro::Task<void> importing = f.shell->importFiles();
        test::answerFileDialog({a, b});
        test::await(std::move(importing));
        QCOMPARE(f.shell->message(), f.ws.folder(QStringLiteral("PDF")) + QStringLiteral(" 안에 가져왔습니다. 원본은 그대로 유지됩니다."));
        QCOMPARE(test::readFile(f.at(QStringLiteral("PDF/보고서.pdf"))), QByteArray("%PDF-1.4 a"));
        // By name, in the Korean order: Hangul before Latin letters.
        QTRY_COMPARE(f.listed(), (QStringList{"PDF/보고서.pdf", "PDF/b.PDF"}));

        // The same file chosen again is in the root already.
        QCoro::Task<void> again = f.shell->importFiles();
        test::answerFileDialog({a});
        test::await(std::move(again));
        QCOMPARE(f.shell->message(), QStringLiteral("이미 루트에 있는 파일입니다: ") + f.at(QStringLiteral("PDF/보고서.pdf")));
        QCOMPARE(f.shell->broughtFiles(), QStringList{f.at(QStringLiteral("PDF/보고서.pdf"))});
        QCOMPARE(f.listed(), (QStringList{"PDF/보고서.pdf", "PDF/b.PDF"}));

        // With no program for the file, xdg-open says so and the banner tells the user.
        f.profile.set("DISPLAY", QString());
        f.profile.set("WAYLAND_DISPLAY", QString());
        f.profile.set("XDG_CURRENT_DESKTOP", QString());
        f.profile.set("BROWSER", QStringLiteral("quorvia-no-such-browser"));
        test::writeFile(f.at(QStringLiteral("PDF/raw.pdf")), QByteArray("\x00\x01\x02\xff", 4));
        test::await(f.shell->open(f.at(QStringLiteral("PDF/raw.pdf"))));
        QVERIFY2(f.shell->message().startsWith(QStringLiteral("파일 열기 실패: ")) && f.shell->message().contains(QStringLiteral("xdg-open")),
                 qPrintable(f.shell->message()));
        // Shown before the opener ended: the selection stays.
        QCOMPARE(f.shell->selectedFile(), std::optional(f.at(QStringLiteral("PDF/raw.pdf"))));
    }

    void leftPaneLeavesOutDotFoldersAndLinks() {
        Fixture f;
        QDir().mkpath(f.at(QStringLiteral("PDF/.hidden/deeper")));
        QDir().mkpath(f.at(QStringLiteral("PDF/2024/01")));
        QDir().mkpath(f.profile.path(QStringLiteral("outside")));
        QUORVIA_SYMLINK(f.profile.path(QStringLiteral("outside")), f.at(QStringLiteral("PDF/link")));
        f.refreshNow();
        QStringList pdfFolders;
        for (const QString& folder : f.shell->folders()) {
            if (folder.startsWith(f.at(QStringLiteral("PDF")))) {
                pdfFolders << folder.mid(f.ws.root().size() + 1);
            }
        }
        QCOMPARE(pdfFolders, (QStringList{"PDF", "PDF/2024", "PDF/2024/01"}));
        QVERIFY(!f.shell->folders().contains(f.ws.metadata()));

        // The pane's rows stay while the search is typed and a refresh finds nothing new; a new
        // folder changes them.
        f.shell->selectCategory(QStringLiteral("PDF"));
        auto* pane = f.shell->findChild<QListView*>(QStringLiteral("folderPane"));
        QVERIFY(pane);
        QTRY_COMPARE(pane->model()->rowCount(), 4);
        const QPersistentModelIndex kept = pane->model()->index(2, 0); // a reset would end it
        f.shell->setQuery(QStringLiteral("보고"));
        f.refreshNow();
        QVERIFY(kept.isValid());
        QCOMPARE(kept.row(), 2);
        QCOMPARE(pane->currentIndex().row(), 0);
        QDir().mkpath(f.at(QStringLiteral("PDF/2025")));
        f.refreshNow();
        QTRY_COMPARE(pane->model()->rowCount(), 5);
        QVERIFY(kept.isValid());
    }

    // A large text goes into the preview in pieces and then reads exactly as the whole text set
    // at once would, line breaks of every kind and characters outside the BMP included, long
    // lines shown broken.
    void aLargePreviewReadsAsTheWholeText_data() {
        QTest::addColumn<QString>("text");
        QString lines;
        for (int i = 0; lines.size() < 3 * PreviewPane::pieceSize; ++i) {
            lines += QStringLiteral("줄 %1 본문\r\n").arg(i);
        }
        QTest::newRow("CRLF lines") << lines;
        QString pairs = QString(PreviewPane::pieceSize - 1, u'x');
        while (pairs.size() < 3 * PreviewPane::pieceSize) {
            pairs += QStringLiteral("😀");
        }
        QTest::newRow("one line, a surrogate pair across a piece's end") << pairs;
        QTest::newRow("CR before LF at a piece's end")
            << QString(PreviewPane::pieceSize - 1, u'y') + QStringLiteral("\r\n") + QString(PreviewPane::pieceSize, u'z')
                   + QStringLiteral("\r\rend\n");
    }
    void aLargePreviewReadsAsTheWholeText() {
        QFETCH(QString, text);
        QPlainTextEdit whole;
        whole.setPlainText(text);
        PreviewPane pane;
        pane.showText(text);
        QVERIFY(!pane.complete());
        QTRY_VERIFY(pane.complete());
        const QString expected = whole.toPlainText();
        const QString shown = pane.toPlainText();
        const QStringList lines = expected.split(u'\n');
        if (std::all_of(lines.cbegin(), lines.cend(), [](const QString& line) { return line.size() <= PreviewPane::lineLimit; })) {
            QCOMPARE(shown, expected);
        } else {
            // A long line is shown in parts of at most the limit (one more for a pair kept whole),
            // with nothing else changed.
            QCOMPARE(QString(shown).remove(u'\n'), QString(expected).remove(u'\n'));
            for (const QString& line : shown.split(u'\n')) {
                QVERIFY(line.size() <= PreviewPane::lineLimit + 1);
            }
        }

        // Another text replaces one still going in, at once when it is small.
        pane.showText(text + u'!');
        pane.showText(QStringLiteral("# 작은 글\n본문"));
        QVERIFY(pane.complete());
        QCOMPARE(pane.toPlainText(), QStringLiteral("# 작은 글\n본문"));
    }
};

QTEST_MAIN(ShellTest)
#include "test_shell.moc"
