#include "quorvia_app.h"
#include "close_guard.h"
#include "entry.h"
#include "running_jobs.h"
#include "plugins.h"
#include "window_manager.h"
#include "test_support.h"
#include "gate/workspace_gate.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <sstream>

using namespace quorvia;

// QTest::addColumn and QFETCH pass the value through Qt's meta-type system, so the type is
// declared to it here, outside any namespace and before its first use.
Q_DECLARE_METATYPE(Qt::WindowStates)

// Stands in for the engine's control of a window that Qt does not own; records the calls.
class RecordingHost : public HostWindowControl {
public:
    // One entry for each recorded call, with sizes written into the text, so comparing a single
    // list checks both order and arguments.
    QStringList calls;
    void restore() override { calls << QStringLiteral("restore"); }
    void resize(int width, int height) override { calls << QStringLiteral("resize %1x%2").arg(width).arg(height); }
    void center() override { calls << QStringLiteral("center"); }
    void setMinimumSize(int width, int height) override {
        calls << QStringLiteral("minimum %1x%2").arg(width).arg(height);
    }
    void setTitle(const std::string& utf8) override {
        calls << QStringLiteral("title ") + QString::fromStdString(utf8);
    }
    void show() override { calls << QStringLiteral("show"); }
    void focus() override { calls << QStringLiteral("focus"); }
    // Kept instead of recorded, so a test can play the engine: it calls closeRequest() and reads
    // true as "may close" and false as "stay open".
    void onCloseRequest(std::function<bool()> request) override { closeRequest = std::move(request); }
    // Recording is all that happens here; no window goes away, so a test has to put the follow-up
    // close request itself.
    void close() override { calls << QStringLiteral("close"); }
    std::function<bool()> closeRequest;
};

class StartupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The plugin that throws stands between two that work, so the list of names shows that the
    // loop goes on after the exception.
    void aFailingPluginPrintsOneLineAndTheOthersStillRegister() {
        QStringList registered;
        std::vector<PluginRegistration> plugins{
            {QStringLiteral("path_provider"), [&] { registered << QStringLiteral("path_provider"); }},
            {QStringLiteral("url_launcher"), [] { throw std::runtime_error("no launcher here"); }},
            {QStringLiteral("file_selector"), [&] { registered << QStringLiteral("file_selector"); }},
        };
        std::ostringstream out;
        registerPlugins(plugins, out);
        QCOMPARE(registered, (QStringList{QStringLiteral("path_provider"), QStringLiteral("file_selector")}));
        const QString printed = QString::fromStdString(out.str());
        // Counts over the whole output, so a line printed for a plugin that registered without
        // trouble would fail here too.
        QCOMPARE(printed.count(u'\n'), 1);
        QVERIFY(printed.contains(QStringLiteral("url_launcher")));
        QVERIFY(printed.contains(QStringLiteral("no launcher here")));
    }

    void windowOpensNormalCentredAndFocused_data() {
        QTest::addColumn<Qt::WindowStates>("initial");
        QTest::newRow("normal") << Qt::WindowStates(Qt::WindowNoState);
        QTest::newRow("maximised") << Qt::WindowStates(Qt::WindowMaximized);
        QTest::newRow("minimised") << Qt::WindowStates(Qt::WindowMinimized);
        QTest::newRow("full screen") << Qt::WindowStates(Qt::WindowFullScreen);
    }
    void windowOpensNormalCentredAndFocused() {
        QFETCH(Qt::WindowStates, initial);
        QWidget window;
        window.resize(300, 200);
        // Set before the manager sees the window, so each row checks that opening ends in the
        // normal state whatever came before.
        window.setWindowState(initial);
        WindowManager manager(&window);
        test::await(manager.ensureInitialized());
        QStringList steps;
        // The callback is a coroutine that captures by reference. Its closure lives until the end
        // of this full expression, which includes the wait, so the captures stay valid across each
        // co_await.
        test::await(manager.waitUntilReadyToShow(mainWindowOptions(), [&]() -> QCoro::Task<void> {
            co_await manager.show();
            steps << QStringLiteral("show");
            co_await manager.focus();
            steps << QStringLiteral("focus");
        }));
        QCOMPARE(steps, (QStringList{QStringLiteral("show"), QStringLiteral("focus")}));
        QVERIFY(window.isVisible());
        // The mask leaves out Qt::WindowActive, which a focused window also carries; comparing the
        // whole state with an empty one would fail.
        QCOMPARE(window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen),
                 Qt::WindowStates());
        QCOMPARE(window.size(), QSize(1280, 800));
        QCOMPARE(window.minimumSize(), QSize(900, 600));
        QCOMPARE(window.windowTitle(), QStringLiteral("Quorvia"));
        // The limit is on the sum of both offsets: 5 pixels across and 3 down make 8 and pass, 5
        // and 4 make 9 and fail.
        const QPoint centre = window.screen()->availableGeometry().center();
        // Within the few pixels that a window frame adds once it is shown.
        QVERIFY2((window.frameGeometry().center() - centre).manhattanLength() <= 8, "centred");
        // The window system grants activation in its own time, so this is polled and not checked
        // once.
        QTRY_VERIFY(window.isActiveWindow());
    }

    void aWindowOwnedByTheExecutableGetsTheOptionsThroughTheEngine() {
        QWidget window;
        auto* view = new QWidget(&window);
        RecordingHost host;
        WindowManager manager(view, &host);
        test::await(manager.ensureInitialized());
        test::await(manager.waitUntilReadyToShow(mainWindowOptions(), [&]() -> QCoro::Task<void> {
            co_await manager.show();
            co_await manager.focus();
        }));
        // The order is part of the check: the size is set before centring, which depends on it,
        // and show and focus come from the callback after all options.
        QCOMPARE(host.calls, (QStringList{QStringLiteral("restore"), QStringLiteral("resize 1280x800"),
                                          QStringLiteral("center"), QStringLiteral("minimum 900x600"),
                                          QStringLiteral("title Quorvia"), QStringLiteral("show"),
                                          QStringLiteral("focus")}));
        // Qt's own window of the view is left alone.
        QVERIFY(!window.isVisible());
        QVERIFY(window.windowTitle().isEmpty());
    }

    // The executable's window (Windows) asks the application before it closes: while a merge
    // runs, the user is asked once; "종료" ends the job, then closes the window through the engine.
    void theExecutablesWindowAsksBeforeItClosesDuringAJob() {
        QWidget window;
        RecordingHost host;
        {
            auto* guard = new CloseGuard(&window, &host);
            // The first half keeps an empty std::function from being called, which would throw.
            // With no job running, the request is granted at once.
            QVERIFY(host.closeRequest && host.closeRequest());
            bool ended = false;
            // From here until the object is destroyed there is a job to ask about; the callback
            // only sets a flag, so the object itself outlives its own ending.
            auto job = std::make_unique<RunningJobs::Job>([&ended] { ended = true; });
            QVERIFY(!host.closeRequest());
            QVERIFY(!host.closeRequest()); // asked once
            // Hidden top-level widgets are listed by Qt as well, so only visible dialogs count;
            // two refused requests must still give one.
            const auto dialogs = [] {
                QList<QDialog*> shown;
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible()) {
                        shown << dialog;
                    }
                }
                return shown;
            };
            QTRY_COMPARE(dialogs().size(), 1);
            QPushButton* end = nullptr;
            for (QPushButton* button : dialogs().constFirst()->findChildren<QPushButton*>()) {
                if (button->text() == u"종료") {
                    end = button;
                }
            }
            QVERIFY(end);
            QVERIFY(!host.calls.contains(QStringLiteral("close")));
            end->click();
            QTRY_VERIFY(host.calls.contains(QStringLiteral("close")));
            QVERIFY(ended);
            // The job object still exists at this point, so the answer is true because the user
            // agreed to the end, not because no job is left.
            QVERIFY(host.closeRequest()); // the close it asked for goes through
            delete guard;
        }
        QVERIFY(!host.closeRequest); // a guard that is gone is not asked
    }

    void theFirstScreenIsTheGate() {
        // Made before the application starts, so that the start finds no remembered root.
        test::TemporaryProfile profile;
        // Held by pointer so that the window can be destroyed while the test can still turn the
        // event loop afterwards.
        auto window = std::make_unique<QWidget>();
        test::await(startApplication(window.get(), nullptr));
        auto* frame = window->findChild<QuorviaApp*>();
        QVERIFY(frame);
        QVERIFY(frame->home());
        QTRY_VERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Quorvia"));
        // Nothing remembered: the gate asks for a name.
        QTRY_VERIFY(window->findChild<RootNameDialog*>() != nullptr);

        // From here on the toolkit's own texts are Korean too: standard buttons, text menus.
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("취소"));
        QLineEdit field(QStringLiteral("글"));
        // The caller owns this menu, yet its parent is the field. Declared after the field, it is
        // deleted first; the other way round it would be deleted twice.
        std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        QStringList entries;
        for (QAction* action : menu->actions()) {
            entries << action->text();
        }
        // Searches the joined texts because an entry may also carry a mnemonic or a shortcut,
        // which an exact comparison would trip over.
        QVERIFY2(!entries.join(u' ').contains(QStringLiteral("Select All")) && entries.join(u' ').contains(QStringLiteral("모두 선택")),
                 qPrintable(entries.join(u',')));
        // The name dialog goes with the window; the gate's wait for it ends on the next turn of
        // the event loop, and its frames with it.
        window.reset();
        QCoreApplication::processEvents();
    }
};

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
