#include "db/schema.h"

#include "db/database.h"
#include "db/lock_wait.h"
#include "db/note_columns.h"
#include "db/notes_sql.h"
#include "db/statement.h"
#include "platform/platform.h"
#include "search/terms_index.h"
#include "text.h"

#include <QFile>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>

namespace quorvia::detail {

namespace {

sqlite3* openFile(const QString& path, bool readOnly) {
    sqlite3* db = nullptr;
    const QByteArray file = platform::sqliteFileName(path);
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOFOLLOW;
    if (sqlite3_open_v2(file.constData(), &db, flags, nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        throw DatabaseError(QStringLiteral("노트 데이터베이스를 열 수 없습니다: %1 (%2)").arg(path, message));
    }
    return db;
}

void configure(sqlite3* db, LockWait& lockWait) {
    sqlite3_extended_result_codes(db, 1);
    // Another connection to the file (another Quorvia on the same root, a backup tool) may hold a lock.
    lockWait.install(db);
    // A double-quoted name that matches no column must fail, not turn into a string:
    // a foreign "notes" table would otherwise read as rows of column names.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // Searches scan the whole table: the first part of the file is mapped rather than copied page
    // by page. Mapped pages count as the process's memory, so the mapping stays small.
    execute(db, "PRAGMA mmap_size = 33554432");
    sqlite3_create_function(
        db, "quorvia_initials", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
        [](sqlite3_context* context, int, sqlite3_value** values) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
            const QByteArray out =
                initialConsonants(toNfc(QString::fromUtf8(text, sqlite3_value_bytes(values[0])))).toUtf8();
            sqlite3_result_text(context, out.constData(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
        },
        nullptr, nullptr);
}

// The statement is finalised on return: a live one makes sqlite3_close fail, and the
// connection then stayed open for good.
qint64 storedVersion(sqlite3* db) {
    Statement version(db, "PRAGMA user_version;");
    version.step();
    return version.integer(0);
}

// Whether the file's schema has an entry of that type ("table", "index") and name.
bool hasSchemaEntry(sqlite3* db, std::string_view type, std::string_view name) {
    Statement exists(db, notesSql::schemaEntryExists);
    exists.bind(":type", type);
    exists.bind(":name", name);
    exists.step();
    return exists.integer(0) > 0;
}

bool hasTable(sqlite3* db, std::string_view name) { return hasSchemaEntry(db, "table", name); }

// Made once, when a writable file lacks them; like the search index only a shortcut, so a file
// that can't take them (locked, full) is used without.
void prepareLookupIndexes(sqlite3* db) {
    bool present = true;
    for (const char* name : notesSql::lookupIndexNames) {
        present = present && hasSchemaEntry(db, "index", name);
    }
    if (present) {
        return;
    }
    try {
        execute(db, "BEGIN IMMEDIATE");
        execute(db, notesSql::createLookupIndexes);
        execute(db, "COMMIT");
    } catch (const DatabaseError&) {
        executeQuietly(db, "ROLLBACK");
    }
}

// A writable file without its identity gets one; one that can't take it now (locked, full) has
// none, and its notes' record is trusted with nothing.
void prepareIdentity(sqlite3* db) {
    if (hasTable(db, "notes_identity")) {
        return;
    }
    try {
        execute(db, "BEGIN IMMEDIATE");
        execute(db, notesSql::createIdentity);
        Statement insert(db, notesSql::insertIdentity);
        QRandomGenerator* random = QRandomGenerator::system();
        insert.bind(":identity", QStringLiteral("%1%2").arg(random->generate64(), 16, 16, QLatin1Char('0'))
                                     .arg(random->generate64(), 16, 16, QLatin1Char('0')));
        insert.step();
        execute(db, "COMMIT");
    } catch (const DatabaseError&) {
        executeQuietly(db, "ROLLBACK");
    }
}

void prepareStaging(sqlite3* db) {
    if (hasTable(db, "notes_staging")) {
        return;
    }
    try {
        execute(db, notesSql::createStaging);
    } catch (const DatabaseError&) {
    }
}

qint64 stagings(sqlite3* db) {
    Statement left(db, notesSql::stagingLeft);
    left.step();
    return left.integer(0);
}

// The rows of an import that ended before its swap (a crash, a kill). Another instance's import
// under way loses its rows too: its swap then finds them missing and fails, to be tried again.
// Hidden from every request meanwhile, so a file that can't take the delete now is used as it is.
void removeStagedRows(sqlite3* db) {
    if (stagings(db) == 0) {
        return;
    }
    try {
        execute(db, "BEGIN IMMEDIATE");
        execute(db, notesSql::deleteHidden);
        execute(db, notesSql::deleteStaging);
        execute(db, "COMMIT");
    } catch (const DatabaseError&) {
        executeQuietly(db, "ROLLBACK");
    }
}

void createSchema(sqlite3* db) {
    execute(db, "BEGIN IMMEDIATE");
    try {
        execute(db, createNotesTable());
        execute(db, "PRAGMA user_version = " + QByteArray::number(AppDatabase::schemaVersion));
        execute(db, "COMMIT");
    } catch (...) {
        executeQuietly(db, "ROLLBACK");
        throw;
    }
}

// A file without the index (or with the earlier one) gets it, empty: the worker fills it from the
// rows in small steps (see DatabaseCore). The composed-text mark goes in with it. Only a
// shortcut: when that fails (a locked or odd file), searches scan the table in composed form.
void prepareSearchIndex(sqlite3* db) {
    const bool earlier = hasTable(db, "notes_search");
    if (hasSearchIndex(db) && !earlier && hasTable(db, notesSql::composedMarkName)) {
        return;
    }
    try {
        execute(db, "BEGIN IMMEDIATE");
        if (earlier) {
            execute(db, notesSql::dropEarlierSearchIndex);
        }
        if (!hasSearchIndex(db)) {
            execute(db, notesSql::createSearchIndex);
            execute(db, notesSql::createSearchTriggers);
        }
        execute(db, notesSql::createComposedMark);
        execute(db, "COMMIT");
    } catch (const DatabaseError&) {
        executeQuietly(db, "ROLLBACK");
    }
}

// A file without the terms index gets it, empty, in a commit of its own (the worker fills it as it
// fills the trigram index). Only a shortcut as well.
void prepareTermsIndex(sqlite3* db) {
    if (hasTermsIndex(db)) {
        return;
    }
    try {
        execute(db, "BEGIN IMMEDIATE");
        if (!hasTermsIndex(db)) {
            execute(db, notesSql::createTermsIndex);
        }
        execute(db, "COMMIT");
    } catch (const DatabaseError&) {
        executeQuietly(db, "ROLLBACK");
    }
}

// The UTF-8 text of a value, its bytes counted (a NUL inside stays part of it).
std::string_view textOf(sqlite3_value* value) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return std::string_view(text ? text : "", static_cast<size_t>(sqlite3_value_bytes(value)));
}

// nfc_like(pattern, text): `text LIKE pattern` on the composed form of the text (the pattern is
// composed by its caller). sqlite3_strlike is LIKE itself without an escape character; both
// stop at a NUL.
void nfcLikeFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL || sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const std::string_view pattern = textOf(arguments[0]);
    if (static_cast<qint64>(pattern.size())
        > sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
        sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    const std::string_view text = textOf(arguments[1]);
    const std::optional<std::string> composed = toNfcUtf8(text);
    sqlite3_result_int(context, sqlite3_strlike(pattern.data(), composed ? composed->c_str() : text.data(), 0) == 0);
}

// is_nfc(text): whether the text is composed already.
void isNfcFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    sqlite3_result_int(context, sqlite3_value_type(arguments[0]) != SQLITE_TEXT || !toNfcUtf8(textOf(arguments[0])));
}

void addFunctions(sqlite3* db) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY;
    if (sqlite3_create_function_v2(db, "nfc_like", 2, flags, nullptr, nfcLikeFunction, nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_create_function_v2(db, "is_nfc", 1, flags, nullptr, isNfcFunction, nullptr, nullptr, nullptr)
            != SQLITE_OK) {
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    // Without it (no FTS5) the terms index is not made, or fails its searches, which then scan.
    registerTermsTokenizer(db);
}

void migrate(sqlite3* db, const QString& path, bool readOnly) {
    const qint64 stored = storedVersion(db);
    if (stored == 0 && readOnly) {
        // Left as found; a file without the notes table fails at its first query.
    } else if (stored == 0) {
        // The table commits first, as quickly as ever; the index follows in a commit of its own
        // (a writer killed in between leaves a file that gets the index at its next opening).
        createSchema(db);
        prepareSearchIndex(db);
        prepareTermsIndex(db);
        prepareLookupIndexes(db);
        prepareIdentity(db);
        prepareStaging(db);
    } else if (stored != AppDatabase::schemaVersion) {
        throw SchemaVersionError(
            QStringLiteral("지원하지 않는 노트 데이터베이스 버전입니다: %1 (user_version %2)").arg(path).arg(stored));
    } else if (!readOnly) {
        prepareSearchIndex(db);
        prepareTermsIndex(db);
        prepareLookupIndexes(db);
        prepareIdentity(db);
        prepareStaging(db);
        removeStagedRows(db);
    }
    if (!hasTable(db, "notes_staging")) {
        // A file that is only read, or could not take the table: an empty one of the connection's
        // own, which the file never sees, so that every statement reads alike.
        execute(db, QByteArray(notesSql::createStaging).replace("CREATE TABLE", "CREATE TEMP TABLE"));
    }
}

} // namespace

bool hasSearchIndex(sqlite3* db) { return hasTable(db, "notes_index_state"); }

QString identity(sqlite3* db) {
    if (!hasTable(db, "notes_identity")) {
        return {};
    }
    Statement select(db, notesSql::selectIdentity);
    return select.step() ? select.text(0) : QString();
}

bool hasTermsIndex(sqlite3* db) { return hasTable(db, "notes_terms_state"); }

sqlite3* openNotesConnection(const QString& path, bool readOnly, LockWait& lockWait) {
    sqlite3* db = openFile(path, readOnly);
    try {
        configure(db, lockWait);
        addFunctions(db);
        migrate(db, path, readOnly);
    } catch (const SchemaVersionError&) {
        sqlite3_close(db);
        throw;
    } catch (const DatabaseError& error) {
        sqlite3_close(db);
        throw DatabaseError(
            QStringLiteral("노트 데이터베이스를 열 수 없습니다: %1 (%2)").arg(path, QString::fromUtf8(error.what())));
    }
    return db;
}

} // namespace quorvia::detail
