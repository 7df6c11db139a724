#pragma once

// Word text classification. Words carry their punctuation inside their text; these answer the
// questions every subsystem asks of such a text. All are pure: the file language is passed in.
//
// Characters are classified per code point (surrogate pairs decoded):
//   whitespace   Unicode space separators and the tab (line breaks are not whitespace here)
//   punctuation  every Unicode punctuation category
//   symbols      every Unicode symbol category
// Offsets and lengths are UTF-16 code units of the QString.

#include <QList>
#include <QString>

#include <cstdint>

namespace qbtext {

// A code point of a text with its UTF-16 position; a lone surrogate stands for itself.
struct CodePoint {
  char32_t value;
  qsizetype offset;  // UTF-16 offset of the first unit
  qsizetype units;   // 1 or 2
};

// The code point that starts at UTF-16 position `i` (0 <= i < size).
CodePoint codePointAt(const QString& text, qsizetype i);
// The code point that ends just before UTF-16 position `end` (0 < end <= size).
CodePoint codePointBefore(const QString& text, qsizetype end);

// Fixed character lists.
QString closingMarks();             // ‘’”‹›«»)]
QString pausingMarks();             // ,…;:–—
QString pausingOrStoppingMarks();   // ,.…;:?!–—
QString stoppingMarks();            // .?!

bool isWhitespace(char32_t c);
bool isPunctuation(char32_t c);
bool isSymbol(char32_t c);
bool isWhitespaceOrPunctuation(char32_t c);
// Whitespace, punctuation or a line break: where words are split.
bool isWhitespaceOrNewline(char32_t c);
// Letters, marks and digits.
bool isAlphanumeric(char32_t c);

// The text trimmed at both ends of whitespace and punctuation (QBWord::nameWithoutPunctuation).
// A null text gives a null text; a text of only such characters an empty one.
QString trimWhitespaceAndPunctuation(const QString& text);

// --- String tests (on any text) ---

// At least one character of the list in the text, letters compared case-folded; false for an
// empty list. The list is a plain set of characters (no pattern syntax).
bool containsCharacters(const QString& text, const QString& list);
// At least one character of the list in the text, compared exactly; false for an empty list.
bool containsPunctuationCharacters(const QString& text, const QString& list);
bool containsOnlyPunctuationOrSymbols(const QString& text);
bool containsOnlyPunctuationSymbolsOrWhitespace(const QString& text);
bool containsOnlyWhitespace(const QString& text);
// The last character is in the list; false for an empty list or text.
bool hasClosingCharacters(const QString& text, const QString& list);
bool hasClosingPunctuation(const QString& text);
// Tests on the trailing punctuation of a word: the text from its last character that is not
// whitespace or punctuation to the end. A word whose only such character is its first ("a,",
// "I.") or that has none has no trailing punctuation.
bool hasPausingPunctuation(const QString& text);
bool hasPausingOrStoppingPunctuation(const QString& text);
// The word ends a sentence: "?" or "!" in its tail, or "." after a word that is not one of the
// known abbreviations.
bool hasStoppingPunctuation(const QString& text);
// Without the leading run of whitespace and punctuation (may become empty).
QString stripLeadingPunctuation(const QString& text);
// Without the trailing run of whitespace and punctuation, but never without its first character.
QString stripTrailingPunctuation(const QString& text);

// --- Word operations of the editor ---

// Leading run of punctuation, symbols and whitespace; the whole word when it is all such; ""
// for a word shorter than two code units or one that starts with another character.
QString extractLeadingPunctuation(const QString& word);
// Trailing run of such characters; the whole word when it is all such; "" for a word shorter
// than two code units.
QString extractTrailingPunctuation(const QString& word);
// Trimmed at both ends of punctuation, symbols and whitespace.
QString stripPunctuationSymbolsAndWhitespace(const QString& text);
// Trimmed of whitespace (space separators and tab) at both ends.
QString stripWhitespace(const QString& text);

// The file language equals the code exactly (case-sensitive); false without a language.
bool languageIs(const QString& fileLanguage, const QString& code);
bool languageIsNot(const QString& fileLanguage, const QString& code);
// The language puts a space in numbers and before currencies: fr, es, it, pt, nl, de, da, sv.
bool languageNeedsCurrencySpace(const QString& fileLanguage);
// The two tokens joined by a no-break space when they belong together (a Danish or German day
// and month; digit groups of a number in the number-spacing languages); else a null string.
QString nbspJoinedTokenForString(const QString& first, const QString& second, const QString& fileLanguage);

// The range (UTF-16 location and length) lies inside the text; a zero-length range at the very
// end is valid.
bool rangeIsValid(uint64_t location, uint64_t length, const QString& text);

// The abbreviations after which a full stop does not end a sentence.
bool isAbbreviation(const QString& lowerCaseWord);

// The integer median: 0 for none, the element for one, else the middle element of the sorted
// numbers, or the mean of the two middle ones truncated to an integer.
int64_t median(QList<double> numbers);

}  // namespace qbtext
