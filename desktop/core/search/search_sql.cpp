#include "search/search_sql.h"

#include "search/search_query.h"

#include <sqlite3.h>

#include <atomic>
#include <optional>

namespace quorvia {

namespace {

std::atomic<long long> calls{0};

QString textOf(sqlite3_value* value) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return QString::fromUtf8(text, sqlite3_value_bytes(value));
}

void search(sqlite3_context* context, int count, sqlite3_value** values) {
    if (count < 2) {
        sqlite3_result_error(context, "quorvia_search(query, value, ...)", -1);
        return;
    }
    calls.fetch_add(1, std::memory_order_relaxed);
    const auto* query = static_cast<const SearchQuery*>(sqlite3_get_auxdata(context, 0));
    std::optional<SearchQuery> once;
    if (!query) {
        sqlite3_set_auxdata(context, 0, new SearchQuery(textOf(values[0])),
                            [](void* q) { delete static_cast<SearchQuery*>(q); });
        // SQLite drops it at once when the query is not the same for every row.
        query = static_cast<const SearchQuery*>(sqlite3_get_auxdata(context, 0));
        if (!query) {
            query = &once.emplace(textOf(values[0]));
        }
    }
    QList<QString> keys;
    keys.reserve(count - 1);
    for (int i = 1; i < count; ++i) {
        if (sqlite3_value_type(values[i]) != SQLITE_NULL) {
            keys.append(SearchKey::of(textOf(values[i])).text);
        }
    }
    sqlite3_result_int(context, matchesAny(*query, QList<QStringView>(keys.begin(), keys.end())) ? 1 : 0);
}

} // namespace

long long searchRuleCalls() { return calls.load(); }

void registerSearchFunctions(sqlite3* db) {
    sqlite3_create_function(db, "quorvia_search", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                            search, nullptr, nullptr);
}

} // namespace quorvia
