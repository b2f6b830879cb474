// The contents index on a root of documents of the five kinds (HWP, HWPX and DOC copied from the
// real samples with a few bytes changed each; DOCX and PDF made here with Korean text):
// - the time to index them all (several helpers at once), against reading them through one helper alone;
// - the resident memory of the process and of its helpers while it indexes, against before;
// - the first page of a content search and its count, for words of two to five syllables, common
//   and rare; with `recoll` installed, Recoll indexes the same root (a configuration folder of its
//   own) and `recollq` answers the same words, first page, in the same run.
//
//   bench_documents [documents=2000] [--keep folder]
// 40,000 documents take long to make and read (not for CI): `bench_documents 40000`.
#include "documents/document_indexer.h"
#include "documents/extractor.h"
#include "proc_status.h"
#include "platform/platform.h"
#include "workspace/workspace.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <zip.h>

#include <QProcess>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

using namespace quorvia;

namespace {

// Main searches for two of these words, 세금계산서 and 계약, as common terms. Its rare term, 드문낱말, must
// stay out of this list, or generated text would be full of it.
const QStringList words{"계약", "부가세", "견적", "보고서", "회의", "예산", "일정", "검토", "승인", "납품",
                        "발주", "정산", "세금계산서", "담당자", "프로젝트", "결과", "요청", "확인", "변경", "첨부"};

QString sentence(QRandomGenerator& random, int count) {
    QStringList out;
    for (int i = 0; i < count; ++i) {
        out << words[random.bounded(static_cast<int>(words.size()))];
    }
    return out.join(u' ') + QStringLiteral(".");
}

// Writes a zip archive with one entry of 200 paragraphs. The words hold no markup characters, so
// they go into the XML unescaped.
void writeDocx(const QString& path, QRandomGenerator& random, int serial) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
                     "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    for (int p = 0; p < 200; ++p) {
        QString text = sentence(random, 12);
        // makeDocuments calls this for numbers whose remainder by 5 is 2 or 3, and the 2 here fits
        // that. Of 2000 documents, numbers 2, 502, 1002 and 1502 carry the rare word.
        if (p == 100 && serial % 500 == 2) {
            text += QStringLiteral(" 드문낱말");
        }
        xml += "<w:p><w:r><w:t>" + text.toUtf8() + "</w:t></w:r></w:p>";
    }
    xml += "</w:body></w:document>";
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    auto* copy = new QByteArray(xml); // libzip reads it at close
    // The final 0 leaves the buffer with the caller. With 1 libzip would release it through free,
    // which must not be used on memory that belongs to a QByteArray.
    zip_source_t* source = zip_source_buffer(zip, copy->constData(), static_cast<zip_uint64_t>(copy->size()), 0);
    zip_file_add(zip, "word/document.xml", source, ZIP_FL_OVERWRITE);
    zip_close(zip);
    delete copy;
}

void writePdf(const QString& path, QRandomGenerator& random) {
    QPdfWriter pdf(path);
    QPainter painter(&pdf);
    QFont font(QStringLiteral("Noto Sans CJK KR"));
    font.setPointSize(10);
    painter.setFont(font);
    for (int page = 0; page < 3; ++page) {
        if (page > 0) {
            pdf.newPage();
        }
        for (int line = 0; line < 40; ++line) {
            // At QPdfWriter's default of 1200 units an inch, 250 units between lines are 15
            // points, room enough for the 10-point font; the fortieth baseline is at 300 + 39 *
            // 250 = 10050.
            painter.drawText(QPointF(300, 300 + line * 250), sentence(random, 10));
        }
    }
}

