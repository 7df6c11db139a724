/*
 * Classifies, trims and tests the text of words, and decides when two tokens belong together
 * around a no-break space. Everything rests on two readers that step through UTF-16 by whole code
 * points, and on character classes taken from Unicode categories; the generic trim and scan
 * helpers combine these. The pausing and stopping tests first cut the tail of a word from its last
 * letter, then look for marks in it, and a lone full stop is also checked against a list of
 * abbreviations. The range check and the median at the end stand apart from this.
 */
#include "model/QBText.h"

#include "model/StoredValues.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace qbtext {

// Needs 1 <= end <= size. A surrogate without its partner comes back as its own value with one
// unit, so a backward scan that continues at `offset` moves on even in malformed text.
CodePoint codePointBefore(const QString& text, qsizetype end) {
  const QChar c = text.at(end - 1);
  if (c.isLowSurrogate() && end >= 2 && text.at(end - 2).isHighSurrogate()) {
    return {QChar::surrogateToUcs4(text.at(end - 2), c), end - 2, 2};
  }
  return {c.unicode(), end - 1, 1};
}

// The forward counterpart, for 0 <= i < size. Callers advance by `units`, which is 2 for a
// surrogate pair, so they do not land in the middle of one.
CodePoint codePointAt(const QString& text, qsizetype i) {
  const QChar c = text.at(i);
  if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
    return {QChar::surrogateToUcs4(c, text.at(i + 1)), i, 2};
  }
  return {c.unicode(), i, 1};
}

