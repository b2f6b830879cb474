#include "search/search_query.h"

#include "search/hangul.h"
#include "text.h"

#include <algorithm>
#include <optional>

namespace quorvia {

namespace {

bool isHangul(char32_t c) {
    return hangul::isSyllable(static_cast<char16_t>(c)) || (c >= 0x3131 && c <= 0x318E) || (c >= 0x1100 && c <= 0x11FF) ||
           (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF);
}

bool isSpace(char32_t c) { return QChar::isSpace(c) || c == QChar::ByteOrderMark; }

char32_t codePointAt(QStringView text, qsizetype i, qsizetype* length) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    *length = 1;
    return c.unicode();
}

char32_t folded(char32_t c) {
    if (c < 0x80) {
        return (c >= u'A' && c <= u'Z') ? c + 32 : c;
    }
    return hangul::isSyllable(static_cast<char16_t>(c)) ? c : QChar::toCaseFolded(c);
}

// Builds a key, and where wanted the range of the text that each of its characters came from.
class KeyWriter {
public:
    KeyWriter(QString& out, QList<qsizetype>* from, QList<qsizetype>* to) : out_(out), from_(from), to_(to) {}

    void put(char32_t c, qsizetype from, qsizetype to) {
        if (isSpace(c)) {
            pending_.append({c, from, to});
            return;
        }
        const bool hangul = isHangul(c);
        if (!pending_.isEmpty()) {
            // Spaces between Hangul are left out: "사업 계획서" and "사업계획서" are one key.
            if (!(lastHangul_ && hangul)) {
                for (const Pending& p : std::as_const(pending_)) {
                    append(p.c, p.from, p.to);
                }
            }
            pending_.clear();
        }
        append(c, from, to);
        lastHangul_ = hangul;
    }
    void finish() {
        for (const Pending& p : std::as_const(pending_)) {
            append(p.c, p.from, p.to);
        }
        pending_.clear();
    }

private:
    struct Pending {
        char32_t c;
        qsizetype from, to;
    };
    void append(char32_t c, qsizetype from, qsizetype to) {
        const qsizetype before = out_.size();
        if (QChar::requiresSurrogates(c)) {
            out_.append(QChar(QChar::highSurrogate(c)));
            out_.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out_.append(QChar(static_cast<char16_t>(c)));
        }
        if (from_) {
            for (qsizetype i = before; i < out_.size(); ++i) {
                from_->append(from);
                to_->append(to);
            }
        }
    }

