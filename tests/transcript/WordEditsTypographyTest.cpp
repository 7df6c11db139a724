/*
 * Checks the language rules that turn the tokens of an edit into the words to commit. File builds
 * the words and speaker ranges, input() wraps a selection and its tokens, and processEditedWords
 * answers with edited words and a selection that may have grown, with an error, or with no value
 * and a log. A table covers the rules; the tests after it cover refusals, tokens made by real
 * typing, and an edit opened and finished through AppState. A token that retypes a file word is
 * that word's own object, so a run changes the File it works on.
 */
#include "FakeEditableTextView.h"
#include "WordEditFixture.h"

#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "transcript/WordEditsTypography.h"
#include "transcript/WordTokens.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <map>

// Texts in failure messages as text.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']'; }

namespace {

// The file of an edit. Each entry is a word's name; a leading "|" starts a new speaker range,
// "*" makes the word a favourite and "^" puts it under a words override.
struct File {
  WordList words;
  // Keyed by the raw pointer, which stays valid because words holds the shared pointers. Words of
  // one speaker range share one QBSpeakerRange object, so another speaker shows as another
  // pointer.
  std::map<const QBWord*, QBSpeakerRangePtr> ranges;

  explicit File(const QStringList& entries) {
    auto range = std::make_shared<QBSpeakerRange>();
    for (qsizetype i = 0; i < entries.size(); ++i) {
      auto w = std::make_shared<QBWord>();
      bool startsRange = false;
      // The name is what remains once the marks are taken off. A reported range start replaces the
      // range before it is stored below, so the marked word is itself the first one of the new
      // range.
      w->setName(takeWordMarks(entries[i], *w, &startsRange));
      if (startsRange) range = std::make_shared<QBSpeakerRange>();
      w->setUuid(QStringLiteral("W%1").arg(i));
      w->setStart(1000 * i);
      w->setEnd(1000 * i + 500);
      words.push_back(w);
      ranges[w.get()] = range;
    }
  }

  // Looks the object up by pointer, not by text. A file word retyped to something else keeps its w
  // label, and a new word with the same text as a file word is still "new".
  QString label(const QBWordPtr& word) const {
    const auto it = std::find(words.begin(), words.end(), word);
    return it == words.end() ? QStringLiteral("new") : QStringLiteral("w%1").arg(it - words.begin());
  }