namespace {

// The text trimmed at both ends of characters for which `in` holds.
template <typename Pred>
QString trimmed(const QString& text, Pred in) {
  // Null stays null, while text that is trimmed away completely becomes empty but not null, so
  // callers can tell the two apart.
  if (text.isNull()) return QString();
  qsizetype from = 0;
  while (from < text.size()) {
    const CodePoint cp = codePointAt(text, from);
    if (!in(cp.value)) break;
    from += cp.units;
  }
  if (from == text.size()) return QStringLiteral("");
  qsizetype to = text.size();
  // The scan above stopped at a character that is kept, so this one ends there at the latest and
  // `to` stays above `from`.
  while (to > from) {
    const CodePoint cp = codePointBefore(text, to);
    if (!in(cp.value)) break;
    to = cp.offset;
  }
  if (from == 0 && to == text.size()) return text;
  return text.mid(from, to - from);
}

// At least one character, and every character satisfies `in`.
template <typename Pred>
bool containsOnly(const QString& text, Pred in) {
  // Without this test the loop would not run and empty text would pass as containing only the
  // wanted characters.
  if (text.isEmpty()) return false;
  for (qsizetype i = 0; i < text.size();) {
    const CodePoint cp = codePointAt(text, i);
    if (!in(cp.value)) return false;
    i += cp.units;
  }
  return true;
}

// Whether `c` is one of the characters of `list` (lists are short: a plain scan).
bool inList(char32_t c, const QString& list, bool caseFold) {
  // Both sides are folded, here and in the loop, so the case used in `list` does not matter when
  // `caseFold` is set.
  const char32_t wanted = caseFold ? QChar::toCaseFolded(c) : c;
  for (qsizetype i = 0; i < list.size();) {
    const CodePoint cp = codePointAt(list, i);
    if ((caseFold ? QChar::toCaseFolded(cp.value) : cp.value) == wanted) return true;
    i += cp.units;
  }
  return false;
}

bool containsAny(const QString& text, const QString& list, bool caseFold) {
  if (list.isEmpty() || text.isEmpty()) return false;
  for (qsizetype i = 0; i < text.size();) {
    const CodePoint cp = codePointAt(text, i);
    if (inList(cp.value, list, caseFold)) return true;
    i += cp.units;
  }
  return false;
}

// The trailing punctuation of a word: from its last character that is not whitespace or
// punctuation to the end. Empty when there is no such character or it is the first one.
// `letterEnd` receives the UTF-16 end of that character.
QString trailingTail(const QString& text, qsizetype* letterEnd = nullptr) {
  qsizetype end = text.size();
  while (end > 0) {
    const CodePoint cp = codePointBefore(text, end);
    if (!isWhitespaceOrPunctuation(cp.value)) {
      // For "Hi?!" the last letter is "i" at offset 1, so the tail is "i?!" and `letterEnd` is 2.
      // For "I?" the letter sits at offset 0: the tail is empty and `letterEnd` is left as the
      // caller set it. Symbols are not punctuation here, so a "$" also stops the scan.
      if (cp.offset == 0) return QString();  // the letter is the first character
      if (letterEnd) *letterEnd = cp.offset + cp.units;
      return text.mid(cp.offset);
    }
    end = cp.offset;
  }
  return QString();
}

bool isPunctuationOrSymbol(char32_t c) { return isPunctuation(c) || isSymbol(c); }
bool isPunctuationSymbolOrWhitespace(char32_t c) { return isPunctuation(c) || isSymbol(c) || isWhitespace(c); }

// Entries are lower case and lack their final full stop, because the lookup in
// hasStoppingPunctuation cuts the word after its last letter and lowers it. Inner stops stay, as
// in "t.ex". A new entry must have the same form or it will not be found.
const QSet<QString>& abbreviations() {
  static const QSet<QString> set = {
      QStringLiteral("mr"),    QStringLiteral("mrs"),    QStringLiteral("ms"),    QStringLiteral("dr"),
      QStringLiteral("prof"),  QStringLiteral("st"),     QStringLiteral("mt"),    QStringLiteral("rev"),
      QStringLiteral("sgt"),   QStringLiteral("capt"),   QStringLiteral("lt"),    QStringLiteral("col"),
      QStringLiteral("gen"),   QStringLiteral("hon"),    QStringLiteral("sr"),    QStringLiteral("sra"),
      QStringLiteral("dra"),   QStringLiteral("ud"),     QStringLiteral("uds"),   QStringLiteral("lic"),
      QStringLiteral("ing"),   QStringLiteral("eng"),    QStringLiteral("exmo"),  QStringLiteral("dhr"),
      QStringLiteral("mevr"),  QStringLiteral("bijv"),   QStringLiteral("nr"),    QStringLiteral("sig"),
      QStringLiteral("dott"),  QStringLiteral("avv"),    QStringLiteral("hr"),    QStringLiteral("fr"),
      QStringLiteral("str"),   QStringLiteral("bzw"),    QStringLiteral("ca"),    QStringLiteral("frk"),
      QStringLiteral("kl"),    QStringLiteral("bl.a"),   QStringLiteral("f.eks"), QStringLiteral("dvs"),
      QStringLiteral("pga"),   QStringLiteral("jf"),     QStringLiteral("mht"),   QStringLiteral("t.ex"),
      QStringLiteral("s.k"),   QStringLiteral("fr.o.m"), QStringLiteral("t.o.m"),
  };
  return set;
}

// The sets are function statics, so the returned pointer stays valid after the call. Null means
// that the language has no month rule. Names are lower case, to match the lowered token they are
// compared with.
const QSet<QString>* monthsFor(const QString& language) {
  static const QSet<QString> da = {
      QStringLiteral("januar"),    QStringLiteral("februar"), QStringLiteral("marts"),    QStringLiteral("april"),
      QStringLiteral("maj"),       QStringLiteral("juni"),    QStringLiteral("juli"),     QStringLiteral("august"),
      QStringLiteral("september"), QStringLiteral("oktober"), QStringLiteral("november"), QStringLiteral("december"),
  };
  static const QSet<QString> de = {
      QStringLiteral("januar"),    QStringLiteral("februar"), QStringLiteral("m\u00e4rz"), QStringLiteral("april"),
      QStringLiteral("mai"),       QStringLiteral("juni"),    QStringLiteral("juli"),      QStringLiteral("august"),
      QStringLiteral("september"), QStringLiteral("oktober"), QStringLiteral("november"),  QStringLiteral("dezember"),
  };
  if (language == QLatin1String("da")) return &da;
  if (language == QLatin1String("de")) return &de;
  return nullptr;
}

constexpr char16_t kNoBreakSpace = 0x00A0;

}  // namespace

QString closingMarks() { return QStringLiteral(u"\u2018\u2019\u201D\u2039\u203A\u00AB\u00BB)]"); }
QString pausingMarks() { return QStringLiteral(u",\u2026;:\u2013\u2014"); }
// The union of the pausing and the stopping marks; a mark added to either of those lists has to be
// added here too.
QString pausingOrStoppingMarks() { return QStringLiteral(u",.\u2026;:?!\u2013\u2014"); }
QString stoppingMarks() { return QStringLiteral(".?!"); }

// The space category includes the no-break space, so a token joined with one still splits or trims
// there. Line breaks are control or separator characters outside it and do not count.
bool isWhitespace(char32_t c) { return c == U'\t' || QChar::category(c) == QChar::Separator_Space; }

bool isPunctuation(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
      return true;
    default:
      return false;
  }
}

bool isSymbol(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
      return true;
    default:
      return false;
  }
}

bool isWhitespaceOrPunctuation(char32_t c) { return isWhitespace(c) || isPunctuation(c); }

// Adds the line breaks that isWhitespace leaves out: line feed, vertical tab, form feed, carriage
// return, next line, and the line and paragraph separators.
bool isWhitespaceOrNewline(char32_t c) {
  if (isWhitespace(c)) return true;
  switch (c) {
    case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0085: case 0x2028: case 0x2029:
      return true;
    default:
      return false;
  }
}