QStringList makeDocuments(const QString& root, int count) {
    const QString samples = QStringLiteral(QUORVIA_SAMPLES "/");
    const QList<QPair<QString, QString>> copies{
        {"표.hwp", "HWP"},       {"머리글꼬리글.hwp", "HWP"}, {"각주미주.hwp", "HWP"},
        {"HeaderFooter.hwpx", "HWP"}, {"MultiColumn.hwpx", "HWP"}, {"test01.doc", "DOC"}};
    QRandomGenerator random(42);
    QStringList files;
    for (int i = 0; i < count; ++i) {
        QString path;
        switch (i % 5) {
        case 0:
        case 1: { // HWP, HWPX and DOC copies; a changed tail byte makes each file its own
            // Steps through the six samples: i = 0 and 1 take entries 0 and 1, i = 5 and 6 take 1
            // and 2, and i = 26 gives 5 + 1 = 6, which wraps to entry 0.
            const auto& [name, category] = copies[(i / 5 + i % 5) % copies.size()];
            const QString ext = name.section(u'.', -1);
            path = QStringLiteral("%1/%2/%3/사본 %4.%5").arg(root, category).arg(i / 100).arg(i).arg(ext);
            QDir().mkpath(QFileInfo(path).path());
            QFile::copy(samples + name, path);
            QFile file(path);
            file.open(QIODevice::Append);
            file.write(QByteArray::number(i));
            break;
        }
        case 2:
        case 3:
            path = QStringLiteral("%1/DOC/%2/보고 %3.docx").arg(root).arg(i / 100).arg(i);
            QDir().mkpath(QFileInfo(path).path());
            writeDocx(path, random, i);
            break;
        default:
            path = QStringLiteral("%1/PDF/%2/견적 %3.pdf").arg(root).arg(i / 100).arg(i);
            QDir().mkpath(QFileInfo(path).path());
            writePdf(path, random);
            break;
        }
        files << path;
    }
    return files;
}

// The resident kilobytes of this process and of the processes it started (the helpers).
qint64 residentWithHelpers() {
    qint64 total = bench::statusKilobytes("VmRSS:");
    const QString self = QString::number(getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!pid.at(0).isDigit() || !stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray line = stat.readAll();
        // pid (name) state ppid …: the name may hold spaces, so read after its closing bracket.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == self.toUtf8()) {
            QFile status(QStringLiteral("/proc/%1/status").arg(pid));
            status.open(QIODevice::ReadOnly);
            for (const QByteArray& l : status.readAll().split('\n')) {
                if (l.startsWith("VmRSS:")) {
                    total += l.mid(6).trimmed().split(' ').value(0).toLongLong();
                }
            }
        }
    }
    return total;
}

// Runs the task to its end, the event loop turning meanwhile; nothing polls.
template <typename T>
T awaitTask(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> result;
    auto run = [&]() -> QCoro::Task<void> {
        result = co_await std::move(task);
        loop.quit();
    };
    run();
    if (!result) {
        loop.exec();
    }
    return std::move(*result);
}

