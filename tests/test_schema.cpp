// The stored schema of each database, pinned: a dump of sqlite_master of a file made anew is
// compared with its golden file, so that a change of layout is a change of this file too.
// QUORVIA_WRITE_GOLDEN=1 writes the golden files from the current build instead.
#include "db/database.h"
#include "documents/document_store.h"
#include "test_support.h"

#include <QRegularExpression>
#include <QtTest>

using namespace quorvia;

namespace {

// The version, then every entry but SQLite's own (type, name, table, then its SQL), by type and name.
QString schemaDump(const QString& path) {
    const QStringList lines = test::rawQuery(path, "PRAGMA user_version").replaceInStrings(QRegularExpression("^"), "user_version ") + test::rawQuery(
        path, "SELECT type || ' ' || name || ' ON ' || tbl_name || char(10) || coalesce(sql, '') FROM sqlite_master "
              "WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name");
    return lines.join(QStringLiteral("\n\n")) + u'\n';
}

QString golden(const char* name) { return QStringLiteral(QUORVIA_TEST_DATA "/schema/") + QLatin1String(name) + QStringLiteral(".txt"); }

void compareWithGolden(const QString& path, const char* name) {
    const QString dump = schemaDump(path);
    if (qEnvironmentVariableIntValue("QUORVIA_WRITE_GOLDEN") == 1) {
        test::writeFile(golden(name), dump.toUtf8());
    }
    QCOMPARE(dump, QString::fromUtf8(test::readFile(golden(name))));
}

} // namespace

class SchemaTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void notesDatabase() {
        test::TemporaryDatabase f;
        test::await(f.db.allNotes());
        compareWithGolden(f.db.path(), "notes.sqlite");
    }

    void documentsDatabase() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("documents.sqlite"));
        {
            DocumentStore store(path);
            store.stamps();
        }
        compareWithGolden(path, "documents.sqlite");
    }
};

QTEST_GUILESS_MAIN(SchemaTest)
#include "test_schema.moc"
