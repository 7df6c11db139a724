/*
 * Pins down how the text helpers sort characters into punctuation, symbols and whitespace, and
 * what follows from that for word endings, stripping, extraction and joining. Word endings and
 * stripping run from tables through parameterized tests, the rest through direct calls. The tests
 * share no state and need no order. Many rows use emoji or other non-ASCII characters, because the
 * helpers must work on whole code points and not on UTF-16 units. Median, language, range and
 * colour helpers are checked here too.
 */
#include "model/QBColor.h"
#include "model/QBText.h"

#include <gtest/gtest.h>

using namespace qbtext;

namespace {

// No length is passed, so fromUtf16 reads up to the terminating zero; a literal with an embedded
// zero would be cut short.
QString u(const char16_t* s) { return QString::fromUtf16(s); }

// The third answer needs its own column because it is not simply the first two joined by "or":
// "Mr." is neither stopping nor pausing, yet counts as pausing or stopping.
struct EndingCase {
  const char16_t* text;
  bool stopping;
  bool pausing;
  bool pausingOrStopping;
};

class WordEndingTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(WordEndingTest, ReadsTheTrailingPunctuation) {
  const EndingCase& c = GetParam();
  const QString text = u(c.text);
  EXPECT_EQ(hasStoppingPunctuation(text), c.stopping) << text.toStdString();
  EXPECT_EQ(hasPausingPunctuation(text), c.pausing) << text.toStdString();
  EXPECT_EQ(hasPausingOrStoppingPunctuation(text), c.pausingOrStopping) << text.toStdString();
}

// Several rows come in pairs that mark a border. "a," gives nothing while "an," pauses, and "I."
// gives nothing while "it." stops, because the letter before the mark must not be the first
// character. "Mr." and "mr.?" show that an abbreviation cancels only the full stop.
INSTANTIATE_TEST_SUITE_P(
    Cases, WordEndingTest,
    ::testing::Values(EndingCase{u"end.", true, false, true},
                      EndingCase{u"end?", true, false, true},
                      EndingCase{u"end!\u201D", true, false, true},
                      EndingCase{u"Mr.", false, false, true},       // abbreviation
                      EndingCase{u"mr.?", true, false, true},       // a question mark always ends
                      EndingCase{u"bl.a.", false, false, true},     // abbreviation with a dot inside
                      EndingCase{u"t.ex.", false, false, true},
                      EndingCase{u"(Dr.", false, false, true},      // leading punctuation is stripped
                      EndingCase{u"U.S.", true, false, true},
                      EndingCase{u"etc.", true, false, true},
                      EndingCase{u"word.)", true, false, true},     // the bracket is part of the tail
                      EndingCase{u"I.", false, false, false},       // the letter is the first character
                      EndingCase{u"a,", false, false, false},
                      EndingCase{u"it.", true, false, true},
                      EndingCase{u"an,", false, true, true},
                      EndingCase{u"...", false, false, false},      // no letter at all
                      EndingCase{u"", false, false, false},
                      EndingCase{u"well,", false, true, true},
                      EndingCase{u"so\u2014", false, true, true},
                      EndingCase{u"wait\u2026", false, true, true},
                      EndingCase{u"word", false, false, false},
                      EndingCase{u"\U0001F600\U0001F600.", true, false, true}));  // emoji are not punctuation

// Only the piece after the last space or line break is compared with the abbreviations. "Mr.
// Smith." therefore stops: its last piece is "Smith", and the earlier "Mr." has no say.
TEST(WordEnding, AbbreviationIsTheLastPieceBeforeTheStop) {
  EXPECT_FALSE(hasStoppingPunctuation(QStringLiteral("see Mr.")));
  EXPECT_FALSE(hasStoppingPunctuation(QStringLiteral("line\nDr.")));
  EXPECT_TRUE(hasStoppingPunctuation(QStringLiteral("Mr. Smith.")));
}

// Both expected results start from the same text; the two strips are not applied one after the
// other.
struct StripCase {
  const char16_t* text;
  const char16_t* withoutTrailing;
  const char16_t* withoutLeading;
};

class StripPunctuationTest : public ::testing::TestWithParam<StripCase> {};

// Only the trailing strip keeps the first character: "..." becomes "." there, but the leading
// strip empties it. Symbols are not stripped, so "$5," keeps its "$" at the front, while
// whitespace at the end goes together with the punctuation, as in "? ".
TEST_P(StripPunctuationTest, StripsRunsButKeepsTheFirstCharacter) {
  const StripCase& c = GetParam();
  EXPECT_EQ(stripTrailingPunctuation(u(c.text)), u(c.withoutTrailing));
  EXPECT_EQ(stripLeadingPunctuation(u(c.text)), u(c.withoutLeading));
}

INSTANTIATE_TEST_SUITE_P(Cases, StripPunctuationTest,
                         ::testing::Values(StripCase{u"word...", u"word", u"word..."},
                                           StripCase{u"a,", u"a", u"a,"},
                                           StripCase{u"...", u".", u""},
                                           StripCase{u".", u".", u""},
                                           StripCase{u"x", u"x", u"x"},
                                           StripCase{u"", u"", u""},
                                           StripCase{u"\u00BFQu\u00E9? ", u"\u00BFQu\u00E9", u"Qu\u00E9? "},
                                           StripCase{u"$5,", u"$5", u"$5,"}));

// Extraction also takes symbols, which the strip functions above leave in place, so "$5" gives
// "$". QString compares null and empty as equal, so the "" expectations accept either.
TEST(ExtractPunctuation, LeadingAndTrailingRunsOfPunctuationSymbolsAndWhitespace) {
  EXPECT_EQ(extractLeadingPunctuation(u(u"\u00BFQu\u00E9")), u(u"\u00BF"));
  EXPECT_EQ(extractLeadingPunctuation(QStringLiteral("$5")), QStringLiteral("$"));
  EXPECT_EQ(extractLeadingPunctuation(QStringLiteral("a")), QStringLiteral(""));
  EXPECT_EQ(extractLeadingPunctuation(QStringLiteral("-")), QStringLiteral(""));  // too short
  // From two characters on, a text made up of nothing but punctuation is returned whole, both as
  // its leading and as its trailing run.
  EXPECT_EQ(extractLeadingPunctuation(QStringLiteral("--")), QStringLiteral("--"));
  EXPECT_EQ(extractLeadingPunctuation(QStringLiteral("ab,")), QStringLiteral(""));
  EXPECT_EQ(extractTrailingPunctuation(u(u"yes!\u201D")), u(u"!\u201D"));
  EXPECT_EQ(extractTrailingPunctuation(QStringLiteral("--")), QStringLiteral("--"));
  EXPECT_EQ(extractTrailingPunctuation(QStringLiteral("ab")), QStringLiteral(""));
  EXPECT_EQ(extractTrailingPunctuation(QStringLiteral("!")), QStringLiteral(""));
  // An emoji is one symbol of two UTF-16 units.
  EXPECT_EQ(extractLeadingPunctuation(u(u"\U0001F600hi")), u(u"\U0001F600"));
  // The text has four UTF-16 units and the cut must fall before the third. Walking back by single
  // units could split the surrogate pair.
  EXPECT_EQ(extractTrailingPunctuation(u(u"hi\U0001F600")), u(u"\U0001F600"));
}

TEST(StripAndTrim, PunctuationSymbolsAndWhitespace) {
  // The runs at both ends mix all three classes, so stripping one class after another in a single
  // pass would leave something behind.
  EXPECT_EQ(stripPunctuationSymbolsAndWhitespace(u(u" \u201C$5\u20AC!\u201D ")), QStringLiteral("5"));
  // Nothing is kept back here, unlike in stripTrailingPunctuation, which leaves the first
  // character.
  EXPECT_EQ(stripPunctuationSymbolsAndWhitespace(QStringLiteral("+-")), QStringLiteral(""));
  // The inner space stays, and the no-break space counts as whitespace.
  EXPECT_EQ(stripWhitespace(u(u"\t a b\u00A0 ")), QStringLiteral("a b"));
  EXPECT_EQ(stripWhitespace(QStringLiteral("\na\n")), QStringLiteral("\na\n"));  // line breaks stay
}

TEST(CharacterClasses, PerCodePoint) {
  EXPECT_TRUE(isWhitespace(U' '));
  EXPECT_TRUE(isWhitespace(U'\t'));
  EXPECT_TRUE(isWhitespace(0x00A0));
  EXPECT_TRUE(isWhitespace(0x2009));
  // A line break is outside the whitespace class. That is why stripWhitespace leaves it in place
  // and containsOnlyWhitespace refuses it.
  EXPECT_FALSE(isWhitespace(U'\n'));
  EXPECT_TRUE(isPunctuation(U'_'));
  EXPECT_TRUE(isPunctuation(0x00BF));
  // "$" is a symbol and not punctuation, which is what lets it survive the punctuation strips.
  EXPECT_FALSE(isPunctuation(U'$'));
  EXPECT_TRUE(isSymbol(U'$'));
  EXPECT_TRUE(isSymbol(U'+'));
  EXPECT_TRUE(isSymbol(0x20AC));
  EXPECT_TRUE(isSymbol(0x1F600));  // an emoji, decoded from its surrogate pair
  EXPECT_FALSE(isSymbol(U'a'));
}

// An empty text gives false in these checks, although it holds no character that breaks the rule.
// Callers that want to accept empty text have to test for it themselves.
TEST(ContainsOnly, NeedsAtLeastOneCharacterOfTheClass) {
  EXPECT_FALSE(containsOnlyWhitespace(QStringLiteral("")));
  EXPECT_FALSE(containsOnlyWhitespace(QStringLiteral("\n")));
  EXPECT_TRUE(containsOnlyWhitespace(QStringLiteral(" \t")));
  EXPECT_TRUE(containsOnlyPunctuationOrSymbols(u(u"\U0001F600!")));
  EXPECT_FALSE(containsOnlyPunctuationOrSymbols(QStringLiteral("! !")));  // whitespace is another class
  EXPECT_FALSE(containsOnlyPunctuationOrSymbols(QStringLiteral("")));
  EXPECT_TRUE(containsOnlyPunctuationSymbolsOrWhitespace(QStringLiteral("! $")));
  EXPECT_FALSE(containsOnlyPunctuationSymbolsOrWhitespace(QStringLiteral("!a")));
}

TEST(ContainsCharacters, TestsMembershipOfPlainCharacterLists) {
  EXPECT_TRUE(containsCharacters(QStringLiteral("Hello"), QStringLiteral("xh")));  // case-folded
  // The punctuation variant compares exactly, without case folding: "h" does not match "H", but
  // the "H" in the next list does.
  EXPECT_FALSE(containsPunctuationCharacters(QStringLiteral("Hello"), QStringLiteral("xh")));
  EXPECT_TRUE(containsPunctuationCharacters(QStringLiteral("Hello"), QStringLiteral("xH")));
  EXPECT_TRUE(containsCharacters(u(u"STRA\u1E9E"), u(u"\u00DF")));  // capital sharp s folds to ß
  // A null list and an empty list both match nothing.
  EXPECT_FALSE(containsCharacters(QStringLiteral("abc"), QString()));
  EXPECT_FALSE(containsCharacters(QStringLiteral("abc"), QStringLiteral("")));
  // Lists that would break a pattern character class are plain sets here.
  EXPECT_TRUE(containsCharacters(QStringLiteral("a]b"), QStringLiteral("]")));
  // After C++ escaping, the text holds one backslash and the list is that one backslash.
  EXPECT_TRUE(containsCharacters(QStringLiteral("a\\b"), QStringLiteral("\\")));
  // The caret is an ordinary member and does not negate. Read as the pattern class [^x], this list
  // would match the "a" in "abc".
  EXPECT_FALSE(containsCharacters(QStringLiteral("abc"), QStringLiteral("^x")));
  EXPECT_TRUE(containsCharacters(QStringLiteral("a^"), QStringLiteral("^x")));
  EXPECT_FALSE(containsCharacters(QStringLiteral("b"), QStringLiteral("a-c")));  // no ranges
  EXPECT_TRUE(containsCharacters(u(u"x\u2013y"), u(u"-\u2013\u2014")));
  EXPECT_TRUE(containsCharacters(u(u"\U0001F600"), u(u"\U0001F600")));
  // U+1F600 is D83D DE00 and U+1F601 is D83D DE01, so comparing unit by unit would find the shared
  // D83D and wrongly match.
  EXPECT_FALSE(containsCharacters(u(u"\U0001F601"), u(u"\U0001F600")));  // same high surrogate only
}

// Only the end of the text is looked at. A full stop is not a closing character, and an empty text
// or an empty list gives false.
TEST(ClosingCharacters, LastCharacterOnly) {
  EXPECT_TRUE(hasClosingPunctuation(u(u"word\u201D")));
  EXPECT_TRUE(hasClosingPunctuation(QStringLiteral("(word)")));
  EXPECT_FALSE(hasClosingPunctuation(QStringLiteral("word.")));
  EXPECT_FALSE(hasClosingPunctuation(QStringLiteral("")));
  EXPECT_FALSE(hasClosingCharacters(QStringLiteral("ab"), QStringLiteral("")));
  // The last character is read as a whole code point, so an emoji in the list matches both of its
  // units together.
  EXPECT_TRUE(hasClosingCharacters(u(u"a\U0001F600"), u(u"\U0001F600")));
}

// The input need not be sorted, and the result drops the fraction. In the last row the sorted
// values are 1, 2, 3, 4, 9, 10; the middle two average 3.5, which gives 3. An empty list gives 0,
// which looks the same as a true median of 0.
TEST(Median, IntegerMedian) {
  EXPECT_EQ(median({}), 0);
  EXPECT_EQ(median({7}), 7);
  EXPECT_EQ(median({7.9}), 7);
  EXPECT_EQ(median({3, 1, 2}), 2);
  EXPECT_EQ(median({1, 2, 3, 4}), 2);  // 2.5 truncated
  EXPECT_EQ(median({4, 1, 3, 2, 10, 9}), 3);
}

// The result is the joined token, or a null QString when the pair must stay apart, so callers test
// isNull and not the content. Which pairs join depends on the language: a day with its dot before
// a month name, or groups of digits.
TEST(NoBreakJoin, DatesAndDigitGroups) {
  const QString nbsp(QChar(0x00A0));
  EXPECT_EQ(nbspJoinedTokenForString(QStringLiteral("3."), QStringLiteral("Mai"), QStringLiteral("de")),
            QStringLiteral("3.") + nbsp + QStringLiteral("Mai"));
  // Punctuation after the month does not prevent the match and is kept in the result.
  EXPECT_EQ(nbspJoinedTokenForString(QStringLiteral("3."), u(u"M\u00E4rz,"), QStringLiteral("de")),
            QStringLiteral("3.") + nbsp + u(u"M\u00E4rz,"));
  EXPECT_EQ(nbspJoinedTokenForString(QStringLiteral("12."), QStringLiteral("maj"), QStringLiteral("da")),
            QStringLiteral("12.") + nbsp + QStringLiteral("maj"));
  // Month names belong to their language: "maj" joins for Danish but not for German.
  EXPECT_TRUE(nbspJoinedTokenForString(QStringLiteral("3."), QStringLiteral("maj"), QStringLiteral("de")).isNull());
  EXPECT_TRUE(nbspJoinedTokenForString(QStringLiteral("3"), QStringLiteral("Mai"), QStringLiteral("de")).isNull());
  EXPECT_TRUE(nbspJoinedTokenForString(QStringLiteral("3."), QStringLiteral("May"), QStringLiteral("en-US")).isNull());

  EXPECT_EQ(nbspJoinedTokenForString(QStringLiteral("1"), QStringLiteral("234"), QStringLiteral("fr")),
            QStringLiteral("1") + nbsp + QStringLiteral("234"));
  // The first token may itself be the result of an earlier join, so a long number can be built up
  // pair by pair.
  EXPECT_EQ(nbspJoinedTokenForString(QStringLiteral("1") + nbsp + QStringLiteral("234"), QStringLiteral("567,"),
                                     QStringLiteral("sv")),
            QStringLiteral("1") + nbsp + QStringLiteral("234") + nbsp + QStringLiteral("567,"));
  // The first group is too long here, and the second one in the next row; a following group must
  // have exactly three digits.
  EXPECT_TRUE(nbspJoinedTokenForString(QStringLiteral("1234"), QStringLiteral("567"), QStringLiteral("fr")).isNull());
  EXPECT_TRUE(nbspJoinedTokenForString(QStringLiteral("1"), QStringLiteral("2345"), QStringLiteral("fr")).isNull());
  EXPECT_TRUE(nbspJoinedTokenForString(QStringLiteral("1"), QStringLiteral("234"), QStringLiteral("en-GB")).isNull());
  EXPECT_TRUE(nbspJoinedTokenForString(QStringLiteral(""), QStringLiteral("234"), QStringLiteral("fr")).isNull());
  EXPECT_TRUE(nbspJoinedTokenForString(QStringLiteral("1"), QStringLiteral("234"), QString()).isNull());
}

TEST(Language, ExactComparisons) {
  EXPECT_TRUE(languageIs(QStringLiteral("en-US"), QStringLiteral("en-US")));
  EXPECT_FALSE(languageIs(QStringLiteral("en-US"), QStringLiteral("en-us")));
  // A null language does not match even the empty string, although QString itself compares the two
  // as equal.
  EXPECT_FALSE(languageIs(QString(), QStringLiteral("")));
  EXPECT_TRUE(languageIsNot(QString(), QStringLiteral("en-US")));
  for (const char* code : {"fr", "es", "it", "pt", "nl", "de", "da", "sv"}) {
    EXPECT_TRUE(languageNeedsCurrencySpace(QString::fromLatin1(code))) << code;
  }
  EXPECT_FALSE(languageNeedsCurrencySpace(QStringLiteral("en-GB")));
  EXPECT_FALSE(languageNeedsCurrencySpace(QStringLiteral("FR")));
}

TEST(RangeIsValid, InsideTheTextOrEmptyAtItsEnd) {
  const QString five = QStringLiteral("abcde");
  struct Case {
    uint64_t location, length;
    bool valid;
  };
  // A range of length 0 may sit at the end of the text, at 5, but not beyond it, at 6. The huge
  // values guard against testing location + length alone: UINT64_MAX + 1 wraps to 0, which would
  // seem to lie inside five characters.
  const Case cases[] = {
      {0, 5, true},  {5, 0, true},  {5, 1, false}, {4, 1, true},  {0, 6, false}, {6, 0, false},
      {UINT64_MAX, 1, false},  // location + length wraps to 0
      {UINT64_MAX, 2, false}, {1, UINT64_MAX, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rangeIsValid(c.location, c.length, five), c.valid) << c.location << "+" << c.length;
  }
  EXPECT_TRUE(rangeIsValid(0, 0, QString()));
  EXPECT_FALSE(rangeIsValid(0, 1, QString()));
}

// Colour components are divided by 255, so 51 becomes 0.2. Alpha is already on the 0 to 1 scale
// and must not be divided.
TEST(Color, Takes255ScaleComponentsAndAlphaAsIs) {
  const QBColor c = QBColor::colorWith255sRGBRed(255, 51, 0, 0.5);
  EXPECT_DOUBLE_EQ(c.red, 1.0);
  EXPECT_DOUBLE_EQ(c.green, 0.2);
  EXPECT_DOUBLE_EQ(c.blue, 0.0);
  EXPECT_DOUBLE_EQ(c.alpha, 0.5);
  EXPECT_EQ(colorWith255sRGB(255, 51, 0, 0.5), c);
}

}  // namespace