double medianOf(QList<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    platform::prepareProcess();
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;
    // --keep: the root (and Recoll's index) stay in that folder for a look afterwards.
    const bool keep = argc > 3 && QByteArray(argv[2]) == "--keep";
    QTemporaryDir profile(keep ? QString::fromLocal8Bit(argv[3]) + QStringLiteral("/profile-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/bench_documents-XXXXXX"));
    profile.setAutoRemove(!keep);
    qputenv("USERPROFILE", profile.path().toUtf8());
    qputenv("LOCALAPPDATA", profile.filePath(QStringLiteral("local")).toUtf8());
    const ManagedWorkspace workspace = ManagedWorkspace::createBlocking(QStringLiteral("Quorvia"));
    std::printf("making %d documents in %s…\n", count, qPrintable(workspace.root()));
    const QStringList files = makeDocuments(workspace.root(), count);

    QElapsedTimer clock;
    clock.start();
    {
        DocumentExtractor extractor(QStringLiteral(QUORVIA_EXTRACT), workspace.root());
        int failed = 0;
        for (const QString& file : files) {
            const QString relative = QDir::fromNativeSeparators(rules().relative(workspace.root(), file));
            failed += extractor.extract(relative)->failure.isEmpty() ? 0 : 1;
        }
        std::printf("reading alone: %.2f s (%d failed)\n", clock.elapsed() / 1000.0, failed);
    }
    const double alone = clock.elapsed() / 1000.0;

    const qint64 before = residentWithHelpers();
    qint64 peak = before;
    DocumentIndexer indexer(workspace, QStringLiteral(QUORVIA_EXTRACT));
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, residentWithHelpers()); });
    sampler.start(50);
    clock.restart();
    {
        QEventLoop loop;
        QObject::connect(&indexer, &DocumentIndexer::idleChanged, &loop, [&] {
            if (indexer.idle()) {
                loop.quit();
            }
        });
        indexer.update(workspace.scanRootBlocking({}).files);
        if (!indexer.idle()) {
            loop.exec();
        }
    }
    const double indexed = clock.elapsed() / 1000.0;
    sampler.stop();
    std::printf("indexing: %.2f s = %.2fx reading alone\n", indexed, indexed / alone);
    std::printf("resident memory with the helpers: %lld MB before, %lld MB at most while indexing (+%lld MB)\n",
                before / 1024, peak / 1024, (peak - before) / 1024);

    // Recoll on the same root, its configuration and index in a folder of their own.
    const QString recollConfig = profile.filePath(QStringLiteral("recoll"));
    const bool recoll = !QStandardPaths::findExecutable(QStringLiteral("recollq")).isEmpty();
    if (recoll) {
        QDir().mkpath(recollConfig);
        QFile conf(recollConfig + QStringLiteral("/recoll.conf"));
        conf.open(QIODevice::WriteOnly);
        conf.write("topdirs = " + QFile::encodeName(workspace.root()) + "\nskippedNames = .quorvia* .*\n");
        conf.close();
        clock.restart();
        QProcess index;
        index.start(QStringLiteral("recollindex"), {QStringLiteral("-c"), recollConfig, QStringLiteral("-z")});
        index.waitForFinished(-1);
        std::printf("recollindex: %.2f s (exit %d)\n", clock.elapsed() / 1000.0, index.exitCode());
    }

    const QStringList kinds{"pdf", "hwp", "hwpx", "doc", "docx"};
    for (const QString& term : {QStringLiteral("계약"), QStringLiteral("회의"), QStringLiteral("보고서"),
                                QStringLiteral("세금계산서"), QStringLiteral("드문낱말"), QStringLiteral("계약 승인")}) {
        QList<double> times, counts, recollTimes;
        int found = 0;
        qint64 total = 0;
        int recollFound = -1;
        for (int run = 0; run < 10; ++run) {
            QElapsedTimer one;
            one.start();
            found = static_cast<int>(awaitTask(indexer.search(workspace.root(), kinds, term, 0, 100)).size());
            times << one.nsecsElapsed() / 1e6;
            one.restart();
            total = awaitTask(indexer.count(workspace.root(), kinds, term, true));
            counts << one.nsecsElapsed() / 1e6;
            if (recoll) {
                one.restart();
                QProcess query;
                query.start(QStringLiteral("recollq"),
                            {QStringLiteral("-c"), recollConfig, QStringLiteral("-n"), QStringLiteral("0-100"),
                             QStringLiteral("-b"), term});
                query.waitForFinished(-1);
                recollTimes << one.nsecsElapsed() / 1e6;
                recollFound = static_cast<int>(query.readAllStandardOutput().count('\n'));
            }
        }
        std::printf("content search \"%s\": first page (%d rows of %lld) %.1f ms median, count %.1f ms median",
                    term.toUtf8().constData(), found, static_cast<long long>(total), medianOf(times), medianOf(counts));
        if (recoll) {
            std::printf("; recollq first page (%d rows) %.1f ms median, ratio %.2f", recollFound, medianOf(recollTimes),
                        medianOf(times) / medianOf(recollTimes));
        }
        std::printf("\n");
    }
    return 0;
}