    QString& out_;
    QList<qsizetype>* from_;
    QList<qsizetype>* to_;
    QList<Pending> pending_;
    bool lastHangul_ = false;
};

// A character that nothing before it composes with: text composed piece by piece from each
// such character on is the composed text.
bool beginsPiece(char32_t c) {
    // A leading consonant of decomposed Hangul begins its syllable.
    return isAlwaysComposed(c) || (c >= 0x1100 && c <= 0x115F);
}

// Composed form, piece by piece (see beginsPiece), so that each key character is known to come
// from its piece.
// The key of text made of ASCII and Hangul syllables alone, as most names are; nothing for other text.
std::optional<QString> quickKey(QStringView text) {
    QString out(text.size(), Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    const char16_t* p = text.utf16();
    const char16_t* end = p + text.size();
    const char16_t* spaces = nullptr; // the run of spaces not written yet
    bool lastHangul = false;
    for (; p < end; ++p) {
        char16_t c = *p;
        if (c < 0x80) {
            if (c == u' ' || (c >= u'\t' && c <= u'\r')) {
                if (!spaces) {
                    spaces = p;
                }
                continue;
            }
            if (c >= u'A' && c <= u'Z') {
                c += 32;
            }
        } else if (!hangul::isSyllable(c)) {
            return std::nullopt;
        }
        const bool isHangulNow = c >= 0x80;
        if (spaces) {
            if (!(lastHangul && isHangulNow)) {
                o = std::copy(spaces, p, o);
            }
            spaces = nullptr;
        }
        *o++ = c;
        lastHangul = isHangulNow;
    }
    if (spaces) {
        o = std::copy(spaces, end, o);
    }
    out.truncate(o - reinterpret_cast<char16_t*>(out.data()));
    return out;
}

QString makeKey(QStringView text, QList<qsizetype>* from = nullptr, QList<qsizetype>* to = nullptr) {
    if (!from) {
        if (std::optional<QString> quick = quickKey(text)) {
            return std::move(*quick);
        }
    }
    QString out;
    out.reserve(text.size());
    KeyWriter writer(out, from, to);
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype start = i;
        qsizetype length = 0;
        const char32_t c = codePointAt(text, i, &length);
        i += length;
        bool alone = isAlwaysComposed(c);
        while (i < n) {
            qsizetype nextLength = 0;
            if (beginsPiece(codePointAt(text, i, &nextLength))) {
                break;
            }
            alone = false;
            i += nextLength;
        }
        if (alone) {
            writer.put(folded(c), start, i);
            continue;
        }
        const QString composed = text.sliced(start, i - start).toString().normalized(QString::NormalizationForm_C);
        for (qsizetype j = 0; j < composed.size();) {
            qsizetype l = 0;
            const char32_t k = codePointAt(composed, j, &l);
            writer.put(folded(k), start, i);
            j += l;
        }
    }
    writer.finish();
    return out;
}

using Unit = SearchQuery::Unit;
using Pattern = SearchQuery::Pattern;

// How many key characters from `i` the unit takes, or 0 when it does not match there.
// A syllable being typed may still gain a double vowel (고 → 과) or a double final (달 → 닭), or
// lose its final to the next syllable when a vowel follows (곳 → 고서, 닭 → 달기).
qsizetype unitMatches(const Unit& unit, QStringView key, qsizetype i) {
    const char16_t k = key[i].unicode();
    switch (unit.kind) {
    case Unit::Exact:
        return k == unit.c ? 1 : 0;
    case Unit::Initial:
        return (static_cast<char16_t>(k - unit.first) < hangul::syllablesPerInitial || k == unit.c) ? 1 : 0;
    case Unit::Typing:
        break;
    }
    if (!hangul::isSyllable(k) || hangul::initialOfSyllable(k) != unit.initial) {
        return 0;
    }
    const int vowel = hangul::vowelOfSyllable(unit.c);
    const int final = hangul::finalOfSyllable(unit.c);
    const int keyVowel = hangul::vowelOfSyllable(k);
    const int keyFinal = hangul::finalOfSyllable(k);
    if (final == 0) {
        const bool sameVowel = keyVowel == vowel ||
                               hangul::firstHalf(hangul::vowelLetter(keyVowel)) == hangul::vowelLetter(vowel);
        return sameVowel ? 1 : 0;
    }
    if (keyVowel != vowel) {
        return 0;
    }
    const char16_t finalLetter = hangul::finalLetter(final);
    if (keyFinal == final || (keyFinal && hangul::firstHalf(hangul::finalLetter(keyFinal)) == finalLetter)) {
        return 1;
    }
    const char16_t stays = hangul::firstHalf(finalLetter);
    const char16_t moves = stays ? hangul::secondHalf(finalLetter) : finalLetter;
    if (keyFinal == (stays ? hangul::finalIndex(stays) : 0) && i + 1 < key.size() &&
        hangul::initialOf(key[i + 1].unicode()) == hangul::initialIndex(moves)) {
        return 2;
    }
    return 0;
}

// The end of the pattern's match at `i`, or -1.
qsizetype matchAt(const Pattern& pattern, QStringView key, qsizetype i) {
    for (const Unit& unit : pattern) {
        if (i >= key.size()) {
            return -1;
        }
        const qsizetype taken = unitMatches(unit, key, i);
        if (taken == 0) {
            return -1;
        }
        i += taken;
    }
    return i;
}

// The first match at or after `from`: its start, and its end in `end`; -1 when there is none.
qsizetype find(const Pattern& pattern, QStringView key, qsizetype from, qsizetype* end) {
    const Unit& first = pattern.constFirst();
    for (qsizetype i = from; i < key.size(); ++i) {
        if (first.kind == Unit::Exact) {
            i = key.indexOf(QChar(first.c), i);
            if (i < 0) {
                return -1;
            }
        } else {
            // Most characters are no Hangul: skip them without a call.
            const char16_t* data = key.utf16();
            while (i < key.size() && data[i] < 0x3131) {
                ++i;
            }
            if (i == key.size()) {
                return -1;
            }
        }
        const qsizetype e = matchAt(pattern, key, i);
        if (e >= 0) {
            *end = e;
            return i;
        }
    }
    return -1;
}

// The word letter by letter, when its Hangul asks for more than a substring: a consonant
// letter, or a last syllable that may be still being typed.
std::optional<Pattern> hangulPattern(QStringView word) {
    bool needed = false;
    Pattern pattern;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t c = word[i].unicode();
        Unit unit;
        unit.c = c;
        if (hangul::isInitialLetter(c)) {
            unit.kind = Unit::Initial;
            unit.initial = static_cast<qint8>(hangul::initialIndex(c));
            unit.first = hangul::syllable(unit.initial, 0, 0);
            needed = true;
        } else if (i + 1 == word.size() && hangul::isSyllable(c)) {
            unit.kind = Unit::Typing;
            unit.initial = static_cast<qint8>(hangul::initialOfSyllable(c));
            needed = true;
        }
        pattern.append(unit);
    }
    return needed ? std::optional(pattern) : std::nullopt;
}

