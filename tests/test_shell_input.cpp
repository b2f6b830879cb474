// What a desktop user does beyond the buttons: dropping files onto the window, the keyboard,
// the Markdown preview's two views, and what the window shows while it reads the root.
#include "mp4_panel/mp4_panel.h"
#include "notes_page/home_page.h"
#include "shell/preview_area.h"
#include "shell/preview_pane.h"
#include "shell_support.h"
#include "widgets/labels.h"
#include "test_support.h"
#include "widgets/drop_target.h"
#include "widgets/search_field.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QListView>
#include <QTableView>
#include <QLineEdit>
#include <QMimeData>
#include <QTextEdit>
#include <QtTest>

using namespace quorvia;
using quorvia::test::TemporaryProfile;

namespace {

using Fixture = test::ShellScreen;

QUrl local(const QString& path) { return QUrl::fromLocalFile(path); }

// Drags the URLs over the middle of `page` and drops them there, as the window system delivers a
// drag: to the deepest widget under the pointer. The page is outlined while the drag hovers.
void dropOnto(QWidget* page, const QList<QUrl>& urls) {
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint centre = page->rect().center();
    QWidget* under = page->childAt(centre) ? page->childAt(centre) : page;
    const QPoint at = under->mapFrom(page, centre);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(under, &enter);
    QVERIFY(enter.isAccepted());
    auto* outline = page->findChild<QWidget*>(QStringLiteral("dropOutline"));
    QVERIFY(outline && outline->isVisible());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(under, &drop);
    QVERIFY(drop.isAccepted());
    QVERIFY(!outline->isVisible());
}

QWidget* shownPage(const Fixture& f) {
    for (QWidget* page : f.shell->findChildren<QWidget*>()) {
        if (page->findChild<QWidget*>(QStringLiteral("dropOutline"), Qt::FindDirectChildrenOnly) && page->isVisible()) {
            return page;
        }
    }
    return nullptr;
}

} // namespace

class ShellInputTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void droppedFilesAreSortedBeforeAnythingIsCopied() {
        TemporaryProfile profile;
        test::writeFile(profile.path(QStringLiteral("a.PDF")), "x");
        test::writeFile(profile.path(QStringLiteral("b.doc")), "x");
        test::writeFile(profile.path(QStringLiteral("noextension")), "x");
        QDir().mkpath(profile.path(QStringLiteral("folder.pdf")));
        const DroppedFiles sorted = sortDropped(
            {local(profile.path(QStringLiteral("a.PDF"))), local(profile.path(QStringLiteral("b.doc"))),
             local(profile.path(QStringLiteral("noextension"))), local(profile.path(QStringLiteral("folder.pdf"))),
             local(profile.path(QStringLiteral("gone.pdf"))), QUrl(QStringLiteral("https://example.com/c.pdf"))},
            {QStringLiteral("pdf")});
        QCOMPARE(sorted.files, QStringList{profile.path(QStringLiteral("a.PDF"))});
        QCOMPARE(sorted.refusal, QStringLiteral("지원하지 않는 형식: b.doc, noextension, gone.pdf · 폴더는 가져올 수 없습니다: "
                                                "folder.pdf · 이 컴퓨터의 파일만 가져올 수 있습니다: https://example.com/c.pdf"));
    }

    // Onto the file view: into the shown category, a file of another kind into its own category,
    // and both sides of the drop in one line.
    void filesDroppedOnTheFileViewAreImported() {
        Fixture f;
        const QString report = f.profile.path(QStringLiteral("report.pdf"));
        const QString doc = f.profile.path(QStringLiteral("notes.doc"));
        test::writeFile(report, "pdf");
        test::writeFile(doc, "doc");
        test::writeFile(f.profile.path(QStringLiteral("memo.txt")), "txt");
        QDir().mkpath(f.profile.path(QStringLiteral("폴더")));
        f.file(QStringLiteral("PDF/2024/old.pdf"));
        f.refreshNow();
        f.shell->selectCategory(QStringLiteral("PDF"));
        f.shell->chooseFolder(f.at(QStringLiteral("PDF/2024")));
        dropOnto(shownPage(f), {local(report), local(doc), local(f.profile.path(QStringLiteral("memo.txt"))),
                                local(f.profile.path(QStringLiteral("폴더")))});
        // A file of no category's kind goes into the shown one only when the user says so.
        test::answerConfirmation(QStringLiteral("memo.txt"), QStringLiteral("취소"));
        const QString line = f.ws.folder(QStringLiteral("PDF")) + QStringLiteral(" 안에 가져왔습니다: report.pdf · ")
            + f.ws.folder(QStringLiteral("DOC")) + QStringLiteral(" 안에 가져왔습니다: notes.doc")
            + QStringLiteral(" · 폴더는 가져올 수 없습니다: 폴더");
        QTRY_COMPARE(f.shell->message(), line);
        f.settle();
        QCOMPARE(f.shell->category(), QStringLiteral("PDF"));
        QCOMPARE(f.shell->folderByCategory().value(QStringLiteral("PDF")), f.ws.folder(QStringLiteral("PDF")));
        QCOMPARE(f.listed(), (QStringList{QStringLiteral("PDF/2024/old.pdf"), QStringLiteral("PDF/report.pdf")}));
        QCOMPARE(f.shell->broughtFiles(), QStringList{f.at(QStringLiteral("PDF/report.pdf"))});
        QCOMPARE(test::readFile(f.at(QStringLiteral("DOC/notes.doc"))), QByteArray("doc"));
        QVERIFY(QFile::exists(report) && QFile::exists(doc));

        // The same file again is in the root already; a changed one of the same name gets a free name.
        dropOnto(shownPage(f), {local(report)});
        QTRY_COMPARE(f.shell->message(), QStringLiteral("이미 루트에 있는 파일입니다: ") + f.at(QStringLiteral("PDF/report.pdf")));
        test::writeFile(report, "pdf, changed");
        dropOnto(shownPage(f), {local(report)});
        QTRY_COMPARE(f.shell->message(), f.ws.folder(QStringLiteral("PDF")) + QStringLiteral(" 안에 가져왔습니다. 원본은 그대로 유지됩니다."));
        f.settle();
        QCOMPARE(f.listed(), (QStringList{QStringLiteral("PDF/2024/old.pdf"), QStringLiteral("PDF/report (2).pdf"),
                                          QStringLiteral("PDF/report.pdf")}));

        // Only another kind: the view turns to its category, where the file is.
        const QString hwp = f.profile.path(QStringLiteral("서식.hwp"));
        test::writeFile(hwp, "hwp");
        dropOnto(shownPage(f), {local(hwp)});
        QTRY_COMPARE(f.shell->message(), f.ws.folder(QStringLiteral("HWP")) + QStringLiteral(" 안에 가져왔습니다. 원본은 그대로 유지됩니다."));
        QCOMPARE(f.shell->category(), QStringLiteral("HWP"));
        QCOMPARE(f.shell->broughtFiles(), QStringList{f.at(QStringLiteral("HWP/서식.hwp"))});
        QTRY_COMPARE(f.listed(), QStringList{QStringLiteral("HWP/서식.hwp")});

        // Nothing taken: the refusal is the failure.
        dropOnto(shownPage(f), {local(f.profile.path(QStringLiteral("폴더")))});
        QTRY_COMPARE(f.shell->message(), QStringLiteral("가져오기 실패: Invalid argument(s): 폴더는 가져올 수 없습니다: 폴더"));
        // Confirmed, the other file goes into the shown category's folder and is listed there among its other files.
        dropOnto(shownPage(f), {local(f.profile.path(QStringLiteral("memo.txt")))});
        test::answerConfirmation(f.ws.folder(QStringLiteral("HWP")), QStringLiteral("넣기"));
        QTRY_COMPARE(f.shell->message(), f.ws.folder(QStringLiteral("HWP")) + QStringLiteral(" 안에 가져왔습니다. 원본은 그대로 유지됩니다."));
        QCOMPARE(test::readFile(f.at(QStringLiteral("HWP/memo.txt"))), QByteArray("txt"));
        QTRY_COMPARE(f.listed(), (QStringList{QStringLiteral("HWP/서식.hwp"), QStringLiteral("HWP/memo.txt")}));
    }

    // Onto the notes page: an export becomes notes; onto the MP4 panel: clips join the list.
    void filesDroppedOnTheNotesPageAndTheMp4Panel() {
        Fixture f;
        const QString exported = f.profile.path(QStringLiteral("three-notes.enex"));
        QVERIFY(QFile::copy(QStringLiteral(QUORVIA_TEST_DATA "/three-notes.enex"), exported));
        QDir().mkpath(f.profile.path(QStringLiteral("folder")));
        dropOnto(shownPage(f), {local(exported), local(f.profile.path(QStringLiteral("folder")))});
        QTRY_COMPARE_WITH_TIMEOUT(f.shell->homePage()->snackBar(),
                                  f.ws.folder(QStringLiteral("ENEX")) + QStringLiteral(" 안에 가져왔습니다: three-notes.enex · 폴더는 가져올 수 없습니다: folder"),
                                  20000);
        QVERIFY(QFile::exists(f.at(QStringLiteral("ENEX/three-notes.enex"))));
        QTRY_COMPARE(f.shell->homePage()->scopedNotes().size(), 3);

        f.shell->selectCategory(QStringLiteral("MP4"));
        const QString clip = f.profile.path(QStringLiteral("clip.mp4"));
        test::writeFile(clip, "not really a video");
        dropOnto(shownPage(f), {local(clip)});
        QTRY_COMPARE(f.shell->mp4Panel()->files(), QStringList{f.at(QStringLiteral("MP4/clip.mp4"))});
        QTRY_VERIFY(!f.shell->mp4Panel()->busy());
    }

    void keyboard() {
        Fixture f;
        f.file(QStringLiteral("PDF/a.pdf"));
        f.shell->selectCategory(QStringLiteral("PDF"));
        f.refreshNow();
        QApplication::setActiveWindow(f.shell.get());
        // Ctrl+F: the cursor goes into the search field of the page shown.
        QTest::keyClick(f.shell.get(), Qt::Key_F, Qt::ControlModifier);
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(field && field->isVisible());
        QTest::keyClicks(field, QStringLiteral("zz"));
        QCOMPARE(f.shell->query(), QStringLiteral("zz"));
        QTRY_COMPARE(f.listed(), QStringList{});
        // Escape empties it.
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(f.shell->query(), QString());
        QTRY_COMPARE(f.listed(), QStringList{QStringLiteral("PDF/a.pdf")});
        // The arrow keys move through the list and Enter opens the file.
        QTest::keyClick(field, Qt::Key_Tab);
        auto* files = qobject_cast<QTableView*>(QApplication::focusWidget());
        QVERIFY(files && files->isVisible());
        QTest::keyClick(files, Qt::Key_Down);
        QTest::keyClick(files, Qt::Key_Return);
        QTRY_COMPARE(f.opener->opened, QStringList{f.at(QStringLiteral("PDF/a.pdf"))});
        // In the folder pane, the arrow keys show each folder in turn.
        auto* folders = f.shell->findChild<QListView*>(QStringLiteral("folderPane"));
        folders->setFocus();
        QTest::keyClick(folders, Qt::Key_Down);
        QTRY_COMPARE(f.shell->folderByCategory().value(QStringLiteral("PDF")), f.at(QStringLiteral("PDF")));
        QTest::keyClick(folders, Qt::Key_Up);
        QTRY_VERIFY(!f.shell->folderByCategory().contains(QStringLiteral("PDF")));
        // On the notes page, its own search field.
        f.shell->selectCategory(QStringLiteral("ENEX"));
        QTest::keyClick(f.shell.get(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), f.shell->homePage()->searchField());
        // F5 runs a refresh pass.
        const int passes = f.shell->passes();
        QTest::keyClick(f.shell.get(), Qt::Key_F5);
        QTRY_VERIFY(f.shell->passes() > passes);
        f.settle();
    }

    // The input method composes 보고서 key by key; both search fields search what they show, so
    // the lists follow each key, the syllable still being composed included.
    void searchFollowsTheComposingSyllable() {
        Fixture f;
        for (const char* name : {"보고서", "바다", "고양이", "복사"}) {
            f.file(QStringLiteral("PDF/%1.pdf").arg(QString::fromUtf8(name)));
        }
        for (const char* name : {"보고서", "바다", "고양이"}) {
            f.file(QStringLiteral("MD/%1.md").arg(QString::fromUtf8(name)), "x");
        }
        f.refreshNow();
        QApplication::setActiveWindow(f.shell.get());
        struct Key {
            const char* commit;
            const char* preedit;
            const char* shown;
            QStringList files; // the file view's list, by name
            std::optional<QStringList> notes; // the notes list, by title
        };
        const QList<Key> keys{
            {"", "ㅂ", "ㅂ", {"바다", "보고서", "복사"}, QStringList{"바다", "보고서"}},
            {"", "보", "보", {"보고서", "복사"}, QStringList{"보고서"}},
            // 복 may yet become 보 and the start of 고.
            {"", "복", "복", {"보고서", "복사"}, std::nullopt},
            {"보", "고", "보고", {"보고서"}, QStringList{"보고서"}},
            {"", "곳", "보곳", {"보고서"}, std::nullopt},
            {"고", "서", "보고서", {"보고서"}, QStringList{"보고서"}},
            {"서", "", "보고서", {"보고서"}, QStringList{"보고서"}},
        };
        const auto names = [](QStringList paths) {
            for (QString& path : paths) {
                path = QFileInfo(path).completeBaseName();
            }
            paths.sort();
            return paths;
        };
        const auto press = [](SearchField* field, const Key& key) {
            QInputMethodEvent event(QString::fromUtf8(key.preedit), {});
            event.setCommitString(QString::fromUtf8(key.commit));
            QApplication::sendEvent(field, &event);
            QCOMPARE(field->shownText(), QString::fromUtf8(key.shown));
        };

        f.shell->selectCategory(QStringLiteral("PDF"));
        SearchField* files = nullptr;
        for (SearchField* field : f.shell->findChildren<SearchField*>()) {
            if (field->isVisible()) {
                files = field;
            }
        }
        QVERIFY(files && files != f.shell->homePage()->searchField());
        files->setFocus();
        for (const Key& key : keys) {
            press(files, key);
            QCOMPARE(f.shell->query(), QString::fromUtf8(key.shown));
            QTRY_COMPARE(names(f.shell->listedFiles()), key.files);
        }
        // Escape empties the field and its composition.
        QTest::keyClick(files, Qt::Key_Escape);
        QTRY_COMPARE(names(f.shell->listedFiles()).size(), 4);

        f.shell->selectCategory(QStringLiteral("ENEX"));
        HomePage* notes = f.shell->homePage();
        notes->searchField()->setFocus();
        const auto titles = [notes] {
            QStringList out;
            for (const Note& note : notes->scopedNotes()) {
                out << note.title;
            }
            out.sort();
            return out;
        };
        QTRY_COMPARE(titles().size(), 3);
        for (const Key& key : keys) {
            press(notes->searchField(), key);
            QCOMPARE(notes->query(), QString::fromUtf8(key.shown));
            if (key.notes) {
                QTRY_COMPARE(titles(), *key.notes);
            }
        }
        f.settle();
    }

    void folderEntriesAreSortedByNameWithTheirPathAsTooltip() {
        Fixture f;
        for (const char* folder : {"PDF/b", "PDF/10", "PDF/2", "PDF/A/z", "PDF/a b"}) {
            QDir().mkpath(f.at(QString::fromUtf8(folder)));
        }
        f.shell->selectCategory(QStringLiteral("PDF"));
        f.refreshNow();
        const QAbstractItemModel* list = f.shell->findChild<QListView*>(QStringLiteral("folderPane"))->model();
        QStringList shown;
        for (int i = 1; i < list->rowCount(); ++i) {
            const QModelIndex row = list->index(i, 0);
            shown << row.data().toString();
            QCOMPARE(toolTipText(row.data(Qt::ToolTipRole).toString()), f.at(shown.constLast()));
        }
        QCOMPARE(shown, (QStringList{"PDF", "PDF/2", "PDF/10", "PDF/A", "PDF/A/z", "PDF/a b", "PDF/b"}));
    }

    // A Markdown file shows as text by default and, once chosen, rendered, for the rest of the run.
    void markdownAsTextOrRendered() {
        Fixture f;
        f.file(QStringLiteral("MD/note.md"), "# 제목\n\n**굵게** 본문");
        f.shell->selectCategory(QStringLiteral("MD"));
        f.refreshNow();
        test::await(f.shell->open(f.at(QStringLiteral("MD/note.md"))));
        auto* area = f.shell->findChild<PreviewArea*>();
        QVERIFY(!area->showsRendered());
        area->chooseRendered(true);
        QVERIFY(area->showsRendered());
        auto* rendered = qobject_cast<QTextEdit*>(area->findChildren<QTextEdit*>().constFirst());
        QCOMPARE(rendered->toPlainText(), QStringLiteral("제목\n굵게 본문"));
        // Another file, and another screen: still rendered. A PDF has no such choice.
        f.file(QStringLiteral("MD/second.md"), "*기울임*");
        f.refreshNow();
        test::await(f.shell->open(f.at(QStringLiteral("MD/second.md"))));
        QVERIFY(area->showsRendered());
        QCOMPARE(rendered->toPlainText(), QStringLiteral("기울임"));
        PreviewArea other;
        other.showText(QStringLiteral("# x"), true);
        QVERIFY(other.showsRendered());
        other.showText(QStringLiteral("# x"), false);
        QVERIFY(!other.showsRendered());
        other.chooseRendered(false);
    }

    // A long pass turns the refresh button into an indicator; the count comes with the scan.
    void progressWhileTheRootIsRead() {
        Fixture f;
        f.shell->selectCategory(QStringLiteral("PDF"));
        auto* area = f.shell->findChild<PreviewArea*>();
        QVERIFY2(area->textPane()->placeholderText().startsWith(QStringLiteral("루트에 아직 파일이 없습니다.")),
                 qPrintable(area->textPane()->placeholderText()));
        f.file(QStringLiteral("PDF/a.pdf"));
        f.settle();
        QVERIFY(!f.shell->refreshIndicatorShown());
        // Another writer holds the database: the pass that stores the new note waits for it, as
        // long as it takes.
        auto other = std::make_unique<test::OtherWriter>(f.ws.notesDatabase());
        QVERIFY(other->run("BEGIN EXCLUSIVE"));
        f.file(QStringLiteral("MD/note.md"), "# 노트\n본문");
        f.shell->refresh();
        QTRY_VERIFY_WITH_TIMEOUT(f.shell->refreshIndicatorShown(), 20000);
        QVERIFY(!f.shell->idle());
        QVERIFY(other->run("COMMIT"));
        other.reset();
        f.settle();
        QVERIFY(!f.shell->refreshIndicatorShown());
        QCOMPARE(f.listed(), QStringList{QStringLiteral("PDF/a.pdf")});
        QCOMPARE(area->textPane()->placeholderText(), QStringLiteral("오른쪽에서 루트 내부 파일을 선택하세요."));
    }

    // A root that can't be read from the start: the banner says why, and the view claims neither
    // to be reading nor an empty root.
    void aRootThatCannotBeReadIsNoEmptyRoot() {
        test::ScreenRoot root;
        setDb(AppDatabase::atPath(root.ws.notesDatabase()));
        QVERIFY(QDir(root.ws.root()).removeRecursively());
        ManagedFolderShell shell(root.ws, QString());
        shell.selectCategory(QStringLiteral("PDF"));
        QTRY_VERIFY(shell.message().startsWith(QStringLiteral("폴더 읽기 실패: ")));
        QTRY_VERIFY(shell.idle());
        auto* area = shell.findChild<PreviewArea*>();
        QCOMPARE(area->textPane()->placeholderText(), QStringLiteral("오른쪽에서 루트 내부 파일을 선택하세요."));
        auto counted = [&shell] {
            for (auto* label : shell.findChildren<QLabel*>()) {
                if (label->text() == QStringLiteral("0개 파일 · 루트 내부만 검색")) {
                    return true;
                }
            }
            return false;
        };
        QTRY_VERIFY(counted());
    }
};

QTEST_MAIN(ShellInputTest)
#include "test_shell_input.moc"
