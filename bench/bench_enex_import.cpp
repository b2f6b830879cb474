// ENEX import: throughput on a generated export compared in the same run with
// `xmllint --stream --noout`, and the importer's peak memory for two file sizes.
//
//   bench_enex_import [megabytes...]          (default: 100 300)
//   bench_enex_import --generate MB FILE      (only writes the export)
//   bench_enex_import --child FILE DATABASE   (only imports it)
// Each size runs in a child process of its own, so that its peak memory is its own.
#include "db/database.h"
#include "enex/enex_importer.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace quorvia;

namespace {

// Notes of about 15 KB: a 5 KB body and a 10 KB base64 attachment.
void generate(const QString& path, qint64 megabytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE en-export SYSTEM \"http://xml.example.invalid/pub/evernote-export4.dtd\">\n"
               "<en-export export-date=\"20230415T093012Z\" application=\"Notes\" version=\"10\">\n");
    QRandomGenerator random(7);
    QByteArray attachment(7500, Qt::Uninitialized);
    for (char& c : attachment) {
        c = static_cast<char>(random.bounded(256));
    }
    const QByteArray base64 = attachment.toBase64();
    const QByteArray paragraph = QStringLiteral("<div>회의 내용 정리 meeting notes &amp; 일정 검토 budget</div>").toUtf8();
    for (int i = 0; file.size() < megabytes * 1024 * 1024; ++i) {
        QByteArray note = "<note><title>노트 " + QByteArray::number(i) + "</title><content><![CDATA["
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE en-note SYSTEM "
                          "\"http://xml.example.invalid/pub/enml2.dtd\"><en-note>";
        while (note.size() < 5000) {
            note += paragraph;
        }
        note += "</en-note>]]></content><created>20230415T093012Z</created><updated>20230416T093012Z</updated>"
                "<tag>업무</tag><tag>bench</tag><note-attributes><author>me</author></note-attributes>"
                "<resource><data encoding=\"base64\">"
              + base64 + "</data><mime>image/png</mime></resource></note>\n";
        file.write(note);
    }
    file.write("</en-export>\n");
}

qint64 peakKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

// Reading and converting alone, without the database.
double parseSeconds(const QString& enex) {
    QElapsedTimer timer;
    timer.start();
    QFile file(enex);
    file.open(QIODevice::ReadOnly);
    EnexParser parser(enex);
    std::vector<char> chunk(1 << 20);
    for (qint64 got; (got = file.read(chunk.data(), chunk.size())) > 0;) {
        parser.feed(chunk.data(), got);
        parser.take(parser.pending());
    }
    parser.finish();
    parser.take(parser.pending());
    return timer.nsecsElapsed() / 1e9;
}

QCoro::Task<void> importOnce(QString enex, QString database) {
    if (qEnvironmentVariableIsSet("BENCH_PARSE_ONLY")) {
        std::printf("reading and converting alone: %.2f s\n", parseSeconds(enex));
    }
    const AppDatabase db = AppDatabase::atPath(database);
    co_await db.allNotes(); // open the database before the clock starts
    QElapsedTimer timer;
    timer.start();
    const int notes = co_await importEnex(db, enex);
    const double seconds = timer.nsecsElapsed() / 1e9;
    co_await db.close();
    const double megabytes = QFileInfo(enex).size() / 1048576.0;
    std::printf("%.0f MB, %d notes: importEnex %.2f s, %.1f MB/s, peak memory %lld MB\n", megabytes, notes, seconds,
                megabytes / seconds, peakKilobytes() / 1024);
    std::fflush(stdout);
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv) {
    platform::prepareProcess();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == u"--generate") {
        generate(args[3], args[2].toLongLong());
        return 0;
    }
    if (args.size() == 4 && args[1] == u"--child") {
        QTimer::singleShot(0, [&] { importOnce(args[2], args[3]); });
        return app.exec();
    }
    QList<qint64> sizes;
    for (int i = 1; i < args.size(); ++i) {
        sizes << args[i].toLongLong();
    }
    if (sizes.isEmpty()) {
        sizes = {100, 300};
    }
    QTemporaryDir dir;
    for (const qint64 size : sizes) {
        const QString enex = dir.filePath(QStringLiteral("bench-%1.enex").arg(size));
        generate(enex, size);
        QElapsedTimer timer;
        timer.start();
        QProcess xmllint;
        xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--stream"), QStringLiteral("--noout"), enex});
        xmllint.waitForFinished(-1);
        const double lint = timer.nsecsElapsed() / 1e9;
        std::printf("%lld MB: xmllint --stream --noout %.2f s, %.1f MB/s (exit %d)\n", size, lint,
                    QFileInfo(enex).size() / 1048576.0 / lint, xmllint.exitCode());
        std::fflush(stdout);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(app.applicationFilePath(),
                    {QStringLiteral("--child"), enex, dir.filePath(QStringLiteral("bench-%1.sqlite").arg(size))});
        child.waitForFinished(-1);
        QFile::remove(enex);
    }
    return 0;
}
