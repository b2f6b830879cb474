#pragma once

// An X server of the test's own (Xvfb), for starting the real executable with a display, and the
// few things a user does to its windows that need no window manager.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QtTest>

namespace quorvia::test {

class XServer {
public:
    // Fails the calling test when Xvfb or xdotool is missing.
    bool start() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            qWarning("Xvfb and xdotool are needed (scripts/install-deps.sh installs them)");
            return false;
        }
        // Xvfb picks a free display and writes its number once it takes connections: no guess
        // of a number that another server may hold, no wait of a fixed time.
        xvfb_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                             QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                                             QStringLiteral("tcp")});
        if (!xvfb_.waitForStarted()) {
            return false;
        }
        QByteArray written;
        while (!written.contains('\n')) {
            if (!xvfb_.waitForReadyRead(120000)) {
                qWarning("Xvfb did not report a display: %s", xvfb_.readAllStandardError().constData());
                return false;
            }
            written += xvfb_.readAllStandardOutput();
        }
        display_ = u':' + QString::fromLatin1(written.trimmed());
        return true;
    }
    ~XServer() {
        xvfb_.terminate();
        xvfb_.waitForFinished();
    }

    const QString& display() const { return display_; }

    // The system environment with this display and the xcb platform.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }

    // xdotool's output for the arguments, one line per entry.
    QStringList xdotool(const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral("xdotool"), arguments);
        process.waitForFinished();
        return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    // What the close button does: asks the window to close (WM_DELETE_WINDOW).
    bool requestClose(unsigned long window) const;

private:
    QProcess xvfb_;
    QString display_;
};

} // namespace quorvia::test
