// The text rules of the punctuation commands and the wraps, as tables of texts: a mark put on one
// word in each language, what it asks of the next word, and the six wraps of first and last words.

#include "transcript/WordPunctuation.h"

#include <gtest/gtest.h>

#include <ostream>

// Stands in the global namespace because QString does: gtest finds the overload by
// argument-dependent lookup, which would not look inside the unnamed namespace below. With it a
// failed comparison prints readable text instead of a run of separate characters.
inline void PrintTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }

namespace {

using namespace wordpunctuation;
using Outcome = Punctuated::Outcome;
using Next = NextWordCase;

// One call of punctuate with all that it must report. The texts stay plain UTF-16 literals until
// the loop converts them, so a null field can mean "not given" while an empty text is still a real
// input.
struct PunctuateCase {
  const char16_t* language;
  const char16_t* text;
  const char16_t* punctuation;
  const char16_t* next;  // the next word of the same range, or null
  Outcome outcome;
  // The same as text on Beep, Unchanged and OrdinalJoin; only Written rows expect a different
  // word.
  const char16_t* expected;
  // Asked for even when no next word is given: "word —" with a full stop and a null next still
  // expects Capitalise. The request is therefore no proof that such a word exists.
  Next nextCase;
  const char16_t* applied;  // null: the punctuation as given
};

// The final mark is replaced, not added to: "word." with a comma gives "word,". As the sentence no
// longer ends there, the English or French next word is asked to be lower case, while German asks
// for no change, since a capital there may belong to a noun. A new full stop asks for a capital,
// but not when it replaces another sentence end ("?!" to "?.") or when a closing mark stands
// behind it.
TEST(WordPunctuation, OneMarkOnOneWord) {
  // A comma or full stop goes inside a closing quote, so "word”" with a full stop gives "word.”",
  // but a semicolon or colon there is refused with Beep. A second dash is refused too. Replacing a
  // dash also takes away the space before it, "word —" to "word.", so no stray space is left
  // inside the word.
  const PunctuateCase cases[] = {
      {u"en", u"word", u".", u"next", Outcome::Written, u"word.", Next::Capitalise, nullptr},
      {u"en", u"word,", u".", u"next", Outcome::Written, u"word.", Next::Capitalise, nullptr},
      {u"en", u"word.", u",", u"Next", Outcome::Written, u"word,", Next::Lowercase, nullptr},
      {u"de", u"Wort.", u",", u"Next", Outcome::Written, u"Wort,", Next::Unchanged, nullptr},
      {u"en", u"word.\u201D", u",", nullptr, Outcome::Written, u"word,\u201D", Next::Unchanged, nullptr},
      {u"en", u"word\u201D", u".", nullptr, Outcome::Written, u"word.\u201D", Next::Unchanged, nullptr},
      {u"en", u"word\u201D", u";", nullptr, Outcome::Beep, u"word\u201D", Next::Unchanged, nullptr},
      {u"en", u"word\u00BB", u":", nullptr, Outcome::Beep, u"word\u00BB", Next::Unchanged, nullptr},
      // Dashes: a space and an em dash replace the final mark.
      {u"en", u"word", u"-", nullptr, Outcome::Written, u"word \u2014", Next::Unchanged, u" \u2014"},
      {u"en", u"word.", u"-", nullptr, Outcome::Written, u"word \u2014", Next::Lowercase, u" \u2014"},
      {u"de", u"Wort.", u"\u2013", nullptr, Outcome::Written, u"Wort \u2014", Next::Unchanged, u" \u2014"},
      {u"en", u"word \u2014", u"-", nullptr, Outcome::Beep, u"word \u2014", Next::Unchanged, nullptr},
      {u"en", u"word \u2014", u".", nullptr, Outcome::Written, u"word.", Next::Capitalise, nullptr},
      {u"en", u"$10,", u"-", nullptr, Outcome::Written, u"$10 \u2014", Next::Unchanged, u" \u2014"},
      {u"en", u"10\u20AC", u".", nullptr, Outcome::Written, u"10\u20AC.", Next::Capitalise, nullptr},
      {u"de", u"(Hallo,", u".", nullptr, Outcome::Written, u"(Hallo.", Next::Capitalise, nullptr},
      {u"en", u"?!", u".", nullptr, Outcome::Written, u"?.", Next::Unchanged, nullptr},
      // A mark behind closing marks is replaced in place and leaves the next word alone.
      {u"en", u"word?)", u"!", nullptr, Outcome::Written, u"word!)", Next::Unchanged, nullptr},
      // French: a no-break space before ; : ? !, never a second one.
      {u"fr", u"mot", u"?", nullptr, Outcome::Written, u"mot\u00A0?", Next::Capitalise, u"\u00A0?"},
      {u"fr", u"mot,", u";", nullptr, Outcome::Written, u"mot\u00A0;", Next::Unchanged, u"\u00A0;"},
      {u"fr", u"mot\u00A0?", u"!", nullptr, Outcome::Written, u"mot\u00A0!", Next::Unchanged, u"\u00A0!"},
      {u"fr", u"mot", u"\u00A0?", nullptr, Outcome::Written, u"mot\u00A0?", Next::Capitalise, u"\u00A0?"},
      {u"fr", u"mot.", u",", nullptr, Outcome::Written, u"mot,", Next::Lowercase, nullptr},
      {u"en", u"word ?", u"!", nullptr, Outcome::Written, u"word !", Next::Unchanged, nullptr},
      // German: a space before the ellipsis, once.
      {u"de", u"Wort", u"\u2026", nullptr, Outcome::Written, u"Wort \u2026", Next::Unchanged, u" \u2026"},
      {u"de", u"Wort", u" \u2026", nullptr, Outcome::Written, u"Wort \u2026", Next::Unchanged, u" \u2026"},
      {u"en", u"word", u"\u2026", nullptr, Outcome::Written, u"word\u2026", Next::Unchanged, nullptr},
      // A day and its month become one token.
      {u"de", u"3", u".", u"Januar", Outcome::OrdinalJoin, u"3", Next::Unchanged, u".\u00A0"},
      {u"de", u"3", u".", nullptr, Outcome::Written, u"3.", Next::Capitalise, nullptr},
      {u"de", u"3", u".", u"Hunde", Outcome::Written, u"3.", Next::Capitalise, nullptr},
      {u"en", u"3", u".", u"January", Outcome::Written, u"3.", Next::Capitalise, nullptr},
      // Nothing accepted, and a word whose punctuation was deleted.
      {u"en", u"word", u"x", nullptr, Outcome::Unchanged, u"word", Next::Unchanged, nullptr},
      {u"en", u"", u".", nullptr, Outcome::Written, u".", Next::Capitalise, nullptr},
      {u"en", u"", u"-", nullptr, Outcome::Written, u" \u2014", Next::Unchanged, u" \u2014"},
  };
  for (const PunctuateCase& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    // All rows share the expectations below, so without the trace a failure would not tell which
    // language, word and mark it came from.
    SCOPED_TRACE((QString::fromUtf16(c.language) + " " + text + " + " + QString::fromUtf16(c.punctuation)).toStdString());
    // A missing next word is passed as a null QString. The next word decides how a German number
    // is read: "3" with a full stop before "Januar" is OrdinalJoin, but before "Hunde", or before
    // nothing, it is an ordinary sentence end.
    const Punctuated out = punctuate(text, QString::fromUtf16(c.punctuation), QString::fromUtf16(c.language),
                                     c.next ? QString::fromUtf16(c.next) : QString());
    EXPECT_EQ(out.outcome, c.outcome);
    // For OrdinalJoin the text is still the bare "3". The full stop and its no-break space come
    // back in applied, and joining the two words is left to the caller.
    EXPECT_EQ(out.text, QString::fromUtf16(c.expected));
    EXPECT_EQ(out.next, c.nextCase);
    // French "?" on "mot" comes back as a no-break space plus "?", and a hyphen as a space plus an
    // em dash. A mark given with its spacing already in front comes back as it was, and so does a
    // refused one.
    EXPECT_EQ(out.applied, QString::fromUtf16(c.applied ? c.applied : c.punctuation));
  }
}

// What redo applies reproduces the first result: the spacing is not added twice.
TEST(WordPunctuation, AppliedPunctuationGivesTheSameTextAgain) {
  // One pair for each kind of adjustment: the French no-break space, the German space before the
  // ellipsis, the hyphen turned into a dash, and a full stop that needs none.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"fr", u"?"}, {u"fr", u";"}, {u"de", u"\u2026"}, {u"en", u"-"}, {u"en", u"."}};
  for (const auto& [language, mark] : cases) {
    const Punctuated once = punctuate("mot", QString::fromUtf16(mark), QString::fromUtf16(language), QString());
    // Starts again from the bare word, not from once.text, because redo runs after undo has taken
    // the mark away. For French "?" the first call reports a no-break space plus "?"; fed back in,
    // that must give one space before the mark, not two.
    const Punctuated again = punctuate("mot", once.applied, QString::fromUtf16(language), QString());
    EXPECT_EQ(again.text, once.text) << QString::fromUtf16(mark).toStdString();
    // The reported punctuation must also reproduce itself, or a second redo would start from a
    // different mark than the first.
    EXPECT_EQ(again.applied, once.applied);
  }
}

// Opening marks go to leading, final and closing marks with the space before them to trailing, and
// a hyphen inside a word stays in core. Text made only of marks has no core: "?!" is all trailing,
// while a lone "?" gives three empty pieces, so a caller cannot rebuild that one from its pieces.
TEST(WordPunctuation, PiecesGiveTheTextBack) {
  const struct {
    const char16_t* text;
    const char16_t* leading;
    const char16_t* core;
    const char16_t* trailing;
  } cases[] = {
      {u"(Hallo,", u"(", u"Hallo", u","},  {u"\u201Cword.\u201D", u"\u201C", u"word", u".\u201D"},
      {u"?!", u"", u"", u"?!"},            {u"?", u"", u"", u""},
      {u"a", u"", u"a", u""},              {u"mot\u00A0?", u"", u"mot", u"\u00A0?"},
      {u"well-known", u"", u"well-known", u""},
  };
  for (const auto& c : cases) {
    const Pieces pieces = piecesOf(QString::fromUtf16(c.text));
    EXPECT_EQ(pieces.leading, QString::fromUtf16(c.leading)) << QString::fromUtf16(c.text).toStdString();
    EXPECT_EQ(pieces.core, QString::fromUtf16(c.core)) << QString::fromUtf16(c.text).toStdString();
    EXPECT_EQ(pieces.trailing, QString::fromUtf16(c.trailing)) << QString::fromUtf16(c.text).toStdString();
  }
}

// Either parenthesis chooses the same wrap, and straight quotes, curly quotes and guillemets of
// one kind are treated alike. Square brackets differ: only the opening one wraps. An empty
// optional means that the mark starts no wrap, as with the full stop and the hyphen.
TEST(WordPunctuation, TypedMarksChooseTheirWrap) {
  const std::pair<const char16_t*, std::optional<Wrap>> cases[] = {
      {u"(", Wrap::Parentheses},   {u")", Wrap::Parentheses},      {u"[", Wrap::SquareBrackets},
      {u"]", std::nullopt},        {u"\"", Wrap::DoubleQuotes},    {u"\u00AB", Wrap::DoubleQuotes},
      {u"\u201D", Wrap::DoubleQuotes}, {u"'", Wrap::SingleQuotes}, {u"\u2039", Wrap::SingleQuotes},
      {u".", std::nullopt},        {u"-", std::nullopt},
  };
  for (const auto& [mark, expected] : cases)
    EXPECT_EQ(wrapForPunctuation(QString::fromUtf16(mark)), expected) << QString::fromUtf16(mark).toStdString();
}

// A run is described by its first and last word alone, because the words between them take no
// mark.
struct WrapCase {
  Wrap wrap;
  const char16_t* language;
  const char16_t* first;
  const char16_t* last;  // null: one word
  // For one word this carries both marks; for a longer run only the opening one.
  const char16_t* expectedFirst;
  const char16_t* expectedLast;
  // True where the wrap creates a new sentence end, as when "hora," or bare "hora" becomes
  // "hora?". False where the last word already ended in a full stop, another end mark or a dash,
  // and in the rows for quotes and brackets.
  bool capitaliseNext;
  // True only when both marks were there already. "Qué?" lacks the opening mark, so wrapping it
  // still counts as a change.
  bool unchanged;
};

// Quotes place the final mark by language: English keeps it inside ("hello,” with the comma before
// the quote), Spanish puts it outside, as in “hola”,. A final dash stays outside in either case
// and gets a space if it had none. Parentheses and square brackets enclose the whole word, dash
// and full stop included. French guillemets carry no-break spaces on their inner side; the German
// ones point inwards and carry none.
TEST(WordPunctuation, WrapsByLanguage) {
  // The Spanish wraps replace marks at both ends instead of stacking them: "¡Hola" wrapped as a
  // question gives "¿Hola?", and a final comma, full stop or dash gives way to the closing mark.
  const WrapCase cases[] = {
      {Wrap::DoubleQuotes, u"en", u"hello", nullptr, u"\u201Chello\u201D", nullptr, false, false},
      {Wrap::DoubleQuotes, u"en", u"hello", u"world.", u"\u201Chello", u"world.\u201D", false, false},
      {Wrap::DoubleQuotes, u"fr", u"bonjour", nullptr, u"\u00AB\u00A0bonjour\u00A0\u00BB", nullptr, false, false},
      {Wrap::SingleQuotes, u"fr", u"bonjour", nullptr, u"\u2039\u00A0bonjour\u00A0\u203A", nullptr, false, false},
      {Wrap::DoubleQuotes, u"de", u"Hallo", nullptr, u"\u00BBHallo\u00AB", nullptr, false, false},
      {Wrap::SingleQuotes, u"de", u"Hallo", nullptr, u"\u203AHallo\u2039", nullptr, false, false},
      {Wrap::SingleQuotes, u"en", u"it", nullptr, u"\u2018it\u2019", nullptr, false, false},
      {Wrap::DoubleQuotes, u"es", u"hola,", nullptr, u"\u201Chola\u201D,", nullptr, false, false},
      {Wrap::DoubleQuotes, u"es", u"dijo", u"hola.", u"\u201Cdijo", u"hola\u201D.", false, false},
      {Wrap::DoubleQuotes, u"en", u"hello,", nullptr, u"\u201Chello,\u201D", nullptr, false, false},
      {Wrap::DoubleQuotes, u"en", u"and", u"so \u2014", u"\u201Cand", u"so\u201D \u2014", false, false},
      {Wrap::DoubleQuotes, u"en", u"so\u2014", nullptr, u"\u201Cso\u201D \u2014", nullptr, false, false},
      {Wrap::DoubleQuotes, u"en", u"", nullptr, u"\u201C\u201D", nullptr, false, false},
      {Wrap::Parentheses, u"es", u"word.", nullptr, u"(word.)", nullptr, false, false},
      {Wrap::SquareBrackets, u"en", u"word \u2014", nullptr, u"[word \u2014]", nullptr, false, false},
      {Wrap::Parentheses, u"fr", u"un", u"deux", u"(un", u"deux)", false, false},
      // The Spanish marks.
      {Wrap::QuestionMarks, u"es", u"Qu\u00E9", u"hora,", u"\u00BFQu\u00E9", u"hora?", true, false},
      {Wrap::QuestionMarks, u"es", u"Qu\u00E9", u"hora.", u"\u00BFQu\u00E9", u"hora?", false, false},
      {Wrap::QuestionMarks, u"es", u"Qu\u00E9", u"hora", u"\u00BFQu\u00E9", u"hora?", true, false},
      {Wrap::QuestionMarks, u"es", u"Qu\u00E9", u"hora \u2014", u"\u00BFQu\u00E9", u"hora?", false, false},
      {Wrap::QuestionMarks, u"es", u"Qu\u00E9", u"hora!", u"\u00BFQu\u00E9", u"hora?", false, false},
      {Wrap::QuestionMarks, u"es", u"\u00A1Hola", nullptr, u"\u00BFHola?", nullptr, true, false},
      {Wrap::ExclamationMarks, u"es", u"\u00BFQu\u00E9", nullptr, u"\u00A1Qu\u00E9!", nullptr, true, false},
      {Wrap::ExclamationMarks, u"es", u"Qu\u00E9;", nullptr, u"\u00A1Qu\u00E9!", nullptr, true, false},
      {Wrap::ExclamationMarks, u"es", u"Qu\u00E9?", nullptr, u"\u00A1Qu\u00E9!", nullptr, false, false},
      {Wrap::QuestionMarks, u"es", u"\u00BFQu\u00E9?", nullptr, u"\u00BFQu\u00E9?", nullptr, false, true},
      {Wrap::QuestionMarks, u"es", u"Qu\u00E9?", nullptr, u"\u00BFQu\u00E9?", nullptr, false, false},
      {Wrap::QuestionMarks, u"es", u"\u00BFQu\u00E9", u"hora?", u"\u00BFQu\u00E9", u"hora?", false, true},
      {Wrap::QuestionMarks, u"es", u"Qu\u00E9", u"hora?", u"\u00BFQu\u00E9", u"hora?", false, false},
      {Wrap::QuestionMarks, u"es", u"", nullptr, u"\u00BF?", nullptr, true, false},
  };
  for (const WrapCase& c : cases) {
    // Passed on as a flag of its own, since with one word the closing mark must go on first and
    // last has no content to show.
    const bool oneWord = c.last == nullptr;
    SCOPED_TRACE((QString::fromUtf16(c.language) + " " + QString::fromUtf16(c.first) + " … " +
                   (oneWord ? QString() : QString::fromUtf16(c.last)))
                      .toStdString());
    const Wrapped out = wrap(c.wrap, QString::fromUtf16(c.first), oneWord ? QString() : QString::fromUtf16(c.last),
                             oneWord, QString::fromUtf16(c.language));
    EXPECT_EQ(out.unchanged, c.unchanged);
    EXPECT_EQ(out.first, QString::fromUtf16(c.expectedFirst));
    if (!oneWord) EXPECT_EQ(out.last, QString::fromUtf16(c.expectedLast));
    EXPECT_EQ(out.capitaliseNext, c.capitaliseNext);
  }
}

// The wording follows the marks the language uses: guillemets for French and German, quotes for
// Spanish and English. A tag with a region, such as "en-US", is accepted as well.
TEST(WordPunctuation, WrapActionNames) {
  EXPECT_EQ(actionNameForWrap(Wrap::DoubleQuotes, "fr"), "Wrap in Double Guillemets");
  EXPECT_EQ(actionNameForWrap(Wrap::SingleQuotes, "de"), "Wrap in Single Guillemets");
  EXPECT_EQ(actionNameForWrap(Wrap::DoubleQuotes, "es"), "Wrap in Double Quotes");
  EXPECT_EQ(actionNameForWrap(Wrap::SingleQuotes, "en-US"), "Wrap in Single Quotes");
}

}  // namespace
