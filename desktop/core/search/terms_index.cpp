#include "search/terms_index.h"

#include "search/hangul.h"
#include "search/search_query.h"

#include <sqlite3.h>

#include <QStringList>

#include <algorithm>
#include <string>

namespace quorvia {

namespace {

// --- The index's terms -------------------------------------------------------------------------

// A term's first byte tells its kind: an initial's is 0x01 (the key's control characters are
// barriers, never terms), a letter's or a pair's is the letter's own.
constexpr char initialMark = '\x01';
// Between words that the key keeps apart: nothing spans it.
constexpr const char* barrier = " ";

bool isBarrier(char32_t c) { return c < 0x20 || c == 0x7F || QChar::isSpace(c) || c == QChar::ByteOrderMark; }

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string initialTerm(int initial) {
    std::string out(1, initialMark);
    appendUtf8(out, hangul::initialLetter(initial));
    return out;
}

int initialOf(char32_t c) { return c <= 0xFFFF ? hangul::initialOf(static_cast<char16_t>(c)) : -1; }

QList<char32_t> codePoints(QStringView text) {
    QList<char32_t> out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.append(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else {
            out.append(c.unicode());
        }
    }
    return out;
}

using TermSink = int (*)(void*, int, const char*, int, int, int);

// A document's terms. A query's are written out by the store as quoted terms: each is one.
int tokenize(Fts5Tokenizer*, void* context, int flags, const char* text, int length, TermSink sink) {
    if (flags & FTS5_TOKENIZE_QUERY) {
        return length > 0 ? sink(context, 0, text, length, 0, length) : SQLITE_OK;
    }
    const QList<char32_t> key = codePoints(SearchKey::of(QString::fromUtf8(text, length)).text);
    std::string term;
    bool afterBarrier = true;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char32_t c = key[i];
        int rc = SQLITE_OK;
        if (isBarrier(c)) {
            if (!afterBarrier) {
                rc = sink(context, 0, barrier, 1, 0, length);
            }
            afterBarrier = true;
        } else {
            afterBarrier = false;
            bool first = true;
            auto put = [&](const std::string& t) {
                const int r = sink(context, first ? 0 : FTS5_TOKEN_COLOCATED, t.data(), static_cast<int>(t.size()), 0, length);
                first = false;
                return r;
            };
            term.clear();
            appendUtf8(term, c);
            const std::string letter = term;
            if (i + 1 < key.size() && !isBarrier(key[i + 1])) {
                appendUtf8(term, key[i + 1]);
                rc = put(term);
            }
            if (rc == SQLITE_OK) {
                rc = put(letter);
            }
            if (const int initial = initialOf(c); rc == SQLITE_OK && initial >= 0) {
                rc = put(initialTerm(initial));
            }
        }
        if (rc != SQLITE_OK) {
            return rc;
        }
    }
    return SQLITE_OK;
}

int createTokenizer(void*, const char**, int, Fts5Tokenizer** out) {
    static int one = 0;
    *out = reinterpret_cast<Fts5Tokenizer*>(&one);
    return SQLITE_OK;
}

// --- A query in the index's terms ---------------------------------------------------------------

// One place of a phrase: a letter, or any letter of an initial.
struct Place {
    char32_t letter = 0;
    int initial = -1;
};
using Places = QList<Place>;

QString quotedTerm(const std::string& term) {
    return u'"' + QString::fromStdString(term).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The phrase of consecutive places: a pair where two letters stand side by side (far fewer rows
// than either letter), else the letter or the initial.
QString phraseOf(const Places& places) {
    QStringList terms;
    for (qsizetype p = 0; p < places.size(); ++p) {
        const Place& place = places[p];
        std::string term;
        if (place.initial >= 0) {
            term = initialTerm(place.initial);
        } else if (p + 1 < places.size() && places[p + 1].initial < 0) {
            appendUtf8(term, place.letter);
            appendUtf8(term, places[p + 1].letter);
        } else if (p > 0 && places[p - 1].initial < 0 && p + 1 == places.size()) {
            break; // the pair before holds it
        } else {
            appendUtf8(term, place.letter);
        }
        terms << quotedTerm(term);
    }
    return terms.join(QStringLiteral(" + "));
}

Places lettersOf(QStringView text) {
    Places out;
    for (const char32_t c : codePoints(text)) {
        out.append({c, -1});
    }
    return out;
}

// The phrases of a pattern: its last syllable, still being typed, stands for each syllable it
// may yet become (as search_query.cpp's unitMatches reads it).
QStringList phrasesOf(const SearchQuery::Pattern& pattern) {
    Places head;
    QList<Places> tails{{}};
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const SearchQuery::Unit& unit = pattern[i];
        if (unit.kind == SearchQuery::Unit::Initial) {
            head.append({0, unit.initial});
            continue;
        }
        if (unit.kind == SearchQuery::Unit::Exact) {
            const QChar c(unit.c);
            if (c.isHighSurrogate() && i + 1 < pattern.size() && QChar(pattern[i + 1].c).isLowSurrogate()) {
                head.append({QChar::surrogateToUcs4(c, QChar(pattern[i + 1].c)), -1});
                ++i;
            } else {
                head.append({unit.c, -1});
            }
            continue;
        }
        tails.clear();
        const int vowel = hangul::vowelOfSyllable(unit.c);
        const int final = hangul::finalOfSyllable(unit.c);
        if (final == 0) {
            for (int v = 0; v < hangul::vowelCount; ++v) {
                if (v != vowel && hangul::firstHalf(hangul::vowelLetter(v)) != hangul::vowelLetter(vowel)) {
                    continue;
                }
                for (int f = 0; f < hangul::finalCount; ++f) {
                    tails.append({{hangul::syllable(unit.initial, v, f), -1}});
                }
            }
            continue;
        }
        const char16_t finalLetter = hangul::finalLetter(final);
        for (int f = 1; f < hangul::finalCount; ++f) {
            if (f == final || hangul::firstHalf(hangul::finalLetter(f)) == finalLetter) {
                tails.append({{hangul::syllable(unit.initial, vowel, f), -1}});
            }
        }
        const char16_t stays = hangul::firstHalf(finalLetter);
        const char16_t moves = stays ? hangul::secondHalf(finalLetter) : finalLetter;
        if (hangul::initialIndex(moves) >= 0) {
            tails.append({{hangul::syllable(unit.initial, vowel, stays ? hangul::finalIndex(stays) : 0), -1},
                          {0, hangul::initialIndex(moves)}});
        }
    }
    QStringList out;
    for (const Places& tail : std::as_const(tails)) {
        out << phraseOf(head + tail);
    }
    return out;
}

// A control character inside a word is a barrier of the index, which no phrase spans.
bool holdsBarrier(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return isBarrier(c.unicode()); });
}

} // namespace

