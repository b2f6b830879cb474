#include "document_support.h"
#include "entry.h"
#include "shell_support.h"
#include "json_file.h"
#include "plugins.h"
#include "notes_page/home_page.h"
#include "shell/file_table.h"
#include "shell/managed_folder_shell.h"
#include "widgets/labels.h"
#include "steps.h"
#include "test_support.h"

#include <QApplication>
#include <QScopeGuard>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QToolTip>
#include <QSplitter>
#include <QtTest>

#include <atomic>
#include <iostream>

using namespace quorvia;

namespace {

// The main window as the application builds it, on the remembered root.
struct Window {
    std::unique_ptr<QWidget> view = std::make_unique<QWidget>();
    ManagedFolderShell* shell = nullptr;

    Window() {
        test::await(startApplication(view.get(), nullptr));
        QTRY_VERIFY(view->isVisible());
        QTRY_VERIFY((shell = view->findChild<ManagedFolderShell*>()) != nullptr);
        QTRY_VERIFY(shell->isVisible());
    }
};

// Drags the splitter's handle by `dx` as the user does.
void drag(QSplitter* splitter, int dx) {
    QSplitterHandle* handle = splitter->handle(1);
    const QPoint middle = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, middle);
    QMouseEvent move(QEvent::MouseMove, QPointF(middle + QPoint(dx, 0)), handle->mapToGlobal(QPointF(middle + QPoint(dx, 0))),
                     Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, middle + QPoint(dx, 0));
}

Json settingsJson(const test::TemporaryProfile& profile) {
    const QByteArray content = test::readFile(profile.settingsFile());
    return Json::parse(content.constBegin(), content.constEnd());
}

} // namespace

class LayoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { registerPlugins(defaultPlugins(), std::cout); }

    void theWindowItsPanesAndTheCategorySurviveARestart_data() {
        QTest::addColumn<bool>("maximized");
        QTest::newRow("normal") << false;
        QTest::newRow("maximised") << true;
    }
    void theWindowItsPanesAndTheCategorySurviveARestart() {
        QFETCH(bool, maximized);
        test::TemporaryRoot r;
        test::await(r.ws.remember());
        const QRect placed(60, 50, 1100, 720);
        QList<int> panes;
        QList<int> fileView;
        {
            Window first;
            // A file without the layout's keys opens as ever.
            QCOMPARE(first.view->size(), QSize(1280, 800));
            QCOMPARE(first.shell->category(), QStringLiteral("ENEX"));
            first.view->setGeometry(placed);
            first.shell->selectCategory(QStringLiteral("PDF"));
            QTRY_VERIFY(first.shell->fileSplitter()->isVisible());
            const int paneBefore = first.shell->bodySplitter()->sizes().constFirst();
            drag(first.shell->bodySplitter(), 70);
            drag(first.shell->fileSplitter(), -120);
            panes = first.shell->bodySplitter()->sizes();
            fileView = first.shell->fileSplitter()->sizes();
            QCOMPARE(panes.constFirst(), paneBefore + 70);
            if (maximized) {
                first.view->showMaximized();
                QTRY_VERIFY(first.view->isMaximized());
            }
        }
        const Json saved = settingsJson(r.profile);
        QCOMPARE(fromUtf8(saved.at("root").get<std::string>()), r.ws.root());
        QCOMPARE(saved.at("category").get<std::string>(), std::string("PDF"));

        Window second;
        QCOMPARE(second.shell->category(), QStringLiteral("PDF"));
        QCOMPARE(second.view->isMaximized(), maximized);
        QCOMPARE(second.view->normalGeometry(), placed);
        // (Maximised on the offscreen platform's small screen, the content's minimum width decides.)
        if (!maximized) {
            QCOMPARE(second.shell->bodySplitter()->sizes(), panes);
            QCOMPARE(second.shell->fileSplitter()->sizes(), fileView);
        }
    }

    void theRootIsRememberedBesideTheLayout() {
        test::TemporaryRoot r;
        test::writeFile(r.profile.settingsFile(), QByteArray("{\"root\":\"elsewhere\",\"category\":\"MD\",\"panes\":[200,800]}"));
        test::await(r.ws.remember());
        QCOMPARE(test::readFile(r.profile.settingsFile()),
                 QByteArray("{\"root\":\"") + test::jsonPath(r.ws.root()) + "\",\"category\":\"MD\",\"panes\":[200,800]}");
    }

    void keysOfAnotherFormAreLeftOut() {
        test::TemporaryRoot r;
        test::writeFile(r.profile.settingsFile(), QByteArray("{\"root\":\"") + test::jsonPath(r.ws.root())
                                                      + "\",\"category\":\"없는 분류\",\"panes\":[\"a\"],\"window\":{\"x\":1}}");
        const WindowLayout layout = WindowLayout::readBlocking();
        QCOMPARE(layout, WindowLayout{});
        Window window;
        QCOMPARE(window.shell->category(), QStringLiteral("ENEX"));
        QCOMPARE(window.view->size(), QSize(1280, 800));
    }

    void aNewListStartsAtItsTop() {
        test::TemporaryRoot r;
        for (const QString& category : {QStringLiteral("PDF"), QStringLiteral("HWP")}) {
            for (int i = 0; i < 150; ++i) {
                r.file(QStringLiteral("%1/보고서 %2.%3").arg(category).arg(i, 3, 10, QChar(u'0')).arg(category.toLower()));
            }
        }
        test::await(r.ws.remember());
        Window window;
        QScrollBar* bar = window.shell->fileTable()->verticalScrollBar();
        for (const QString& category : {QStringLiteral("PDF"), QStringLiteral("HWP"), QStringLiteral("PDF")}) {
            window.shell->selectCategory(category);
            QTRY_COMPARE(window.shell->listedFiles().size(), 150);
            QTRY_VERIFY(bar->maximum() > 0);
            QCOMPARE(bar->value(), 0);
            bar->setValue(bar->maximum());
        }
        // And when the search changes.
        window.shell->setQuery(QStringLiteral("보고서 1"));
        QTRY_VERIFY(window.shell->listedFiles().size() < 150);
        QCOMPARE(bar->value(), 0);
    }

    void aNewNotesListStartsAtItsTop() {
        test::TemporaryRoot r;
        for (int i = 0; i < 80; ++i) {
            r.file(QStringLiteral("MD/노트 %1.md").arg(i, 2, 10, QChar(u'0')), "# 노트\n\n본문");
        }
        test::await(r.ws.remember());
        Window window;
        auto* list = window.shell->homePage()->findChild<QListView*>();
        QTRY_COMPARE(list->model()->rowCount(), 80);
        QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        window.shell->homePage()->setQuery(QStringLiteral("노트"));
        QCOMPARE(list->verticalScrollBar()->value(), 0);
    }

    void longTextsAreCutWithTheWholeInTheirTooltip() {
        test::TemporaryRoot r;
        const QString deep = QStringLiteral("PDF/2024 상반기 거래처별 견적서 및 계약서 사본 모음/3월 자료 보관");
        QDir().mkpath(r.at(deep));
        QDir().mkpath(r.at(QStringLiteral("PDF/2024 상반기 거래처별 견적서 및 계약서 사본 모음/4월 자료 보관")));
        r.file(deep + QStringLiteral("/견적서.pdf"));
        test::await(r.ws.remember());
        Window window;
        window.view->resize(1000, 700);
        window.shell->selectCategory(QStringLiteral("PDF"));
        QTRY_VERIFY(window.shell->folderPane()->model()->rowCount() >= 4);

        // The banner: two lines, the second cut with "…", the whole in a tooltip.
        QString message = QStringLiteral("일부 파일을 색인하지 못했습니다: ");
        for (int i = 0; i < 12; ++i) {
            message += QStringLiteral("PDF/2024 상반기 거래처별 견적서/파일%1.pdf ").arg(i);
        }
        message = message.trimmed();
        window.shell->controller()->showBanner(message);
        QLabel* banner = window.shell->bannerLabel();
        QTRY_VERIFY(banner->isVisible());
        QCOMPARE(banner->text().count(u'\n'), 1);
        QVERIFY(banner->text().endsWith(QStringLiteral("…")));
        QCOMPARE(toolTipText(banner->toolTip()), message);
        // Drawn light on the theme's dark tooltip colour, not dark on dark.
        QToolTip::showText(banner->mapToGlobal(QPoint(5, 5)), banner->toolTip(), banner);
        QWidget* tip = nullptr;
        QTRY_VERIFY((tip = [] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->inherits("QTipLabel") && w->isVisible()) {
                    return w;
                }
            }
            return static_cast<QWidget*>(nullptr);
        }()) != nullptr);
        const QImage shown = tip->grab().toImage();
        int light = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                light += QColor(shown.pixel(x, y)).lightness() > 160;
            }
        }
        QVERIFY2(light > 20, "the tooltip's text is not drawn");
        QToolTip::hideText();

        // The count line in its middle, and the folder rows, with the whole in the tooltip.
        window.shell->fileSplitter()->setSizes({700, 300});
        QLabel* count = window.shell->countLabel();
        QTRY_COMPARE(toolTipText(count->toolTip()), window.shell->controller()->countLine());
        // (Rich text once a document could not be read: its link.)
        QTRY_VERIFY(QFontMetricsF(count->font(), count).horizontalAdvance(toolTipText(count->text())) <= count->contentsRect().width());
        QAbstractItemModel* rows = window.shell->folderPane()->model();
        bool found = false;
        for (int row = 1; row < rows->rowCount(); ++row) {
            const QString path = rows->index(row, 0).data(Qt::ToolTipRole).toString();
            if (toolTipText(path) == test::join(r.ws.root(), deep)) {
                found = true;
            }
        }
        QVERIFY(found);
        QCOMPARE(elideRow(QStringLiteral("PDF/2024 상반기 거래처별 견적서 및 계약서 사본 모음/3월 자료 보관"), RowText::Path,
                          QFontMetricsF(count->font()), QFontMetricsF(count->font()).horizontalAdvance(QStringLiteral("PDF/2024 상반기…/3월 자료 보관")) + 1),
                 QStringLiteral("PDF/2024 상반기…/3월 자료 보관"));
    }

    // The file view's order chosen in a category is the next run's too; a category not sorted keeps the name order.
    void theOrderOfEachCategorySurvivesARestart() {
        test::TemporaryRoot r;
        test::await(r.ws.remember());
        {
            Window first;
            first.shell->selectCategory(QStringLiteral("PDF"));
            first.shell->controller()->sortFiles(FileSort{FileColumn::Modified, true});
            first.shell->selectCategory(QStringLiteral("HWP"));
            first.shell->controller()->sortFiles(FileSort{FileColumn::Kind, false});
        }
        const Json saved = settingsJson(r.profile);
        QCOMPARE(saved.at("sorts").at("PDF").at("column").get<std::string>(), std::string("modified"));
        Window second;
        QCOMPARE(second.shell->category(), QStringLiteral("HWP"));
        QCOMPARE(second.shell->controller()->fileSort(), (FileSort{FileColumn::Kind, false}));
        second.shell->selectCategory(QStringLiteral("PDF"));
        QCOMPARE(second.shell->controller()->fileSort(), (FileSort{FileColumn::Modified, true}));
        second.shell->selectCategory(QStringLiteral("DOC"));
        QCOMPARE(second.shell->controller()->fileSort(), FileSort{});
    }

    void thePreviewFollowsItsFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after"); // empty: the file is deleted
        QTest::addColumn<QString>("shownBefore");
        QTest::addColumn<QString>("shownAfter");
        QTest::newRow("markdown changed") << "MD/메모.md" << QByteArray("# 메모\n\n첫 판") << QByteArray("# 메모\n\n고친 판, 더 길게")
                                          << "첫 판" << "고친 판, 더 길게";
        QTest::newRow("markdown deleted") << "MD/메모.md" << QByteArray("# 메모\n\n첫 판") << QByteArray() << "첫 판" << "";
        QTest::newRow("pdf replaced") << "PDF/보고서.pdf" << test::pdfOfPages(1) << test::pdfOfPages(3) << "1쪽 · " << "3쪽 · ";
        QTest::newRow("pdf deleted") << "PDF/보고서.pdf" << test::pdfOfPages(1) << QByteArray() << "1쪽 · " << "";
    }
    void thePreviewFollowsItsFile() {
        QFETCH(QString, name);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QString, shownBefore);
        QFETCH(QString, shownAfter);
        test::ShellScreen f;
        f.file(name, before);
        f.shell->selectCategory(name.section(u'/', 0, 0));
        f.refreshNow();
        const QString path = f.at(name);
        // A document's size and time are read after it is shown; changed before that, the change
        // would be taken for what is shown.
        std::atomic<bool> noted = name.endsWith(QStringLiteral(".md"));
        steps::setHook([&](std::string_view step) {
            if (step == "preview.status") {
                noted = true;
            }
        });
        auto unhook = qScopeGuard([] { steps::setHook({}); });
        test::await(f.shell->controller()->select(path));
        QTRY_VERIFY2(f.shell->preview().contains(shownBefore), qPrintable(f.shell->preview()));
        QTRY_VERIFY(noted);
        if (after.isEmpty()) {
            QVERIFY(QFile::remove(path));
        } else {
            // Another size, so that a file system's coarse times still show the change.
            test::writeFile(path + QStringLiteral(".new"), after);
            QVERIFY(QFile::remove(path) && QFile::rename(path + QStringLiteral(".new"), path));
        }
        f.refreshNow();
        if (shownAfter.isEmpty()) {
            QTRY_COMPARE(f.shell->preview(), QString());
            QVERIFY(!f.shell->selectedFile());
        } else {
            QTRY_VERIFY2(f.shell->preview().contains(shownAfter), qPrintable(f.shell->preview()));
            QCOMPARE(f.shell->selectedFile(), std::optional(path));
            if (name.endsWith(QStringLiteral(".pdf"))) {
                QVERIFY2(f.shell->preview().contains(QStringLiteral("Page 3")), qPrintable(f.shell->preview()));
            }
        }
    }
};

QTEST_MAIN(LayoutTest)
#include "test_layout.moc"
