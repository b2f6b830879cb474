/*
 * Checks one search rule through each way it is asked: on a plain text, on a kept SearchKey, as
 * ranges to highlight, as an SQL function and over the files of a workspace. Data tables hold
 * queries beside near misses, in composed and decomposed Hangul, as initials, and as Latin letters
 * typed on the 2-set keyboard. The direct match, the kept key and the ranges are compared on the
 * same rows, so they cannot drift apart. The composing of keys into syllables is also tested
 * alone, in both directions.
 */
#include "search/hangul.h"
#include "search/search_query.h"
#include "search/search_sql.h"
#include "test_support.h"
#include "workspace/file_view.h"
#include "workspace/workspace.h"

#include <QtTest>

#include <sqlite3.h>

using namespace quorvia;
using quorvia::test::TemporaryProfile;

namespace {

QString nfd(const QString& text) { return text.normalized(QString::NormalizationForm_D); }

// The text with each matched range in brackets, composed so that a row can be read.
QString marked(const QString& query, const QString& text) {
    QString out = text;
    const QList<TextRange> ranges = matchedRanges(SearchQuery(query), text);
    // Goes from the last range to the first, and puts in the closing bracket before the opening
    // one, so that no insertion moves an offset still to be used. This relies on the ranges coming
    // in text order without overlap.
    for (qsizetype i = ranges.size() - 1; i >= 0; --i) {
        out.insert(ranges[i].start + ranges[i].length, u']');
        out.insert(ranges[i].start, u'[');
    }
    // Composing has to wait until the brackets are in, since the ranges count units of the text as
    // given. Decomposed 회의록 has 2 + 2 + 3 units, so the range of 회의 is 0 to 4 there, but 0 to 2
    // once composed.
    return out.normalized(QString::NormalizationForm_C);
}

// Owns an in-memory database with the search functions registered on it. Statements must be
// finalized before it goes out of scope, because sqlite3_close refuses a connection that still has
// some.
struct SearchConnection {
    sqlite3* db = nullptr;
    SearchConnection() {
        if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
            qFatal("no database");
        }
        registerSearchFunctions(db);
    }
    ~SearchConnection() { sqlite3_close(db); }
    // A failing QCOMPARE returns from this helper only: the failure is recorded, but the calling
    // test goes on.
    void execute(const char* sql) const { QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK); }
};

} // namespace

