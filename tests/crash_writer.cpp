// Writes batches of 500 notes forever, so that a test can kill it in the middle of one. It says
// "ready" once the schema is committed and "writing N" before each batch.
#include "db/database.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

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
    QTimer::singleShot(0, [db] { writeForever(db); });
    return app.exec();
}
