#include "entry.h"
#include "json_file.h"
#include "plugins.h"
#include "shell/managed_folder_shell.h"
#include "test_support.h"

#include <QApplication>
#include <QSplitter>
#include <QtTest>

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
};

QTEST_MAIN(LayoutTest)
#include "test_layout.moc"
