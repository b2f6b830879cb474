#include "db/database.h"
#include "db/lock_wait.h"
#include "errors.h"
#include "search/search_query.h"
#include "search/search_sql.h"
#include "search/terms_index.h"
#include "signal_wait.h"
#include "test_support.h"
#include "text.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <sqlite3.h>

using namespace quorvia;
using quorvia::test::failure;

namespace {

QDateTime at(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds); }

// Leaves the creation date and the HTML empty and gives each row the same source file, "src". The
// search test relies on that word: a query for it must find nothing although every row holds it.
NotesCompanion row(const QString& title, const QString& content, std::optional<QDateTime> updated,
                   const QString& tags = QString()) {
    return NotesCompanion::insert(title, content, QString(), QStringLiteral("src"), std::nullopt, updated, tags);
}

QList<NotesCompanion> one(const NotesCompanion& companion) { return QList<NotesCompanion>{companion}; }

using test::rawQuery;
using test::titles;

// Runs SQL with the sqlite3 library directly; returns its error message, empty when it succeeded.
QString rawExec(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(platform::sqliteFileName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 5000);
    // The terms index is read and checked with its tokenizer.
    registerTermsTokenizer(db);
    char* message = nullptr;
    const int result = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    const QString error = result == SQLITE_OK ? QString() : QString::fromUtf8(message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    sqlite3_close(db);
    return error;
}

// The ids of the rows that the plain LIKE finds for the pattern, bound whole (a NUL included),
// newest first.
QStringList rawLike(const QString& path, const QByteArray& pattern) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(platform::sqliteFileName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* stmt = nullptr;
    QStringList out;
    if (sqlite3_prepare_v2(db, "SELECT id FROM notes WHERE title LIKE ?1 OR content LIKE ?1 OR tags LIKE ?1 ORDER BY updated DESC",
                           -1, &stmt, nullptr)
        == SQLITE_OK) {
        // The length is passed along, so bytes after a NUL are bound too; SQL put together as a C
        // string would end there. The one parameter serves all three columns, and SQLITE_TRANSIENT
        // makes SQLite take its own copy.
        sqlite3_bind_text(stmt, 1, pattern.constData(), static_cast<int>(pattern.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            out << QString::number(sqlite3_column_int64(stmt, 0));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

// The ids of the rows that the plain LIKE of the trimmed query or the search's rule finds,
// newest first: what a search must give, index or not.
QStringList rawLikeOrRule(const QString& path, const QString& query) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(platform::sqliteFileName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_busy_timeout(db, 5000);
    registerSearchFunctions(db);
    sqlite3_stmt* stmt = nullptr;
    QStringList out;
    const QByteArray trimmedQuery = toNfc(query.trimmed()).toUtf8();
    const QByteArray pattern = "%" + trimmedQuery + "%";
    if (sqlite3_prepare_v2(db,
                           "SELECT id FROM notes WHERE title LIKE ?1 OR content LIKE ?1 OR tags LIKE ?1 "
                           "OR quorvia_search(?2, title, content, tags) ORDER BY updated DESC",
                           -1, &stmt, nullptr)
        == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, pattern.constData(), static_cast<int>(pattern.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, trimmedQuery.constData(), static_cast<int>(trimmedQuery.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            out << QString::number(sqlite3_column_int64(stmt, 0));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

using test::OtherWriter;

// Inserts one row and tells how it ended: an empty text, or the error's display form.
QCoro::Task<void> insertAndTell(AppDatabase db, QString title, std::optional<QString>* outcome) {
    // The outcome stays without a value until the insert has ended, which is how the lock tests
    // tell a waiting write from a finished one. The caller's variable must outlive the task,
    // because the coroutine writes through the pointer after it resumes.
    try {
        const QList<NotesCompanion> rows = one(NotesCompanion::insert(title, QString(), QString(), QStringLiteral("s")));
        co_await db.insertNotes(rows);
        *outcome = QString();
    } catch (const std::exception& error) {
        *outcome = displayForm(error);
    }
}

// A temporary database with five rows whose insertion order differs from their date order. By
// date, newest first, they read "100% done" (4000), "ABC report" (3000), "회의록" (2000), the empty
// title (1000) and then "undated", so a search that returned them in id order would be noticed.
struct Fixture : test::TemporaryDatabase {
    QList<NotesCompanion> sample() const {
        return {row(QStringLiteral("ABC report"), QStringLiteral("plain body"), at(3000)),
                row(QStringLiteral("회의록"), QStringLiteral("한글 본문"), at(2000), QStringLiteral("업무, 회의")),
                row(QStringLiteral("undated"), QString(), std::nullopt),
                row(QString(), QString(), at(1000)),
                row(QStringLiteral("100% done"), QStringLiteral("x_y"), at(4000))};
    }
};

QList<NotesCompanion> searchRows(const Fixture& f) {
    QList<NotesCompanion> rows = f.sample();
    rows << row(QStringLiteral("say \"hi\" 😀😀😀"), QStringLiteral("ärger x y 100%"), at(5000), QStringLiteral("Report"))
         << row(QStringLiteral("to be deleted"), QStringLiteral("plain body"), at(6000))
         << row(QStringLiteral("bcd xab abc"), QStringLiteral("out of order"), at(7000))
         << row(QStringLiteral("ABC  REPORT twice"), QStringLiteral("회의록 한글 본문"), at(3500), QStringLiteral("x_y"))
         << row(QStringLiteral("주간 보고서"), QStringLiteral("광석 채굴 ㅋㅋㅋ"), at(8000), QStringLiteral("ㅎㅎ"));
    return rows;
}

// Inserts the rows, renames "undated", deletes "to be deleted" and returns the ids that the
// query finds.
QStringList changeAndSearch(Connection& c, const QList<NotesCompanion>& rows, const QString& query) {
    c.insertNotes(rows);
    for (const Note& note : c.allNotes()) {
        if (note.title == u"undated") {
            NotesCompanion change;
            change.title = QStringLiteral("renamed");
            c.updateNote(note.id, change);
        } else if (note.title == u"to be deleted") {
            c.deleteNote(note.id);
        }
    }
    QStringList found;
    for (const Note& note : c.searchNotes(query)) {
        found << QString::number(note.id);
    }
    return found;
}

// Runs the job in one transaction of a write job.
template <typename Job>
auto inTransaction(const AppDatabase& db, Job job) {
    return test::await(db.write([job](Connection& c) {
        Transaction tx(c);
        auto result = job(c);
        tx.commit();
        return result;
    }));
}

// Splits syllables and accented letters into their parts: 회 becomes the two jamo U+1112 and
// U+116C. Such a text looks the same but differs in every byte from the typed one, until one side
// is composed.
QString nfd(const QString& text) { return text.normalized(QString::NormalizationForm_D); }

// Writes one note the way `how` names: a companion, a UTF-8 row, or an update of another row
// (the second step, which may wait for the index to cover that row).
void writeRow(Connection& c, const QString& how, const QString& title, const QString& content, const QString& tags, int step) {
    const bool update = how == u"update";
    if (step == 0 && how == u"UTF-8 row") {
        std::vector<Utf8Note> rows(1);
        rows[0] = Utf8Note{title.toStdString(), content.toStdString(), content.toStdString(), std::nullopt, 1,
                           tags.toStdString(), title.toStdString()};
        c.insertUtf8Notes(rows);
    } else if (step == 0) {
        c.insertNotes(one(NotesCompanion::insert(update ? QStringLiteral("t") : title, update ? QString() : content, content,
                                                 title, std::nullopt, at(1), update ? QString() : tags)));
    } else if (update) {
        NotesCompanion change;
        change.title = title;
        change.content = content;
        change.tags = tags;
        c.updateNote(c.allNotes().constFirst().id, change);
    }
}

// Waits until the worker has indexed every row.
void waitUntilCovered(const QString& path) {
    QTRY_COMPARE_WITH_TIMEOUT(rawQuery(path, "SELECT (SELECT indexed_up_to FROM notes_index_state) >= "
                                             "(SELECT coalesce(max(id), 0) FROM notes) AND NOT EXISTS "
                                             "(SELECT 1 FROM notes_index_uncomposed WHERE checked = 0) AND "
                                             "(SELECT terms_up_to FROM notes_terms_state) >= (SELECT coalesce(max(id), 0) "
                                             "FROM notes) AND NOT EXISTS (SELECT 1 FROM notes_terms_stale)"),
                              QStringList{"1"}, 10000);
}

// Takes the rows after `id` out of the terms index, as if the worker had not reached them yet.
void uncoverTermsAfter(const QString& path, qint64 id) {
    const QByteArray after = QByteArray::number(id);
    QCOMPARE(rawExec(path, "BEGIN IMMEDIATE; INSERT INTO notes_terms(notes_terms, rowid, title, content, tags) SELECT 'delete', id, "
                           "title, content, tags FROM notes WHERE id > " + after + "; UPDATE notes_terms_state SET terms_up_to = "
                           + after + "; COMMIT"),
             QString());
}

// How many rows the terms index finds for the query.
QString termsCount(const QString& path, const QString& query) {
    const QByteArray sql = "SELECT count(*) FROM notes_terms WHERE notes_terms MATCH '"
                           + termsMatch(SearchQuery(query)).replace(u'\'', QStringLiteral("''")).toUtf8() + "'";
    return rawQuery(path, sql.constData()).value(0);
}

QList<Note> touchAndSearch(Connection& c, const QString& query) {
    // Written again as it was: the row is listed for the terms index until the worker is idle.
    for (const Note& note : c.allNotes()) {
        NotesCompanion same;
        same.title = note.title;
        same.content = note.content;
        same.tags = note.tags;
        c.updateNote(note.id, same);
    }
    return c.searchNotes(query);
}

} // namespace

class DatabaseTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void atPathTouchesNoFileAndTheFirstRequestCreatesTheSchema() {
        Fixture f;
        QVERIFY(!QFileInfo::exists(f.path()));
        QCOMPARE(test::await(f.db.allNotes()).size(), 0);
        // The notes table and, beside it, the search index with the triggers that keep it in step.
        QCOMPARE(rawQuery(f.path(), "SELECT name FROM sqlite_master ORDER BY name"),
                 (QStringList{"notes", "notes_by_source", "notes_identity", "notes_index", "notes_index_config",
                              "notes_index_data", "notes_index_delete", "notes_index_idx", "notes_index_insert",
                              "notes_index_state", "notes_index_uncomposed", "notes_index_update", "notes_index_update_in",
                              "notes_listed", "notes_staging", "notes_terms", "notes_terms_config", "notes_terms_data", "notes_terms_delete",
                              "notes_terms_idx", "notes_terms_insert", "notes_terms_stale", "notes_terms_state",
                              "notes_terms_update", "notes_text_nfc", "sqlite_autoindex_notes_staging_1",
                              "sqlite_sequence"}));
        QCOMPARE(rawQuery(f.path(), "SELECT sql FROM sqlite_master WHERE name = 'notes'"),
                 QStringList{QStringLiteral(
                     "CREATE TABLE \"notes\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, \"title\" TEXT NOT NULL, "
                     "\"content\" TEXT NOT NULL, \"content_html\" TEXT NOT NULL, \"created\" INTEGER NULL, "
                     "\"updated\" INTEGER NULL, \"tags\" TEXT NOT NULL DEFAULT '', \"source_file\" TEXT NOT NULL)")});
        QCOMPARE(rawQuery(f.path(), "PRAGMA user_version"), QStringList{QStringLiteral("1")});
    }

    // A root may be named in Korean: the file opens by that name (Windows' ANSI code page holds
    // no Hangul in most locales, so the name must reach SQLite as UTF-8 there).
    void aFileInAFolderNamedInKoreanOpens() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("업무자료 노트"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/노트.sqlite");
        const AppDatabase db = AppDatabase::atPath(path);
        test::await(db.insertNotes(one(row(QStringLiteral("회의록"), QString(), at(1)))));
        QCOMPARE(titles(test::await(db.allNotes())), QStringList{QStringLiteral("회의록")});
        // Closing comes before the listing, so that no journal of an open connection can appear in
        // it. The listing then proves that the file got exactly the Korean name and that no second
        // file with a garbled name was made.
        test::await(db.close());
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("노트.sqlite")});
    }

    void search_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("only spaces: all, newest first, undated last")
            << "   " << QStringList{"100% done", "ABC report", "회의록", "", "undated"};
        QTest::newRow("ASCII ignores case") << "abc" << QStringList{"ABC report"};
        QTest::newRow("Hangul matches exactly") << QStringLiteral("회의") << QStringList{QStringLiteral("회의록")};
        // Each syllable is one character, so 회이 and 회의 differ in their second character as a
        // whole; the first jamo they share does not count.
        QTest::newRow("Hangul partial syllable does not match") << QStringLiteral("회이") << QStringList{};
        QTest::newRow("tags are searched") << QStringLiteral("업무") << QStringList{QStringLiteral("회의록")};
        QTest::newRow("percent is a wildcard") << "%" << QStringList{"100% done", "ABC report", "회의록", "", "undated"};
        // The row with empty title, content and tags drops out here although "%" finds it, because
        // the underscore demands one character in at least one of the three columns. "undated"
        // stays because of its title.
        QTest::newRow("underscore needs one character")
            << "_" << QStringList{"100% done", "ABC report", "회의록", "undated"};
        QTest::newRow("trimmed before matching") << "  body \t" << QStringList{"ABC report"};
        QTest::newRow("source file is not searched") << "src" << QStringList{};
    }
    void search() {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        Fixture f;
        test::await(f.db.insertNotes(f.sample()));
        QCOMPARE(titles(test::await(f.db.searchNotes(query))), expected);
    }

    // Notes are searched by the search's rule on title, text and tags (each word in one of them at
    // least), and still by the plain LIKE; with every row covered by the index and before it is.
    void notesFollowTheSearchRule_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("tags");
        QTest::addColumn<bool>("expected");
        const QString chat = QStringLiteral("단톡방");
        QTest::newRow("consonants alone in the text") << QStringLiteral("ㅋㅋ") << chat << QStringLiteral("그래 ㅋㅋㅋ 알겠어") << "" << true;
        QTest::newRow("consonants alone in the tags") << QStringLiteral("ㅎㅎ") << chat << "" << QStringLiteral("ㅎㅎ, 잡담") << true;
        QTest::newRow("consonants as the title's initials") << QStringLiteral("ㄷㅌㅂ") << chat << "" << "" << true;
        QTest::newRow("consonants as the text's initials") << QStringLiteral("ㅎㅇㄹ") << "" << QStringLiteral("주간 회의록") << "" << true;
        QTest::newRow("consonants found nowhere") << QStringLiteral("ㅋㅋ") << chat << QStringLiteral("그래 알겠어") << "" << false;
        QTest::newRow("spacing left out") << QStringLiteral("사업계획서") << QStringLiteral("2024 사업 계획서") << "" << "" << true;
        QTest::newRow("spacing added") << QStringLiteral("사업 계획서") << QStringLiteral("2024 사업계획서") << "" << "" << true;
        QTest::newRow("words in any order, title and text") << QStringLiteral("계획서 2024") << QStringLiteral("사업계획서")
                                                             << QStringLiteral("2024년 초안") << "" << true;
        QTest::newRow("one word missing") << QStringLiteral("계획서 2025") << QStringLiteral("사업계획서")
                                           << QStringLiteral("2024년 초안") << "" << false;
        QTest::newRow("a syllable still being typed") << QStringLiteral("보곳") << QStringLiteral("주간 보고서") << "" << "" << true;
        QTest::newRow("the 2-set layout") << "rhkdtjr" << QStringLiteral("광석 채굴") << "" << "" << true;
        QTest::newRow("ASCII words, indexed") << "budget draft" << "Draft" << "the 2024 budget" << "" << true;
        QTest::newRow("ASCII words, one missing") << "budget final" << "Draft" << "the 2024 budget" << "" << false;
        QTest::newRow("LIKE wildcards still") << "bud%24" << "" << "budget 2024" << "" << true;
    }
    void notesFollowTheSearchRule() {
        QFETCH(QString, query);
        QFETCH(QString, title);
        QFETCH(QString, content);
        QFETCH(QString, tags);
        QFETCH(bool, expected);
        // Covered by the indexes; covered, then written again in a transaction (listed for the terms
        // index); inserted and searched in one transaction.
        for (const int way : {0, 1, 2}) {
            Fixture f;
            const QList<NotesCompanion> rows{row(title, content, at(1000), tags), row(QStringLiteral("다른 노트"), "other", at(2000))};
            QList<Note> found;
            if (way < 2) {
                test::await(f.db.insertNotes(rows));
                waitUntilCovered(f.path());
                found = way == 0 ? test::await(f.db.searchNotes(query))
                                 : inTransaction(f.db, [query](Connection& c) { return touchAndSearch(c, query); });
            } else {
                found = inTransaction(f.db, [rows, query](Connection& c) {
                    c.insertNotes(rows);
                    return c.searchNotes(query);
                });
            }
            QCOMPARE(titles(found), expected ? QStringList{title} : QStringList{});
        }
    }

    // The index only narrows: every query gives exactly the rows, in the order, of the plain
    // LIKE or the search's rule over the table, also after rows were changed and deleted.
    void indexedSearchGivesTheRowsOfTheScan_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("ASCII in another case") << "REPORT";
        QTest::newRow("ASCII mixed case, in the text") << "PlAiN bOd";
        QTest::newRow("Hangul") << QStringLiteral("한글 본문");
        QTest::newRow("Hangul in another form does not match") << QStringLiteral("회이록");
        QTest::newRow("one character") << "r";
        QTest::newRow("two characters") << QStringLiteral("회의");
        QTest::newRow("spaces inside") << "ABC  report";
        QTest::newRow("in the tags") << QStringLiteral("업무, 회");
        QTest::newRow("words in title and content") << "report plain";
        QTest::newRow("across content and tags: no match") << QStringLiteral("본문업무");
        QTest::newRow("words in any order") << "twice abc";
        QTest::newRow("a word of one trigram, one of none") << QStringLiteral("abc 회의");
        QTest::newRow("Hangul spacing left out") << QStringLiteral("한글본문");
        QTest::newRow("initials") << QStringLiteral("ㅎㄱ ㅂㅁ");
        QTest::newRow("the 2-set layout") << "ghldmlfhr";
        QTest::newRow("a word that matches nowhere") << "abc zzzz";
        QTest::newRow("percent between literals") << "rep%body";
        QTest::newRow("percent with a long run") << "100%";
        QTest::newRow("underscore inside a run") << "pla_n";
        QTest::newRow("underscore, only short runs") << "x_y";
        QTest::newRow("only wildcards") << "%_%";
        QTest::newRow("double quotes") << "say \"hi\"";
        QTest::newRow("every trigram, not in order") << "xabcd";
        QTest::newRow("characters outside the BMP") << QStringLiteral("😀😀");
        QTest::newRow("changed title") << "renamed";
        QTest::newRow("title before the change") << "undated";
        QTest::newRow("deleted row") << "deleted";
        QTest::newRow("Unicode case folded by the rule") << QStringLiteral("ÄRGER");
        QTest::newRow("one syllable") << QStringLiteral("보");
        QTest::newRow("a syllable being typed") << QStringLiteral("보곳");
        QTest::newRow("initials beside a syllable") << QStringLiteral("보고ㅅ");
        QTest::newRow("initials across a space") << QStringLiteral("ㅈㄱㅂㄱㅅ");
        QTest::newRow("consonants alone") << QStringLiteral("ㅋㅋ");
        QTest::newRow("Hangul words in any order") << QStringLiteral("채굴 광석");
        QTest::newRow("the 2-set layout, two words") << "rhkdtjr cocnf";
        QTest::newRow("Hangul with a wildcard") << QStringLiteral("보고%");
        QTest::newRow("Hangul with a short wildcard run") << QStringLiteral("보_서");
    }
    // Twice: with every row covered by the index when it changes and is searched, and inside one
    // transaction, where no row is covered yet (the index is filled only when the worker is idle).
    void indexedSearchGivesTheRowsOfTheScan() {
        QFETCH(QString, query);
        // Also with the terms index covering only the first rows, in a transaction (where the worker
        // does not go on).
        for (const QString& way : {QStringLiteral("covered"), QStringLiteral("partly"), QStringLiteral("in a transaction")}) {
            Fixture f;
            QStringList found;
            if (way == u"covered") {
                test::await(f.db.insertNotes(searchRows(f)));
                waitUntilCovered(f.path());
                found = test::await(f.db.write([query](Connection& c) { return changeAndSearch(c, {}, query); }));
            } else if (way == u"partly") {
                test::await(f.db.insertNotes(searchRows(f)));
                waitUntilCovered(f.path());
                uncoverTermsAfter(f.path(), 5);
                found = inTransaction(f.db, [query](Connection& c) { return changeAndSearch(c, {}, query); });
            } else {
                found = inTransaction(f.db, [rows = searchRows(f), query](Connection& c) { return changeAndSearch(c, rows, query); });
            }
            QCOMPARE(found, rawLikeOrRule(f.path(), query));
            waitUntilCovered(f.path());
            QCOMPARE(rawExec(f.path(), "INSERT INTO notes_index(notes_index) VALUES('integrity-check')"), QString());
            QCOMPARE(rawQuery(f.path(), "SELECT count(*) FROM notes_index WHERE notes_index MATCH 'ame'"), QStringList{"1"});
            // The terms index follows the changes too.
            QCOMPARE(rawExec(f.path(), "INSERT INTO notes_terms(notes_terms) VALUES('integrity-check')"), QString());
            QCOMPARE(termsCount(f.path(), QStringLiteral("renamed")), QStringLiteral("1"));
            QCOMPARE(termsCount(f.path(), QStringLiteral("undated")), QStringLiteral("0"));
            QCOMPARE(termsCount(f.path(), QStringLiteral("deleted")), QStringLiteral("0"));
        }
    }

    // A Hangul word, initials, the 2-set layout or a syllable being typed is answered from the
    // terms index: the rule is held against the rows it finds, not against every row.
    void theTermsIndexNarrowsHangulSearches_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("two syllables, not in the text as typed") << QStringLiteral("간보");
        QTest::newRow("one syllable") << QStringLiteral("채");
        QTest::newRow("initials of two words") << QStringLiteral("ㄱㅅ ㅊㄱ");
        QTest::newRow("initials beside a syllable") << QStringLiteral("보고ㅅ");
        QTest::newRow("a syllable being typed") << QStringLiteral("보곳");
        QTest::newRow("the 2-set layout") << "rhkdtjr";
        QTest::newRow("consonants alone in the tags") << QStringLiteral("ㅋㅋ");
    }
    void theTermsIndexNarrowsHangulSearches() {
        QFETCH(QString, query);
        Fixture f;
        QList<NotesCompanion> rows;
        for (int i = 0; i < 300; ++i) {
            rows << row(QStringLiteral("다른 메모 %1").arg(i), QStringLiteral("일정 정리 meeting"), at(i), QStringLiteral("업무"));
        }
        rows << row(QStringLiteral("주간 보고서"), QStringLiteral("광석 채굴"), at(1000), QStringLiteral("ㅋㅋㅋ"));
        test::await(f.db.insertNotes(rows));
        waitUntilCovered(f.path());
        long long before = searchRuleCalls();
        QCOMPARE(titles(test::await(f.db.searchNotes(query))), QStringList{QStringLiteral("주간 보고서")});
        QVERIFY2(searchRuleCalls() - before <= 1, qPrintable(QString::number(searchRuleCalls() - before)));
        // Without it, every row that the LIKE passes over is held against the rule.
        QCOMPARE(rawExec(f.path(), "DROP TABLE notes_terms_state"), QString());
        before = searchRuleCalls();
        QCOMPARE(titles(test::await(f.db.searchNotes(query))), QStringList{QStringLiteral("주간 보고서")});
        QVERIFY(searchRuleCalls() - before >= 300);
    }

    // A term that the index cannot take (a NUL, pasted; an index that cannot answer) gives the
    // rows of the plain LIKE, in the list and in a watched search, never an error or nothing.
    void aTermTheIndexCannotTakeGivesTheRowsOfTheScan_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("dropIndex");
        // LIKE reads its pattern only up to the NUL, so "%report" is left and finds texts that end
        // in "report". The part behind the NUL takes no part in the match, yet FTS5 would have to
        // deal with it, which is why the two cases place the long run on different sides.
        QTest::newRow("NUL after a long run") << QStringLiteral("report\0 twice") << false;
        QTest::newRow("NUL before a long run") << QStringLiteral("rt\0ABC report") << false;
        QTest::newRow("index that cannot answer") << QStringLiteral("report") << true;
    }
    void aTermTheIndexCannotTakeGivesTheRowsOfTheScan() {
        QFETCH(QString, query);
        QFETCH(bool, dropIndex);
        Fixture f;
        test::await(f.db.insertNotes(searchRows(f)));
        waitUntilCovered(f.path());
        if (dropIndex) {
            // Dropped by another connection while the database is open, so the triggers and the
            // search still name a table that is gone. The search has to notice this when it runs,
            // not when it opens the file.
            QCOMPARE(rawExec(f.path(), "DROP TABLE notes_index"), QString());
        }
        const QStringList expected = rawLike(f.path(), "%" + query.toUtf8() + "%");
        // Guards the comparison below: if the scan found nothing, a search that wrongly gave
        // nothing would pass as well.
        QVERIFY(!expected.isEmpty());
        QStringList found;
        for (const Note& note : test::await(f.db.searchNotes(query))) {
            found << QString::number(note.id);
        }
        QCOMPARE(found, expected);
        QObject owner;
        QSignalSpy results(f.db.watchNotes(query, &owner), &NotesWatch::results);
        QTRY_COMPARE(results.size(), 1);
        QCOMPARE(results.constFirst().at(0).value<QList<Note>>().size(), expected.size());
    }

    // A file written before the index existed gets it, filled with the rows already there.
    void anExistingFileGetsAFilledIndex() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.sqlite"));
        sqlite3* raw = nullptr;
        sqlite3_open(platform::sqliteFileName(path).constData(), &raw);
        sqlite3_exec(raw,
                     "CREATE TABLE \"notes\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, \"title\" TEXT NOT NULL, "
                     "\"content\" TEXT NOT NULL, \"content_html\" TEXT NOT NULL, \"created\" INTEGER NULL, "
                     "\"updated\" INTEGER NULL, \"tags\" TEXT NOT NULL DEFAULT '', \"source_file\" TEXT NOT NULL); "
                     "INSERT INTO notes (title, content, content_html, source_file, tags) "
                     "VALUES ('old report', 'kept text', '', 's', 'old tag'); PRAGMA user_version = 1;",
                     nullptr, nullptr, nullptr);
        sqlite3_close(raw);
        const AppDatabase db = AppDatabase::atPath(path);
        for (const QString& query : {QStringLiteral("REPORT"), QStringLiteral("pt tex"), QStringLiteral("d tag")}) {
            QCOMPARE(titles(test::await(db.searchNotes(query))), QStringList{"old report"});
        }
        waitUntilCovered(path);
        test::await(db.close());
        QCOMPARE(rawQuery(path, "SELECT count(*) FROM notes_index WHERE notes_index MATCH 'kep'"), QStringList{"1"});
        // So do the lookup indexes: a note's file and the list's order are found without a scan.
        QCOMPARE(rawQuery(path, "EXPLAIN QUERY PLAN SELECT title FROM notes WHERE source_file = 's'", 3),
                 QStringList{"SEARCH notes USING INDEX notes_by_source (source_file=?)"});
        QCOMPARE(rawQuery(path, "EXPLAIN QUERY PLAN SELECT id FROM notes ORDER BY updated DESC, id DESC LIMIT 100", 3),
                 QStringList{"SCAN notes USING COVERING INDEX notes_listed"});
    }

    // The UTF-8 form that rows are bound in: composed, and bytes with nothing to compose kept as they are.
    void composedUtf8_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected"); // empty: unchanged
        const auto u8 = [](const QString& text) { return text.toUtf8(); };
        QTest::newRow("ASCII") << QByteArray("abc") << QByteArray();
        QTest::newRow("composed Hangul, dashes, ideographs") << u8(QStringLiteral("회의록 — “漢字” é ㅋㅋ 😀")) << QByteArray();
        QTest::newRow("decomposed Hangul") << u8(nfd(QStringLiteral("회의록"))) << u8(QStringLiteral("회의록"));
        // U+11A8 is the first final consonant, so it moves 가 (U+AC00) one place on to 각 (U+AC01).
        // Text can thus be made of a complete syllable and a loose jamo, not only of fully split
        // syllables.
        QTest::newRow("syllable and a final jamo") << u8(QStringLiteral("가\u11A8")) << u8(QStringLiteral("각"));
        QTest::newRow("combining accent") << u8(QStringLiteral("cafe\u0301")) << u8(QStringLiteral("café"));
        // The dot below (U+0323) has a lower combining class than the acute accent (U+0301) and is
        // sorted before it. It then joins the "a" to U+1EA1, and the accent stays behind as a
        // character of its own.
        QTest::newRow("marks out of order") << u8(QStringLiteral("a\u0301\u0323")) << u8(QStringLiteral("\u1EA1\u0301"));
        // U+212B stands alone and has nothing to join, yet composing replaces it by U+00C5.
        // Looking for combining marks only would miss such characters.
        QTest::newRow("a singleton") << u8(QStringLiteral("\u212B")) << u8(QStringLiteral("\u00C5"));
        // Malformed bytes must come back as unchanged, without a value. A detour through QString
        // would put replacement characters in their place and alter what is stored.
        QTest::newRow("malformed, nothing to compose") << QByteArray("\xFF\xED\x95") << QByteArray();
    }
    void composedUtf8() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        const std::optional<std::string> composed = toNfcUtf8(std::string_view(text.constData(), text.size()));
        // No value means that the text can be used as it is; an empty expected text in the table
        // stands for that case.
        QCOMPARE(composed.has_value(), !expected.isEmpty());
        if (composed) {
            QCOMPARE(QByteArray::fromStdString(*composed), expected);
        }
    }

    // The quick scan's characters stay as they are in composed text, whatever stands beside them.
    void alwaysComposedCharactersAre() {
        // Collects the characters that can merge with the one before them. In 가 that is the vowel
        // U+1161, in 각 the final consonant U+11A8, in é the accent U+0301.
        QSet<char32_t> secondHalves;
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            if (QChar::decompositionTag(c) == QChar::Canonical) {
                // Two parts, or a Hangul syllable's jamo: the last one is a second half.
                const QList<uint> parts = QChar::decomposition(c).toUcs4();
                // A decomposition into one part, as that of U+212B, only replaces a character and
                // has no second half. Such characters are caught by the normalization check in the
                // next loop.
                if (parts.size() >= 2) {
                    secondHalves.insert(parts.last());
                }
            }
        }
        QVERIFY(secondHalves.contains(0x0301) && secondHalves.contains(0x11A8)); // accents and final jamo
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            if (isAlwaysComposed(c)) {
                const QString alone = QString::fromUcs4(&c, 1);
                // Three ways in which composing could touch a character are ruled out: a combining
                // class other than 0 lets it be reordered, a second half can melt into its
                // predecessor, and a singleton is replaced even when alone. Were one of them to
                // pass isAlwaysComposed, a scan that trusts it could leave text uncomposed.
                QVERIFY2(QChar::combiningClass(c) == 0 && !secondHalves.contains(c)
                             && alone.normalized(QString::NormalizationForm_C) == alone,
                         qPrintable(QString::number(c, 16)));
            }
        }
    }

    // Title, plain text and tags are stored as they came, and the search compares composed forms
    // on both sides: text written decomposed on macOS is found by what a keyboard types and the
    // other way round; a compatibility ideograph (U+F914, which NFC turns into U+6A02) is kept and
    // found by typing it. The HTML and the source file stay as they came too. Searched with the
    // rows covered by the index and, inside a transaction, before the index has seen them.
    void textIsStoredAsItCameAndFoundComposed_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("tags");
        QTest::addColumn<QString>("query");
        const QString meeting = nfd(QStringLiteral("회의록 메모")), cafe = nfd(QStringLiteral("au café")),
                      work = nfd(QStringLiteral("업무"));
        const QString hanja = QStringLiteral("\uF914원 모임"), hanjaText = QStringLiteral("국\uF914 연주"),
                      hanjaTag = QStringLiteral("\uF914");
        for (const char* how : {"companion", "UTF-8 row", "update"}) {
            QTest::addRow("%s, decomposed, composed query, scanned", how) << how << meeting << cafe << work << QStringLiteral("회의");
            QTest::addRow("%s, decomposed, decomposed query, scanned", how)
                << how << meeting << cafe << work << nfd(QStringLiteral("회의"));
            QTest::addRow("%s, decomposed, composed query, indexed", how) << how << meeting << cafe << work << QStringLiteral("회의록");
            QTest::addRow("%s, decomposed accent in the content", how) << how << meeting << cafe << work << QStringLiteral("café");
            QTest::addRow("%s, decomposed tags", how) << how << meeting << cafe << work << QStringLiteral("업무");
            QTest::addRow("%s, composed, decomposed query, indexed", how)
                << how << QStringLiteral("회의록 메모") << QStringLiteral("au café") << QStringLiteral("업무") << nfd(QStringLiteral("회의록"));
            QTest::addRow("%s, U+F914 in the title, typed alone", how) << how << hanja << hanjaText << hanjaTag << QStringLiteral("\uF914");
            QTest::addRow("%s, U+F914 in the title, indexed", how) << how << hanja << hanjaText << hanjaTag << QStringLiteral("\uF914원 모");
            QTest::addRow("%s, U+F914 in the content, indexed", how) << how << hanja << hanjaText << hanjaTag << QStringLiteral("국\uF914 연");
            QTest::addRow("%s, U+F914 as the tag, its unified form typed", how) << how << hanja << hanjaText << hanjaTag << QStringLiteral("\u6A02");
        }
    }
    void textIsStoredAsItCameAndFoundComposed() {
        QFETCH(QString, how);
        QFETCH(QString, title);
        QFETCH(QString, content);
        QFETCH(QString, tags);
        QFETCH(QString, query);
        for (const bool covered : {true, false}) {
            Fixture f;
            QList<Note> found;
            if (covered) {
                for (const int step : {0, 1}) {
                    test::await(f.db.write([=](Connection& c) { writeRow(c, how, title, content, tags, step); }));
                    waitUntilCovered(f.path());
                }
                found = test::await(f.db.searchNotes(query));
            } else {
                found = inTransaction(f.db, [=](Connection& c) {
                    for (const int step : {0, 1}) {
                        writeRow(c, how, title, content, tags, step);
                    }
                    return c.searchNotes(query);
                });
            }
            QCOMPARE(titles(found), QStringList{title});
            QCOMPARE(rawQuery(f.path(), "SELECT title || '|' || content || '|' || tags FROM notes"),
                     QStringList{title + u'|' + content + u'|' + tags});
            QCOMPARE(rawQuery(f.path(), "SELECT content_html || '|' || source_file FROM notes"), QStringList{content + u'|' + title});
            waitUntilCovered(f.path());
            QCOMPARE(rawExec(f.path(), "INSERT INTO notes_index(notes_index) VALUES('integrity-check')"), QString());
        }
    }

    // A file of an earlier build keeps its rows as they are, whether that build rewrote it in
    // composed form (and marked it) or not; its search index, which knew nothing of composing, is
    // replaced, and the mark stays or comes, so that such a build never rewrites the file.
    void anEarlierFileIsNotRewritten_data() {
        QTest::addColumn<bool>("marked");
        QTest::newRow("rewritten and marked by the last build") << true;
        QTest::newRow("never rewritten") << false;
    }
    void anEarlierFileIsNotRewritten() {
        QFETCH(bool, marked);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("earlier.sqlite"));
        const QByteArray earlier =
            "CREATE TABLE \"notes\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, \"title\" TEXT NOT NULL, "
            "\"content\" TEXT NOT NULL, \"content_html\" TEXT NOT NULL, \"created\" INTEGER NULL, "
            "\"updated\" INTEGER NULL, \"tags\" TEXT NOT NULL DEFAULT '', \"source_file\" TEXT NOT NULL); "
            "CREATE VIRTUAL TABLE notes_search USING fts5(title, content, tags, content='notes', content_rowid='id', "
            "tokenize='trigram', detail=none, columnsize=0); "
            "CREATE TABLE notes_search_state (indexed_up_to INTEGER NOT NULL); INSERT INTO notes_search_state VALUES (0); "
            "CREATE TRIGGER notes_search_insert AFTER INSERT ON notes BEGIN INSERT INTO notes_search (rowid, title, "
            "content, tags) VALUES (new.id, new.title, new.content, new.tags); END; "
            + QByteArray(marked ? "CREATE TABLE notes_text_nfc (unused INTEGER); " : "")
            + "INSERT INTO notes (title, content, content_html, source_file, tags) VALUES ('"
            + nfd(QStringLiteral("회의록 하나")).toUtf8() + "', 'x', '', 's', ''), ('plain', '"
            + QStringLiteral("국\uF914 연주").toUtf8() + "', '', 's', '"
            + nfd(QStringLiteral("업무")).toUtf8() + "'); PRAGMA user_version = 1;";
        // rawExec opens without the flag that creates files, so an empty file has to be there
        // first; SQLite takes a file of zero bytes for a new database.
        test::writeFile(path, QByteArray());
        QCOMPARE(rawExec(path, earlier.constData()), QString());
        // Read before the application opens the file for the first time, as the measure for the
        // comparison after it was closed.
        const QStringList stored = rawQuery(path, "SELECT title || content || tags FROM notes ORDER BY id");
        const AppDatabase db = AppDatabase::atPath(path);
        // The first pass searches right after the upgrade, when the rows may still await their
        // index entries; the two searches after the wait repeat the longer terms with the index
        // filled. Each term must find one row in both states.
        for (const QString& query : {QStringLiteral("회의"), QStringLiteral("회의록"), QStringLiteral("\uF914 연"), QStringLiteral("업무")}) {
            QCOMPARE(titles(test::await(db.searchNotes(query))).size(), 1);
        }
        waitUntilCovered(path);
        QCOMPARE(titles(test::await(db.searchNotes(QStringLiteral("회의록")))), QStringList{nfd(QStringLiteral("회의록 하나"))});
        QCOMPARE(titles(test::await(db.searchNotes(QStringLiteral("\uF914 연")))), QStringList{"plain"});
        test::await(db.close());
        QCOMPARE(rawQuery(path, "SELECT title || content || tags FROM notes ORDER BY id"), stored);
        QCOMPARE(rawQuery(path, "SELECT name FROM sqlite_master WHERE name LIKE 'notes_search%' OR name = 'notes_text_nfc'"),
                 QStringList{"notes_text_nfc"});
        // An insert by a plain connection fires whatever triggers the file holds. It would fail if
        // the old trigger had been left behind, since its table is gone, or if the new ones needed
        // a function that only the application registers.
        QCOMPARE(rawExec(path, "INSERT INTO notes (title, content, content_html, source_file) VALUES ('n', '', '', 's')"), QString());
    }

    void datesKeepWholeSecondsInLocalTime() {
        Fixture f;
        // The 789 milliseconds are cut off on writing: 1,700,000,000,789 ms are stored as
        // 1700000000 seconds. The update date is passed as present but empty and has to come back
        // as no date at all.
        const QDateTime withMillis = QDateTime::fromMSecsSinceEpoch(1'700'000'000'789);
        test::await(f.db.insertNotes(one(NotesCompanion::insert(QStringLiteral("t"), QString(), QString(), QStringLiteral("s"),
                                                             withMillis, std::optional<QDateTime>()))));
        const Note note = test::await(f.db.allNotes()).constFirst();
        QCOMPARE(note.created->toSecsSinceEpoch(), 1'700'000'000);
        QCOMPARE(note.created->timeSpec(), Qt::LocalTime);
        QVERIFY(!note.updated.has_value());
        QCOMPARE(note.tags, QString());
        QCOMPARE(rawQuery(f.path(), "SELECT created FROM notes"), QStringList{QStringLiteral("1700000000")});
    }

    void watchDeliversAtOnceAndAfterEveryCommittedChange() {
        Fixture f;
        QObject owner;
        NotesWatch* watch = f.db.watchNotes(QStringLiteral("report"), &owner);
        QSignalSpy spy(watch, &NotesWatch::results);
        QTRY_COMPARE(spy.size(), 1);
        QCOMPARE(spy.last().at(0).value<QList<Note>>().size(), 0);

        test::await(f.db.insertNotes(f.sample()));
        QTRY_COMPARE(spy.size(), 2);
        QCOMPARE(titles(spy.last().at(0).value<QList<Note>>()), QStringList{"ABC report"});
        // allNotes lists the rows by id, so the last one has the highest: 5 after five inserts
        // into a new file. Without AUTOINCREMENT the insert after the deletion could start at 1
        // again; with it the count goes on at 6.
        const qint64 highest = test::await(f.db.allNotes()).constLast().id;

        test::await(f.db.deleteAllNotes());
        QTRY_COMPARE(spy.size(), 3);
        QVERIFY(spy.last().at(0).value<QList<Note>>().isEmpty());
        // Ids of deleted rows are never given out again.
        test::await(f.db.insertNotes(one(row(QStringLiteral("report again"), QString(), at(1)))));
        QTRY_COMPARE(spy.size(), 4);
        QVERIFY(spy.last().at(0).value<QList<Note>>().constFirst().id > highest);

        // A delete that removes nothing is no change.
        test::await(f.db.deleteNotesOfSource(QStringLiteral("no such source")));
        // An unwanted notification would arrive through the event loop, so the loop gets a moment
        // to run before the count is found unchanged.
        QTest::qWait(50);
        QCOMPARE(spy.size(), 4);
    }

    void aFailingElementLeavesTheBatchUnwritten() {
        Fixture f;
        test::await(f.db.insertNotes(one(row(QStringLiteral("first"), QString(), at(1)))));
        const qint64 taken = test::await(f.db.allNotes()).constFirst().id;
        // Placed between two valid rows: "a" is written before the clash with the taken id and
        // must be undone, and "b" after it must not be written either.
        NotesCompanion clash = row(QStringLiteral("clash"), QString(), at(2));
        clash.id = taken;
        QList<NotesCompanion> batch{row(QStringLiteral("a"), QString(), at(3)), clash, row(QStringLiteral("b"), QString(), at(4))};
        QVERIFY(failure([&] { test::await(f.db.insertNotes(batch)); }).contains(QStringLiteral("UNIQUE")));
        QCOMPARE(titles(test::await(f.db.allNotes())), QStringList{"first"});

        NotesCompanion missing = row(QStringLiteral("no source"), QString(), at(5));
        // Here the row is refused because a required field is absent, and the message names that
        // field instead of a constraint. The valid row before it must not remain in the table
        // either.
        missing.sourceFile.reset();
        QList<NotesCompanion> invalid{row(QStringLiteral("c"), QString(), at(6)), missing};
        QVERIFY(failure([&] { test::await(f.db.insertNotes(invalid)); }).contains(QStringLiteral("sourceFile")));
        QCOMPARE(titles(test::await(f.db.allNotes())), QStringList{"first"});
    }

    // Rows inserted while the index covers every row are indexed with their batch, in its
    // transaction: nothing is left for the idle worker to catch up (which never runs inside one).
    void anImportIsIndexedWithItsBatches() {
        Fixture f;
        const bool caughtUp = inTransaction(f.db, [](Connection& c) {
            QList<NotesCompanion> rows;
            for (int i = 0; i < 450; ++i) {
                rows << row(QStringLiteral("note %1").arg(i), QStringLiteral("본문 %1").arg(i), at(i));
            }
            c.insertNotes(rows.mid(0, 200));
            c.insertNotes(rows.mid(200));
            return c.searchIndexCaughtUp();
        });
        QVERIFY(caughtUp);
        QCOMPARE(titles(test::await(f.db.searchNotes(QStringLiteral("본문 449")))), QStringList{"note 449"});
    }

    // A search whose caller gave up before it ran (a newer query replaced it) is skipped; the
    // next search runs as usual, without the stop the first one carried.
    void aSearchGivenUpBeforeItRunsIsSkipped() {
        Fixture f;
        test::await(f.db.insertNotes(f.sample()));
        const auto gone = std::make_shared<std::atomic<bool>>(false);
        std::optional<QCoro::Task<QList<Note>>> given;
        {
            // While a job runs, the search waits in the queue.
            test::DatabaseHold hold(f.db);
            given.emplace(f.db.searchNoteList(QStringLiteral("report"), gone));
            *gone = true;
        }
        QCOMPARE(failure([&given] { test::await(std::move(*given)); }), QStringLiteral("cancelled"));
        const auto wanted = std::make_shared<std::atomic<bool>>(false);
        QCOMPARE(titles(test::await(f.db.searchNoteList(QStringLiteral("report"), wanted))), QStringList{"ABC report"});
        QCOMPARE(titles(test::await(f.db.searchNoteList(QStringLiteral("report")))), QStringList{"ABC report"});
    }

    void nestedTransactionsRollBackOnlyTheirOwnWrites() {
        Fixture f;
        test::await(f.db.write([](Connection& c) {
            Transaction tx(c);
            c.insertNotes(one(row(QStringLiteral("outer before"), QString(), at(1))));
            try {
                Transaction inner(c);
                c.insertNotes(one(row(QStringLiteral("inner"), QString(), at(2))));
                throw StateError(QStringLiteral("inner fails"));
            } catch (const StateError&) {
            }
            c.insertNotes(one(row(QStringLiteral("outer after"), QString(), at(3))));
            tx.commit();
        }));
        QCOMPARE(titles(test::await(f.db.allNotes())), (QStringList{"outer before", "outer after"}));

        const QString error = failure([&] {
            test::await(f.db.write([](Connection& c) {
                Transaction tx(c);
                c.deleteAllNotes();
                c.insertNotes(one(row(QStringLiteral("lost"), QString(), at(4))));
                throw StateError(QStringLiteral("outer fails"));
            }));
        });
        QCOMPARE(error, QStringLiteral("Bad state: outer fails"));
        QCOMPARE(titles(test::await(f.db.allNotes())), (QStringList{"outer before", "outer after"}));
        // Nothing stays open past a job: the next one begins its own transaction.
        test::await(f.db.write([](Connection& c) {
            Transaction tx(c);
            c.insertNotes(one(row(QStringLiteral("next"), QString(), at(5))));
            tx.commit();
        }));
        QCOMPARE(test::await(f.db.allNotes()).size(), 3);
    }

    // A job runs whole: a request made while it runs waits for it, and watchers hear of its
    // commit once.
    void aJobRunsWholeAndIsHeardOnce() {
        Fixture f;
        QObject owner;
        NotesWatch* watch = f.db.watchNotes(QString(), &owner);
        QSignalSpy spy(watch, &NotesWatch::results);
        QTRY_COMPARE(spy.size(), 1);
        auto started = std::make_shared<std::promise<void>>();
        std::future<void> running = started->get_future();
        std::promise<void> asked;
        auto job = f.db.write([started, asked = asked.get_future().share()](Connection& c) {
            Transaction tx(c);
            c.insertNotes(one(row(QStringLiteral("in the job"), QString(), at(1))));
            c.insertNotes(one(row(QStringLiteral("and again"), QString(), at(2))));
            started->set_value();
            asked.wait(); // an outside request arrives meanwhile
            const qsizetype seen = c.allNotes().size();
            tx.commit();
            return seen;
        });
        running.wait();
        auto outside = f.db.insertNotes(one(row(QStringLiteral("from outside"), QString(), at(3))));
        asked.set_value();
        QCOMPARE(test::await(std::move(job)), qsizetype(2));
        test::await(std::move(outside));
        QCOMPARE(test::await(f.db.allNotes()).size(), 3);
        // One list for the job's commit, one for the outside insert.
        QTRY_COMPARE(spy.size(), 3);
        QCOMPARE(spy.last().at(0).value<QList<Note>>().size(), 3);
    }

    // A read job cannot write.
    void aReadJobIsRefusedWrites() {
        Fixture f;
        const QString error = failure([&] {
            test::await(f.db.read([](Connection& c) { c.insertNotes(one(row(QStringLiteral("no"), QString(), at(1)))); }));
        });
        QVERIFY2(error.contains(QStringLiteral("readonly")), qPrintable(error));
        QVERIFY(test::await(f.db.allNotes()).isEmpty());
        test::await(f.db.insertNotes(one(row(QStringLiteral("yes"), QString(), at(1)))));
        QCOMPARE(test::await(f.db.allNotes()).size(), 1);
    }

    void unsupportedOrForeignFilesFailAndStayUnchanged_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        // A valid empty database whose header says user_version 2.
        sqlite3* db = nullptr;
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("v2.sqlite")));
        sqlite3_open(path.constData(), &db);
        sqlite3_exec(db, "CREATE TABLE t(x); PRAGMA user_version = 2;", nullptr, nullptr, nullptr);
        // Closing makes sure that the whole database is in the file before its bytes are read into
        // the test table.
        sqlite3_close(db);
        QTest::newRow("user_version 2") << test::readFile(QString::fromUtf8(path)) << "user_version 2";
        QTest::newRow("not a database") << QByteArray(4096, 'x') << "file is not a database";
    }
    void unsupportedOrForeignFilesFailAndStayUnchanged() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        Fixture f;
        test::writeFile(f.path(), content);
        const QString first = failure([&] { test::await(f.db.allNotes()); });
        QVERIFY2(first.contains(message), qPrintable(first));
        QVERIFY(first.contains(f.path()));
        // The refusal has to last: after the failed first request, a write must not get through to
        // the file either. The watch below reports the same through its failed signal instead of
        // an empty list.
        QVERIFY(!failure([&] { test::await(f.db.insertNotes(one(row(QStringLiteral("x"), QString(), at(1))))); }).isEmpty());
        QObject owner;
        QSignalSpy failed(f.db.watchNotes(QString(), &owner), &NotesWatch::failed);
        QTRY_COMPARE(failed.size(), 1);
        // Byte equality shows that the refused open wrote nothing, not even a header field, and
        // the listing after it that no journal or copy was left beside the file.
        QCOMPARE(test::readFile(f.path()), content);
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("notes.sqlite")});
    }

    void closedDatabaseRefusesRequests() {
        QTemporaryDir dir;
        const AppDatabase db = AppDatabase::atPath(dir.filePath(QStringLiteral("n.sqlite")));
        test::await(db.close());
        // Closing a database that never had a request must not create its file just to close it.
        QVERIFY(!QFileInfo::exists(db.path()));
        QCOMPARE(failure([&] { test::await(db.allNotes()); }), QStringLiteral("Bad state: 노트 데이터베이스가 닫혔습니다."));
    }

    void updateWritesOnlyPresentFields() {
        Fixture f;
        test::await(f.db.insertNotes(one(NotesCompanion::insert(QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("<p>c</p>"),
                                                             QStringLiteral("s"), at(10), at(20), QStringLiteral("tag")))));
        const Note before = test::await(f.db.allNotes()).constFirst();
        NotesCompanion change;
        change.content = QStringLiteral("new");
        // A present but empty date differs from an absent one: this writes NULL over at(20),
        // whereas created, which the change does not mention, keeps at(10).
        change.updated = std::optional<QDateTime>();
        test::await(f.db.updateNote(before.id, change));
        const Note after = test::await(f.db.notesOfSource(QStringLiteral("s"))).constFirst();
        QCOMPARE(after.content, QStringLiteral("new"));
        QVERIFY(!after.updated.has_value());
        QCOMPARE(after.title, before.title);
        QCOMPARE(after.created, before.created);
        QCOMPARE(after.tags, before.tags);
        test::await(f.db.deleteNote(before.id));
        QVERIFY(test::await(f.db.allNotes()).isEmpty());
    }

    // Two instances on one root: while the other holds the write lock, even longer than the few
    // seconds after which a connection gives up by default, a write waits and then succeeds.
    void aWriterWaitsForAnotherInstancesLock() {
        Fixture f;
        test::await(f.db.allNotes());
        OtherWriter other(f.path());
        // BEGIN IMMEDIATE takes the write lock at once rather than at the first write, and the
        // open transaction keeps it until the COMMIT below.
        QVERIFY(other.run("BEGIN IMMEDIATE; INSERT INTO notes (title, content, content_html, source_file) "
                          "VALUES ('theirs', '', '', 's')"));
        std::optional<QString> outcome;
        QCoro::Task<void> write = insertAndTell(f.db, QStringLiteral("mine"), &outcome);
        // The other instance's pass lasts; the wait is its length, not a timeout.
        QTest::qWait(6000);
        QVERIFY(!outcome.has_value());
        QVERIFY(other.run("COMMIT"));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 10000);
        QCOMPARE(*outcome, QString());
        // The other instance's row comes first, since it was inserted while this write was still
        // waiting. Both are there, so the wait ended in a real insert and nothing was overwritten.
        QCOMPARE(titles(test::await(f.db.allNotes())), (QStringList{"theirs", "mine"}));
    }

    // A lock held past the patience of a request fails it with words, not "database is locked".
    void aWriterThatGivesUpSaysWhy() {
        Fixture f;
        test::await(f.db.allNotes());
        OtherWriter other(f.path());
        QVERIFY(other.run("BEGIN IMMEDIATE"));
        const auto patience = detail::LockWait::patience();
        detail::LockWait::setPatience(std::chrono::milliseconds(200));
        std::optional<QString> outcome;
        QCoro::Task<void> write = insertAndTell(f.db, QStringLiteral("mine"), &outcome);
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 10000);
        // The patience is a static setting that later tests share, so it is put back before the
        // comparisons that follow, which leave the function when they fail.
        detail::LockWait::setPatience(patience);
        QCOMPARE(*outcome, QStringLiteral("다른 Quorvia가 노트 데이터베이스에 쓰고 있습니다. 끝난 뒤 다시 시도해 주세요."));
        QVERIFY(other.run("ROLLBACK"));
        QVERIFY(test::await(f.db.allNotes()).isEmpty());
    }

    // Rows that another instance wrote are indexed by this one once it notices them (at its next
    // request), as its own are.
    void theIndexCatchesUpWithAnotherInstancesRows() {
        Fixture f;
        test::await(f.db.insertNotes(one(row(QStringLiteral("mine"), QString(), at(1)))));
        waitUntilCovered(f.path());
        OtherWriter other(f.path());
        QVERIFY(other.run("INSERT INTO notes (title, content, content_html, source_file) VALUES ('their report', '', '', 's')"));
        // The row must be found at the first search after it was written, even if this instance
        // has not indexed it yet. The same search after the wait shows that indexing it changes
        // nothing in the result.
        QCOMPARE(titles(test::await(f.db.searchNotes(QStringLiteral("report")))), QStringList{"their report"});
        waitUntilCovered(f.path());
        QCOMPARE(titles(test::await(f.db.searchNotes(QStringLiteral("report")))), QStringList{"their report"});
    }

    // An import killed with batches staged leaves the file's notes as they were, and its rows go
    // at the next opening.
    void aKilledImportLeavesNoStagedRowsAfterTheNextOpening() {
        Fixture f;
        test::await(f.db.insertNotes(one(row(QStringLiteral("earlier"), QString(), at(1)))));
        const QString exportFile = QFileInfo(f.path()).dir().filePath(QStringLiteral("export.enex"));
        test::writeFile(exportFile, test::enexExport(450));
        QProcess importer;
        importer.start(QStringLiteral(QUORVIA_CRASH_WRITER), {f.path(), exportFile, QStringLiteral("s")});
        QVERIFY(importer.waitForStarted());
        // Read until it says so or ends, however slowly it runs (the sanitizers make it slow).
        QByteArray said = importer.readAllStandardOutput();
        while (!said.contains("staged") && importer.state() == QProcess::Running) {
            importer.waitForReadyRead(-1);
            said += importer.readAllStandardOutput();
        }
        QVERIFY2(said.contains("staged"), said.constData());
        importer.kill();
        QVERIFY(importer.waitForFinished());
        const char* rows = "SELECT count(*) FROM notes";
        const char* stagings = "SELECT count(*) FROM notes_staging";
        QCOMPARE(rawQuery(f.path(), rows), QStringList{"401"});
        QCOMPARE(rawQuery(f.path(), stagings), QStringList{"1"});
        QCOMPARE(titles(test::await(f.db.allNotes())), QStringList{"earlier"});
        const AppDatabase reopened = AppDatabase::atPath(f.path());
        QCOMPARE(titles(test::await(reopened.allNotes())), QStringList{"earlier"});
        QCOMPARE(rawQuery(f.path(), rows), QStringList{"1"});
        QCOMPARE(rawQuery(f.path(), stagings), QStringList{"0"});
        test::await(reopened.close());
    }

    void aKilledWriterLeavesNoPartOfABatch() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("crash.sqlite"));
        for (int round = 0; round < 3; ++round) {
            QProcess writer;
            writer.start(QStringLiteral(QUORVIA_CRASH_WRITER), {path});
            QVERIFY(writer.waitForStarted());
            // Killed while a batch is being written: past its schema and `round` whole batches, with
            // the rollback journal present (pages of a transaction are being changed).
            QByteArray said;
            const QByteArray batch = "writing " + QByteArray::number(round + 1) + "\n";
            // Windows writes its text-mode line ends as "\r\n".
            const auto read = [&writer] { return writer.readAllStandardOutput().replace("\r", ""); };
            // However slowly it runs (the sanitizers make it slow): until it says so or ends.
            said += read();
            while (!said.contains(batch) && writer.state() == QProcess::Running) {
                writer.waitForReadyRead(-1);
                said += read();
            }
            QVERIFY2(said.contains(batch), said.constData());
            QVERIFY(said.startsWith("ready\n"));
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path + QStringLiteral("-journal")), 30000);
            writer.kill();
            QVERIFY(writer.waitForFinished());
            const QStringList count = rawQuery(path, "SELECT count(*) FROM notes");
            QCOMPARE(count.size(), 1);
            QCOMPARE(count.constFirst().toInt() % 500, 0);
            QCOMPARE(rawQuery(path, "PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
        }
    }
};

// Runs the tests under a QCoreApplication without a display. The application object is needed all
// the same, because timers, signals and awaited requests depend on its event loop.
QTEST_GUILESS_MAIN(DatabaseTest)
#include "test_database.moc"
