#include "model/QBText.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace qbtext {

namespace {

// Code points of a text with their UTF-16 positions; a lone surrogate stands for itself.
struct CodePoint {
  char32_t value;
  qsizetype offset;  // UTF-16 offset of the first unit
  qsizetype units;   // 1 or 2
};

QList<CodePoint> codePoints(const QString& text) {
  QList<CodePoint> out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size();) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      out.append({QChar::surrogateToUcs4(c, text.at(i + 1)), i, 2});
      i += 2;
    } else {
      out.append({c.unicode(), i, 1});
      i += 1;
    }
  }
  return out;
}

// The text trimmed at both ends of characters for which `in` holds.
template <typename Pred>
QString trimmed(const QString& text, Pred in) {
  if (text.isNull()) return QString();
  const QList<CodePoint> cps = codePoints(text);
  qsizetype first = 0;
  while (first < cps.size() && in(cps[first].value)) ++first;
  if (first == cps.size()) return QStringLiteral("");
  qsizetype last = cps.size() - 1;
  while (last > first && in(cps[last].value)) --last;
  const qsizetype from = cps[first].offset;
  const qsizetype to = cps[last].offset + cps[last].units;
  return text.mid(from, to - from);
}

// At least one character, and every character satisfies `in`.
template <typename Pred>
bool containsOnly(const QString& text, Pred in) {
  if (text.isEmpty()) return false;
  for (const CodePoint& cp : codePoints(text)) {
    if (!in(cp.value)) return false;
  }
  return true;
}

QSet<char32_t> setOf(const QString& list, bool caseFold) {
  QSet<char32_t> set;
  for (const CodePoint& cp : codePoints(list)) set.insert(caseFold ? QChar::toCaseFolded(cp.value) : cp.value);
  return set;
}

bool containsAny(const QString& text, const QString& list, bool caseFold) {
  if (list.isEmpty() || text.isEmpty()) return false;
  const QSet<char32_t> set = setOf(list, caseFold);
  for (const CodePoint& cp : codePoints(text)) {
    if (set.contains(caseFold ? QChar::toCaseFolded(cp.value) : cp.value)) return true;
  }
  return false;
}

// The trailing punctuation of a word: from its last character that is not whitespace or
// punctuation to the end. Empty when there is no such character or it is the first one.
// `letterEnd` receives the UTF-16 end of that character.
QString trailingTail(const QString& text, qsizetype* letterEnd = nullptr) {
  if (text.isEmpty()) return QString();
  const QList<CodePoint> cps = codePoints(text);
  qsizetype i = cps.size() - 1;
  while (i >= 0 && isWhitespaceOrPunctuation(cps[i].value)) --i;
  if (i <= 0) return QString();
  if (letterEnd) *letterEnd = cps[i].offset + cps[i].units;
  return text.mid(cps[i].offset);
}

bool isPunctuationOrSymbol(char32_t c) { return isPunctuation(c) || isSymbol(c); }
bool isPunctuationSymbolOrWhitespace(char32_t c) { return isPunctuation(c) || isSymbol(c) || isWhitespace(c); }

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
QString pausingOrStoppingMarks() { return QStringLiteral(u",.\u2026;:?!\u2013\u2014"); }
QString stoppingMarks() { return QStringLiteral(".?!"); }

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

bool isWhitespaceOrNewline(char32_t c) {
  if (isWhitespace(c)) return true;
  switch (c) {
    case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0085: case 0x2028: case 0x2029:
      return true;
    default:
      return false;
  }
}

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

QString trimWhitespaceAndPunctuation(const QString& text) { return trimmed(text, isWhitespaceOrPunctuation); }

bool containsCharacters(const QString& text, const QString& list) { return containsAny(text, list, true); }

bool containsPunctuationCharacters(const QString& text, const QString& list) { return containsAny(text, list, false); }

bool containsOnlyPunctuationOrSymbols(const QString& text) { return containsOnly(text, isPunctuationOrSymbol); }

bool containsOnlyPunctuationSymbolsOrWhitespace(const QString& text) {
  return containsOnly(text, isPunctuationSymbolOrWhitespace);
}

bool containsOnlyWhitespace(const QString& text) { return containsOnly(text, isWhitespace); }

bool hasClosingCharacters(const QString& text, const QString& list) {
  if (text.isEmpty() || list.isEmpty()) return false;
  const QList<CodePoint> cps = codePoints(text);
  return setOf(list, false).contains(cps.last().value);
}

