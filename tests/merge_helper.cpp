// Merges its arguments (output, then inputs) like the app does, so that a test can kill it in the
// middle; each stage's label goes to standard output.
#include "video/video_tools.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace quorvia;

QCoro::Task<void> mergeAndQuit(QStringList inputs, QString output) {
    VideoTools tools;
    const VideoTools::Progress progress = [](double, const QString& label) {
        std::printf("%s\n", label.toUtf8().constData());
        std::fflush(stdout);
    };
    try {
        co_await tools.merge(inputs, output, progress);
        QCoreApplication::exit(0);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        QCoreApplication::exit(1);
    }
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const QString output = arguments.value(0);
    const QStringList inputs = arguments.mid(1);
    QTimer::singleShot(0, [=] { mergeAndQuit(inputs, output); });
    return app.exec();
}
