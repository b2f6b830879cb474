#include "db/database.h"
#include "list_roles.h"
#include "notes/notes_list_model.h"
#include "notes/notes_page_controller.h"
#include "test_support.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

using namespace quorvia;

namespace {

// The fixture must outlive the controllers it makes, since their refresh callback holds its
// address; the tests therefore declare it first. The picker is built before the constructor body
// registers it, so an import takes its answer from picker->answers and opens no dialog.
struct Fixture : test::TemporaryRootWithDatabase {
    std::shared_ptr<test::ScriptedPicker> picker = std::make_shared<test::ScriptedPicker>();
    int refreshes = 0;

    Fixture() { services::setFilePicker(picker); }

    // Notes of one source file inside the root, `updated` as given (nothing: no date).
    void notes(const QString& relative, const QList<std::pair<QString, std::optional<qint64>>>& rows) {
        // The source has to exist on disk, because the filter's file test drops a note whose file
        // is missing. A test that wants such a note removes the file afterwards.
        file(relative);
        QList<NotesCompanion> companions;
        for (const auto& [title, updated] : rows) {
            // A missing date stays empty and does not become second 0, which would be a real date
            // in 1970 and would sort among the dated rows.
            companions << NotesCompanion::insert(
                title, title + QStringLiteral(" 본문"), QString(), at(relative), std::nullopt,
                updated ? std::optional(QDateTime::fromSecsSinceEpoch(*updated)) : std::optional<QDateTime>());
        }
        test::await(db.insertNotes(companions));
    }
    // An empty folder means the whole root. The separator travels with the folder so that a match
    // needs it after the folder's name. A test that wants another file test, or none, overwrites
    // `listed` on the returned filter.
    NotesListFilter filter(const QString& query = {}, const QString& folder = {}) const {
        return {query, folder.isEmpty() ? ws.root() : at(folder), platform::pathRules().separator(),
                ws.containsFileTest(), std::nullopt};
    }
    std::unique_ptr<NotesPageController> controller() {
        // The captures of a coroutine lambda live in the closure and not in the coroutine's frame,
        // so both the closure and this fixture have to last until a running sync ends.
        return std::make_unique<NotesPageController>(ws, db, [this]() -> QCoro::Task<QStringList> {
            ++refreshes;
            co_return co_await ws.syncNotes(db);
        });
    }
};

using test::titles;

// Reads every page of the model, as a view scrolled to the end does.
void readAll(NotesListModel& model) {
    // The first page is asked for by setFilter, so it must have arrived before the model can tell
    // whether more follows.
    QTRY_VERIFY(model.listed());
    while (model.canFetchMore({})) {
        const qsizetype before = model.notes().size();
        model.fetchMore({});
        QTRY_VERIFY(!model.reading());
        // Each turn has to add rows or end the list; a read that did neither would keep this loop
        // going forever.
        QVERIFY(model.notes().size() > before || !model.canFetchMore({}));
    }
}

} // namespace

class NotesControllerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Which notes the list holds: the folder must be followed by a separator (the sibling with
    // the same prefix is out), the text comparison is exact, and the file test keeps only regular
    // files inside the root.
    void scope_data() {
        QTest::addColumn<QString>("folder"); // relative to the root; empty: no folder chosen
        QTest::addColumn<bool>("checkFiles");
        QTest::addColumn<QStringList>("expected");
        // Without the file test only the path's text counts: the missing file and both links are
        // listed, and "outside" is left out because its path does not start with the root. The
        // titles stand in the order of `sources`, which is also the order of their dates.
        QTest::newRow("no folder, no file test")
            << "" << false
            << QStringList{"through a linked folder", "new", "2024/a", "2024 backslash", "2024-old", "2024 itself", "gone", "link"};
        // Both links lead out of the root, "gone" was never written, and "2024 itself" is a
        // directory, so the file test drops these four.
        QTest::newRow("no folder: regular files inside the root")
            << "" << true << QStringList{"new", "2024/a", "2024 backslash", "2024-old"};
        // The folder's own path counts as inside it, and so does a path where a backslash follows
        // "2024". In "2024-old" the next character is a hyphen, so it stays out.
        QTest::newRow("a folder and what lies below it")
            << "ENEX/2024" << false << QStringList{"2024/a", "2024 backslash", "2024 itself"};
        QTest::newRow("a folder with the file test") << "ENEX/2024" << true << QStringList{"2024/a", "2024 backslash"};
        QTest::newRow("exact text: another case is another folder") << "enex/2024" << false << QStringList{};
    }
    void scope() {
        QFETCH(QString, folder);
        QFETCH(bool, checkFiles);
        QFETCH(QStringList, expected);
        Fixture f;
        // This file exists, so its absence from the lists is owed to its path and not to a missing
        // file.
        const QString outside = f.profile.path(QStringLiteral("outside.enex"));
        test::writeFile(outside, "x");
        test::writeFile(f.profile.path(QStringLiteral("away/x.enex")), "x");
        // Where the system makes no links (Wine), the rows of links are left out and the rest still holds.
        const test::MadeLink fileLink = test::makeLink(outside, f.at(QStringLiteral("ENEX/link.enex")));
        const test::MadeLink folderLink = test::makeLink(f.profile.path(QStringLiteral("away")), f.at(QStringLiteral("ENEX/linked")));
        // An error in making a link fails the test, whereas a system without links only shortens
        // it. If either kind is unsupported, both link rows leave the expected titles here and the
        // sources below.
        QVERIFY2(fileLink.error.isEmpty() && folderLink.error.isEmpty(), qPrintable(fileLink.error + folderLink.error));
        if (!fileLink.unsupported.isEmpty() || !folderLink.unsupported.isEmpty()) {
            expected.removeAll(QStringLiteral("link"));
            expected.removeAll(QStringLiteral("through a linked folder"));
        }
        QList<std::pair<QString, QString>> sources{
            {"through a linked folder", f.at("ENEX/linked/x.enex")},
            {"new", f.at("MD/new.md")},
            {"2024/a", f.at("ENEX/2024/a.enex")},
            {"2024 backslash", f.at("ENEX/2024\\b.enex")},
            {"2024-old", f.at("ENEX/2024-old/c.enex")},
            {"2024 itself", f.at("ENEX/2024")},
            {"outside", outside},
            {"gone", f.at("ENEX/gone.enex")},
            {"link", f.at("ENEX/link.enex")},
        };
        if (!fileLink.unsupported.isEmpty() || !folderLink.unsupported.isEmpty()) {
            sources.removeIf([](const auto& entry) { return entry.first == u"link" || entry.first == u"through a linked folder"; });
        }
        QList<NotesCompanion> rows;
        for (const auto& [title, source] : sources) {
            // These sources get no file: "gone" must stay missing, "outside" and the linked
            // targets were written above, and "2024 itself" becomes a directory when a.enex is
            // written below it.
            if (title != u"gone" && title != u"outside" && title != u"link" && title != u"2024 itself"
                && title != u"through a linked folder") {
                test::writeFile(source, "x");
            }
            // The size is read before the row is appended, so the dates run 100, 99, 98 and so on.
            // No two are equal, and the list order is the order of `sources`.
            rows << NotesCompanion::insert(title, QString(), QString(), source, std::nullopt,
                                           QDateTime::fromSecsSinceEpoch(100 - rows.size()));
        }
        test::await(f.db.insertNotes(rows));
        // The test made for a whole list answers as the single one does.
        const std::function<bool(const QString&)> contains = f.ws.containsFileTest();
        for (const auto& [title, source] : sources) {
            QVERIFY2(contains(source) == f.ws.containsFile(source), qPrintable(title));
        }
        NotesListFilter filter = f.filter({}, folder);
        if (!checkFiles) {
            filter.listed = nullptr;
        }
        // The limit of 100 exceeds the nine rows at most, so one page holds the whole result and
        // its length can be compared with the count.
        QCOMPARE(titles(test::await(f.db.notesPage(filter, std::nullopt, 100)).notes), expected);
        QCOMPARE(test::await(f.db.countNotes(filter)), expected.size());
    }

    // Pages follow each other by key: ties of the date by id, rows without a date last; the
    // count is the whole list's; only sources inside the root and the folder are listed.
    void pagesFollowTheListOrderAndScope() {
        Fixture f;
        QList<std::pair<QString, std::optional<qint64>>> many;
        // Seven notes in a row share a second: 0 to 6 get 1000, and 224 to 229 get 1032. Page
        // borders can fall inside such a run, where a key made of the date alone would skip or
        // repeat rows.
        for (int i = 0; i < 230; ++i) {
            many.append({QStringLiteral("n%1").arg(i, 3, 10, QChar(u'0')), 1000 + i / 7}); // runs of equal dates
        }
        f.notes(QStringLiteral("ENEX/2024/a.enex"), many);
        f.notes(QStringLiteral("ENEX/2024/b.enex"), {{QStringLiteral("undated"), std::nullopt}});
        // The sibling and the note of the removed file carry later dates than all the others, so a
        // leak in the scope would put them at the very top.
        f.notes(QStringLiteral("ENEX/2024-old/c.enex"), {{QStringLiteral("sibling"), 5000}});
        f.notes(QStringLiteral("MD/gone.md"), {{QStringLiteral("gone"), 6000}});
        QVERIFY(QFile::remove(f.at(QStringLiteral("MD/gone.md"))));
        QList<NotesCompanion> outside{NotesCompanion::insert("outside", "", "", f.profile.path(QStringLiteral("x.md")))};
        test::await(f.db.insertNotes(outside));

        NotesListModel model(f.db);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setFilter(f.filter({}, QStringLiteral("ENEX/2024")));
        QTRY_VERIFY(model.listed());
        // Only the first page may be there before more is fetched, while the count already covers
        // the 230 dated notes and the undated one.
        QCOMPARE(model.notes().size(), NotesListModel::pageSize);
        QTRY_COMPARE(model.count(), std::optional<qint64>(231));
        readAll(model);
        QStringList expected;
        // Ids grow with insertion, so the later note comes first within equal dates and the
        // numbers simply run down from 229.
        for (int i = 229; i >= 0; --i) {
            expected << QStringLiteral("n%1").arg(i, 3, 10, QChar(u'0'));
        }
        expected << QStringLiteral("undated");
        QCOMPARE(titles(model.notes()), expected);

        // The whole root: the sibling folder too, never the gone file or the outside source.
        model.setFilter(f.filter(QStringLiteral("   ")));
        // A query of blanks filters nothing: the 231 notes and the sibling make 232. With its date
        // of 6000 the gone note would stand before the sibling if it were listed.
        QTRY_COMPARE(model.count(), std::optional<qint64>(232));
        QTRY_COMPARE(model.notes().constFirst().title, QStringLiteral("sibling"));
        model.setFilter(f.filter(QStringLiteral("n22")));
        QTRY_COMPARE(titles(model.notes()), (QStringList{"n229", "n228", "n227", "n226", "n225", "n224", "n223", "n222",
                                                          "n221", "n220"}));
        QTRY_COMPARE(model.count(), std::optional<qint64>(10));
        // Even a new filter changes the rows by inserting and removing them. A reset would cost an
        // attached view its selection and scroll position.
        QCOMPARE(resets.count(), 0);
    }

    // A change of the database changes the list by rows where they changed.
    void aChangeMovesOnlyTheRowsItTouches() {
        Fixture f;
        f.notes(QStringLiteral("MD/a.md"), {{QStringLiteral("old"), 100}, {QStringLiteral("mid"), 200}});
        NotesListModel model(f.db);
        QObject owner;
        // Through this connection the insert, the update and the deletion below reach the model
        // without another setFilter.
        connect(f.db.watchChanges(&owner), &NotesWatch::changed, &model, &NotesListModel::reload);
        model.setFilter(f.filter());
        QTRY_COMPARE(titles(model.notes()), (QStringList{"mid", "old"}));
        // The spies are attached after the first listing, so its own insertions are not counted.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        f.notes(QStringLiteral("MD/b.md"), {{QStringLiteral("new"), 300}});
        QTRY_COMPARE(titles(model.notes()), (QStringList{"new", "mid", "old"}));
        QCOMPARE(inserted.count(), 1);
        // Argument 1 of rowsInserted is the first new row. The date 300 is the latest, so the note
        // enters at row 0 and the other two are left alone.
        QCOMPARE(inserted.constFirst().at(1).toInt(), 0);

        const qint64 mid = model.notes().at(1).id;
        // Only the title is set in the companion. The note keeps its date of 200 and so its place
        // at row 1, which makes this one dataChanged and no move.
        NotesCompanion retitled;
        retitled.title = QStringLiteral("mid, edited");
        test::await(f.db.updateNote(mid, retitled));
        QTRY_COMPARE(titles(model.notes()), (QStringList{"new", "mid, edited", "old"}));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.constFirst().at(0).toModelIndex().row(), 1);

        test::await(f.db.deleteNote(mid));
        QTRY_COMPARE(titles(model.notes()), (QStringList{"new", "old"}));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(resets.count(), 0);
    }

    // A query replaced before its turn never delivers and never runs; the newer one does.
    void aSupersededSearchNeverDelivers() {
        Fixture f;
        f.notes(QStringLiteral("MD/a.md"), {{QStringLiteral("apple"), 100}, {QStringLiteral("banana"), 200}});
        NotesListModel model(f.db);
        QStringList delivered;
        connect(&model, &QAbstractItemModel::rowsInserted, &model, [&](const QModelIndex&, int first, int last) {
            for (int row = first; row <= last; ++row) {
                delivered << model.notes().at(row).title;
            }
        });
        std::atomic<int> askedForApple{0};
        {
            test::DatabaseHold hold(f.db);
            NotesListFilter apple = f.filter(QStringLiteral("apple"));
            apple.listed = [&askedForApple](const QString&) {
                ++askedForApple;
                return true;
            };
            model.setFilter(apple);
            model.setFilter(f.filter(QStringLiteral("banana")));
        }
        QTRY_COMPARE(model.count(), std::optional<qint64>(1));
        QCOMPARE(delivered, QStringList{"banana"});
        QCOMPARE(askedForApple.load(), 0);
    }

    // A running read stops where it stands once it is no longer wanted.
    void aRunningReadIsInterrupted() {
        Fixture f;
        QList<NotesCompanion> rows;
        for (int i = 0; i < 3000; ++i) {
            // The files are never made, which does not matter here because the filter's file test
            // is replaced below.
            rows << NotesCompanion::insert(QStringLiteral("t"), QString(), QString(), f.at(QStringLiteral("MD/%1.md").arg(i)));
        }
        test::await(f.db.insertNotes(rows));
        const auto cancel = std::make_shared<std::atomic<bool>>(false);
        std::atomic<int> asked{0};
        NotesListFilter filter = f.filter();
        // Refusing each note keeps the page of 10 from ever filling, so without the cancellation
        // the read would go through all 3000 rows. The counter is atomic because the test may be
        // called from another thread.
        filter.listed = [&asked, cancel](const QString&) {
            ++asked;
            *cancel = true; // given up while it runs
            return false;
        };
        QCOMPARE(test::failure([&] { test::await(f.db.notesPage(filter, std::nullopt, 10, cancel)); }), QStringLiteral("cancelled"));
        // The flag is set at the first call, but some further calls are allowed before the read
        // notices it; it only has to stop short of the end.
        QVERIFY2(asked < 3000, qPrintable(QString::number(asked)));
        *cancel = false;
        asked = 0;
        QCOMPARE(test::failure([&] { test::await(f.db.countNotes(filter, cancel)); }), QStringLiteral("cancelled"));
        QVERIFY2(asked < 3000, qPrintable(QString::number(asked)));
    }

    // The file tests of a count run beside the database: a note asked while they run is read.
    void aCountsFileTestsLeaveTheDatabaseFree() {
        Fixture f;
        f.notes(QStringLiteral("MD/a.md"), {{QStringLiteral("apple"), 100}});
        const qint64 id = test::await(f.db.allNotes()).constFirst().id;
        // `testing` reports that the file test has been entered and `held` keeps it there. This
        // works only because the file test runs on another thread; on this one it would block the
        // event loop that has to release it.
        QSemaphore testing;
        QSemaphore held;
        NotesListFilter filter = f.filter();
        filter.listed = [&](const QString&) {
            testing.release();
            held.acquire();
            return true;
        };
        std::optional<qint64> counted;
        // The lambda has a name because its captures must outlive the coroutine. The task starts
        // at once and is not awaited, since it cannot end before `held` is released.
        auto count = [&]() -> QCoro::Task<void> { counted = co_await f.db.countNotes(filter); };
        QCoro::Task<void> counting = count();
        QTRY_VERIFY(testing.available() == 1); // the count is in its file test
        // If the count kept the database to itself, this read would wait for the count, the count
        // for the release below, and the test would hang.
        QCOMPARE(test::await(f.db.note(id))->title, QStringLiteral("apple"));
        held.release();
        QTRY_COMPARE(counted, std::optional<qint64>(1));
    }

    // The controller without a page: an import through the picker, the search, the selection
    // that a query excludes, and deleting all.
    void importSearchSelectAndDelete() {
        Fixture f;
        auto c = f.controller();
        QStringList messages;
        connect(c.get(), &NotesPageController::message, c.get(), [&messages](const QString& m) { messages << m; });
        // Nothing has run in the event loop since the controller was made, so it must still say
        // that it is loading and not show a count of zero.
        QCOMPARE(c->countLine(), QStringLiteral("노트 불러오는 중…"));
        QTRY_COMPARE(c->countLine(), QStringLiteral("노트 0개"));

        const QString source = f.profile.path(QStringLiteral("three.enex"));
        test::writeFile(source, test::readFile(QStringLiteral(QUORVIA_TEST_DATA "/three-notes.enex")));
        f.picker->answers = {{source}};
        QSignalSpy changed(c.get(), &NotesPageController::changed);
        test::await(c->import(false));
        QVERIFY(!c->busy());
        QCOMPARE(f.refreshes, 1);
        QCOMPARE(messages, QStringList{"루트의 ENEX 폴더에 원본을 복사하고 검색에 반영했습니다."});
        QTRY_COMPARE(c->countLine(), QStringLiteral("노트 3개"));
        QTRY_COMPARE(c->list()->notes().size(), 3);

        const Note first = c->list()->notes().constFirst();
        c->select(first.id);
        // The selection answers at once with what the list knows of the note; the HTML body
        // follows when the note has been read in full.
        QCOMPARE(c->selectedNote()->id, first.id);
        QTRY_COMPARE(c->selectedNote()->contentHtml.isEmpty(), false); // the whole note was read
        // A query that still matches the selected note keeps it selected, while the next one
        // matches nothing and clears the selection.
        c->setQuery(first.title);
        QTRY_COMPARE(c->list()->notes().size(), 1);
        QCOMPARE(c->selectedNote()->id, first.id);
        c->setQuery(QStringLiteral("없는 말"));
        QTRY_VERIFY(!c->selectedNote().has_value());
        QTRY_COMPARE(c->countLine(), QStringLiteral("노트 0개"));

        c->setQuery(QString());
        QTRY_COMPARE(c->list()->notes().size(), 3);
        test::await(c->deleteAll());
        QTRY_COMPARE(c->list()->notes().size(), 0);
        QTRY_COMPARE(c->countLine(), QStringLiteral("노트 0개"));
    }

    // Notes whose folder can't be read now are kept by the sync, and listed and counted, their
    // rows marked as not readable now; those of readable folders are not marked.
    void notesOfAFolderThatCannotBeReadAreListedAndMarked() {
        QUORVIA_SKIP_UNLESS_SUPPORTED(test::os::folderPermissionsUnsupported());
        if (const auto child = test::rerunAsOrdinaryUser()) {
            QVERIFY2(child->first == 0, qPrintable(child->second));
            return;
        }
        Fixture f;
        for (int i = 0; i < 5; ++i) {
            f.notes(QStringLiteral("MD/open/%1.md").arg(i), {{QStringLiteral("open %1").arg(i), 100 + i}});
            f.notes(QStringLiteral("MD/closed/%1.md").arg(i), {{QStringLiteral("closed %1").arg(i), 200 + i}});
        }
        const QString closed = f.at(QStringLiteral("MD/closed"));
        QCOMPARE(test::os::setFolderMode(closed, 0), QString());
        auto restore = qScopeGuard([&] { test::os::setFolderMode(closed, 0755); });
        const auto c = f.controller();
        QTRY_COMPARE(c->countLine(), QStringLiteral("노트 10개"));
        const NotesListModel& list = *c->list();
        QTRY_COMPARE(list.rowCount(), 10);
        for (int row = 0; row < list.rowCount(); ++row) {
            const QModelIndex at = list.index(row);
            const QString title = at.data().toString();
            QCOMPARE(at.data(SubtitleRole).toString().startsWith(NotesListModel::notReadableMark()),
                     title.startsWith(QStringLiteral("closed")));
        }
    }

    // The counts share their file tests across searches, and forget them when the notes change:
    // the rows follow a file that went at once, the count at the next change of the notes.
    void theCountsFileTestsAreForgottenWithAChange() {
        Fixture f;
        f.notes(QStringLiteral("MD/a.md"), {{QStringLiteral("apple"), 100}});
        f.notes(QStringLiteral("MD/b.md"), {{QStringLiteral("banana"), 200}});
        auto c = f.controller();
        QTRY_COMPARE(c->countLine(), QStringLiteral("노트 2개"));
        QVERIFY(QFile::remove(f.at(QStringLiteral("MD/a.md"))));
        // Both titles contain an "a" and both notes are still in the database; only the missing
        // file keeps "apple" out of the rows.
        c->setQuery(QStringLiteral("a"));
        QTRY_COMPARE(titles(c->list()->notes()), QStringList{"banana"});
        // "cherry" has no "a", so the rows stay as they are, but the insertion is the change that
        // makes the counts drop their remembered file tests.
        f.notes(QStringLiteral("MD/c.md"), {{QStringLiteral("cherry"), 300}});
        QTRY_COMPARE(titles(c->list()->notes()), (QStringList{"banana"}));
        c->setQuery({});
        QTRY_COMPARE(titles(c->list()->notes()), (QStringList{"cherry", "banana"}));
        // Three notes are stored and one has lost its file, which makes two. A remembered answer
        // for "apple" would give three.
        QTRY_COMPARE(c->countLine(), QStringLiteral("노트 2개"));
    }
};

QTEST_MAIN(NotesControllerTest)
#include "test_notes_controller.moc"
