// Starts the real executable: its window under a display of the test's own, closing it, and the
// start failing cleanly when the application library is missing or unusable.
#include "test_support.h"
#include "x_server.h"

#include <QFileInfo>
#include <QTemporaryDir>

using namespace quorvia;

// Starts the built program as a process of its own and judges it from outside: by its windows, its
// dump file, its exit code and its error output. The first test uses a real X display, the others
// Qt's offscreen platform.
class HostTest : public QObject {
    Q_OBJECT
private:
    // One display for the whole run, started in initTestCase(). If that fails, QtTest runs none of
    // the tests.
    test::XServer x_;

    // The path is compiled in by the build.
    static QString executable() { return QStringLiteral(QUORVIA_EXECUTABLE); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(x_.start()); }

    void opensTheApplicationWindowAndEndsWithZeroWhenClosed() {
        test::TemporaryProfile profile;
        // A remembered root: no dialog of the gate stands in the way of closing.
        const QString root = profile.documents() + QStringLiteral("/Quorvia");
        QVERIFY(QDir().mkpath(root));
        test::writeFile(profile.settingsFile(), QByteArray("{\"root\":\"") + root.toUtf8() + "\"}");
        QProcess app;
        app.setProcessEnvironment(x_.environment());
        // The arguments, one of them with a space and Hangul, must not disturb the start.
        app.start(executable(), {QStringLiteral("first"), QStringLiteral("두 번째")});
        QVERIFY(app.waitForStarted());

        // xdotool takes the name as a pattern; the anchors keep out windows that merely contain
        // the word.
        const QStringList find{QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                               QStringLiteral("^Quorvia$")};
        QStringList windows;
        QTRY_VERIFY_WITH_TIMEOUT(!(windows = x_.xdotool(find)).isEmpty(), 60000);
        QCOMPARE(x_.xdotool({QStringLiteral("getwindowname"), windows.first()}), QStringList{QStringLiteral("Quorvia")});
        // The window can be found before it has its final size, so the size is waited for as well.
        QTRY_VERIFY_WITH_TIMEOUT(x_.xdotool({QStringLiteral("getwindowgeometry"), windows.first()})
                                     .contains(QStringLiteral("  Geometry: 1280x800")),
                                 15000);

        // Asks the window to close, as a user would. Killing the process would say nothing about a
        // clean end with exit code zero.
        QVERIFY(x_.requestClose(windows.first().toULong()));
        QVERIFY(app.waitForFinished(60000));
        const QByteArray errors = app.readAllStandardError();
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QVERIFY2(app.exitCode() == 0, errors.right(4000).constData());
        QVERIFY2(!errors.contains("Failed"), "no failure reported");
    }

    void runsOnTheOffscreenPlatform() {
        test::TemporaryProfile profile;
        const QString dump = profile.path(QStringLiteral("ui.txt"));
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Offscreen there is no window for xdotool to find. The program writes its interface as
        // text into this file, which is read until the expected lines appear.
        env.insert(QStringLiteral("QUORVIA_UI_DUMP"), dump);
        app.setProcessEnvironment(env);
        app.start(executable(), {});
        QVERIFY(app.waitForStarted());
        // Shown with the application's title and the gate asking for a root.
        QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(test::readFile(dump)).contains(QStringLiteral("window|Quorvia|")),
                                 15000);
        QTRY_VERIFY(QString::fromUtf8(test::readFile(dump)).contains(QStringLiteral("로컬 루트 폴더 만들기")));
        // Only the ending is checked, not its code: on Unix this sends SIGTERM, which may well
        // count as a crash exit.
        app.terminate();
        QVERIFY(app.waitForFinished(10000));
    }

    void anUnusableApplicationLibraryEndsWithOne_data() {
        QTest::addColumn<QByteArray>("library");
        QTest::addColumn<QString>("message");
        // An empty array means that no library file is created at all.
        QTest::newRow("missing") << QByteArray() << QStringLiteral("응용 프로그램 라이브러리를 불러올 수 없습니다");
        QTest::newRow("not a library") << QByteArray("MZ not really a library")
                                       << QStringLiteral("응용 프로그램 라이브러리를 불러올 수 없습니다");
        // "another library" is a mark for the test below, not file content. Such a library loads,
        // but its start function can't be found, hence the different message.
        QTest::newRow("no entry point") << QByteArray("another library") << QStringLiteral("시작 함수 quorvia_main");
    }
    void anUnusableApplicationLibraryEndsWithOne() {
        QFETCH(QByteArray, library);
        QFETCH(QString, message);
        test::TemporaryProfile profile;
        // A copy of the installed files with the application library replaced.
        QTemporaryDir install;
        const QString from = QFileInfo(executable()).absolutePath();
        // Only these two files are copied, so data/app.so is absent unless a row puts one there.
        for (const QString& name : {QStringLiteral("Quorvia"), QStringLiteral("quorvia_engine.so")}) {
            QVERIFY(QFile::copy(from + u'/' + name, install.filePath(name)));
        }
        if (library == "another library") {
            // A real shared library, but not the application's: the engine itself.
            QVERIFY(QDir().mkpath(install.filePath(QStringLiteral("data"))));
            QVERIFY(QFile::copy(from + QStringLiteral("/quorvia_engine.so"),
                                install.filePath(QStringLiteral("data/app.so"))));
        } else if (!library.isEmpty()) {
            test::writeFile(install.filePath(QStringLiteral("data/app.so")), library);
        }

        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        app.setProcessEnvironment(env);
        app.start(install.filePath(QStringLiteral("Quorvia")), {});
        QVERIFY(app.waitForFinished(60000));
        // The program must end by itself with code 1. A crash inside the loader would be a
        // different exit status.
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 1);
        const QString errors = QString::fromUtf8(app.readAllStandardError());
        QVERIFY2(errors.contains(message), qPrintable(errors));
        QVERIFY2(errors.contains(QStringLiteral("Failed to create view controller.")), qPrintable(errors));
    }
};

// No QApplication is needed here: the windows belong to the started processes, not to the test.
QTEST_GUILESS_MAIN(HostTest)
#include "test_host.moc"