bool hasClosingPunctuation(const QString& text) { return hasClosingCharacters(text, closingMarks()); }

bool hasPausingPunctuation(const QString& text) {
  return containsPunctuationCharacters(trailingTail(text), pausingMarks());
}

bool hasPausingOrStoppingPunctuation(const QString& text) {
  return containsPunctuationCharacters(trailingTail(text), pausingOrStoppingMarks());
}

bool hasStoppingPunctuation(const QString& text) {
  qsizetype letterEnd = 0;
  const QString tail = trailingTail(text, &letterEnd);
  if (!containsPunctuationCharacters(tail, stoppingMarks())) return false;
  if (containsPunctuationCharacters(tail, QStringLiteral("?!"))) return true;
  // A full stop only: it ends a sentence unless it closes a known abbreviation.
  const QString upToLetter = text.left(letterEnd);
  const QList<CodePoint> cps = codePoints(upToLetter);
  qsizetype pieceStart = 0;
  for (const CodePoint& cp : cps) {
    if (isWhitespaceOrNewline(cp.value)) pieceStart = cp.offset + cp.units;
  }
  const QString lastPiece = stripLeadingPunctuation(upToLetter.mid(pieceStart)).toLower();
  return !isAbbreviation(lastPiece);
}

QString stripLeadingPunctuation(const QString& text) {
  if (text.isEmpty()) return text;
  for (const CodePoint& cp : codePoints(text)) {
    if (!isWhitespaceOrPunctuation(cp.value)) return text.mid(cp.offset);
  }
  return QStringLiteral("");
}

QString stripTrailingPunctuation(const QString& text) {
  if (text.isEmpty()) return text;
  const QList<CodePoint> cps = codePoints(text);
  qsizetype i = cps.size() - 1;
  while (i > 0 && isWhitespaceOrPunctuation(cps[i].value)) --i;
  return text.left(cps[i].offset + cps[i].units);
}

QString extractLeadingPunctuation(const QString& word) {
  if (word.size() < 2) return QStringLiteral("");
  for (const CodePoint& cp : codePoints(word)) {
    if (!isPunctuationSymbolOrWhitespace(cp.value)) return word.left(cp.offset);
  }
  return word;
}

QString extractTrailingPunctuation(const QString& word) {
  if (word.size() < 2) return QStringLiteral("");
  const QList<CodePoint> cps = codePoints(word);
  for (qsizetype i = cps.size() - 1; i >= 0; --i) {
    if (!isPunctuationSymbolOrWhitespace(cps[i].value)) return word.mid(cps[i].offset + cps[i].units);
  }
  return word;
}

QString stripPunctuationSymbolsAndWhitespace(const QString& text) {
  return trimmed(text, isPunctuationSymbolOrWhitespace);
}

QString stripWhitespace(const QString& text) { return trimmed(text, isWhitespace); }

bool languageIs(const QString& fileLanguage, const QString& code) {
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

QString nbspJoinedTokenForString(const QString& first, const QString& second, const QString& fileLanguage) {
  if (first.isEmpty() || second.isEmpty()) return QString();
  static const QRegularExpression ordinalDay(QStringLiteral("^[0-9]+\\.$"));
  static const QRegularExpression groupedNumber(QStringLiteral(u"^[0-9]{1,3}(\u00A0[0-9]{3})*$"));
  static const QRegularExpression threeDigits(QStringLiteral("^[0-9]{3}(?![0-9])"));
  const QString joined = first + QChar(kNoBreakSpace) + second;
  if (const QSet<QString>* months = fileLanguage.isNull() ? nullptr : monthsFor(fileLanguage)) {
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
  if (location > size - length) return false;  // location + length > size, without wrapping
  if (length > 0 && location >= size) return false;
  return true;
}

bool isAbbreviation(const QString& lowerCaseWord) { return abbreviations().contains(lowerCaseWord); }

}  // namespace qbtext

int64_t median(QList<double> numbers) {
  const auto toInteger = [](double d) -> int64_t {
    const double t = std::trunc(d);
    if (!(t >= -9.2233720368547758e18 && t < 9.2233720368547758e18)) return 0;
    return static_cast<int64_t>(t);
  };
  if (numbers.isEmpty()) return 0;
  if (numbers.size() == 1) return toInteger(numbers.first());
  std::sort(numbers.begin(), numbers.end());
  const qsizetype mid = numbers.size() / 2;
  if (numbers.size() % 2 == 1) return toInteger(numbers[mid]);
  return toInteger((numbers[mid - 1] + numbers[mid]) / 2.0);
}
