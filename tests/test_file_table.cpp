/*
 * Checks the order, cells, selection, dragging and searching of the file list, partly through
 * plain sort calls and partly through real clicks and keys on a whole screen. The sort tests
 * compare `sortFileRows` with fixed lists, then use it as the measure for `orderOfListed`. The
 * screen tests share one path: write files under the root, call `refreshNow`, choose a category,
 * and wait with a QTRY macro until the rows are there before touching the table. What the table
 * does is then read back from the controller, the shell's selection and preview, or the opener
 * that records instead of starting programs.
 */
#include "list_roles.h"
#include "shell/file_rows.h"
#include "shell/file_table.h"
#include "shell/path_list_models.h"
#include "shell_support.h"
#include "test_support.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QMimeData>
#include <QSignalSpy>
#include <QPushButton>
#include <QtTest>

using namespace quorvia;

namespace {

using Fixture = test::ShellScreen;

// Finds the table by its object name, so the result is null if no FileTable under the shell bears
// that name. The pointer belongs to the shell and lives no longer than the fixture.
FileTable* table(const Fixture& f) { return f.shell->findChild<FileTable*>(QStringLiteral("fileTable")); }

// The column's enum value serves as the header's logical section, so the enum must keep the order
// of the model's columns. The click goes to the header's viewport because
// `sectionViewportPosition` is measured there: a section starting at 100 and 80 wide is clicked at
// x = 140.
void clickHeader(FileTable* view, FileColumn column) {
    QHeaderView* header = view->horizontalHeader();
    const int section = static_cast<int>(column);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                             header->height() / 2));
}

// The point is in viewport coordinates, so the mouse event must be sent to `view->viewport()`, not
// to the view itself. `row` counts rows as they are sorted now, and the rectangle is empty if
// there is no such row.
QPoint rowCentre(FileTable* view, int row, FileColumn column = FileColumn::Name) {
    return view->visualRect(view->model()->index(row, static_cast<int>(column))).center();
}

// Gives a file a known size and a local modification time, 09:00 on the given day of January 2024,
// so that size and date orders don't depend on when the test runs. `day` must be 1 to 31, or the
// date is invalid.
void writeDated(const Fixture& f, const QString& relative, int bytes, int day) {
    f.file(relative, QByteArray(bytes, 'x'));
    QFile file(f.at(relative));
    // The time can only be set on an open file, and ReadWrite keeps the content that was just
    // written. A failed QVERIFY here leaves only this helper: the test is marked failed but its
    // body goes on.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime(QDate(2024, 1, day), QTime(9, 0)), QFileDevice::FileModificationTime));
}

} // namespace

