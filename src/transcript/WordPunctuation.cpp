/*
 * Works out, on plain strings, the new text of a word when a mark is typed on it or a pair of
 * marks is put around a selection. The punctuating path splits the text into pieces, picks a
 * branch by the kind of mark and by how the text ends, and rebuilds the text from the pieces. The
 * wrapping path builds the opening side first and, for a single word, closes that same string, so
 * both marks land in one text. Nothing is remembered between calls.
 */
#include "transcript/WordPunctuation.h"

#include "model/QBText.h"

#include <algorithm>

namespace wordpunctuation {

namespace {

constexpr char16_t kNoBreakSpace = u'\u00A0';
constexpr char16_t kEmDash = u'\u2014';
const QString kSpacedEmDash = QStringLiteral(u" \u2014");

// The list ends at its zero character, so the null QChar that lastCharacter gives for an empty
// text is in no list and fails every mark test.
bool isIn(QChar c, const char16_t* list) {
  for (const char16_t* p = list; *p; ++p)
    if (c == QChar(*p)) return true;
  return false;
}

bool containsAny(const QString& text, bool (*test)(QChar)) { return std::any_of(text.begin(), text.end(), test); }

bool isSpace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

bool isFrenchSpacedMark(QChar c) { return isIn(c, u";:?!"); }

QChar lastCharacter(const QString& text) { return text.isEmpty() ? QChar() : text.back(); }

// The text without its final em dash and the space before it, when there is one.
QString withoutFinalDash(const QString& text) {
  // The callers have checked that the text ends in a dash, since the last character is cut unseen.
  // One space at most goes with it: "word —" and "word—" both give "word".
  QString rest = text.chopped(1);
  if (!rest.isEmpty() && isSpace(rest.back())) rest.chop(1);
  return rest;
}

struct QuoteMarks {
  QString opening;
  QString closing;
};

// The French marks bring their own no-break space, so callers add no spacing. The German ones
// point inwards, »Wort«, the reverse of the French.
QuoteMarks quoteMarks(Wrap wrap, const QString& language) {
  const bool single = wrap == Wrap::SingleQuotes;
  if (qbtext::languageIs(language, QStringLiteral("fr")))
    return single ? QuoteMarks{QStringLiteral(u"\u2039\u00A0"), QStringLiteral(u"\u00A0\u203A")}
                  : QuoteMarks{QStringLiteral(u"\u00AB\u00A0"), QStringLiteral(u"\u00A0\u00BB")};
  if (qbtext::languageIs(language, QStringLiteral("de")))
    return single ? QuoteMarks{QStringLiteral(u"\u203A"), QStringLiteral(u"\u2039")}
                  : QuoteMarks{QStringLiteral(u"\u00BB"), QStringLiteral(u"\u00AB")};
  return single ? QuoteMarks{QStringLiteral(u"\u2018"), QStringLiteral(u"\u2019")}
                : QuoteMarks{QStringLiteral(u"\u201C"), QStringLiteral(u"\u201D")};
}

// Quotes go around the final dash, and in Spanish around a final comma or full stop as well.
QString closeQuote(const QString& text, const QString& closing, const QString& language) {
  const QChar c = lastCharacter(text);
  // The dash comes back in its spaced form, so "word—" also ends as "word” —".
  if (c == QChar(kEmDash)) return withoutFinalDash(text) + closing + kSpacedEmDash;
  if (qbtext::languageIs(language, QStringLiteral("es")) && (c == u',' || c == u'.'))
    return text.chopped(1) + closing + c;
  return text + closing;
}

// The Spanish pair: an opening mark that replaces the other kind's, and a closing mark that
// replaces the final mark.
Wrapped wrapInSpanishMarks(bool question, const QString& first, const QString& last, bool oneWord) {
  const QChar opening = question ? QChar(u'\u00BF') : QChar(u'\u00A1');
  const QChar otherOpening = question ? QChar(u'\u00A1') : QChar(u'\u00BF');
  const QChar closing = question ? QChar(u'?') : QChar(u'!');

  Wrapped out;
  out.first = first;
  if (!(first.size() >= 2 && first.front() == opening)) {
    out.first = (first.size() >= 2 && first.front() == otherOpening ? first.mid(1) : first);
    out.first.prepend(opening);
    out.firstChanged = true;
  }
  // For one word the closing side continues from the text that already has its opening mark;
  // starting from `last` would lose it.
  QString end = oneWord ? out.first : last;
  const QChar c = lastCharacter(end);
  if (c == closing) {
    // The closing side needs no change here, so the wrap has nothing to do exactly when the
    // opening mark was there too.
    out.unchanged = !out.firstChanged;
    out.last = end;
    return out;
  }
  // The final mark gives way to the closing one. "hola," becomes "hola?" and the next word is to
  // be capitalised; "hola." becomes "hola?" with no such request.
  if (isReplaceableMark(c)) {
    end.chop(1);
    out.capitaliseNext = isPausingMark(c);
  } else if (c == QChar(kEmDash)) {
    end = withoutFinalDash(end);
  } else {
    out.capitaliseNext = true;
  }
  end += closing;
  if (oneWord) {
    out.first = end;
    out.firstChanged = true;
  } else {
    out.last = end;
    out.lastChanged = true;
  }
  return out;
}

}  // namespace

Pieces piecesOf(const QString& text) {
  const QString core = qbtext::trimWhitespaceAndPunctuation(text);
  if (text.size() <= 1) return {QString(), core, QString()};
  if (core.isEmpty()) return {QString(), QString(), text};
  // The core starts with a character trimming keeps, so it cannot start inside the leading piece.
  const qsizetype at = text.indexOf(core);
  // Joined in order the pieces give the text back, which punctuate relies on when it rebuilds a
  // word around one changed piece: "word.”" gives an empty leading piece, "word" and ".”".
  return {text.left(at), core, text.mid(at + core.size())};
}

bool isAcceptedMark(QChar c) { return isReplaceableMark(c) || isDash(c); }
bool isDash(QChar c) { return isIn(c, u"-\u2013\u2014"); }
bool isReplaceableMark(QChar c) { return isIn(c, u",.\u2026?!;:"); }
bool isStoppingMark(QChar c) { return isIn(c, u".?!"); }
bool isPausingMark(QChar c) { return isIn(c, u",;:"); }
bool isClosingQuote(QChar c) { return isIn(c, u"\u2019\u203A\u2039\u201D\u00BB\u00AB"); }

Punctuated punctuate(const QString& text, const QString& punctuation, const QString& language,
                     const QString& nextInRange) {
  Punctuated out;
  out.text = text;
  out.applied = punctuation;
  if (!containsAny(punctuation, isAcceptedMark)) return out;

  const Pieces pieces = piecesOf(text);
  // An empty text (its punctuation deleted) ends in no mark.
  const QChar c = lastCharacter(text);
  const bool german = qbtext::languageIs(language, QStringLiteral("de"));
  out.outcome = Punctuated::Outcome::Written;

  if (containsAny(punctuation, isDash)) {
    if (c == QChar(kEmDash)) {
      out.outcome = Punctuated::Outcome::Beep;
      return out;
    }
    if (isReplaceableMark(c)) {
      // The whole trailing piece gives way to the dash: "word." becomes "word —", and the next
      // word, no longer after a stop, is to be lowercase. A typed hyphen or en dash is written as
      // an em dash too.
      out.text = pieces.leading + pieces.core + kSpacedEmDash;
      if (containsAny(pieces.trailing, isStoppingMark)) out.next = NextWordCase::Lowercase;
    } else {
      out.text = text + kSpacedEmDash;
    }
    out.applied = kSpacedEmDash;
    if (german) out.next = NextWordCase::Unchanged;
    return out;
  }

  if (isClosingQuote(c) && (punctuation.contains(u';') || punctuation.contains(u':'))) {
    out.outcome = Punctuated::Outcome::Beep;
    return out;
  }
  QString mark = punctuation;
  const bool french = qbtext::languageIs(language, QStringLiteral("fr"));
  const bool frenchSpaced = french && containsAny(mark, isFrenchSpacedMark);
  // Redo hands back the mark as applied, already spaced, and the test on its first character keeps
  // it from gaining a second space. The German ellipsis below is matched whole, with the same
  // effect.
  if (frenchSpaced && !mark.startsWith(QChar(kNoBreakSpace))) mark.prepend(QChar(kNoBreakSpace));
  if (german && mark == QStringLiteral(u"\u2026")) mark.prepend(u' ');
  out.applied = mark;

  // The core is tested with the mark added, so "3" is looked up as "3." beside the next word. The
  // text itself stays as it was; the full stop travels in `applied`.
  if (mark == QStringLiteral(".") && !nextInRange.isNull() &&
      !qbtext::nbspJoinedTokenForString(pieces.core + mark, nextInRange, language).isNull()) {
    out.outcome = Punctuated::Outcome::OrdinalJoin;
    out.text = text;
    out.applied = mark + QChar(kNoBreakSpace);
    return out;
  }

  const bool stops = containsAny(mark, isStoppingMark);
  if (pieces.trailing.isEmpty()) {
    out.text = text + mark;
    if (stops) out.next = NextWordCase::Capitalise;
  } else if (c == QChar(kEmDash)) {
    // Dropping the trailing piece removes the dash and its space together: "word —" with a comma
    // becomes "word,".
    out.text = pieces.leading + pieces.core + mark;
    if (stops) out.next = NextWordCase::Capitalise;
  } else {
    QString trailing = pieces.trailing;
    qsizetype at = trailing.size() - 1;
    while (at >= 0 && !isReplaceableMark(trailing[at])) --at;
    if (at < 0) {
      // With no mark to replace, the new one goes inside whatever closes the word: "word”" with a
      // comma becomes "word,”".
      out.text = pieces.leading + pieces.core + mark + trailing;
    } else {
      const QChar replaced = trailing[at];
      // Only a replaced mark that ends the text affects the next word. "word," with a full stop
      // asks for a capital, "word." with a comma for lowercase, while "word.”" with a comma asks
      // for nothing.
      if (at == trailing.size() - 1) {
        if (isPausingMark(replaced) && stops) out.next = NextWordCase::Capitalise;
        if (isStoppingMark(replaced) && !stops) out.next = NextWordCase::Lowercase;
      }
      // In French the space before the old mark goes with it: the new mark brings its own.
      const bool withSpace = frenchSpaced && at > 0 && isSpace(trailing[at - 1]);
      // For "mot ?" with "!", two characters, the space and the old mark, are replaced by the new
      // mark and its space. Replacing one would leave two spaces.
      trailing.replace(withSpace ? at - 1 : at, withSpace ? 2 : 1, mark);
      out.text = pieces.leading + pieces.core + trailing;
    }
  }
  // German nouns keep their capital inside a sentence, so a lowercase request is dropped, as in
  // the dash branch; a capitalise request stands.
  if (german && out.next == NextWordCase::Lowercase) out.next = NextWordCase::Unchanged;
  return out;
}

std::optional<Wrap> wrapForPunctuation(const QString& punctuation) {
  const auto containsOneOf = [&](const char16_t* list) {
    return std::any_of(punctuation.begin(), punctuation.end(), [&](QChar c) { return isIn(c, list); });
  };
  // The first match wins for mixed input. Parentheses and quotes match anywhere in the
  // punctuation, the square bracket only when it is the whole of it, so "]" asks for no wrap.
  if (containsOneOf(u"()")) return Wrap::Parentheses;
  if (punctuation == QStringLiteral("[")) return Wrap::SquareBrackets;
  if (containsOneOf(u"\"\u201C\u201D\u00AB\u00BB")) return Wrap::DoubleQuotes;
  if (containsOneOf(u"'\u2018\u2019\u2039\u203A")) return Wrap::SingleQuotes;
  return std::nullopt;
}

QString actionNameForWrap(Wrap wrap, const QString& language) {
  // These languages must stay in step with the ones quoteMarks gives guillemets to, or the undo
  // name would not fit the marks.
  const bool guillemets =
      qbtext::languageIs(language, QStringLiteral("fr")) || qbtext::languageIs(language, QStringLiteral("de"));
  switch (wrap) {
    case Wrap::DoubleQuotes:
      return guillemets ? QStringLiteral("Wrap in Double Guillemets") : QStringLiteral("Wrap in Double Quotes");
    case Wrap::SingleQuotes:
      return guillemets ? QStringLiteral("Wrap in Single Guillemets") : QStringLiteral("Wrap in Single Quotes");
    case Wrap::Parentheses: return QStringLiteral("Wrap in Parentheses");
    case Wrap::SquareBrackets: return QStringLiteral("Wrap in Square Brackets");
    case Wrap::QuestionMarks: return QStringLiteral("Wrap in Question Marks");
    case Wrap::ExclamationMarks: return QStringLiteral("Wrap in Exclamation Marks");
  }
  return QString();
}

Wrapped wrap(Wrap wrap, const QString& first, const QString& last, bool oneWord, const QString& language) {
  if (wrap == Wrap::QuestionMarks || wrap == Wrap::ExclamationMarks)
    return wrapInSpanishMarks(wrap == Wrap::QuestionMarks, first, last, oneWord);

  const bool brackets = wrap == Wrap::Parentheses || wrap == Wrap::SquareBrackets;
  const QuoteMarks marks = brackets ? (wrap == Wrap::Parentheses ? QuoteMarks{QStringLiteral("("), QStringLiteral(")")}
                                                                     : QuoteMarks{QStringLiteral("["), QStringLiteral("]")})
                                    : quoteMarks(wrap, language);
  Wrapped out;
  out.first = marks.opening + first;
  out.firstChanged = true;
  // `last` is not read for one word, so the caller may pass a null string.
  const QString end = oneWord ? out.first : last;
  // A bracket keeps whatever ends the word inside it.
  const QString closed = brackets ? end + marks.closing : closeQuote(end, marks.closing, language);
  if (oneWord) {
    out.first = closed;
  } else {
    out.last = closed;
    out.lastChanged = true;
  }
  return out;
}

}  // namespace wordpunctuation