// Combining marks count as well, so a letter written as a base character plus an accent is
// alphanumeric throughout.
bool isAlphanumeric(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
      return true;
    default:
      return false;
  }
}

// Symbols survive this trim: "($5)," becomes "$5". stripPunctuationSymbolsAndWhitespace takes them
// off too and leaves "5".
QString trimWhitespaceAndPunctuation(const QString& text) { return trimmed(text, isWhitespaceOrPunctuation); }

bool containsCharacters(const QString& text, const QString& list) { return containsAny(text, list, true); }

// Compares exactly, without the case folding of containsCharacters.
bool containsPunctuationCharacters(const QString& text, const QString& list) { return containsAny(text, list, false); }

bool containsOnlyPunctuationOrSymbols(const QString& text) { return containsOnly(text, isPunctuationOrSymbol); }

bool containsOnlyPunctuationSymbolsOrWhitespace(const QString& text) {
  return containsOnly(text, isPunctuationSymbolOrWhitespace);
}

bool containsOnlyWhitespace(const QString& text) { return containsOnly(text, isWhitespace); }

// Looks at the last code point alone, so a closing mark followed by a space or a full stop is not
// found.
bool hasClosingCharacters(const QString& text, const QString& list) {
  if (text.isEmpty() || list.isEmpty()) return false;
  return inList(codePointBefore(text, text.size()).value, list, false);
}

bool hasClosingPunctuation(const QString& text) { return hasClosingCharacters(text, closingMarks()); }

// The tail begins with the letter itself, which does no harm: it is not punctuation, so it cannot
// equal one of the marks. Marks before the last letter, as in "1,000", are outside the tail.
bool hasPausingPunctuation(const QString& text) {
  return containsPunctuationCharacters(trailingTail(text), pausingMarks());
}

bool hasPausingOrStoppingPunctuation(const QString& text) {
  return containsPunctuationCharacters(trailingTail(text), pausingOrStoppingMarks());
}

// For "Mr." the tail is "r." and `letterEnd` is 2, so the piece looked up is "mr", a known
// abbreviation, and the answer is false. For "end." the piece "end" is unknown and the answer is
// true.
bool hasStoppingPunctuation(const QString& text) {
  qsizetype letterEnd = 0;
  const QString tail = trailingTail(text, &letterEnd);
  if (!containsPunctuationCharacters(tail, stoppingMarks())) return false;
  // A question or exclamation mark settles it before the abbreviation lookup, so "Dr.?" does end a
  // sentence.
  if (containsPunctuationCharacters(tail, QStringLiteral("?!"))) return true;
  // A full stop only: it ends a sentence unless it closes a known abbreviation.
  const QString upToLetter = text.left(letterEnd);
  qsizetype pieceStart = upToLetter.size();
  // Walks back to the last whitespace, so that of several words in one text, as in "said Dr.",
  // just the final one is looked up.
  while (pieceStart > 0) {
    const CodePoint cp = codePointBefore(upToLetter, pieceStart);
    if (isWhitespaceOrNewline(cp.value)) break;
    pieceStart = cp.offset;
  }
  // Opening marks would hide the abbreviation: "(Dr" has to become "dr" to match.
  const QString lastPiece = stripLeadingPunctuation(upToLetter.mid(pieceStart)).toLower();
  return !isAbbreviation(lastPiece);
}

QString stripLeadingPunctuation(const QString& text) {
  if (text.isEmpty()) return text;
  for (qsizetype i = 0; i < text.size();) {
    const CodePoint cp = codePointAt(text, i);
    if (!isWhitespaceOrPunctuation(cp.value)) return i == 0 ? text : text.mid(i);
    i += cp.units;
  }
  return QStringLiteral("");
}

// Unlike the leading version, this keeps the first character whatever it is: "..." gives "." here
// but an empty string there.
QString stripTrailingPunctuation(const QString& text) {
  if (text.isEmpty()) return text;
  qsizetype end = text.size();
  while (end > 0) {
    const CodePoint cp = codePointBefore(text, end);
    if (cp.offset == 0 || !isWhitespaceOrPunctuation(cp.value)) break;
    end = cp.offset;
  }
  return text.left(end);
}

// A single code unit counts as having no leading part, even when it is a mark. A longer word made
// up of nothing but punctuation, symbols or whitespace is returned whole, and the trailing version
// does the same, so for "--" the two results overlap instead of dividing the word.
QString extractLeadingPunctuation(const QString& word) {
  if (word.size() < 2) return QStringLiteral("");
  for (qsizetype i = 0; i < word.size();) {
    const CodePoint cp = codePointAt(word, i);
    if (!isPunctuationSymbolOrWhitespace(cp.value)) return i == 0 ? QStringLiteral("") : word.left(i);
    i += cp.units;
  }
  return word;
}