// Latin letters typed with the input method off: the Hangul they make, when that is Hangul as
// one types it (syllables, the last perhaps a consonant still waiting for its vowel).
std::optional<QString> hangulOfKeys(QStringView word) {
    QString letters;
    for (const QChar c : word) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'))) {
            return std::nullopt;
        }
        letters.append(QChar(hangul::letterOfKey(u)));
    }
    const QString composed = hangul::compose(letters);
    bool syllables = false;
    for (qsizetype i = 0; i < composed.size(); ++i) {
        const char16_t c = composed[i].unicode();
        if (hangul::isSyllable(c)) {
            syllables = true;
        } else if (!(i + 1 == composed.size() && hangul::isInitialLetter(c))) {
            return std::nullopt;
        }
    }
    return syllables ? std::optional(composed) : std::nullopt;
}

// Hangul typed with the input method on where Latin was meant: the keys' letters, when the word
// does not read as Korean. A lone vowel letter ("ㅗ디ㅣㅐ") gives it away; short Korean words are
// taken as they are ("가" is no search for "rk"), and consonants alone are initials ("ㅋㅋ" is no
// search for "zz").
std::optional<QString> keysOfHangul(QStringView word) {
    bool vowel = false, loneVowel = false;
    for (const QChar c : word) {
        const char16_t u = c.unicode();
        if (hangul::isSyllable(u)) {
            vowel = true;
        } else if (hangul::isVowelLetter(u)) {
            vowel = loneVowel = true;
        } else if (!hangul::isConsonantLetter(u)) {
            return std::nullopt;
        }
    }
    const QString keys = hangul::keystrokes(word);
    if (!vowel || (!loneVowel && keys.size() < 4)) {
        return std::nullopt;
    }
    QString latin;
    for (const QChar c : keys) {
        latin.append(QChar(folded(hangul::keyOfLetter(c.unicode()))));
    }
    return latin;
}

bool wordMatches(const SearchQuery::Word& word, QStringView key) {
    if (!word.literal.isEmpty() && key.contains(word.literal)) {
        return true;
    }
    for (const Pattern& pattern : word.patterns) {
        qsizetype end = 0;
        if (find(pattern, key, 0, &end) >= 0) {
            return true;
        }
    }
    return !word.latin.isEmpty() && key.contains(word.latin);
}

} // namespace

SearchKey SearchKey::of(QStringView text) { return {makeKey(text)}; }

void SearchKeys::reserve(qsizetype texts, qsizetype characters) {
    ends_.reserve(texts);
    buffer_.reserve(characters);
}