  // The result refers to this File: words is a pointer to the member and the range lookup captures
  // this, so the File must outlive the input. The original text is the selected names joined by
  // single blanks, which the typed text is measured against to find that nothing changed.
  wordedits::TypographyInput input(WordList selected, std::vector<QBWordPtr> tokens, const QString& typed,
                                   const QString& language) const {
    wordedits::TypographyInput in;
    in.tokens = std::move(tokens);
    in.editingText = typed;
    QStringList original;
    for (const QBWordPtr& w : selected) original.append(w->name());
    in.editingTextOriginal = original.join(u' ');
    in.selectedWords = std::move(selected);
    in.words = &words;
    in.fileLanguage = language;
    in.hasTextView = true;
    // These locks stand for an open edit, where -1 would mean that none is open. They come back in
    // the expected log texts, which have to change along with them.
    in.lowerCharacterLock = 4;
    in.upperCharacterLock = 7;
    in.textViewIdentity = QStringLiteral("0xab12");
    // at() throws for a word that is not in the file, so a lookup for a newly typed word would
    // fail the test instead of answering an empty range.
    in.speakerRangeForWord = [this](const QBWordPtr& w) { return ranges.at(w.get()); };
    return in;
  }
};

const QString N(QChar(0x00A0));

QString S(const char16_t* text) { return QString::fromUtf16(text); }

// Rows fill the fields by position and may leave off the trailing ones, which then take their
// defaults. A new field therefore belongs at the end, with a default, or the rows have to be
// changed.
struct Case {
  const char* name;
  QString language;
  QStringList file;
  int first;  // the selection: file indexes first..last
  int last;
  // The edit's tokens: "w<i>:text" is the file's word i retyped, any other entry a new word.
  QStringList tokens;
  // The edited words: "w<i>:" for a file word, "new:" for a new word, then the text; "*" after
  // it when the word is a favourite.
  QStringList edited;
  // Equal to first and last unless the edit reaches a neighbour. A final "(" after word 1 is put
  // onto word 2, giving 1 to 2; a lone comma typed at word 1 is put onto word 0, giving 0 to 1.
  int selectionFirst;  // the selection the edit replaces
  int selectionLast;
  // A neighbour drawn in for its text alone keeps its times: "siehe" becoming "(siehe" is locked,
  // and so is "Hola." becoming "Hola,". A month joined to the day before it is not listed, because
  // it goes into the day's word and is no longer a word of its own.
  QList<int> locked = {};  // file words that keep their times
  // True when the selection grew backwards; growing forwards leaves it false.
  bool extended = false;
  // When a comma typed ahead of "bien" moves to the word before, the paragraph start must not go
  // with it and is passed on to "bien".
  bool startsWithNewParagraph = false;
  QList<int> paragraphStarts = {};  // file words given a pending paragraph start
  QString typed = {};               // the span as typed; the tokens joined by spaces when empty
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class TypographyTable : public ::testing::TestWithParam<Case> {};

// Besides the edited words, a row fixes the selection they replace, the locks and the paragraph
// starts. The last two are gathered over the whole file, so a flag set on a word outside the edit
// fails the row as well.
TEST_P(TypographyTable, EditedWordsFollowTheLanguagesRules) {
  const Case& c = GetParam();
  File file(c.file);
  std::vector<QBWordPtr> tokens;
  QStringList typedPieces;
  for (const QString& entry : c.tokens) {
    QBWordPtr token;
    QString text = entry;
    if (entry.startsWith(u'w') && entry.indexOf(u':') > 1) {
      const qsizetype colon = entry.indexOf(u':');
      // The token is the file's own object, not a copy. Its pending text is overwritten below,
      // while its name keeps the old text for the rules to compare with.
      token = file.words.at(entry.mid(1, colon - 1).toInt());
      text = entry.mid(colon + 1);
    } else {
      token = std::make_shared<QBWord>();
      token->setUuid(QStringLiteral("T%1").arg(tokens.size()));
    }
    token->setNamePending(text);
    tokens.push_back(token);
    typedPieces.append(text);
  }
  const WordList selected(file.words.begin() + c.first, file.words.begin() + c.last + 1);
  const QString typed = c.typed.isEmpty() ? typedPieces.join(u' ') : c.typed;
  wordedits::TypographyInput in = file.input(selected, tokens, typed, c.language);
  in.startsWithNewParagraph = c.startsWithNewParagraph;

  const wordedits::TypographyResult result = wordedits::processEditedWords(in);

  // Two separate questions: no value means that the comparison refused the edit and the log says
  // why, while a value may still carry an error. The reference taken next points into result, so
  // there has to be a value first.
  ASSERT_TRUE(result.processed.has_value()) << result.log.toStdString();
  const ProcessedEditedWords& out = *result.processed;
  ASSERT_FALSE(out.hasError()) << out.error.toStdString();
  EXPECT_TRUE(result.log.isEmpty());
  QStringList edited;
  for (const QBWordPtr& w : out.editedWords)
    edited.append(file.label(w) + u':' + w->namePending() + (w->favorite() ? QStringLiteral("*") : QString()));
  EXPECT_EQ(edited, c.edited);
  EXPECT_EQ(out.selectedWords,
            WordList(file.words.begin() + c.selectionFirst, file.words.begin() + c.selectionLast + 1));
  EXPECT_EQ(out.selectionExtendedToPreviousWord, c.extended);
  QList<int> locked;
  QList<int> paragraphStarts;
  for (int i = 0; i < static_cast<int>(file.words.size()); ++i) {
    if (file.words[i]->lockTiming()) locked.append(i);
    if (file.words[i]->newParagraphPendingChange() == 1) paragraphStarts.append(i);
  }
  EXPECT_EQ(locked, c.locked);
  EXPECT_EQ(paragraphStarts, c.paragraphStarts);
}

// GoogleTest wants unique names made of letters, digits and underscores here, so the names in the
// table have no blanks or hyphens.
std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Examples, TypographyTable, ::testing::Values(
  // Dashes.
  Case{"DoubleHyphenEndsWithSpacedEmDash", "en", {"Say", "well", "now"}, 1, 1, {"w1:well--"},
       {S(u"w1:well \u2014")}, 1, 1},
  Case{"GermanFinalDashStaysAttached", "de", {"Sag", "well", "jetzt"}, 1, 1, {"w1:well--"},
       {S(u"w1:well\u2014")}, 1, 1},
  Case{"GermanHyphenatedPrefixStays", "de", {"Sag", "Vor", "jetzt"}, 1, 1, {"w1:Vor-"}, {"w1:Vor-"}, 1, 1},
  Case{"LeadingDashOfLaterTokenGoesToPreviousWord", "en", {"Say", "Hallo", "Welt", "now"}, 1, 2,
       {"w1:Hallo", "w2:-Welt"}, {S(u"w1:Hallo \u2014"), "w2:Welt"}, 1, 2},
  Case{"LeadingDashOfFirstTokenBecomesEmDash", "en", {"Say", "ja", "now"}, 1, 1, {"w1:-ja"},
       {S(u"w1:\u2014ja")}, 1, 1},
  Case{"LoneHyphenBecomesEmDash", "en", {"Say", "so", "now"}, 1, 1, {"w1:so", "-"}, {S(u"w1:so\u2014")}, 1, 1},
  Case{"LoneEmDashIsSpaced", "en", {"Say", "so", "now"}, 1, 1, {"w1:so", S(u"\u2014")},
       {S(u"w1:so \u2014")}, 1, 1},
  // Openers.
  Case{"FrenchGuillemetsKeepNoBreakSpaces", "fr", {"Il", "mot", "dit"}, 1, 1, {S(u"\u00AB"), "w1:mot", S(u"\u00BB")},
       {S(u"new:\u00AB") + N + "mot" + N + S(u"\u00BB")}, 1, 1},
  Case{"GermanGuillemetsAttachDirectly", "de", {"Das", "Wort", "hier"}, 1, 1,
       {S(u"\u00BB"), "w1:Wort", S(u"\u00AB")}, {S(u"new:\u00BBWort\u00AB")}, 1, 1},
  Case{"DutchEuroOpensTheAmount", "nl", {"kost", "10", "nu"}, 1, 1, {S(u"\u20AC"), "w1:10"},
       {S(u"new:\u20AC") + N + "10"}, 1, 1},
  Case{"SpanishInvertedQuestion", "es", {"Y", "Que", "ya"}, 1, 1, {S(u"\u00BF"), S(u"w1:Qu\u00E9"), "?"},
       {S(u"new:\u00BFQu\u00E9?")}, 1, 1},
  Case{"FinalOpenerTakesInTheNextWord", "de", {"Text", "alt", "siehe", "mehr"}, 1, 1, {"w1:neu", "("},
       {"w1:neu", "w2:(siehe"}, 1, 2, {2}},
  Case{"FinalFrenchOpenerTakesInTheNextWordWithItsSpace", "fr", {"Il", "dit", "mot"}, 1, 1,
       {"w1:dit", S(u"\u00AB")}, {"w1:dit", S(u"w2:\u00AB") + N + "mot"}, 1, 2, {2}},
  Case{"FinalOpenerDroppedAtTheEndOfTheFile", "de", {"Text", "alt"}, 1, 1, {"w1:neu", "("}, {"w1:neu"}, 1, 1},
  Case{"FinalOpenerDroppedBeforeAnotherSpeaker", "de", {"Text", "alt", "|siehe"}, 1, 1, {"w1:neu", "("},
       {"w1:neu"}, 1, 1},
  Case{"FinalOpenerDroppedBeforeAnOverriddenWord", "de", {"Text", "alt", "^siehe"}, 1, 1, {"w1:neu", "("},
       {"w1:neu"}, 1, 1},
  // Spacing of marks and currencies.
  Case{"FrenchQuestionMarkGetsNoBreakSpace", "fr", {"Le", "mot", "ici"}, 1, 1, {"w1:mot?"},
       {"w1:mot" + N + "?"}, 1, 1},
  Case{"FrenchEuroAmount", "fr", {"Le", "prix", "ici"}, 1, 1, {S(u"w1:10\u20AC")}, {"w1:10" + N + S(u"\u20AC")}, 1, 1},
  Case{"SpanishPercent", "es", {"El", "50", "ya"}, 1, 1, {"w1:50%"}, {"w1:50" + N + "%"}, 1, 1},
  Case{"EnglishPercentUnchanged", "en", {"The", "50", "now"}, 1, 1, {"w1:50%"}, {"w1:50%"}, 1, 1},
  Case{"SpanishLonePercentGetsNoBreakSpace", "es", {"El", "50", "ya"}, 1, 1, {"w1:50", "%"},
       {"w1:50" + N + "%"}, 1, 1},
  Case{"FrenchLoneExclamationGetsNoBreakSpace", "fr", {"Il", "oui", "dit"}, 1, 1, {"w1:oui", "!"},
       {"w1:oui" + N + "!"}, 1, 1},
  Case{"GermanEllipsisIsSpaced", "de", {"Und", "so", "weiter"}, 1, 1, {"w1:so", S(u"\u2026")},
       {S(u"w1:so \u2026")}, 1, 1},
  Case{"EnglishMarksOfTwoAreAWordOfTheirOwn", "en", {"Say", "what", "now"}, 1, 1, {"w1:what", "?!"},
       {"w1:what", "new:?!"}, 1, 1},
  Case{"FrenchMarksOfTwoAreAnOrdinaryToken", "fr", {"Il", "quoi", "dit"}, 1, 1, {"w1:quoi", "?!"},
       {"w1:quoi", "new:?" + N + "!"}, 1, 1},
  // A mark typed before any word.
  Case{"LoneCommaReplacesPreviousWordsStop", "es", {"Hola.", "bien", "ya"}, 1, 1, {"w1:,"}, {"w0:Hola,"}, 0, 1, {0},
       true},
  Case{"LoneCommaKeepsPreviousWordsOpeningMark", "es", {S(u"\u00BFQu\u00E9?"), "bien", "ya"}, 1, 1, {"w1:,"},
       {S(u"w0:\u00BFQu\u00E9,")}, 0, 1, {0}, true},
  Case{"LoneMarkAppendedToPreviousWordWithoutPunctuation", "en", {"Hello", "there", "now"}, 1, 1, {"w1:!"},
       {"w0:Hello!"}, 0, 1, {0}, true},
  Case{"LoneCommaDroppedAtTheStartOfTheFile", "es", {"bien", "ya"}, 0, 0, {"w0:,"}, {}, 0, 0},
  Case{"LoneCommaDroppedAfterAnotherSpeaker", "es", {"Hola.", "|bien", "ya"}, 1, 1, {"w1:,"}, {}, 1, 1},
  Case{"MarkBeforeAParagraphStartMovesTheStartOn", "es", {"Hola.", "bien", "ya"}, 1, 1, {",", "w1:bien"},
       {"w0:Hola,", "w1:bien"}, 0, 1, {0}, true, true, {1}},
  // No-break joins.
  Case{"GermanDayAndMonth", "de", {"am", "4.", "kommt"}, 1, 1, {"w1:3.", "Januar"}, {"w1:3." + N + "Januar"}, 1, 1},
  Case{"GermanDayJoinsTheMonthAfterTheSelection", "de", {"am", "4.", "Januar", "kommt"}, 1, 1, {"w1:3."},
       {"w1:3." + N + "Januar"}, 1, 2},
  Case{"DanishDayAndMonth", "da", {"den", "4.", "kom"}, 1, 1, {"w1:3.", "marts"}, {"w1:3." + N + "marts"}, 1, 1},
  Case{"DanishDayJoinsTheMonthAfterTheSelection", "da", {"den", "4.", "marts", "kom"}, 1, 1, {"w1:3."},
       {"w1:3." + N + "marts"}, 1, 2},
  Case{"DayStaysApartFromAnotherSpeakersMonth", "de", {"am", "4.", "|Januar"}, 1, 1, {"w1:3."}, {"w1:3."}, 1, 1},
  Case{"FrenchDigitGroups", "fr", {"il", "1000", "euros"}, 1, 1, {"w1:10", "000"}, {"w1:10" + N + "000"}, 1, 1},
  Case{"FrenchThreeDigitGroups", "fr", {"il", "1", "euros"}, 1, 1, {"w1:1", "200", "300"},
       {"w1:1" + N + "200" + N + "300"}, 1, 1},
  Case{"EnglishDigitsStayApart", "en", {"it", "1000", "now"}, 1, 1, {"w1:10", "000"}, {"w1:10", "new:000"}, 1, 1},
  // Favourites.
  Case{"FavouritesEditedStayFavourites", "en", {"*good", "*day", "now"}, 0, 1, {"w0:fine", "w1:day", "morning"},
       {"w0:fine*", "w1:day*", "new:morning*"}, 0, 1},
  Case{"MixedSelectionKeepsOnlyUnchangedFavourites", "en", {"*good", "day", "now"}, 0, 1,
       {"w0:good,", "w1:days", "more"}, {"w0:good,*", "w1:days", "new:more"}, 0, 1}
));
// clang-format on

// The answers that close an edit without words: no open edit, nothing changed, and typed text
// the words no longer hold.
TEST(Typography, EditsWithoutWordsAnswerTheirErrorAndLogLines) {
  File file({"Say", "hello", "now"});
  const WordList selected{file.words[1]};
  // Retypes the one shared word, so a later call also changes the tokens of inputs built earlier.
  // The first two inputs use the same text; after them, an input is built and processed in a
  // single statement.
  const auto token = [&file](const QString& text) {
    file.words[1]->setNamePending(text);
    return std::vector<QBWordPtr>{file.words[1]};
  };

  wordedits::TypographyInput noView = file.input(selected, token(QStringLiteral("hi")), QStringLiteral("hi"), "en");
  noView.hasTextView = false;
  noView.textViewIdentity = QStringLiteral("0x0");
  wordedits::TypographyInput unlocked = file.input(selected, token(QStringLiteral("hi")), QStringLiteral("hi"), "en");
  unlocked.upperCharacterLock = -1;
  // No view and a lock of -1 both count as no open edit. They answer with an error inside a value
  // and leave a log line, unlike the refusal at the end of this test, which has no value.
  for (const auto& [in, log] : {std::pair{noView, QStringLiteral("error returned in processEditedWords due to state: "
                                                                   "self.currentTextView: 0x0 | lowerCharLock: 4 | "
                                                                   "upperCharLock: 7\n")},
                                std::pair{unlocked, QStringLiteral("error returned in processEditedWords due to state: "
                                                                     "self.currentTextView: 0xab12 | lowerCharLock: 4 | "
                                                                     "upperCharLock: -1\n")}}) {
    const wordedits::TypographyResult result = wordedits::processEditedWords(in);
    ASSERT_TRUE(result.processed.has_value());
    EXPECT_EQ(result.processed->error, "UnknownError");
    EXPECT_EQ(result.log, log);
  }

  // The same text, blanks around it aside, changes nothing.
  const wordedits::TypographyResult same = wordedits::processEditedWords(
      file.input(selected, token(QStringLiteral("hello")), QStringLiteral(" hello\t"), "en"));
  ASSERT_TRUE(same.processed.has_value());
  EXPECT_EQ(same.processed->error, "NoChange");
  EXPECT_TRUE(same.log.isEmpty());

  // Tokens out of step with the typed span: the check refuses the words and says why.
  const wordedits::TypographyResult lost = wordedits::processEditedWords(
      file.input(selected, token(QStringLiteral("hullo")), QStringLiteral("hallo  there"), "en"));
  EXPECT_FALSE(lost.processed.has_value());
  // The two combined strings are logged without blanks, so the double blank of the typed text is
  // gone and what differs is the letters and the second word.
  EXPECT_EQ(lost.log, QStringLiteral("\ncomparison error in processEditedWords\nself.currentTextView: 0xab12\n"
                                     "lower/upperCharacterLocks:4/7\ncombinedFromEditedString = hallothere\n"
                                     "combinedFromEditedWords = hullo\n"));
}

// A refused edit is cancelled, and the cancel does not put back favourites or paragraph starts:
// the refusal must leave them as they were.
TEST(Typography, ARefusedEditLeavesFavouritesAndParagraphStartsAlone) {
  // Let through, this edit would touch both flags: the comma belongs to "Hola.", the paragraph
  // start would move on to word 1, and word 1 is a changed favourite selected together with a word
  // that is none. The extra "typed" in the span is in no token, so the comparison refuses the
  // edit.
  File file({"*Hola.", "*bien", "*ya"});
  std::vector<QBWordPtr> tokens = {std::make_shared<QBWord>(), file.words[1]};
  tokens[0]->setNamePending(QStringLiteral(","));
  file.words[1]->setNamePending(QStringLiteral("mal"));
  file.words[2]->setFavorite(false);
  wordedits::TypographyInput in = file.input({file.words[1], file.words[2]}, tokens, QStringLiteral(", mal typed"), "es");
  in.startsWithNewParagraph = true;

  const wordedits::TypographyResult result = wordedits::processEditedWords(in);

  ASSERT_FALSE(result.processed.has_value());
  EXPECT_TRUE(file.words[1]->favorite());
  for (const QBWordPtr& w : file.words) EXPECT_EQ(w->newParagraphPendingChange(), 0) << w->name().toStdString();
}

// The comparison forgives what the rules change: dash spellings, blanks around marks, no-break
// spaces and line feeds in the typed span.
TEST(Typography, FinalTestAcceptsTheRulesOwnSpellings) {
  struct Spelling {
    const char* language;
    QStringList tokens;
    QString typed;
  };
  const QList<Spelling> spellings = {
      {"en", {"so", "-", "then"}, QStringLiteral("so - then")},
      {"en", {"so", S(u"\u2013then")}, S(u"so \u2013then")},
      {"en", {"so-", "then"}, QStringLiteral("so- then")},
      {"en", {"-"}, QStringLiteral("-")},
      {"de", {"so", S(u"\u2013"), "dann"}, S(u"so \u2013 dann")},
      {"en", {"so", "then"}, QStringLiteral("so\nthen")},
      {"fr", {"oui", "!"}, "oui" + N + "!"},
  };
  for (const Spelling& s : spellings) {
    File file({"Say", "word", "now"});
    std::vector<QBWordPtr> tokens;
    for (const QString& text : s.tokens) {
      tokens.push_back(std::make_shared<QBWord>());
      tokens.back()->setNamePending(text);
    }
    const wordedits::TypographyResult result =
        wordedits::processEditedWords(file.input({file.words[1]}, tokens, s.typed, s.language));
    // The presence of a value alone tells whether the comparison let the edit through, so nothing
    // else is asserted; the resulting texts are the table's concern.
    EXPECT_TRUE(result.processed.has_value()) << s.typed.toStdString() << "\n" << result.log.toStdString();
  }
}

// Typed into a real edit: the tokens the typing made, as the commit hands them over.
TEST(Typography, TypedEditsBecomeEditedWords) {
  struct Typing {
    const char* language;
    QStringList file;
    int selected;
    // Replaces the selected word's text, one character at a time: the word stays the token of
    // the first character typed.
    QString typed;
    QStringList edited;
    int selectionFirst;
    int selectionLast;
  };
  // Because the selected word stays with the first character, it can end up as the mark: after ",
  // bien" word 1 is the comma and "bien" is a new word. In the French row word 1 is the opening
  // guillemet, so the joined text is labelled w1, where the table's row has a new word.
  const QList<Typing> typings = {
      {"es", {"Hola.", "bien", "ya"}, 1, QStringLiteral(", bien"), {"w0:Hola,", "new:bien"}, 0, 1},
      {"fr", {"Il", "mot", "dit"}, 1, S(u"\u00AB mot \u00BB"),
       {S(u"w1:\u00AB") + N + "mot" + N + S(u"\u00BB")}, 1, 1},
      {"de", {"am", "4.", "Januar"}, 1, QStringLiteral("3."), {"w1:3." + N + "Januar"}, 1, 2},
      {"en", {"Say", "well", "now"}, 1, QStringLiteral("well--"), {S(u"w1:well \u2014")}, 1, 1},
  };
  for (const Typing& t : typings) {
    SCOPED_TRACE(t.typed.toStdString());
    File file(t.file);
    QString row;
    for (const QBWordPtr& w : file.words) {
      if (!row.isEmpty()) row += u' ';
      // The end is inclusive: in "Hola. bien ya" the words get 0-4, 6-9 and 11-12.
      w->setCharacterStart(row.size());
      row += w->name();
      w->setCharacterEnd(row.size() - 1);
    }
    const QBWordPtr selected = file.words[t.selected];
    wordtokens::TokenStart start = wordtokens::createWordsEditing({selected}, file.words);
    wordtokens::TokenSession session;
    session.tokens = start.tokens;
    session.lowerCharacterLock = selected->characterStart();
    // The locks count the characters on either side that stay out of the edit. With "bien" at 6-9
    // in a row of 13 characters, the lower one is 6 and the upper one 13 - 9 - 1 = 3, for the
    // blank and "ya".
    session.upperCharacterLock = row.size() - selected->characterEnd() - 1;
    session.editingText = selected->name();
    wordtokens::ChangeContext context;
    context.fileLanguage = t.language;
    // Select all of the word and type over it.
    qint64 at = session.lowerCharacterLock;
    qint64 replaced = selected->name().size();
    for (const QChar c : t.typed) {
      // The first keystroke replaces the whole old word and the following ones insert, which is
      // why replaced drops to 0 and the position moves on by one. The loop ends at the first
      // keystroke not applied, as later positions would no longer match the text.
      const wordtokens::ChangeResult r = wordtokens::applyTypedChange(session, {at, replaced, QString(c)}, context);
      ASSERT_EQ(r.outcome, wordtokens::ChangeOutcome::Applied) << r.errorLog.toStdString();
      at += 1;
      replaced = 0;
    }
    // If the session had lost a character, the checks below would fail for a reason that has
    // nothing to do with the typography rules.
    ASSERT_EQ(session.editingText, t.typed);

    wordedits::TypographyInput in = file.input({selected}, session.tokens, session.editingText, t.language);
    const wordedits::TypographyResult result = wordedits::processEditedWords(in);
    ASSERT_TRUE(result.processed.has_value()) << result.log.toStdString();
    QStringList edited;
    for (const QBWordPtr& w : result.processed->editedWords) edited.append(file.label(w) + u':' + w->namePending());
    EXPECT_EQ(edited, t.edited);
    EXPECT_EQ(result.processed->selectedWords,
              WordList(file.words.begin() + t.selectionFirst, file.words.begin() + t.selectionLast + 1));
  }
}

// An open edit of the application committed through the state's and host's fields, the way the
// commit's typography call reads them.
class TypographyOfAnOpenEdit : public ::testing::Test {
 protected:
  // The commit's typography over the open edit; records what it would apply.
  struct Commit : WordEditCommit {
    Commit(AppState& s, const WordEditingHost& h) : state(s), host(h) {}
    std::optional<ProcessedEditedWords> processEditedWords() override {
      return wordedits::processEditedWords(state, host);
    }
    // Records instead of applying, so the words still show the pending texts and locks that the
    // typography gave them.
    qint64 editWords(WordList selected, WordList edited, bool extended) override {
      applied.push_back({std::move(selected), std::move(edited), extended});
      return -1;
    }
    void deleteWords(const WordList& selected) override { deleted.push_back(selected); }
    AppState& state;
    const WordEditingHost& host;
    std::vector<FakeEditCommit::Applied> applied;
    std::vector<WordList> deleted;
  };

