#include "search/hangul.h"

namespace quorvia::hangul {

namespace {

constexpr char16_t initials[19] = {u'ㄱ', u'ㄲ', u'ㄴ', u'ㄷ', u'ㄸ', u'ㄹ', u'ㅁ', u'ㅂ', u'ㅃ', u'ㅅ',
                                   u'ㅆ', u'ㅇ', u'ㅈ', u'ㅉ', u'ㅊ', u'ㅋ', u'ㅌ', u'ㅍ', u'ㅎ'};
// Index 0 is "no final".
constexpr char16_t finals[28] = {0,     u'ㄱ', u'ㄲ', u'ㄳ', u'ㄴ', u'ㄵ', u'ㄶ', u'ㄷ', u'ㄹ', u'ㄺ',
                                 u'ㄻ', u'ㄼ', u'ㄽ', u'ㄾ', u'ㄿ', u'ㅀ', u'ㅁ', u'ㅂ', u'ㅄ', u'ㅅ',
                                 u'ㅆ', u'ㅇ', u'ㅈ', u'ㅊ', u'ㅋ', u'ㅌ', u'ㅍ', u'ㅎ'};

struct Pair {
    char16_t first, second, both;
};
constexpr Pair pairs[] = {
    {u'ㅗ', u'ㅏ', u'ㅘ'}, {u'ㅗ', u'ㅐ', u'ㅙ'}, {u'ㅗ', u'ㅣ', u'ㅚ'}, {u'ㅜ', u'ㅓ', u'ㅝ'}, {u'ㅜ', u'ㅔ', u'ㅞ'},
    {u'ㅜ', u'ㅣ', u'ㅟ'}, {u'ㅡ', u'ㅣ', u'ㅢ'}, {u'ㄱ', u'ㅅ', u'ㄳ'}, {u'ㄴ', u'ㅈ', u'ㄵ'}, {u'ㄴ', u'ㅎ', u'ㄶ'},
    {u'ㄹ', u'ㄱ', u'ㄺ'}, {u'ㄹ', u'ㅁ', u'ㄻ'}, {u'ㄹ', u'ㅂ', u'ㄼ'}, {u'ㄹ', u'ㅅ', u'ㄽ'}, {u'ㄹ', u'ㅌ', u'ㄾ'},
    {u'ㄹ', u'ㅍ', u'ㄿ'}, {u'ㄹ', u'ㅎ', u'ㅀ'}, {u'ㅂ', u'ㅅ', u'ㅄ'},
};

// The 2-set layout: the letter of each key a…z, and of the shifted keys that differ.
constexpr char16_t letterOfLowerKey[26] = {u'ㅁ', u'ㅠ', u'ㅊ', u'ㅇ', u'ㄷ', u'ㄹ', u'ㅎ', u'ㅗ', u'ㅑ',
                                           u'ㅓ', u'ㅏ', u'ㅣ', u'ㅡ', u'ㅜ', u'ㅐ', u'ㅔ', u'ㅂ', u'ㄱ',
                                           u'ㄴ', u'ㅅ', u'ㅕ', u'ㅍ', u'ㅈ', u'ㅌ', u'ㅛ', u'ㅋ'};
struct Shifted {
    char16_t key, letter;
};
constexpr Shifted shifted[] = {{u'Q', u'ㅃ'}, {u'W', u'ㅉ'}, {u'E', u'ㄸ'}, {u'R', u'ㄲ'},
                               {u'T', u'ㅆ'}, {u'O', u'ㅒ'}, {u'P', u'ㅖ'}};

} // namespace

char16_t initialLetter(int initial) { return initials[initial]; }

int initialIndex(char16_t letter) {
    // The consonant letters ㄱ (U+3131) … ㅎ (U+314E); -1 for those that begin no syllable.
    static constexpr qint8 ofLetter[30] = {0,  1,  -1, 2,  -1, -1, 3,  4,  5,  -1, -1, -1, -1, -1, -1,
                                           -1, 6,  7,  8,  -1, 9,  10, 11, 12, 13, 14, 15, 16, 17, 18};
    return letter >= 0x3131 && letter <= 0x314E ? ofLetter[letter - 0x3131] : -1;
}

char16_t finalLetter(int final) { return finals[final]; }

int finalIndex(char16_t letter) {
    for (int i = 1; i < finalCount; ++i) {
        if (finals[i] == letter) {
            return i;
        }
    }
    return 0;
}

char16_t combined(char16_t first, char16_t second) {
    for (const Pair& p : pairs) {
        if (p.first == first && p.second == second) {
            return p.both;
        }
    }
    return 0;
}

char16_t firstHalf(char16_t letter) {
    for (const Pair& p : pairs) {
        if (p.both == letter) {
            return p.first;
        }
    }
    return 0;
}

char16_t secondHalf(char16_t letter) {
    for (const Pair& p : pairs) {
        if (p.both == letter) {
            return p.second;
        }
    }
    return 0;
}

bool isInitialLetters(QStringView text) {
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        if (!isInitialLetter(c.unicode())) {
            return false;
        }
    }
    return true;
}

