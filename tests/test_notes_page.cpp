/*
 * Drives the notes page as a user meets it: shown in a window, with its labels, buttons, dialogs
 * and snack bar. The Fixture opens the database of a temporary root, registers it, and then builds
 * the page with a refresh callback that counts its calls and synchronises the notes. Deleting and
 * importing are coroutines that may stop at a dialog, so a test starts the task, answers the
 * dialog, and only then awaits the task. List changes arrive later through the event loop and are
 * polled with QTRY.
 */
#include "db/database.h"
#include "db/notes_db.h"
#include "notes_page/home_page.h"
#include "shell_support.h"
#include "widgets/rows_delegate.h"
#include "test_support.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace quorvia;
using quorvia::test::TemporaryProfile;

namespace {

// The order of the members matters: the page is declared last and so destroyed first, while the
// database, the counter and the hook used by its callback still exist.
struct Fixture : test::ScreenRoot {
    AppDatabase database{AppDatabase::atPath(ws.notesDatabase())};
    int refreshes = 0;
    // Runs inside a refresh, after the counter has gone up, so a test can look at the page in the
    // middle of an import. Left empty, it does nothing.
    std::function<void(int)> duringRefresh;
    std::unique_ptr<HomePage> page;

    Fixture() {
        // The page's constructor is not handed the database, so it has to be registered before the
        // page is made.
        setDb(database);
        page = std::make_unique<HomePage>(ws, [this]() -> QCoro::Task<QStringList> {
            ++refreshes;
            if (duringRefresh) {
                duringRefresh(refreshes);
            }
            co_return co_await ws.syncNotes(database);
        });
        // The page must really be shown, because the label and button checks ask isVisible(),
        // which is false for anything in a hidden window.
        page->resize(1000, 700);
        page->show();
    }

    // A note whose source file exists inside the root.
    void note(const QString& relative, const QString& title, qint64 updated) {
        // The list leaves out notes whose source file is missing, so the file is written before
        // the row is inserted.
        test::writeFile(at(relative), "x");
        QList<NotesCompanion> rows{NotesCompanion::insert(title, title + QStringLiteral(" 본문\n둘째 줄"), QString(), at(relative),
                                                          QDateTime::fromSecsSinceEpoch(updated - 60),
                                                          QDateTime::fromSecsSinceEpoch(updated), QStringLiteral("태그"))};
        test::await(database.insertNotes(rows));
    }
    QStringList titles() const {
        QStringList out;
        for (const Note& n : page->scopedNotes()) {
            out << n.title;
        }
        return out;
    }
    // A visible button anywhere on screen (the page or one of its dialogs).
    static QPushButton* button(const QString& text) {
        // Dialogs are top-level widgets of their own, so searching the page alone would miss their
        // buttons. Hidden buttons are skipped, and nullptr means "not yet", which lets callers
        // poll until the dialog is up.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (auto* b : top->findChildren<QPushButton*>()) {
                if (b->text() == text && b->isVisible()) {
                    return b;
                }
            }
        }
        return nullptr;
    }
};

} // namespace

class NotesPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Until its first list arrives the page says it is loading, never "노트 0개" for an archive it
    // has not read yet (the first search is queued, so nothing has arrived right after opening).
    void emptyArchive() {
        Fixture f;
        const auto shown = [&f](const QString& text) {
            for (auto* label : f.page->findChildren<QLabel*>()) {
                if (label->text() == text && label->isVisible()) {
                    return true;
                }
            }
            return false;
        };
        // A plain QVERIFY is needed here: a QTRY could let the event loop run, and the first list
        // might then replace the loading text.
        QVERIFY(shown(QStringLiteral("노트 불러오는 중…")));
        QTRY_VERIFY(shown(QStringLiteral("노트 0개")));
        QVERIFY(!f.page->selectedNote().has_value());
    }

    void scopeSelectionAndSearch() {
        Fixture f;
        f.note(QStringLiteral("ENEX/2024/a.enex"), QStringLiteral("가 노트"), 3000);
        f.note(QStringLiteral("ENEX/2024-old/b.enex"), QStringLiteral("나 노트"), 2000);
        f.note(QStringLiteral("MD/c.md"), QStringLiteral("다 노트"), 4000);
        // This note is stored but its source lies outside the root, so the list below holds three
        // titles and not four.
        QList<NotesCompanion> outside{NotesCompanion::insert("밖", "", "", f.profile.path(QStringLiteral("x.md")))};
        test::await(f.database.insertNotes(outside));
        QTRY_COMPARE(f.titles(), (QStringList{"다 노트", "가 노트", "나 노트"}));

        // The folder must be followed by a separator: the sibling with the same prefix is out.
        f.page->setSelectedFolder(f.at(QStringLiteral("ENEX/2024")));
        QTRY_COMPARE(f.titles(), QStringList{"가 노트"});
        f.page->setSelectedFolder(std::nullopt);
        QTRY_COMPARE(f.titles().size(), 3);

        // The first row is the newest note, dated 4000. The query that follows matches only the
        // one dated 3000, so the selected note leaves the list and the selection goes with it.
        f.page->select(f.page->scopedNotes().constFirst().id);
        QCOMPARE(f.page->selectedNote()->title, QStringLiteral("다 노트"));
        f.page->setQuery(QStringLiteral("가 노"));
        QTRY_COMPARE(f.titles(), QStringList{"가 노트"});
        QVERIFY(!f.page->selectedNote().has_value());
        // Blanks count as no query, so all three notes return, but the selection that was dropped
        // does not come back.
        f.page->setQuery(QStringLiteral("   "));
        QTRY_COMPARE(f.titles().size(), 3);
        QVERIFY(!f.page->selectedNote().has_value());

        // A deleted source file drops out at the next drawing, before any synchronisation.
        QVERIFY(QFile::remove(f.at(QStringLiteral("MD/c.md"))));
        f.page->setQuery(QString());
        QTRY_COMPARE(f.titles(), (QStringList{"가 노트", "나 노트"}));
    }

    void dateFormat() {
        QCOMPARE(HomePage::formatDate(std::nullopt), QString());
        // The seconds are cut off, not rounded: 07:08:59 gives 07:08 and not 07:09.
        QCOMPARE(HomePage::formatDate(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 59), Qt::LocalTime)),
                 QStringLiteral("2024-03-05 07:08"));
    }

    void deleteAllAsksFirst() {
        Fixture f;
        f.note(QStringLiteral("MD/a.md"), QStringLiteral("a"), 1000);
        QTRY_COMPARE(f.titles().size(), 1);
        f.page->select(f.page->scopedNotes().constFirst().id);
        // The order matters: cancelling must leave the note and its selection untouched, so that
        // the second round still has something to delete.
        for (const QString& answer : {QStringLiteral("취소"), QStringLiteral("삭제")}) {
            // The task is started but not awaited yet; it waits for the dialog's answer, and
            // awaiting it here would keep the click below from ever happening.
            QCoro::Task<void> deleting = f.page->deleteAll();
            QPushButton* choice = nullptr;
            // The assignment sits inside the QTRY so that the search is repeated until the
            // dialog's button is on screen.
            QTRY_VERIFY((choice = f.button(answer)) != nullptr);
            QTest::mouseClick(choice, Qt::LeftButton);
            test::await(std::move(deleting));
            if (answer == u"취소") {
                QCOMPARE(test::await(f.database.allNotes()).size(), 1);
                QVERIFY(f.page->selectedNote().has_value());
            }
        }
        QTRY_COMPARE(f.titles(), QStringList{});
        QVERIFY(!f.page->selectedNote().has_value());
        // A deletion that succeeds says nothing; only the failure below puts a text in the snack
        // bar.
        QCOMPARE(f.page->snackBar(), QString());

        // A database that refuses the deletion: the user hears of it.
        test::await(f.database.close());
        // The closed database is noticed only after the user has confirmed, so the dialog has to
        // be answered here too.
        QCoro::Task<void> deleting = f.page->deleteAll();
        QPushButton* confirm = nullptr;
        QTRY_VERIFY((confirm = f.button(QStringLiteral("삭제"))) != nullptr);
        QTest::mouseClick(confirm, Qt::LeftButton);
        test::await(std::move(deleting));
        QVERIFY2(f.page->snackBar().startsWith(QStringLiteral("삭제 실패: ")), qPrintable(f.page->snackBar()));
    }

    void markupInNotesShowsAsText() {
        Fixture f;
        test::writeFile(f.at(QStringLiteral("MD/a.md")), "x");
        QList<NotesCompanion> rows{NotesCompanion::insert(QStringLiteral("<i>제목</i>"), QStringLiteral("본문"), QString(),
                                                          f.at(QStringLiteral("MD/a.md")), QDateTime::fromSecsSinceEpoch(60),
                                                          QDateTime::fromSecsSinceEpoch(60), QStringLiteral("<b>bold</b>"))};
        test::await(f.database.insertNotes(rows));
        QTRY_COMPARE(f.titles().size(), 1);
        f.page->select(f.page->scopedNotes().constFirst().id);
        // Guards against an empty success: if no label showed the tag at all, the checks inside
        // the loop would never run.
        bool tagsShown = false;
        for (auto* label : f.page->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text().contains(QStringLiteral("<b>bold</b>"))) {
                tagsShown = true;
                QCOMPARE(label->textFormat(), Qt::PlainText);
            }
            if (label->isVisible() && !label->text().isEmpty()) {
                // A label may keep another text format as long as its text has no "<". This covers
                // the title with its <i> as well as the tag.
                QVERIFY2(label->textFormat() == Qt::PlainText || !label->text().contains(u'<'), qPrintable(label->text()));
            }
        }
        QVERIFY(tagsShown);
    }

    void importCopiesIntoEnexAndShowsProgress() {
        Fixture f;
        const QString chat = f.profile.path(QStringLiteral("대화.txt"));
        test::writeFile(chat, "안녕");
        QList<int> counters;
        // Called from within the import, so the page must be busy, and the progress it is given
        // must be readable at once. One entry is added per refresh, which is why a single 7 is
        // expected later.
        f.duringRefresh = [&f, &counters](int) {
            QVERIFY(f.page->busy());
            f.page->showImportProgress(7);
            counters << f.page->importCounter();
        };
        // One answer is used up per import: the first is a cancelled dialog, the other three name
        // the same file.
        f.picker->answers = {{}, {chat}, {chat}, {chat}};
        test::await(f.page->import(true));
        QCOMPARE(f.refreshes, 0);
        QCOMPARE(f.page->snackBar(), QString());
        QCOMPARE(f.picker->askedExtensions.constFirst(), QStringList{"txt"});

        test::await(f.page->import(true));
        QCOMPARE(f.page->snackBar(), QStringLiteral("루트의 ENEX 폴더에 원본을 복사하고 검색에 반영했습니다."));
        QVERIFY(!f.page->busy());
        QCOMPARE(counters, QList<int>{7});
        QVERIFY(QFileInfo::exists(f.at(QStringLiteral("ENEX/대화.txt"))));
        // A chat takes its title from the file's name without the extension, which is why the
        // numbered copy further down gets a title ending in "(2)".
        QTRY_COMPARE(f.titles(), QStringList{QStringLiteral("카카오톡 · 대화")});

        // The same export again is in the root already: no copy, no second note.
        test::await(f.page->import(true));
        QCOMPARE(f.page->snackBar(), QStringLiteral("이미 루트에 있는 파일입니다: ") + f.at(QStringLiteral("ENEX/대화.txt")));
        QVERIFY(!QFileInfo::exists(f.at(QStringLiteral("ENEX/대화 (2).txt"))));
        QCOMPARE(f.titles(), QStringList{QStringLiteral("카카오톡 · 대화")});

        // A changed export of the same name becomes a second, numbered chat, told apart in its row
        // however narrow the row is.
        test::writeFile(chat, "안녕, 또 만나");
        test::await(f.page->import(true));
        QVERIFY(QFileInfo::exists(f.at(QStringLiteral("ENEX/대화 (2).txt"))));
        QTRY_COMPARE(f.titles().size(), 2);
        QVERIFY2(f.titles().contains(QStringLiteral("카카오톡 · 대화 (2)")), qPrintable(f.titles().join(u',')));
        const QString longTitle = QStringLiteral("카카오톡 · KakaoTalk_Chat_우리 가족 단톡방_2024-05-01-09-30-00 (2)");
        // The width of 160 is too small for the whole title. The cut has to come before the
        // ending, since " (2)" is all that tells the two chats apart.
        const QString shown = RowsDelegate::shownTitle(longTitle, f.page->font(), 160);
        QVERIFY2(shown != longTitle && shown.endsWith(QStringLiteral(" (2)")), qPrintable(shown));

        // A failing copy ends with the message and no refresh.
        f.picker->answers = {{QStringLiteral("/proc/self/mem")}};
        // The file named above can be opened but not read from its start, so the copy fails. The
        // counter is noted first to show that no refresh follows.
        const int before = f.refreshes;
        test::await(f.page->import(false));
        QVERIFY(f.page->snackBar().startsWith(QStringLiteral("가져오기 실패: ")));
        QCOMPARE(f.refreshes, before);
        QVERIFY(!f.page->busy());
    }

    void anExportThatFailsToImportIsNotAnnouncedAsDone() {
        Fixture f;
        const QString broken = f.profile.path(QStringLiteral("broken.enex"));
        test::writeFile(broken, test::readFile(QStringLiteral(QUORVIA_TEST_DATA "/broken.enex")));
        f.picker->answers = {{broken}};
        test::await(f.page->import(false));
        // Here the copy succeeds and the synchronisation reports the trouble, so the message names
        // the file by its path relative to the root and takes the place of the success text.
        QVERIFY2(f.page->snackBar().startsWith(QStringLiteral("가져오기 실패: ENEX/broken.enex: ")), qPrintable(f.page->snackBar()));
        QVERIFY(QFileInfo::exists(f.at(QStringLiteral("ENEX/broken.enex")))); // the copy stays in the root
        QVERIFY(!f.page->busy());
    }

    // The real file dialog, answered as a user answers it, for both kinds of import.
    void importThroughTheRealDialog_data() {
        QTest::addColumn<bool>("kakao");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("notes");
        QTest::addColumn<QString>("title");
        // The ENEX export holds several notes and yields three, whereas a chat export becomes one
        // note however many lines it has.
        QTest::newRow("ENEX") << false << "export.enex" << test::readFile(QStringLiteral(QUORVIA_TEST_DATA "/three-notes.enex"))
                              << 3 << "회의록 & 메모";
        QTest::newRow("KakaoTalk") << true << "친구.txt" << QStringLiteral("친구: 안녕").toUtf8() << 1 << "카카오톡 · 친구";
    }
    void importThroughTheRealDialog() {
        QFETCH(bool, kakao);
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, notes);
        QFETCH(QString, title);
        Fixture f;
        // Takes the place of the scripted picker that the fixture uses otherwise, so the import
        // opens a file dialog that must be answered.
        test::useRealDialogs();
        const QString source = f.profile.path(QStringLiteral("받은 파일/") + name);
        test::writeFile(source, content);

        // Cancelling comes first, while the refresh counter is still 0, so any refresh caused by
        // it would show.
        QCoro::Task<void> cancelled = f.page->import(kakao);
        test::cancelFileDialog();
        test::await(std::move(cancelled));
        QCOMPARE(f.refreshes, 0);

        QCoro::Task<void> importing = f.page->import(kakao);
        test::answerFileDialog({source});
        test::await(std::move(importing));
        QCOMPARE(f.page->snackBar(), QStringLiteral("루트의 ENEX 폴더에 원본을 복사하고 검색에 반영했습니다."));
        // The copy must equal the chosen file byte for byte, and the chosen file itself must be
        // left as it was.
        QCOMPARE(test::readFile(f.at(QStringLiteral("ENEX/") + name)), content);
        QCOMPARE(test::readFile(source), content);
        QTRY_COMPARE(f.titles().size(), notes);
        QVERIFY2(f.titles().contains(title), qPrintable(f.titles().join(u',')));

        // Chosen again: nothing copied, the notes stay as they are.
        QCoro::Task<void> again = f.page->import(kakao);
        test::answerFileDialog({source});
        test::await(std::move(again));
        QCOMPARE(f.page->snackBar(), QStringLiteral("이미 루트에 있는 파일입니다: ") + f.at(QStringLiteral("ENEX/") + name));
        // Exactly one file in the folder proves that the second import made no numbered copy
        // beside the first.
        QCOMPARE(QDir(f.at(QStringLiteral("ENEX"))).entryList(QDir::Files), QStringList{name});
        QCOMPARE(f.titles().size(), notes);
    }
};

QTEST_MAIN(NotesPageTest)
#include "test_notes_page.moc"
