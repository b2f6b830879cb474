#pragma once

// The one rule by which a search finds text: names, paths, notes and document text.
//
// A query is split into words on white space; it matches a text when every word does, in any
// order. A word matches
// - as a substring, both sides composed (NFC) and case-folded, spaces between Hangul letters of
//   the text left out ("사업계획서" finds "사업 계획서");
// - Hangul letter by letter, where a consonant letter stands for any syllable it begins
//   ("ㅅㅇㄱㅎㅅ" finds "사업 계획서", "보고ㅅ" finds "보고서") and the word's last syllable is
//   one still being typed: "보" finds "복", "고" finds "과", "보곳" finds "보고서";
// - typed on the 2-set layout with the input method off ("rhkdtjr" finds "광석"), or on when Latin
//   was meant ("ㅗ디ㅣㅐ" finds "hello").

#include <QList>
#include <QString>
#include <QStringView>

namespace quorvia {

// A text in the form the search compares: composed, case-folded, spaces between Hangul left out.
// Made once per text where the caller can keep it; a match then only compares.
struct SearchKey {
    QString text;

    static SearchKey of(QStringView text);
};

// The keys of many texts in one buffer: a million paths' keys without a string each.
class SearchKeys {
public:
    void reserve(qsizetype texts, qsizetype characters);
    void append(QStringView text);
    // One key: `prefix`, a key already (of a folder's path and separator), then the key of `text`.
    // Equal to the key of the joined text as long as the prefix ends in a separator.
    void appendJoined(QStringView prefix, QStringView text);
    qsizetype size() const { return ends_.size(); }
    QStringView at(qsizetype i) const {
        const qsizetype start = i == 0 ? 0 : ends_[i - 1];
        return QStringView(buffer_).sliced(start, ends_[i] - start);
    }
    // What its buffers take.
    qsizetype bytes() const { return buffer_.capacity() * 2 + ends_.capacity() * qsizetype(sizeof(quint32)); }
    void squeeze() {
        buffer_.squeeze();
        ends_.squeeze();
    }

private:
    QString buffer_;
    QList<quint32> ends_;
};

class SearchQuery {
public:
    SearchQuery() = default;
    explicit SearchQuery(QStringView query);

    // No words: every text matches.
    bool isEmpty() const { return words_.isEmpty(); }
    qsizetype wordCount() const { return words_.size(); }

    // One letter or character of a word, as it is compared with one character of a key.
    struct Unit {
        enum Kind : quint8 {
            Exact,     // this character
            Initial,   // a syllable of this initial, or the consonant letter itself
            Typing,    // a last syllable still being typed (see unitMatches)
        };
        Kind kind = Exact;
        char16_t c = 0;     // the character
        qint8 initial = -1; // Initial, Typing: the initial's place in the syllable block
        char16_t first = 0; // Initial: the first syllable of that initial
    };
    // A word compared letter by letter.
    using Pattern = QList<Unit>;

    struct Word {
        QString literal;         // composed and case-folded
        QList<Pattern> patterns; // its Hangul reading and the 2-set transliteration's
        QString latin;           // what the keys of Hangul typed by mistake spell
    };
    const QList<Word>& words() const { return words_; }

private:
    QList<Word> words_;
};

// Whether every word of the query matches the key (a SearchKey's text).
bool matches(const SearchQuery& query, QStringView key);
inline bool matches(const SearchQuery& query, const SearchKey& key) { return matches(query, QStringView(key.text)); }
// The same for a text that is not kept: its key is made here.
bool matchesText(const SearchQuery& query, QStringView text);
// Whether every word matches one of the keys at least (a note's title, text and tags).
bool matchesAny(const SearchQuery& query, const QList<QStringView>& keys);

struct TextRange {
    qsizetype start = 0;
    qsizetype length = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};
// What a highlight marks in `text` as it is (not its key): every match of every word, in order,
// overlapping ones joined; nothing when the query does not match.
QList<TextRange> matchedRanges(const SearchQuery& query, QStringView text);

} // namespace quorvia
