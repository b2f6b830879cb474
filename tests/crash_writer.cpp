// Writes to a notes file until a test kills it, in one of two ways:
//   crash_writer DB            batches of 500 notes forever; says "ready" once the schema is
//                              committed and "writing N" before each batch
//   crash_writer DB ENEX KEY   imports the export under KEY and, once its second batch is staged,
//                              says "staged" and waits there
#include "db/database.h"
#include "enex/enex_importer.h"
#include "steps.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <string_view>
#include <thread>

using namespace quorvia;

QCoro::Task<void> writeForever(AppDatabase db) {
    co_await db.allNotes();
    std::printf("ready\n");
    const QString body(2000, u'가');
    for (int batch = 0;; ++batch) {
        QList<NotesCompanion> rows;
        for (int i = 0; i < 500; ++i) {
            rows << NotesCompanion::insert(QStringLiteral("n%1").arg(i), body, QString(), QStringLiteral("crash"));
        }
        std::printf("writing %d\n", batch);
        std::fflush(stdout);
        co_await db.insertNotes(rows);
    }
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const AppDatabase db = AppDatabase::atPath(QString::fromLocal8Bit(argv[1]));
    // Outlives the block: the hook runs from the event loop.
    int batches = 0;
    if (argc == 4) {
        steps::setHook([&batches](std::string_view step) {
            if (step == "enex.batch" && ++batches == 2) {
                std::printf("staged\n");
                std::fflush(stdout);
                while (true) {
                    std::this_thread::sleep_for(std::chrono::hours(1));
                }
            }
        });
        QTimer::singleShot(0, [db, file = QString::fromLocal8Bit(argv[2]), key = QString::fromLocal8Bit(argv[3])] {
            importEnex(db, file, {}, key);
        });
    } else {
        QTimer::singleShot(0, [db] { writeForever(db); });
    }
    return app.exec();
}