  // The view is made from the row's text, so the row has to exist first. The host gets a plain
  // pointer to the view, which the fixture owns.
  void SetUp() override {
    file->setUuid(QStringLiteral("F1"));
    file->setLanguage(QStringLiteral("es"));
    state.setCurrentFile(file);
    row = std::make_unique<EditRow>(state, QStringList{"Vale", "pues", "bien.", "hola", "ya"});
    view = std::make_unique<FakeEditableTextView>(row->text(), -1, -1);
    host.view = view.get();
    host.range = row->range;
  }
  const QBWordPtr& word(int i) const { return state.words()->at(static_cast<size_t>(i)); }
  void startOn(int i, const QString& character) {
    host.selection = {word(i)};
    state.setCurrentWord(word(i));
    edit.editWordsStartWithMode(0, character);
  }

  // The order of these members matters: commit is built from state and host, and edit from all
  // three, so those must be declared above them.
  AppState state;
  QBFilePtr file = std::make_shared<QBFile>();
  RecordingEditHost host;
  Commit commit{state, host};
  InPlaceWordEdit edit{state, host, commit};
  std::unique_ptr<EditRow> row;
  std::unique_ptr<FakeEditableTextView> view;
};

TEST_F(TypographyOfAnOpenEdit, ACommaTypedOverAWordClosesTheWordBeforeIt) {
  startOn(3, QStringLiteral(","));
  ASSERT_EQ(state.editingText(), ",");
  edit.editWordsFinishWithResumePlayback(false);

  ASSERT_EQ(commit.applied.size(), 1u);
  const FakeEditCommit::Applied& applied = commit.applied[0];
  // "hola" is selected but has no edited word, so it would go, while "bien." is both selected and
  // edited and keeps its times through the lock.
  EXPECT_EQ(applied.selected, (WordList{word(2), word(3)}));
  ASSERT_EQ(applied.edited, WordList{word(2)});
  EXPECT_EQ(word(2)->namePending(), "bien,");
  EXPECT_TRUE(word(2)->lockTiming());
  EXPECT_TRUE(applied.extended);
  EXPECT_FALSE(state.debugCharacterEditing().contains("processEditedWords"));
}

TEST_F(TypographyOfAnOpenEdit, TokensOutOfStepWithTheRowAreRefusedAndLogged) {
  startOn(3, QStringLiteral("x"));
  // Breaks the agreement between token and row: the editing text still says x while the token now
  // says y.
  state.wordsEditing().front()->setNamePending(QStringLiteral("y"));
  edit.editWordsFinishWithResumePlayback(false);

  EXPECT_TRUE(commit.applied.empty());
  EXPECT_TRUE(commit.deleted.empty());
  EXPECT_FALSE(state.isEditing());
  ASSERT_EQ(host.errorAlerts.size(), 1u);
  const QString log = state.debugCharacterEditing();
  // The identity is an address that differs from run to run, so only its prefix is matched. The
  // later searches start from this position, which also proves the order of the lines.
  const qsizetype failure = log.indexOf("\ncomparison error in processEditedWords\nself.currentTextView: 0x");
  ASSERT_GE(failure, 0) << log.toStdString();
  EXPECT_GT(log.indexOf("combinedFromEditedString = x\ncombinedFromEditedWords = y\n", failure), failure);
  EXPECT_GT(log.indexOf("because string comparison failed", failure), failure);
}

}  // namespace
