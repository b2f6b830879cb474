#pragma once

// Hangul syllables and letters as the search and the 2-set keyboard see them. Letters are the
// compatibility jamo (U+3131…U+3163), the ones a keyboard types on their own.

#include <QString>
#include <QStringView>

namespace quorvia::hangul {

inline constexpr char16_t syllableFirst = 0xAC00;
inline constexpr char16_t syllableLast = 0xD7A3;
inline constexpr int vowelCount = 21;
inline constexpr int finalCount = 28; // with "no final" at 0
inline constexpr int syllablesPerInitial = vowelCount * finalCount;

inline constexpr bool isSyllable(char16_t c) { return c >= syllableFirst && c <= syllableLast; }
inline constexpr int initialOfSyllable(char16_t c) { return (c - syllableFirst) / syllablesPerInitial; }
inline constexpr int vowelOfSyllable(char16_t c) { return (c - syllableFirst) / finalCount % vowelCount; }
inline constexpr int finalOfSyllable(char16_t c) { return (c - syllableFirst) % finalCount; }
inline constexpr char16_t syllable(int initial, int vowel, int final) {
    return static_cast<char16_t>(syllableFirst + (initial * vowelCount + vowel) * finalCount + final);
}

inline constexpr bool isLetter(char16_t c) { return c >= 0x3131 && c <= 0x3163; }
inline constexpr bool isVowelLetter(char16_t c) { return c >= 0x314F && c <= 0x3163; }
inline constexpr bool isConsonantLetter(char16_t c) { return c >= 0x3131 && c <= 0x314E; }
// A vowel letter's place in the syllable block, and back.
inline constexpr int vowelIndex(char16_t letter) { return letter - 0x314F; }
inline constexpr char16_t vowelLetter(int vowel) { return static_cast<char16_t>(0x314F + vowel); }

// The consonant letter of an initial (0…18), and the initial of a consonant letter, or -1.
char16_t initialLetter(int initial);
int initialIndex(char16_t letter);
// The consonant letter of a final (1…27), and the final of a consonant letter, or 0.
char16_t finalLetter(int final);
int finalIndex(char16_t letter);

// The initial of a syllable or of a consonant letter that can begin one; -1 for anything else.
inline int initialOf(char16_t c) { return isSyllable(c) ? initialOfSyllable(c) : initialIndex(c); }

// A double vowel or double final of two letters ("ㅗ"+"ㅏ" → "ㅘ", "ㄹ"+"ㄱ" → "ㄺ"), or 0; and
// the two halves of one (0 for a simple letter).
char16_t combined(char16_t first, char16_t second);
char16_t firstHalf(char16_t letter);
char16_t secondHalf(char16_t letter);

// A consonant letter that begins a syllable ("ㅂ", "ㄲ"; not "ㄳ").
inline bool isInitialLetter(char16_t c) { return initialIndex(c) >= 0; }
// True for text made of initial consonant letters alone ("ㅂㄱㅅ").
bool isInitialLetters(QStringView text);
// Each syllable replaced by its initial's letter ("보고서" → "ㅂㄱㅅ").
QString initialLetters(QStringView text);

// The letters a 2-set keyboard types for the text's Hangul, double letters split ("광" → ㄱㅗㅏㅇ),
// other characters as they are.
QString keystrokes(QStringView text);
// Letters composed into syllables as the 2-set input method does (ㄱㅗㅏㅇㅅㅓㄱ → "광석"):
// double vowels and finals joined, a final moving to the next syllable when a vowel follows.
QString compose(QStringView letters);
// The 2-set key of a letter (lower case, or upper case for the shifted ones: "ㄲ" → 'R'), or 0;
// and the letter of a key.
char16_t keyOfLetter(char16_t letter);
char16_t letterOfKey(char16_t key);

} // namespace quorvia::hangul