// Qt Test runs the private slots one by one, and a slot ending in `_data` supplies the rows for
// the slot it is named after. The tests that need a screen build their own Fixture, so no files,
// sort order or opened list carry over between them.
class FileTableTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Names in the order people read them: numbers by value, Hangul by the Korean collation.
    void namesInNaturalOrder_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected");
        // Plain text order would give 1, 10, 2, because the character "1" comes before "2";
        // reading the digits as a number puts 10 last.
        QTest::newRow("numbers by value") << QStringList{"회의록 10.pdf", "회의록 2.pdf", "회의록 1.pdf"}
                                          << QStringList{"회의록 1.pdf", "회의록 2.pdf", "회의록 10.pdf"};
        QTest::newRow("Hangul in its order") << QStringList{"하반기.pdf", "가계부.pdf", "나무.pdf"}
                                             << QStringList{"가계부.pdf", "나무.pdf", "하반기.pdf"};
        // By character code the capitals come first, giving A, C, b.
        QTest::newRow("letters without case") << QStringList{"b.pdf", "A.pdf", "C.pdf"}
                                              << QStringList{"A.pdf", "b.pdf", "C.pdf"};
        // By character code Latin letters precede Hangul, so this row fails if the names are
        // compared without the Korean collation.
        QTest::newRow("Hangul before Latin") << QStringList{"report.pdf", "보고서.pdf"}
                                             << QStringList{"보고서.pdf", "report.pdf"};
        // Two numbers in one name: the year decides first, then the month by value, so 3월 comes
        // before 12월 within 2024.
        QTest::newRow("numbers inside words") << QStringList{"2024년 12월.pdf", "2024년 3월.pdf", "2023년 12월.pdf"}
                                              << QStringList{"2023년 12월.pdf", "2024년 3월.pdf", "2024년 12월.pdf"};
    }
    void namesInNaturalOrder() {
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        QList<FileRow> rows;
        for (const QString& name : names) {
            rows.append(FileRow{.path = QStringLiteral("/r/PDF/") + name});
        }
        // A default FileSort means by name, ascending.
        sortFileRows(rows, FileSort{}, QStringLiteral("/r"));
        QStringList sorted;
        for (const FileRow& row : rows) {
            // "/r/PDF/" is seven characters long, so what is left from position 7 on is the bare
            // name.
            sorted << row.path.mid(7);
        }
        QCOMPARE(sorted, expected);
    }

    // The walk's order made once gives every listing the rows sortFileRows gives it, in each column
    // and direction: names equal but for case or folder, folders equal but for case, other files.
    void aListingTakesTheWalksOrder() {
        const QString root = QStringLiteral("/r");
        ScannedFiles::Builder builder(root);
        // The sizes and times repeat on purpose of the comparison: 5 occurs three times as a size
        // and 1 three times as a time. Rows that tie in the sorted column must still come out in
        // the same sequence from both functions, so the tie-breaks are compared too.
        const struct {
            const char* folder;
            const char* name;
            qint64 size;
            qint64 modified;
        } table[] = {{"PDF", "회의록 10.pdf", 5, 1},  {"PDF", "회의록 2.pdf", 5, 2}, {"PDF/a", "회의록 2.pdf", 1, 2},
                     {"PDF/A", "회의록 2.PDF", 9, 3}, {"PDF/A", "Memo.pdf", 1, 9},  {"PDF/b", "memo.pdf", 7, 1},
                     {"PDF/가", "사진.jpg", 3, 4},    {"PDF", "가계부.pdf", 5, 1},  {"PDF/b", "report 3.jpg", 2, 2},
                     {"PDF/a", "MEMO.PDF", 2, 9}};
        QHash<QString, quint32> folders;
        QList<FileRow> rows;
        for (const auto& file : table) {
            const QString folder = root + u'/' + QString::fromUtf8(file.folder);
            // A folder is added once and its number reused for its later files, which are not next
            // to each other in the table. The hash keeps case apart, so "PDF/a" and "PDF/A" are
            // two folders, and the table yields five.
            if (!folders.contains(folder)) {
                folders.insert(folder, builder.addFolder(folder));
            }
            builder.add(folders[folder], QString::fromUtf8(file.name), file.size, file.modified);
        }
        const ScannedFiles files = builder.finish();
        std::vector<quint32> places;
        std::vector<bool> other;
        for (qsizetype i = 0; i < files.size(); ++i) {
            // Of ten files, those at 1, 5 and 9 are left out and seven stay. A position in
            // `places` therefore differs from the file's index in `files`, and mixing up the two
            // would show.
            if (i % 4 != 1) { // some of the walk's files only
                places.push_back(static_cast<quint32>(i));
                other.push_back(files.path(i).endsWith(QStringLiteral(".jpg")));
                // The row takes its values from `files`, not from the table above, so both sorts
                // work on the same data in whatever order the builder left it.
                rows.append(FileRow{.path = files.path(i), .size = files.fileSize(i),
                                    .modified = files.modifiedMicros(i), .other = other.back()});
            }
        }
        for (const FileColumn column :
             {FileColumn::Name, FileColumn::Folder, FileColumn::Size, FileColumn::Modified, FileColumn::Kind}) {
            for (const bool descending : {false, true}) {
                const FileSort sort{column, descending};
                // A fresh copy for each round, so that no order starts from the result of the
                // round before.
                QList<FileRow> expected = rows;
                sortFileRows(expected, sort, root);
                QStringList wanted;
                for (const FileRow& row : expected) {
                    wanted << row.path;
                }
                QStringList ordered;
                // `orderOfListed` answers with positions in `places`, not with file indexes, hence
                // the second lookup. If k is 1 and `places` starts 0, 2, the path is that of file
                // 2.
                for (const quint32 k : orderOfListed(files, places, other, sort)) {
                    ordered << files.path(places[k]);
                }
                QCOMPARE(ordered, wanted);
            }
        }
    }

    // A click on a header sorts by its column, a second click the other way; other files stay after
    // the category's own kinds either way.
    void aHeaderClickSortsByItsColumn_data() {
        QTest::addColumn<FileColumn>("column");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QStringList>("expected");
        const QString other = QStringLiteral("DOC/사진.jpg");
        // The list starts by name ascending, so the first click on that header already reverses
        // it. The other columns start ascending with their first click.
        QTest::newRow("name, descending") << FileColumn::Name << 1
                                          << QStringList{"DOC/회의록 10.xlsx", "DOC/회의록 2.doc", "DOC/회의록 1.docx", "DOC/2024/예산.xlsx", other};
        QTest::newRow("name, ascending again") << FileColumn::Name << 2
                                               << QStringList{"DOC/2024/예산.xlsx", "DOC/회의록 1.docx", "DOC/회의록 2.doc", "DOC/회의록 10.xlsx", other};
        QTest::newRow("folder") << FileColumn::Folder << 1
                                << QStringList{"DOC/회의록 1.docx", "DOC/회의록 2.doc", "DOC/회의록 10.xlsx", "DOC/2024/예산.xlsx", other};
        // The sizes run 1000, 2000, 3000, 50000. The picture has 1 byte and would be first by size
        // alone, but as an other file it stays last.
        QTest::newRow("size") << FileColumn::Size << 1
                              << QStringList{"DOC/회의록 2.doc", "DOC/회의록 10.xlsx", "DOC/회의록 1.docx", "DOC/2024/예산.xlsx", other};
        // Two clicks give descending days 5, 3, 2, 1; the picture of day 9 is the newest and still
        // comes last.
        QTest::newRow("date, newest first") << FileColumn::Modified << 2
                                            << QStringList{"DOC/2024/예산.xlsx", "DOC/회의록 1.docx", "DOC/회의록 10.xlsx", "DOC/회의록 2.doc", other};
        // The two xlsx files tie in kind and follow by name, 예산 before 회의록 10.
        QTest::newRow("kind") << FileColumn::Kind << 1
                              << QStringList{"DOC/회의록 2.doc", "DOC/회의록 1.docx", "DOC/2024/예산.xlsx", "DOC/회의록 10.xlsx", other};
    }
    void aHeaderClickSortsByItsColumn() {
        QFETCH(FileColumn, column);
        QFETCH(int, clicks);
        QFETCH(QStringList, expected);
        Fixture f;
        writeDated(f, QStringLiteral("DOC/회의록 1.docx"), 3000, 3);
        writeDated(f, QStringLiteral("DOC/회의록 2.doc"), 1000, 1);
        writeDated(f, QStringLiteral("DOC/회의록 10.xlsx"), 2000, 2);
        writeDated(f, QStringLiteral("DOC/2024/예산.xlsx"), 50000, 5);
        writeDated(f, QStringLiteral("DOC/사진.jpg"), 1, 9);
        f.refreshNow();
        f.shell->selectCategory(QStringLiteral("DOC"));
        // The starting order must be on screen before the first click, so that the clicks act on a
        // full list.
        QTRY_COMPARE(f.listed(), (QStringList{"DOC/2024/예산.xlsx", "DOC/회의록 1.docx", "DOC/회의록 2.doc",
                                              "DOC/회의록 10.xlsx", "DOC/사진.jpg"}));
        FileTable* view = table(f);
        // Counts whole-list resets. Those that sorting may cause are cleared further down, before
        // the refresh that must cause none.
        QSignalSpy resets(view->model(), &QAbstractItemModel::modelReset);
        for (int i = 0; i < clicks; ++i) {
            clickHeader(view, column);
        }
        QTRY_COMPARE(f.listed(), expected);
        QCOMPARE(view->horizontalHeader()->sortIndicatorSection(), static_cast<int>(column));
        QCOMPARE(f.shell->controller()->fileSort().column, column);
        // A refresh in the same order changes rows, not the whole list.
        resets.clear();
        writeDated(f, QStringLiteral("DOC/회의록 3.docx"), 10, 4);
        f.refreshNow();
        QTRY_COMPARE(f.listed().size(), expected.size() + 1);
        // A reset would make the view drop its selection and current row, so a new file has to
        // arrive as an inserted row.
        QCOMPARE(resets.size(), 0);
        QCOMPARE(f.listed().constLast(), QStringLiteral("DOC/사진.jpg"));
        // The order is the category's: another starts by name, and coming back finds it again.
        const QStringList sorted = f.listed();
        f.shell->selectCategory(QStringLiteral("PDF"));
        // Read without waiting: the sort order must have changed by the time `selectCategory`
        // returns. Only the rows may come later.
        QCOMPARE(f.shell->controller()->fileSort(), FileSort{});
        QCOMPARE(view->horizontalHeader()->sortIndicatorSection(), static_cast<int>(FileColumn::Name));
        f.shell->selectCategory(QStringLiteral("DOC"));
        QCOMPARE(f.shell->controller()->fileSort().column, column);
        QTRY_COMPARE(f.listed(), sorted);
    }

    // The cells of a row say the file's name, folder, size, date and kind.
    void aRowShowsEachColumn() {
        Fixture f;
        writeDated(f, QStringLiteral("HWP/2024/결산.hwp"), 2048, 7);
        writeDated(f, QStringLiteral("HWP/압축.zip"), 10, 8);
        f.refreshNow();
        f.shell->selectCategory(QStringLiteral("HWP"));
        // Two rows are not enough to go on: the size must also be zero or more, since the size
        // cell is compared below.
        QTRY_VERIFY(f.shell->controller()->fileList()->rowCount() == 2 &&
                    f.shell->controller()->fileList()->fileRows().constFirst().size >= 0);
        const QAbstractItemModel* model = table(f)->model();
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column) {
            cells << model->index(0, column).data().toString();
        }
        // 2048 bytes read as "2 KB", and the date is the local time that `writeDated` set. The
        // folder is relative to the root and uses the platform's separator.
        QCOMPARE(cells, (QStringList{"결산.hwp", QStringLiteral("HWP") + rules().separator() + "2024", "2 KB",
                                     "2024-01-07 09:00", "HWP 파일"}));
        // The zip is an other file, so it sits in row 1 after the hwp and its kind is worded
        // differently.
        QCOMPARE(model->index(1, static_cast<int>(FileColumn::Kind)).data().toString(), QStringLiteral("기타 파일 · ZIP"));
        QStringList headers;
        for (int column = 0; column < model->columnCount(); ++column) {
            headers << model->headerData(column, Qt::Horizontal).toString();
        }
        QCOMPARE(headers, (QStringList{"이름", "폴더", "크기", "수정한 날짜", "종류"}));
    }

    // A click or the arrow keys show a file without starting a program; Enter and a double-click open it.
    void selectToSeeOpenOnPurpose() {
        Fixture f;
        f.file(QStringLiteral("PDF/a.pdf"));
        f.file(QStringLiteral("PDF/b.pdf"));
        f.file(QStringLiteral("PDF/c.jpg"));
        f.refreshNow();
        f.shell->selectCategory(QStringLiteral("PDF"));
        QTRY_COMPARE(f.listed(), (QStringList{"PDF/a.pdf", "PDF/b.pdf", "PDF/c.jpg"}));
        FileTable* view = table(f);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(view, 0));
        QTRY_COMPARE(f.shell->selectedFile(), std::optional(f.at(QStringLiteral("PDF/a.pdf"))));
        QVERIFY(f.shell->preview().startsWith(f.at(QStringLiteral("PDF/a.pdf"))));
        QTest::keyClick(view, Qt::Key_Down);
        QTRY_COMPARE(f.shell->selectedFile(), std::optional(f.at(QStringLiteral("PDF/b.pdf"))));
        QTest::keyClick(view, Qt::Key_Down);
        QTRY_COMPARE(f.shell->selectedFile(), std::optional(f.at(QStringLiteral("PDF/c.jpg"))));
        QCOMPARE(f.shell->preview(), f.at(QStringLiteral("PDF/c.jpg")));
        // One click and two arrow keys have passed by now; this check has to stand before the
        // first Enter.
        QVERIFY(f.opener->opened.isEmpty());
        // An other file opens like the rest.
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_COMPARE(f.opener->opened, QStringList{f.at(QStringLiteral("PDF/c.jpg"))});
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rowCentre(view, 0));
        QTRY_COMPARE(f.opener->opened, (QStringList{f.at(QStringLiteral("PDF/c.jpg")), f.at(QStringLiteral("PDF/a.pdf"))}));

        // Markdown: its text is the preview, chosen or opened, and no program starts.
        f.file(QStringLiteral("MD/메모.md"), "# 메모\n본문");
        f.refreshNow();
        f.shell->selectCategory(QStringLiteral("MD"));
        QTRY_COMPARE(f.listed(), QStringList{"MD/메모.md"});
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(view, 0));
        QTRY_COMPARE(f.shell->preview(), QStringLiteral("# 메모\n본문"));
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_COMPARE(f.shell->selectedFile(), std::optional(f.at(QStringLiteral("MD/메모.md"))));
        // Still the two PDF-folder files from before, so Enter on the Markdown row added nothing.
        QCOMPARE(f.opener->opened.size(), 2);
    }

    // Rows dragged out are the files' addresses, offered to be copied, never moved.
    void rowsDragOutAsTheirFiles() {
        Fixture f;
        f.file(QStringLiteral("PDF/a.pdf"));
        f.file(QStringLiteral("PDF/b.pdf"));
        f.file(QStringLiteral("PDF/c.pdf"));
        f.refreshNow();
        f.shell->selectCategory(QStringLiteral("PDF"));
        QTRY_COMPARE(f.listed().size(), 3);
        FileTable* view = table(f);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(view, 0));
        // Control adds row 2 to the selection and leaves row 1 out. The click lands on another
        // column to show that the cell that was hit makes no difference.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(view, 2, FileColumn::Size));
        const QModelIndexList picked = view->selectionModel()->selectedIndexes();
        // `mimeData` hands over a new object that the caller owns, so the unique_ptr frees it. The
        // picked indexes may hold several cells of one row, yet each file must appear as one
        // address.
        std::unique_ptr<QMimeData> data(view->model()->mimeData(picked));
        QCOMPARE(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(f.at(QStringLiteral("PDF/a.pdf"))),
                                            QUrl::fromLocalFile(f.at(QStringLiteral("PDF/c.pdf")))}));
        QCOMPARE(view->model()->supportedDragActions(), Qt::CopyAction);
        QCOMPARE(view->dragDropMode(), QAbstractItemView::DragOnly);
        QCOMPARE(view->defaultDropAction(), Qt::CopyAction);
        QVERIFY(view->model()->flags(picked.constFirst()) & Qt::ItemIsDragEnabled);
    }

    // "모든 분류": one search over every category's names and notes, each row saying its category.
    void aSearchOfEveryCategory() {
        Fixture f;
        f.file(QStringLiteral("PDF/예산 보고.pdf"));
        f.file(QStringLiteral("HWP/2024/예산안.hwp"));
        f.file(QStringLiteral("MP3/예산 회의.mp3"));
        f.file(QStringLiteral("MD/메모.md"), "# 메모\n다음 달 예산을 정리한다");
        f.file(QStringLiteral("DOC/무관.docx"));
        f.refreshNow();
        f.shell->selectCategory(QStringLiteral("PDF"));
        QPushButton* everywhere = nullptr;
        for (QPushButton* button : f.shell->findChildren<QPushButton*>()) {
            // Keeps the button found so far unless this one has the text; with no match it stays
            // null and the check below stops the test.
            everywhere = button->text() == u"모든 분류" ? button : everywhere;
        }
        QVERIFY(everywhere && everywhere->isVisible() && everywhere->text() == u"모든 분류");
        f.shell->setQuery(QStringLiteral("예산"));
        QTRY_COMPARE(f.listed(), QStringList{"PDF/예산 보고.pdf"});
        QTest::mouseClick(everywhere, Qt::LeftButton);
        QVERIFY(f.shell->controller()->searchesEverywhere());
        // Files whose name matches come first, in name order, and the one that matches only in its
        // text follows: by name alone 메모.md would lead the list. 무관.docx matches in neither way.
        QTRY_COMPARE(f.listed(), (QStringList{"PDF/예산 보고.pdf", "MP3/예산 회의.mp3", "HWP/2024/예산안.hwp", "MD/메모.md"}));
        const QAbstractItemModel* model = table(f)->model();
        const auto kind = [model](int row) { return model->index(row, static_cast<int>(FileColumn::Kind)).data().toString(); };
        QCOMPARE(kind(1), QStringLiteral("MP3 · MP3 파일"));
        QCOMPARE(kind(2), QStringLiteral("HWP · HWP 파일"));
        QCOMPARE(kind(3), QStringLiteral("MD · MD 파일"));
        // The subtitle shows the matching passage, which tells why a file without the word in its
        // name is listed.
        QVERIFY(model->index(3, 0).data(SubtitleRole).toString().contains(QStringLiteral("예산을 정리한다")));
        // Off again: the category's own files.
        QTest::mouseClick(everywhere, Qt::LeftButton);
        // The query is still set, so the category's list is the filtered one.
        QTRY_COMPARE(f.listed(), QStringList{"PDF/예산 보고.pdf"});
    }

    // The other files of a category folder are listed after its own kinds; those elsewhere are not.
    void otherFilesOfTheCategoryFolderAreListed() {
        Fixture f;
        f.file(QStringLiteral("DOC/회의.docx"));
        f.file(QStringLiteral("DOC/메모.txt"));
        f.file(QStringLiteral("DOC/2024/압축.zip"));
        f.file(QStringLiteral("MP3/표지.jpg"));
        f.file(QStringLiteral("표지.png"));
        f.refreshNow();
        f.shell->selectCategory(QStringLiteral("DOC"));
        // The docx leads as the category's own kind, then the other files by name, 메모 before 압축,
        // including one in a subfolder. The pictures in MP3 and directly in the root stay out.
        QTRY_COMPARE(f.listed(), (QStringList{"DOC/회의.docx", "DOC/메모.txt", "DOC/2024/압축.zip"}));
        f.shell->chooseFolder(f.at(QStringLiteral("DOC/2024")));
        QTRY_COMPARE(f.listed(), QStringList{"DOC/2024/압축.zip"});
        // No folder means the whole category again; without this the search would be held to
        // DOC/2024, where 메모.txt is not.
        f.shell->chooseFolder(std::nullopt);
        f.shell->setQuery(QStringLiteral("메모"));
        QTRY_COMPARE(f.listed(), QStringList{"DOC/메모.txt"});
    }
};

// Makes the application object that widgets need and runs the slots. The moc include after it is
// required because a Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(FileTableTest)
#include "test_file_table.moc"