void SearchKeys::append(QStringView text) {
    buffer_.append(makeKey(text));
    ends_.append(static_cast<quint32>(buffer_.size()));
}

void SearchKeys::appendJoined(QStringView prefix, QStringView text) {
    buffer_.append(prefix);
    buffer_.append(makeKey(text));
    ends_.append(static_cast<quint32>(buffer_.size()));
}

SearchQuery::SearchQuery(QStringView query) {
    const QString composed = toNfc(query.toString());
    qsizetype i = 0;
    while (i < composed.size()) {
        while (i < composed.size() && isTrimSpace(composed[i].unicode())) {
            ++i;
        }
        const qsizetype start = i;
        while (i < composed.size() && !isTrimSpace(composed[i].unicode())) {
            ++i;
        }
        if (i == start) {
            break;
        }
        const QStringView raw = QStringView(composed).sliced(start, i - start);
        Word word;
        word.literal = makeKey(raw);
        if (std::optional<Pattern> own = hangulPattern(word.literal)) {
            // It matches wherever the substring does.
            word.patterns.append(*own);
            word.literal.clear();
        }
        if (const std::optional<QString> typed = hangulOfKeys(raw)) {
            if (std::optional<Pattern> pattern = hangulPattern(*typed)) {
                word.patterns.append(*pattern);
            }
        }
        if (const std::optional<QString> latin = keysOfHangul(raw)) {
            word.latin = *latin;
        }
        words_.append(std::move(word));
    }
}

bool matches(const SearchQuery& query, QStringView key) {
    for (const SearchQuery::Word& word : query.words()) {
        if (!wordMatches(word, key)) {
            return false;
        }
    }
    return true;
}

bool matchesText(const SearchQuery& query, QStringView text) {
    return query.isEmpty() || matches(query, makeKey(text));
}

bool matchesAny(const SearchQuery& query, const QList<QStringView>& keys) {
    for (const SearchQuery::Word& word : query.words()) {
        if (std::none_of(keys.begin(), keys.end(), [&word](QStringView key) { return wordMatches(word, key); })) {
            return false;
        }
    }
    return true;
}

QList<TextRange> matchedRanges(const SearchQuery& query, QStringView text) {
    QList<qsizetype> from, to;
    const QString key = makeKey(text, &from, &to);
    QList<std::pair<qsizetype, qsizetype>> spans; // in the key
    auto substrings = [&](const QString& needle) {
        bool found = false;
        for (qsizetype i = key.indexOf(needle); i >= 0; i = key.indexOf(needle, i + needle.size())) {
            spans.append({i, i + needle.size()});
            found = true;
        }
        return found;
    };
    for (const SearchQuery::Word& word : query.words()) {
        bool found = !word.literal.isEmpty() && substrings(word.literal);
        for (const Pattern& pattern : word.patterns) {
            qsizetype end = 0;
            for (qsizetype i = find(pattern, key, 0, &end); i >= 0; i = find(pattern, key, end, &end)) {
                spans.append({i, end});
                found = true;
            }
        }
        if (!word.latin.isEmpty() && substrings(word.latin)) {
            found = true;
        }
        if (!found) {
            return {};
        }
    }
    // Each key character marks the text it came from; a space left out of the key stays unmarked.
    QList<TextRange> ranges;
    for (const auto& [start, end] : std::as_const(spans)) {
        for (qsizetype k = start; k < end; ++k) {
            ranges.append({from[k], to[k] - from[k]});
        }
    }
    std::sort(ranges.begin(), ranges.end(), [](const TextRange& a, const TextRange& b) { return a.start < b.start; });
    QList<TextRange> joined;
    for (const TextRange& r : std::as_const(ranges)) {
        if (!joined.isEmpty() && r.start <= joined.last().start + joined.last().length) {
            TextRange& last = joined.last();
            last.length = std::max(last.start + last.length, r.start + r.length) - last.start;
        } else {
            joined.append(r);
        }
    }
    return joined;
}

} // namespace quorvia