// Each slot runs once for every row of the _data function of the same name, and QFETCH finds a
// column by its name and type, so both must change together.
class SearchQueryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One table for the whole rule; each block is one way a word matches, with the near misses
    // that a looser rule would let through.
    void matches_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");

        QTest::newRow("substring") << "회의" << "2024 회의록.pdf" << true;
        QTest::newRow("any case") << "REPORT" << "Annual report.pdf" << true;
        QTest::newRow("any case, folded beyond ASCII") << "ÄRGER" << "ärger.txt" << true;
        QTest::newRow("decomposed text") << "회의" << nfd("회의록.pdf") << true;
        QTest::newRow("decomposed query") << nfd("회의") << "회의록.pdf" << true;
        QTest::newRow("combining accent, any case") << "café" << "CAFE\u0301.pdf" << true;
        // The vowel ㅣ is no beginning of ㅢ, so 이 cannot grow into 의 even as the last syllable of
        // the query.
        QTest::newRow("another vowel is another syllable") << "회이" << nfd("회의록.pdf") << false;
        QTest::newRow("a path's folders") << "2024/ab" << "PDF/2024/abc.pdf" << true;
        QTest::newRow("empty query") << "" << "anything" << true;
        QTest::newRow("spaces only") << " \t " << "anything" << true;

        QTest::newRow("words in any order") << "계획서 2024" << "2024 사업계획서.hwp" << true;
        QTest::newRow("every word must match") << "계획서 2025" << "2024 사업계획서.hwp" << false;

        // The query is split at its space and both words are found in 사업계획서. The next rows need
        // the opposite: there the space of the text is left out, which happens only between
        // Hangul.
        QTest::newRow("spaces of the query") << "사업 계획서" << "2024 사업계획서.hwp" << true;
        QTest::newRow("spaces of the text") << "사업계획서" << "사업 계획서.pdf" << true;
        QTest::newRow("spaces of decomposed text") << "사업계획서" << nfd("사업  계획서.pdf") << true;
        QTest::newRow("spaces between Latin letters count") << "ab" << "a b.pdf" << false;
        QTest::newRow("spaces beside digits count") << "2024사업" << "2024 사업.pdf" << false;

        QTest::newRow("initials") << "ㅂㄱㅅ" << "주간 보고서.hwp" << true;
        QTest::newRow("initials across a space") << "ㅅㅇㄱㅎㅅ" << "사업 계획서.pdf" << true;
        QTest::newRow("initials beside a word") << "ㄱㅎㅅ 2024" << "2024 사업계획서.hwp" << true;
        QTest::newRow("initials of decomposed text") << "ㅅㅇㄱㅎㅅ" << nfd("사업 계획서.pdf") << true;
        // Initials may run across a space, but the digits between 고 and 서 break the run.
        QTest::newRow("initials across other characters") << "ㅂㄱㅅ" << "보고 2024 서.hwp" << false;
        QTest::newRow("a double consonant is another initial") << "ㄱㅊ" << "까치.jpg" << false;
        QTest::newRow("consonants in a body") << "ㅋㅋ" << "ㅋㅋㅋ 웃겨" << true;
        QTest::newRow("consonants in a tag") << "ㅎㅎ" << "#일상 #ㅎㅎ" << true;
        // ㅋ is on the z key, so reading the query as keys would give zz and find pizza.
        QTest::newRow("consonants are no Latin keys") << "ㅋㅋ" << "pizza.pdf" << false;

        QTest::newRow("a consonant still being typed") << "보고ㅅ" << "보고서.hwp" << true;
        QTest::newRow("the typed consonant must follow") << "보고ㅅ" << "보고.hwp" << false;
        QTest::newRow("a syllable still being typed") << "보" << "복사본.pdf" << true;
        // Only the last syllable of a query may still grow. Here 보 comes first and must stand as
        // it is, so it does not match 복, while in the row above it does.
        QTest::newRow("only the last syllable") << "보고" << "복고.pdf" << false;
        QTest::newRow("a double vowel being typed") << "고" << "과일.jpg" << true;
        // ㅘ is typed as ㅗ and ㅏ, ㅙ as ㅗ and ㅐ, so no further key turns 과 into 괘.
        QTest::newRow("a double vowel does not grow another") << "과" << "괘씸.jpg" << false;
        // While 보고서 is being typed, the ㅅ first lands under 고 and gives 보곳; the next vowel takes
        // it along to begin 서. So a last final may also match as the initial of the following
        // syllable.
        QTest::newRow("a final that moves on") << "보곳" << "보고서.hwp" << true;
        QTest::newRow("a final moves only to its own initial") << "보곳" << "보고니.hwp" << false;
        QTest::newRow("a final that becomes double") << "달" << "닭갈비.jpg" << true;
        // Only the second half of ㄺ moves: 닭 followed by ㅣ becomes 달기.
        QTest::newRow("half a double final moves on") << "닭" << "달기.jpg" << true;
        QTest::newRow("a final is no other final") << "보곳" << "보곤.hwp" << false;

        QTest::newRow("2-set keys") << "rhkdtjr" << "광석.jpg" << true;
        QTest::newRow("2-set keys, words") << "dkssud 2024" << "2024 안녕하세요.txt" << true;
        // The keys give ㅂㅗㄱㅗㅅ, composed as 보곳, which then finds 보고서 by its moving final. Both
        // rules have to work together.
        QTest::newRow("2-set keys being typed") << "qhrht" << "주간보고서.hwp" << true;
        QTest::newRow("2-set shifted key") << "Tkdnfk" << "싸우라" << true;
        // The keys of test are ㅅㄷㄴㅅ, just the initials of 수도 나사. Keys that form no syllable must
        // not be taken for initials, or English words would find unrelated Korean names.
        QTest::newRow("keys that make no Hangul") << "test" << "수도 나사" << false;
        QTest::newRow("Latin stays Latin") << "rhkd" << "rhkd.txt" << true;
        QTest::newRow("Latin typed in Hangul") << "ㅗ디ㅣㅐ" << "Hello world.txt" << true;
        // 가 is typed as rk, which is found inside dark.
        QTest::newRow("a short Korean word is no Latin") << "가" << "dark.pdf" << false;
    }
    void matches() {
        QFETCH(QString, query);
        QFETCH(QString, text);
        QFETCH(bool, expected);
        const SearchQuery q(query);
        QCOMPARE(quorvia::matchesText(q, text), expected);
        // The kept key answers the same.
        QCOMPARE(quorvia::matches(q, SearchKey::of(text)), expected);
        // A query without words matches every text but has nothing to mark, so ranges are expected
        // only when the query has a word.
        QCOMPARE(!quorvia::matchedRanges(q, text).isEmpty(), expected && !q.isEmpty());
    }

    // The kept form of a text, by the quick way (ASCII and syllables) and the general one.
    void searchKey_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("spaces between syllables") << "사업 계획서.PDF" << "사업계획서.pdf";
        QTest::newRow("spaces between Latin letters") << "A b" << "a b";
        QTest::newRow("a run of spaces") << "사업\t 계획" << "사업계획";
        // A space goes only when Hangul stands on both sides, so those at the ends stay.
        QTest::newRow("spaces at the ends") << " 사업 " << " 사업 ";
        QTest::newRow("spaces beside digits") << "사업 2024" << "사업 2024";
        QTest::newRow("decomposed") << nfd("사업 계획서") << "사업계획서";
        // Single consonants count as Hangul here: the space between the two ㅋ goes, while the one
        // after the Latin b stays.
        QTest::newRow("letters and folding beyond ASCII") << "ÄB ㅋ ㅋ" << "äb ㅋㅋ";
    }
    void searchKey() {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(SearchKey::of(text).text, key);
    }

    void matchedRanges_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("every occurrence") << "a" << "banana" << "b[a]n[a]n[a]";
        QTest::newRow("the text's own case") << "AB" << "xaBy" << "x[aB]y";
        QTest::newRow("a left-out space stays unmarked") << "사업계획서" << "사업 계획서.pdf" << "[사업] [계획서].pdf";
        QTest::newRow("initials mark syllables") << "ㅅㅇ" << "2024 사업" << "2024 [사업]";
        // The ranges follow the text, not the order of the words in the query, and the typed ㅅ
        // marks the whole syllable 서.
        QTest::newRow("each word") << "보고ㅅ 2024" << "2024 보고서" << "[2024] [보고서]";
        QTest::newRow("decomposed text") << "회의" << nfd("회의록") << "[회의]록";
        QTest::newRow("2-set keys") << "rhkdtjr" << "광석.jpg" << "[광석].jpg";
        QTest::newRow("a final that moves on") << "보곳" << "보고서" << "[보고서]";
        // The emoji takes two UTF-16 units, so b is at offset 3, not 2.
        QTest::newRow("past a character outside the BMP") << "b" << "😀ab" << "😀a[b]";
        QTest::newRow("no match") << "xyz" << "abc" << "abc";
        // One missing word means no match at all, so the word that was found is not marked either.
        QTest::newRow("one word missing") << "abc xyz" << "abc" << "abc";
    }
    void matchedRanges() {
        QFETCH(QString, query);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(marked(query, text), expected);
    }

    // The 2-set input method's automaton, on the letters its keys type.
    void compose_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("composed");
        QTest::newRow("finals move on") << "rhkdtjr" << "광석";
        QTest::newRow("double vowels") << "dhkdhodhldnjdnpdnldml" << "와왜외워웨위의";
        QTest::newRow("double finals") << "rkrtdkswdksgekfrdkfadkfqdkftdkfxdkfvdkfgdkqt" << "갃앉않닭앎앏앐앑앒앓앖";
        QTest::newRow("half a double final moves on") << "ekfrl" << "달기";
        QTest::newRow("shifted keys") << "Rkrk" << "까가";
        // ㄸ cannot be a final, so it stays a letter of its own after 아.
        QTest::newRow("a consonant that is no final") << "dkE" << "아ㄸ";
        QTest::newRow("lone vowels") << "hello" << "ㅗ디ㅣㅐ";
        QTest::newRow("other characters") << "gks 2" << "한 2";
    }
    void compose() {
        QFETCH(QString, keys);
        QFETCH(QString, composed);
        QString letters;
        for (const QChar c : keys) {
            const char16_t letter = hangul::letterOfKey(c.unicode());
            // Characters that are no key of the layout, such as the space and the digit in "gks
            // 2", give 0 and are passed on unchanged.
            letters.append(letter ? QChar(letter) : c);
        }
        QCOMPARE(hangul::compose(letters), composed);
        // And back to the keys.
        QString back;
        // Syllables are taken apart into the letters of single keystrokes, double vowels and
        // finals included. The result must equal the row's keys exactly, so a row has to use the
        // spelling that keyOfLetter gives.
        for (const QChar c : hangul::keystrokes(composed)) {
            const char16_t key = hangul::keyOfLetter(c.unicode());
            back.append(key ? QChar(key) : c);
        }
        QCOMPARE(back, keys);
    }

    // The same rule in SQL: each word in one of the columns at least.
    void sqlFunction_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // The tags of chat are NULL, which must not keep its body from matching.
        QTest::newRow("consonants in a body and in a tag") << "ㅋㅋ" << QStringList{"chat", "tagged"};
        QTest::newRow("words in different columns") << "회의 2024" << QStringList{"meeting"};
        QTest::newRow("spaces left out") << "주간보고" << QStringList{"report"};
        QTest::newRow("2-set keys") << "ghldml" << QStringList{"meeting"};
        QTest::newRow("no word") << "" << QStringList{"chat", "meeting", "report", "tagged"};
    }
    void sqlFunction() {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        SearchConnection c;
        c.execute("CREATE TABLE notes(name TEXT, title TEXT, body TEXT, tags TEXT);"
                  "INSERT INTO notes VALUES ('chat', '카톡', 'ㅋㅋㅋ 웃겨', NULL),"
                  "('tagged', '일기', '오늘은', '#ㅋㅋ'), ('meeting', '회의록', '2024년 1월', ''),"
                  "('report', '주간 보고서', 'pizza', NULL);");
        sqlite3_stmt* statement = nullptr;
        QCOMPARE(sqlite3_prepare_v2(c.db, "SELECT name FROM notes WHERE quorvia_search(?1, title, body, tags) ORDER BY name",
                                    -1, &statement, nullptr),
                 SQLITE_OK);
        const QByteArray utf8 = query.toUtf8();
        sqlite3_bind_text(statement, 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        QStringList names;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        // Finalized before the comparison, which returns from the test when it fails; the
        // connection could not be closed with the statement still open.
        sqlite3_finalize(statement);
        QCOMPARE(names, expected);
    }

    // The file view lists by the rule: over the path below the root, its folders included.
    void fileViewSearch_data() {
        QTest::addColumn<QString>("onDisk"); // relative
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("found");
        QTest::newRow("spaces of the query") << "PDF/2024 사업계획서.pdf" << "사업 계획서" << true;
        QTest::newRow("spaces of the name") << "PDF/사업 계획서.pdf" << "사업계획서" << true;
        QTest::newRow("initials across a space") << "PDF/사업 계획서.pdf" << "ㅅㅇㄱㅎㅅ" << true;
        QTest::newRow("initials of a folder") << "PDF/회의/메모.pdf" << "ㅎㅇ" << true;
        QTest::newRow("initials beside a word") << "PDF/2024 사업계획서.pdf" << "ㄱㅎㅅ 2024" << true;
        QTest::newRow("consonants of a name") << "PDF/ㅋㅋㅋ 웃긴 짤.pdf" << "ㅋㅋ" << true;
        QTest::newRow("words in any order") << "PDF/계획서 2024.pdf" << "2024 계획서" << true;
        QTest::newRow("a consonant being typed") << "PDF/보고서.pdf" << "보고ㅅ" << true;
        QTest::newRow("2-set keys") << "PDF/광석.pdf" << "rhkdtjr" << true;
        QTest::newRow("decomposed name") << nfd("PDF/사업 계획서.pdf") << "사업계획서" << true;
        QTest::newRow("another syllable") << "PDF/회의록.pdf" << "회이" << false;
        // Quorvia is the name the workspace is created with, and nothing in PDF/a.pdf contains it,
        // so a hit could only come from the part of the path above the root.
        QTest::newRow("never above the root") << "PDF/a.pdf" << "Quorvia" << false;
    }
    void fileViewSearch() {
        QFETCH(QString, onDisk);
        QFETCH(QString, query);
        QFETCH(bool, found);
        TemporaryProfile profile;
        const ManagedWorkspace ws = test::await(ManagedWorkspace::create(QStringLiteral("Quorvia")));
        const QString path = test::join(ws.root(), onDisk);
        test::writeFile(path, "x");
        const QStringList files = ws.scanBlocking();
        // Without this check, a row that expects nothing would also pass if the scan had missed
        // the file.
        QVERIFY(files.contains(path));
        const FileView view{ws.root(), QStringLiteral("PDF"), query};
        QCOMPARE(view.visibleFiles(ws, files), found ? QStringList{path} : QStringList{});
        // The same by the keys a walk keeps.
        const ScannedFiles walked = ws.scanRootBlocking({}).files;
        QStringList listed;
        // The view gives indexes into the walked files, not paths, so they mean something only
        // together with this same walk.
        for (const quint32 i : view.listedIn(walked)) {
            listed << walked.path(i);
        }
        QCOMPARE(listed, found ? QStringList{path} : QStringList{});
    }
};

QTEST_GUILESS_MAIN(SearchQueryTest)
#include "test_search_query.moc"