QString termsMatch(const SearchQuery& query) {
    QStringList words;
    for (const SearchQuery::Word& word : query.words()) {
        if (holdsBarrier(word.literal) || holdsBarrier(word.latin)) {
            return {};
        }
        QStringList forms;
        if (!word.literal.isEmpty()) {
            forms << phraseOf(lettersOf(word.literal));
        }
        for (const SearchQuery::Pattern& pattern : word.patterns) {
            forms += phrasesOf(pattern);
        }
        if (!word.latin.isEmpty()) {
            forms << phraseOf(lettersOf(word.latin));
        }
        forms.removeAll(QString());
        forms.removeDuplicates();
        if (forms.isEmpty()) {
            return {};
        }
        words << u'(' + forms.join(QStringLiteral(" OR ")) + u')';
    }
    return words.join(QStringLiteral(" AND "));
}

fts5_api* fts5Of(sqlite3* db) {
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(statement, 1, reinterpret_cast<void*>(&api), "fts5_api_ptr", nullptr);
        sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    return api;
}

bool registerTermsTokenizer(sqlite3* db) {
    fts5_api* api = fts5Of(db);
    if (!api) {
        return false;
    }
    fts5_tokenizer tokenizer{createTokenizer, [](Fts5Tokenizer*) {}, tokenize};
    return api->xCreateTokenizer(api, "quorvia_key", nullptr, &tokenizer, nullptr) == SQLITE_OK;
}

} // namespace quorvia