QString initialLetters(QStringView text) {
    QString out = text.toString();
    for (QChar& c : out) {
        if (isSyllable(c.unicode())) {
            c = QChar(initials[initialOfSyllable(c.unicode())]);
        }
    }
    return out;
}

namespace {

void appendSplit(QString& out, char16_t letter) {
    if (const char16_t first = firstHalf(letter)) {
        out.append(QChar(first));
        out.append(QChar(secondHalf(letter)));
    } else {
        out.append(QChar(letter));
    }
}

} // namespace

QString keystrokes(QStringView text) {
    QString out;
    out.reserve(text.size() * 3);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (isSyllable(u)) {
            out.append(QChar(initials[initialOfSyllable(u)]));
            appendSplit(out, vowelLetter(vowelOfSyllable(u)));
            if (const int final = finalOfSyllable(u)) {
                appendSplit(out, finals[final]);
            }
        } else if (isLetter(u)) {
            appendSplit(out, u);
        } else {
            out.append(c);
        }
    }
    return out;
}

// The syllable being built: an initial, a vowel and a final letter, each 0 while missing.
QString compose(QStringView letters) {
    QString out;
    char16_t initial = 0, vowel = 0, final = 0;
    auto flush = [&] {
        if (initial && vowel) {
            out.append(QChar(syllable(initialIndex(initial), vowelIndex(vowel), finalIndex(final))));
        } else if (initial) {
            out.append(QChar(initial));
        } else if (vowel) {
            out.append(QChar(vowel));
        }
        initial = vowel = final = 0;
    };
    for (const QChar c : letters) {
        const char16_t u = c.unicode();
        if (isConsonantLetter(u)) {
            if (initial && vowel && !final && finalIndex(u)) {
                final = u;
            } else if (initial && vowel && final && combined(final, u)) {
                final = combined(final, u);
            } else {
                flush();
                if (isInitialLetter(u)) {
                    initial = u;
                } else {
                    out.append(c);
                }
            }
        } else if (isVowelLetter(u)) {
            if (final) {
                // The final begins the next syllable; of a double final only its second half.
                const char16_t moving = secondHalf(final) ? secondHalf(final) : final;
                final = firstHalf(final);
                flush();
                initial = moving;
                vowel = u;
            } else if (vowel && combined(vowel, u)) {
                vowel = combined(vowel, u);
            } else if (vowel) {
                flush();
                vowel = u;
            } else {
                vowel = u;
            }
        } else {
            flush();
            out.append(c);
        }
    }
    flush();
    return out;
}

char16_t keyOfLetter(char16_t letter) {
    for (const Shifted& s : shifted) {
        if (s.letter == letter) {
            return s.key;
        }
    }
    for (int i = 0; i < 26; ++i) {
        if (letterOfLowerKey[i] == letter) {
            return static_cast<char16_t>(u'a' + i);
        }
    }
    return 0;
}

char16_t letterOfKey(char16_t key) {
    for (const Shifted& s : shifted) {
        if (s.key == key) {
            return s.letter;
        }
    }
    if (key >= u'a' && key <= u'z') {
        return letterOfLowerKey[key - u'a'];
    }
    if (key >= u'A' && key <= u'Z') {
        return letterOfLowerKey[key - u'A'];
    }
    return 0;
}

} // namespace quorvia::hangul