QString extractTrailingPunctuation(const QString& word) {
  if (word.size() < 2) return QStringLiteral("");
  for (qsizetype end = word.size(); end > 0;) {
    const CodePoint cp = codePointBefore(word, end);
    // `end` still lies behind the character that stopped the scan, so for "Hi?!" it is 2 and the
    // result is "?!".
    if (!isPunctuationSymbolOrWhitespace(cp.value)) return end == word.size() ? QStringLiteral("") : word.mid(end);
    end = cp.offset;
  }
  return word;
}

QString stripPunctuationSymbolsAndWhitespace(const QString& text) {
  return trimmed(text, isPunctuationSymbolOrWhitespace);
}

QString stripWhitespace(const QString& text) { return trimmed(text, isWhitespace); }

bool languageIs(const QString& fileLanguage, const QString& code) {
  // Qt treats a null and an empty string as equal, so the null test keeps an unset language from
  // matching an empty code.
  return !fileLanguage.isNull() && fileLanguage == code;
}

bool languageIsNot(const QString& fileLanguage, const QString& code) { return !languageIs(fileLanguage, code); }

bool languageNeedsCurrencySpace(const QString& fileLanguage) {
  static const QSet<QString> languages = {
      QStringLiteral("fr"), QStringLiteral("es"), QStringLiteral("it"), QStringLiteral("pt"),
      QStringLiteral("nl"), QStringLiteral("de"), QStringLiteral("da"), QStringLiteral("sv"),
  };
  return !fileLanguage.isNull() && languages.contains(fileLanguage);
}

// Returns the joined token, or null when the pair should stay separate. Two rules can join: a day
// and a month, as "3." and "März" in "de", and digit groups, as "1" and "000" in a language that
// languageNeedsCurrencySpace accepts.
QString nbspJoinedTokenForString(const QString& first, const QString& second, const QString& fileLanguage) {
  if (first.isEmpty() || second.isEmpty()) return QString();
  static const QRegularExpression ordinalDay(QStringLiteral("^[0-9]+\\.$"));
  // Accepts a number that was already joined, so "1", "000" and "000" can grow into one token over
  // two calls.
  static const QRegularExpression groupedNumber(QStringLiteral(u"^[0-9]{1,3}(\u00A0[0-9]{3})*$"));
  // The lookahead refuses a fourth digit: "000," continues a number, "0005" does not.
  static const QRegularExpression threeDigits(QStringLiteral("^[0-9]{3}(?![0-9])"));
  const QString joined = first + QChar(kNoBreakSpace) + second;
  if (const QSet<QString>* months = fileLanguage.isNull() ? nullptr : monthsFor(fileLanguage)) {
    // The second token is trimmed and lowered for the lookup alone; the joined text keeps its case
    // and marks.
    if (ordinalDay.match(first).hasMatch() && months->contains(trimWhitespaceAndPunctuation(second).toLower())) {
      return joined;
    }
  }
  if (languageNeedsCurrencySpace(fileLanguage) && groupedNumber.match(first).hasMatch() &&
      threeDigits.match(second).hasMatch()) {
    return joined;
  }
  return QString();
}

bool rangeIsValid(uint64_t location, uint64_t length, const QString& text) {
  const uint64_t size = static_cast<uint64_t>(text.size());
  if (length > size) return false;
  // The subtraction cannot wrap because the line above ruled out a longer length. For "abc",
  // location 3 with length 0 passes as an empty range at the end, while location 3 with length 1
  // fails, as 3 > 2.
  if (location > size - length) return false;  // location + length > size, without wrapping
  if (length > 0 && location >= size) return false;
  return true;
}

// Expects lower case and no final full stop: "dr" is found, "Dr" and "dr." are not.
bool isAbbreviation(const QString& lowerCaseWord) { return abbreviations().contains(lowerCaseWord); }

// The list is taken by value because it is sorted here; the caller's order is untouched. An even
// count averages the middle two: 9, 1, 5, 3 sorts to 1, 3, 5, 9 and gives (3 + 5) / 2 = 4. An
// empty list gives 0, as does a result for which the conversion yields no value.
int64_t median(QList<double> numbers) {
  const auto toInteger = [](double d) { return storedvalues::int64FromDouble(d).value_or(0); };
  if (numbers.isEmpty()) return 0;
  if (numbers.size() == 1) return toInteger(numbers.first());
  std::sort(numbers.begin(), numbers.end());
  const qsizetype mid = numbers.size() / 2;
  if (numbers.size() % 2 == 1) return toInteger(numbers[mid]);
  return toInteger((numbers[mid - 1] + numbers[mid]) / 2.0);
}

}  // namespace qbtext
