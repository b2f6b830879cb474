#include "db/statement.h"

#include "db/lock_wait.h"
#include "db/note_columns.h"
#include "errors.h"

#include <sqlite3.h>

namespace quorvia::detail {

Statement::Statement(sqlite3* db, const QByteArray& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
        fail();
    }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

int Statement::parameter(const QByteArray& name) const {
    const int index = sqlite3_bind_parameter_index(stmt_, name.constData());
    if (index == 0) {
        throw StateError(QStringLiteral("SQL에 없는 매개변수입니다: %1").arg(QString::fromUtf8(name)));
    }
    return index;
}

bool Statement::hasParameter(const QByteArray& name) const { return sqlite3_bind_parameter_index(stmt_, name.constData()) != 0; }

int Statement::column(std::string_view name) const {
    const int count = sqlite3_column_count(stmt_);
    for (int i = 0; i < count; ++i) {
        if (name == sqlite3_column_name(stmt_, i)) {
            return i;
        }
    }
    return -1;
}

void Statement::bind(int index, const QString& text) {
    bound_.push_back(text.toUtf8());
    const QByteArray& utf8 = bound_.back();
    bindUtf8(index, std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

void Statement::bindUtf8(int index, std::string_view text) {
    // A null pointer would bind NULL: an empty text still needs an address.
    check(sqlite3_bind_text64(stmt_, index, text.data() ? text.data() : "", static_cast<sqlite3_uint64>(text.size()),
                              SQLITE_STATIC, SQLITE_UTF8));
}

void Statement::bind(int index, qint64 value) { check(sqlite3_bind_int64(stmt_, index, value)); }

void Statement::bind(int index, std::optional<qint64> value) {
    if (value) {
        bind(index, *value);
    } else {
        check(sqlite3_bind_null(stmt_, index));
    }
}

void Statement::bind(int index, const std::optional<QDateTime>& date) {
    bind(index, date ? std::optional<qint64>(date->toMSecsSinceEpoch() / 1000) : std::nullopt);
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc != SQLITE_DONE) {
        fail();
    }
    return false;
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    bound_.clear();
}

QString Statement::text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(stmt_, column));
}

qint64 Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::optional<QDateTime> Statement::date(int column) const {
    if (isNull(column)) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(integer(column) * 1000, Qt::LocalTime);
}

namespace {

void read(const Statement& s, int column, qint64& field) { field = s.integer(column); }
void read(const Statement& s, int column, QString& field) { field = s.text(column); }
void read(const Statement& s, int column, std::optional<QDateTime>& field) { field = s.date(column); }

} // namespace

Note Statement::note() const {
    if (noteColumns_.empty()) {
        forEachNoteColumn([this](const auto& c) { noteColumns_.push_back(column(c.name)); });
    }
    Note note;
    auto at = noteColumns_.cbegin();
    forEachNoteColumn([this, &note, &at](const auto& c) {
        using Column = std::remove_cvref_t<decltype(c)>;
        if (const int index = *at++; index >= 0) {
            read(*this, index, note.*Column::noteField);
        }
    });
    return note;
}

QList<Note> Statement::notes() {
    QList<Note> rows;
    while (step()) {
        rows.append(note());
    }
    return rows;
}

void Statement::check(int rc) {
    if (rc != SQLITE_OK) {
        fail();
    }
}

namespace {

[[noreturn]] void raise(sqlite3* db, const QString& message) {
    if ((sqlite3_errcode(db) & 0xFF) == SQLITE_BUSY) {
        throw DatabaseBusyError();
    }
    throw DatabaseError(message);
}

} // namespace

void Statement::fail() { raise(db_, QString::fromUtf8(sqlite3_errmsg(db_))); }

void execute(sqlite3* db, const QByteArray& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        raise(db, text);
    }
}

void executeQuietly(sqlite3* db, const QByteArray& sql) { sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr); }

} // namespace quorvia::detail
