// Merges its arguments (output, then inputs) like the app does, so that a test can kill it in the
// middle. With "--file-limit BYTES" first, files it writes after verification may grow to BYTES
// only: the kernel then kills it with SIGXFSZ while it writes out the result.
#include "video/video_tools.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

using namespace quorvia;

QCoro::Task<void> mergeAndQuit(QStringList inputs, QString output, long long limit) {
    VideoTools tools;
    const VideoTools::Progress progress = [limit](double, const QString& label) {
        if (limit > 0 && label == QStringLiteral("결과 검증 중")) {
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
            const rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            ::setrlimit(RLIMIT_FSIZE, &size);
        }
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
    QStringList arguments = app.arguments().mid(1);
    long long limit = 0;
    if (arguments.value(0) == QStringLiteral("--file-limit")) {
        limit = arguments.value(1).toLongLong();
        arguments = arguments.mid(2);
    }
    const QString output = arguments.value(0);
    const QStringList inputs = arguments.mid(1);
    QTimer::singleShot(0, [=] { mergeAndQuit(inputs, output, limit); });
    return app.exec();
}
