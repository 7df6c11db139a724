/*
 * Tests how words and speaker ranges become transcript rows, in two layers. The text layer joins
 * words into one string per range, writes character offsets back into the words, keeps style runs,
 * lays paragraphs out on a line grid and derives the rectangles drawn behind runs. The controller
 * layer maps each range to two rows, a speaker row at an even index and a words row at the odd
 * index after it, and caches word row heights by range uuid in the shared state. Reloads drop
 * cached heights at once but often leave the table work to the next event loop turn, so those
 * tests change state, check that nothing has happened yet, then call clock.advance(0).
 */
#include "state/AppState.h"
#include "state/TextMetrics.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "platform/system/MainQueue.h"
#include "model/QBWord.h"
#include "support/LogCapture.h"
#include "transcript/QBRowText.h"
#include "transcript/TranscriptController.h"
#include "TranscriptTestWords.h"
#include "transcript/TranscriptTableHost.h"
#include "FakeTranscriptTable.h"

#include <gtest/gtest.h>

#include <QTextLayout>

namespace {

// A word from a short description: its name, its start and flag letters
// (p new paragraph, h heard, f favourite, v verbatim only, o overridden, e emphasis, b bold, i italic).
QBWordPtr word(const QString& name, qint64 start, const QString& flags = QStringLiteral("h"), const QString& group = {}) {
  // Heard is the default here, while styledWord takes the opposite flag: "h" is stripped, and its
  // absence becomes "n". So "hf" is passed on as "f", and "" as "n".
  QString styled = flags;
  styled.remove('h');
  if (!flags.contains('h')) styled += 'n';
  return transcripttest::styledWord(name, start, styled, group);
}

// A range carries a start but no end. It reaches to the start of the next range in the list, and
// the last one is open.
QBSpeakerRangePtr range(qint64 start, const QString& uuid) {
  auto r = std::make_shared<QBSpeakerRange>();
  r->setStart(start);
  r->setUuid(uuid);
  return r;
}

// Gives a braced list a type that EXPECT_EQ can compare. The call's parentheses also keep the
// commas inside the braces from splitting the macro's arguments.
std::vector<QBTextRun> runs(std::initializer_list<QBTextRun> list) { return list; }

class TranscriptRowsTest : public ::testing::Test {
 protected:
  // The metrics must be applied before the grid is read, because the line height follows from the
  // text size. Height checks are written as multiples of this grid, so they don't depend on the
  // pixel size of a line.
  void SetUp() override {
    state.setTextSizeDisplay(14);
    TextMetrics::applyDisplay(state);
    grid = state.lineHeightDisplay();
    auto file = std::make_shared<QBFile>();
    file->setCaptionType(QStringLiteral("closed"));
    state.setCurrentFile(file);
  }
  void setTranscript(std::vector<QBSpeakerRangePtr> ranges, std::vector<QBWordPtr> words) {
    state.setSpeakerRanges(std::move(ranges));
    state.setWords(std::move(words));
  }

  // Declared before the controller, which is constructed from it; members are initialised in
  // declaration order.
  AppState state;
  TranscriptController transcript{state};
  double grid = 0;
};

}  // namespace

TEST(RowTextTest, StringOffsetsAndRuns) {
  struct Case {
    const char* name;
    std::vector<QBWordPtr> words;
    bool underlineGroups;
    QString text;
    // First and last character offset of each word, both inclusive: "one" at the start of a row is
    // {0, 2}, and a single letter has equal offsets.
    std::vector<std::pair<qint64, qint64>> offsets;
    QBRowStyle style;
    // Expected runs of the one style named in the case, as location and length. "one two six" with
    // all three words favourite is {0, 11}: the spaces between like words belong to the run, a
    // paragraph break does not.
    std::vector<QBTextRun> runs;
  };
  const QString thumbs = QString::fromUtf8("\xF0\x9F\x91\x8D");  // two UTF-16 units
  // Words are joined by one space, or by one newline before a word that starts a paragraph, so the
  // separator takes one character either way. In "a bb c d" the words not heard are a, bb and d:
  // the first two merge over their space into {0, 4}, while c keeps d apart at {7, 1}. Groups
  // merge only with the same group, so the space between g1 and g2 in "a b c" belongs to neither.
  const std::vector<Case> cases = {
      {"paragraph between single letters", {word("a", 0), word("b", 10, "ph"), word("c", 20)}, true, "a\nb c",
       {{0, 0}, {2, 2}, {4, 4}}, QBRowStyle::Favorite, {}},
      {"a paragraph flag on the first word adds nothing", {word("a", 0, "ph"), word("b", 10)}, true, "a b",
       {{0, 0}, {2, 2}}, QBRowStyle::Favorite, {}},
      {"favourites joined across spaces", {word("one", 0, "hf"), word("two", 10, "hf"), word("six", 20, "hf")}, true,
       "one two six", {{0, 2}, {4, 6}, {8, 10}}, QBRowStyle::Favorite, runs({{0, 11}})},
      {"favourites split by a paragraph", {word("one", 0, "hf"), word("two", 10, "hfp"), word("six", 20, "hf")}, true,
       "one\ntwo six", {{0, 2}, {4, 6}, {8, 10}}, QBRowStyle::Favorite, runs({{0, 3}, {4, 7}})},
      {"adjacent groups stay apart", {word("a", 0, "h", "g1"), word("b", 1, "h", "g1"), word("c", 2, "h", "g2")}, true,
       "a b c", {{0, 0}, {2, 2}, {4, 4}}, QBRowStyle::Group, runs({{0, 3}, {4, 1}})},
      {"groups need a caption type", {word("a", 0, "h", "g1"), word("b", 1, "h", "g2")}, false, "a b",
       {{0, 0}, {2, 2}}, QBRowStyle::Group, {}},
      {"not heard words", {word("a", 0, ""), word("bb", 1, ""), word("c", 2), word("d", 3, "")}, true, "a bb c d",
       {{0, 0}, {2, 3}, {5, 5}, {7, 7}}, QBRowStyle::NotHeard, runs({{0, 4}, {7, 1}})},
      {"verbatim only", {word("um", 0, "hv"), word("so", 1)}, true, "um so", {{0, 1}, {3, 4}},
       QBRowStyle::VerbatimOnly, runs({{0, 2}})},
      {"overridden beside a favourite", {word("a", 0, "hfo"), word("b", 1, "hf")}, true, "a b", {{0, 0}, {2, 2}},
       QBRowStyle::Overridden, runs({{0, 1}})},
      {"an emoji counts two units", {word(thumbs, 0), word("ok", 1, "hf")}, true, thumbs + " ok", {{0, 1}, {3, 4}},
       QBRowStyle::Favorite, runs({{3, 2}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = range(0, "r");
    auto text = QBRowText::build(c.words, r, c.underlineGroups);
    EXPECT_EQ(text->string(), c.text);
    ASSERT_EQ(c.words.size(), c.offsets.size());
    // Building the text has side effects on the words: each gets its offsets and a link to the
    // range it was rendered in. Other code finds a word's characters and row through these, so
    // they are checked together with the string.
    for (size_t i = 0; i < c.words.size(); ++i) {
      EXPECT_EQ(c.words[i]->characterStart(), c.offsets[i].first) << i;
      EXPECT_EQ(c.words[i]->characterEnd(), c.offsets[i].second) << i;
      EXPECT_EQ(c.words[i]->renderedInSpeakerRange(), r) << i;
    }
    EXPECT_EQ(text->runs(c.style), c.runs);
  }
}

// The string is "plain loud", a newline, then "slant x", so loud starts at 6, slant at 11 and x at
// 17. Unlike favourites, emphasis isn't merged across the space: slant and x stay two runs.
TEST(RowTextTest, EmphasisAndFontsArePerWordAndReachTheLayout) {
  auto text = QBRowText::build(
      std::vector<QBWordPtr>{word("plain", 0), word("loud", 1, "hbi"), word("slant", 2, "hpie"), word("x", 3, "he")},
      range(0, "r"), true);
  EXPECT_EQ(text->emphasis(), runs({{11, 5}, {17, 1}}));
  ASSERT_EQ(text->fonts().size(), 2u);
  EXPECT_TRUE(text->fonts()[0].bold && text->fonts()[0].italic);
  EXPECT_EQ(text->fonts()[0].run, (QBTextRun{6, 4}));

  text->layout(TextMetrics::systemFontOfSize(14), 470, 24);
  ASSERT_EQ(text->paragraphs().size(), 2u);
  // Layout formats count from the start of their own paragraph. The first paragraph starts at 0,
  // so loud keeps its row offset of 6.
  const auto first = text->paragraphs()[0].layout->formats();
  ASSERT_EQ(first.size(), 1);
  EXPECT_EQ(first[0].start, 6);
  EXPECT_EQ(first[0].format.fontWeight(), QFont::Bold);
  EXPECT_TRUE(first[0].format.fontItalic());
  // The second paragraph's font run is relative to the paragraph.
  const auto second = text->paragraphs()[1].layout->formats();
  ASSERT_EQ(second.size(), 1);
  EXPECT_EQ(second[0].start, 0);
  // The second paragraph begins at row offset 11, so the run {11, 5} of slant becomes start 0,
  // length 5.
  EXPECT_EQ(second[0].length, 5);
  EXPECT_TRUE(second[0].format.fontItalic());
}

// Line k of a paragraph sits at k times the grid, measured from the paragraph's own top, and one
// empty grid line separates paragraphs. If the first paragraph had 7 lines, the second would start
// at 8 * 24 = 192.
TEST(RowTextTest, LinesSitOnTheGridWithAFreeLineBetweenParagraphs) {
  std::vector<QBWordPtr> words;
  for (int i = 0; i < 120; ++i) words.push_back(word(QStringLiteral("word%1").arg(i), i, i == 100 ? "ph" : "h"));
  auto text = QBRowText::build(words, range(0, "r"), true);
  const double grid = 24;
  const double height = text->layout(TextMetrics::systemFontOfSize(14), 470, grid);
  ASSERT_EQ(text->paragraphs().size(), 2u);
  const auto& first = text->paragraphs()[0];
  const auto& second = text->paragraphs()[1];
  ASSERT_GT(first.lineCount(), 3);
  for (int k = 0; k < first.lineCount(); ++k) {
    EXPECT_DOUBLE_EQ(first.layout->lineAt(k).y(), k * grid);
    EXPECT_LE(first.layout->lineAt(k).naturalTextWidth(), 470);
  }
  EXPECT_DOUBLE_EQ(second.top, (first.lineCount() + 1) * grid);
  EXPECT_DOUBLE_EQ(height, (first.lineCount() + 1 + second.lineCount()) * grid);
}

// Passing the previous row text to layout lets paragraphs be reused. Each step compares with the
// text just before it, so the count shows only what that step changed.
TEST(RowTextTest, RelayoutKeepsUnchangedParagraphs) {
  std::vector<QBWordPtr> words;
  // Paragraph flags fall on words 0, 10 and 20. The flag on word 0 adds no break, which leaves
  // three paragraphs of ten words.
  for (int i = 0; i < 30; ++i) words.push_back(word(QStringLiteral("w%1").arg(i), i, i % 10 == 0 ? "ph" : "h"));
  const QFont font = TextMetrics::systemFontOfSize(14);
  auto before = QBRowText::build(words, range(0, "r"), true);
  before->layout(font, 470, 24);
  EXPECT_EQ(before->paragraphsLaidOut(), 3);

  // Restyles that change no font keep every paragraph; a changed word relays only its own.
  words[12]->setFavorite(true);
  auto restyled = QBRowText::build(words, range(0, "r"), true);
  restyled->layout(font, 470, 24, before.get());
  EXPECT_EQ(restyled->paragraphsLaidOut(), 0);
  // The longer name also moves the third paragraph by four characters, from "w15" to "changed",
  // yet that paragraph is kept. Reuse must therefore not depend on a paragraph's offset in the
  // row.
  words[15]->setName(QStringLiteral("changed"));
  auto edited = QBRowText::build(words, range(0, "r"), true);
  edited->layout(font, 470, 24, restyled.get());
  EXPECT_EQ(edited->paragraphsLaidOut(), 1);
  // Bold changes glyph widths and so can move line breaks, which is why it costs a layout where
  // the favourite flag did not.
  words[25]->setBold(true);
  auto bolder = QBRowText::build(words, range(0, "r"), true);
  bolder->layout(font, 470, 24, edited.get());
  EXPECT_EQ(bolder->paragraphsLaidOut(), 1);
  // Another text size relays everything.
  auto larger = QBRowText::build(words, range(0, "r"), true);
  larger->layout(TextMetrics::systemFontOfSize(18), 470, 28, bolder.get());
  EXPECT_EQ(larger->paragraphsLaidOut(), 3);
}

// The string is "aa bb cc", 8 characters long. Removing {3, 2} cuts the run into {0, 3} and {5,
// 3}; adding {2, 4} overlaps both remainders and joins them into {0, 8} again. Runs stay sorted by
// location even when added from the back.
TEST(RowTextTest, RestylesSplitAndJoinRunsAndSkipOutOfRange) {
  auto text = QBRowText::build(std::vector<QBWordPtr>{word("aa", 0, ""), word("bb", 1, ""), word("cc", 2, "")},
                               range(0, "r"), true);
  ASSERT_EQ(text->runs(QBRowStyle::NotHeard), runs({{0, 8}}));
  EXPECT_TRUE(text->removeStyle(QBRowStyle::NotHeard, {3, 2}, "wordHasPlayed"));
  EXPECT_EQ(text->runs(QBRowStyle::NotHeard), runs({{0, 3}, {5, 3}}));
  EXPECT_TRUE(text->addStyle(QBRowStyle::NotHeard, {2, 4}, "test"));
  EXPECT_EQ(text->runs(QBRowStyle::NotHeard), runs({{0, 8}}));
  EXPECT_TRUE(text->addStyle(QBRowStyle::Favorite, {6, 2}, "test"));
  EXPECT_TRUE(text->addStyle(QBRowStyle::Favorite, {0, 2}, "test"));
  EXPECT_EQ(text->runs(QBRowStyle::Favorite), runs({{0, 2}, {6, 2}}));

  // One run ends past the text (7 + 2 = 9, over 8), one starts before it, one starts beyond it and
  // one has a negative length. Each is refused with false and a log line naming the caller, and is
  // not clipped to the part that fits.
  for (const QBTextRun bad : {QBTextRun{7, 2}, QBTextRun{-1, 1}, QBTextRun{20, 1}, QBTextRun{2, -1}}) {
    testsupport::LogCapture log;
    EXPECT_FALSE(text->removeStyle(QBRowStyle::NotHeard, bad, "wordHasPlayed"));
    EXPECT_FALSE(text->addStyle(QBRowStyle::Favorite, bad, "wordHasPlayed"));
    EXPECT_TRUE(log.contains(QStringLiteral("wordHasPlayed: run (%1, %2)").arg(bad.location).arg(bad.length)));
  }
  // Refused restyles leave the runs exactly as they were.
  EXPECT_EQ(text->runs(QBRowStyle::NotHeard), runs({{0, 8}}));
  EXPECT_EQ(text->runs(QBRowStyle::Favorite), runs({{0, 2}, {6, 2}}));
}

// The interval includes its start and excludes its end: 10 to 20 finds both words at 10 but not
// the one at 20. The words must be sorted by start for the search to work; equal starts are
// allowed and all of them are returned.
TEST(RowTextTest, WordsOfARangeByBinarySearch) {
  const std::vector<QBWordPtr> words{word("a", 0), word("b", 10), word("c", 10), word("d", 20), word("e", 30)};
  const auto names = [](std::span<const QBWordPtr> found) {
    QString s;
    for (const auto& w : found) s += w->name();
    return s;
  };
  EXPECT_EQ(names(wordsStartingIn(words, 10, 20)), "bc");
  EXPECT_EQ(names(wordsStartingIn(words, 5, 31)), "bcde");
  EXPECT_EQ(names(wordsStartingIn(words, 11, 20)), "");
  EXPECT_EQ(names(wordsStartingIn(words, 40, 50)), "");
}

TEST_F(TranscriptRowsTest, GridSnapsToTheNearestLine) {
  // Half a line rounds up, so 1.5 lines become 2 while 1.4 become 1. Anything under half a line
  // snaps to zero height.
  const std::vector<std::pair<double, double>> cases = {{1.4, 1}, {1.5, 2}, {0.4, 0}, {2.49, 2}, {3, 3}};
  for (const auto& [lines, snapped] : cases) EXPECT_DOUBLE_EQ(transcript.rowHeightToGrid(lines * grid), snapped * grid) << lines;
  EXPECT_DOUBLE_EQ(state.paragraphSpacingDisplay(), 8);
}

TEST_F(TranscriptRowsTest, RowModelAndHeights) {
  std::vector<QBWordPtr> words{word("one", 0), word("two", 100), word("late", 300)};
  // Range "empty" starts at 200 but its only word starts at the next range.
  setTranscript({range(0, "first"), range(200, "empty"), range(300, "last")}, words);
  // Three ranges give six rows. Row 3 belongs to range 3 / 2 = 1, and a row outside the table
  // yields a null uuid instead of a failure.
  EXPECT_EQ(transcript.numberOfRows(), 6);
  EXPECT_EQ(transcript.speakerRangeUUIDFromRow(3), "empty");
  EXPECT_TRUE(transcript.speakerRangeUUIDFromRow(6).isNull());
  EXPECT_TRUE(transcript.speakerRangeUUIDFromRow(-1).isNull());
  EXPECT_TRUE(TranscriptController::isGroupRow(4));
  EXPECT_FALSE(TranscriptController::isGroupRow(5));

  EXPECT_DOUBLE_EQ(transcript.heightOfRow(0), grid);
  // Measuring a words row also builds the text of its range, which the next check relies on.
  EXPECT_DOUBLE_EQ(transcript.heightOfRow(1), grid);
  EXPECT_EQ(state.speakerRanges()->at(0)->text()->string(), "one two");
  // No words: one line, and no text to show.
  EXPECT_DOUBLE_EQ(transcript.heightOfRow(3), grid);
  EXPECT_FALSE(state.speakerRanges()->at(1)->text());
  // The last range has a free line below its words.
  EXPECT_DOUBLE_EQ(transcript.heightOfRow(5), 2 * grid);
  // Six rows but three heights: speaker rows aren't cached, and a range without words still gets
  // an entry.
  EXPECT_EQ(state.rowHeights().size(), 3);

  // Cached by uuid until dropped.
  words[0]->setNewParagraph(false);
  // The state holds the same word objects, so this edit reaches the row without another setWords.
  // The cached height hides it until the entry is removed; then "one", a free line and "two" make
  // three grid lines.
  words[1]->setNewParagraph(true);
  EXPECT_DOUBLE_EQ(transcript.heightOfRow(1), grid);
  state.removeRowHeight("first");
  EXPECT_DOUBLE_EQ(transcript.heightOfRow(1), 3 * grid);
  EXPECT_EQ(state.speakerRanges()->at(0)->text()->string(), "one\ntwo");
}

// A height from the text view only replaces one that is already cached, so row 1 is measured
// first. 2.4 lines snap to 2. Row 3 was never measured and row 9 doesn't exist, so neither adds an
// entry.
TEST_F(TranscriptRowsTest, EditedRowGrowthStaysOnTheGrid) {
  setTranscript({range(0, "first"), range(200, "last")}, {word("one", 0), word("two", 300)});
  transcript.heightOfRow(1);
  transcript.updateRowHeightForTextView(1, 2.4 * grid);
  EXPECT_DOUBLE_EQ(state.rowHeights().value("first"), 2 * grid);
  // Without a cached height nothing is stored.
  transcript.updateRowHeightForTextView(3, 2.4 * grid);
  EXPECT_FALSE(state.rowHeights().contains("last"));
  transcript.updateRowHeightForTextView(9, grid);
  EXPECT_EQ(state.rowHeights().size(), 1);
}

namespace {

// Adds a fake table that records the calls it receives and a clock that runs queued work on
// demand. Range i has its speaker in row 2 * i and its words in row 2 * i + 1.
class TranscriptReloadsTest : public TranscriptRowsTest {
 protected:
  void SetUp() override {
    TranscriptRowsTest::SetUp();
    transcript.setTableHost(&table);
    // Four ranges of two words each; row heights measured once.
    std::vector<QBSpeakerRangePtr> ranges;
    std::vector<QBWordPtr> words;
    for (int i = 0; i < 4; ++i) {
      ranges.push_back(range(i * 1000, QStringLiteral("r%1").arg(i)));
      words.push_back(word(QStringLiteral("a%1").arg(i), i * 1000));
      words.push_back(word(QStringLiteral("b%1").arg(i), i * 1000 + 500));
    }
    setTranscript(ranges, words);
    // Measuring every row fills the height cache with four entries and marks the words as
    // rendered. The reload tests start from that state, since they check which entries disappear.
    for (qint64 row = 0; row < 8; ++row) transcript.heightOfRow(row);
  }
  VirtualClock clock{0};
  FakeTable table{transcript};
};

}  // namespace

TEST_F(TranscriptReloadsTest, WordsReloadTheirRowsOnceOnTheNextTurn) {
  const auto& words = *state.words();
  state.setSelectionWordStart(words[0]);
  transcript.reloadRowsForWords({});
  EXPECT_EQ(state.selectionWordStart(), words[0]) << "an empty array changes nothing";

  // A word the timeline added, never shown, is found by its start.
  auto added = word("new", 2700);
  transcript.reloadRowsForWords({words[0], words[1], added});
  EXPECT_FALSE(state.selectionWordStart());
  EXPECT_FALSE(state.rowHeights().contains("r0"));
  EXPECT_FALSE(state.rowHeights().contains("r2"));
  EXPECT_TRUE(state.rowHeights().contains("r1"));
  // The heights are gone already, but the table hears of it only on the next turn. That lets two
  // words of one range, here words 0 and 1, end in a single reload of row 1.
  EXPECT_TRUE(table.reloaded.empty());
  clock.advance(0);
  // Sorted because the order of the reloads is not part of what is checked.
  std::sort(table.reloaded.begin(), table.reloaded.end());
  EXPECT_EQ(table.reloaded, (std::vector<qint64>{1, 5}));
  EXPECT_EQ(table.wholeReloads, 0);

  // Only rendered words count here.
  table.reloaded.clear();
  // This variant has no lookup by start: the added word was never rendered and is skipped, and
  // words 6 and 7 share row 7.
  transcript.reloadTranscriptRowsForWords({words[7], added, words[6]});
  clock.advance(0);
  EXPECT_EQ(table.reloaded, (std::vector<qint64>{7}));
}

// Word 2 was rendered in r1, which is no longer in the list, so no single row can be named for it.
// The controller then drops all heights and reloads the whole table.
TEST_F(TranscriptReloadsTest, AVanishedRangeReloadsEverything) {
  const auto& words = *state.words();
  auto ranges = *state.speakerRanges();
  // Keeps the range object alive after it leaves the list, so the case is a range that exists but
  // has no row.
  const QBSpeakerRangePtr removed = ranges[1];
  ranges.erase(ranges.begin() + 1);
  state.setSpeakerRanges(ranges);
  transcript.reloadRowsForWords({words[2]});
  EXPECT_TRUE(state.rowHeights().isEmpty());
  EXPECT_TRUE(state.debugCharacterEditing().contains("in reloadRowsForWords self.currentTextView assigned to nil"));
  clock.advance(0);
  EXPECT_EQ(table.wholeReloads, 1);
}

// The row index is captured now and used a turn later. Cutting the list to three ranges leaves
// rows 0 to 5, so index 7 must be checked again when the queued work runs.
TEST_F(TranscriptReloadsTest, ADeferredReloadOfAGoneRowDoesNothing) {
  transcript.reloadWordsRowForTableViewIndex(7);
  EXPECT_FALSE(state.rowHeights().contains("r3"));
  auto ranges = *state.speakerRanges();
  ranges.resize(3);
  state.setSpeakerRanges(ranges);
  clock.advance(0);
  EXPECT_TRUE(table.reloaded.empty());
  EXPECT_TRUE(table.heightsChanged.empty());
}

TEST_F(TranscriptReloadsTest, SpeakerRowsRefreshInPlace) {
  auto speaker = std::make_shared<QBSpeaker>();
  state.speakerRanges()->at(0)->setSpeaker(speaker);
  state.speakerRanges()->at(2)->setSpeaker(speaker);
  transcript.reloadRowsSpeakerNamesForSpeaker(speaker);
  // Ranges 0 and 2 have this speaker, which gives rows 0 and 4. The refresh happens at once,
  // without advancing the clock.
  EXPECT_EQ(table.refreshed, (std::vector<qint64>{0, 4}));
  transcript.reloadRowsSpeakerNamesForSpeaker(std::make_shared<QBSpeaker>());
  EXPECT_EQ(table.refreshed.size(), 2u);

  table.refreshed.clear();
  // Only rows that have a view can be refreshed. Of these four, 2 and 4 are speaker rows.
  table.views = {2, 3, 4, 5};
  transcript.reloadRowsAllSpeakerNames();
  EXPECT_EQ(table.refreshed, (std::vector<qint64>{2, 4}));
  EXPECT_TRUE(table.reloaded.empty());
  // A speaker's name doesn't affect the words below it, so no height is dropped.
  EXPECT_EQ(state.rowHeights().size(), 4);

  transcript.refreshBackgroundForSpeakerRange(state.speakerRanges()->at(3));
  transcript.refreshBackgroundForSpeakerRange(range(0, "gone"));
  // The background belongs to the speaker row, 2 * 3 = 6. The unknown range matches no row and is
  // ignored.
  EXPECT_EQ(table.redrawn, (std::vector<qint64>{6}));
}

// Reloading all word rows acts at once. A change of speaker ranges drops the heights and emits the
// captions signal at once, but leaves the whole table reload to the next turn.
TEST_F(TranscriptReloadsTest, AllWordRowsAndSpeakerRangeChanges) {
  transcript.reloadAllTranscriptWordRows();
  EXPECT_EQ(table.heightsChanged, (std::vector<qint64>{1, 3, 5, 7}));
  EXPECT_EQ(table.reloaded, (std::vector<qint64>{1, 3, 5, 7}));
  EXPECT_EQ(state.rowHeights().size(), 4) << "the table measured the rows again";

  int captionsReloads = 0;
  QObject::connect(&transcript, &TranscriptController::captionsDisplayReloadRequested, [&] { ++captionsReloads; });
  transcript.reloadTranscriptAfterSpeakerRangeChange();
  EXPECT_TRUE(state.rowHeights().isEmpty());
  EXPECT_EQ(captionsReloads, 1);
  EXPECT_EQ(table.wholeReloads, 0);
  clock.advance(0);
  EXPECT_EQ(table.wholeReloads, 1);
}

// Measuring stops at the range that holds the last play time: 1200 falls in r1, so r0 and r1 are
// measured. A view is made in advance only when that range's row lies below the first screen, as
// row 7 does on a screen of 48 points.
TEST_F(TranscriptReloadsTest, PreloadingMeasuresDownToTheLastPlayTime) {
  struct Case {
    const char* name;
    qint64 lastMediaTime;
    double screen;
    int measured;
    std::vector<qint64> made;
  };
  const std::vector<Case> cases = {
      {"before the first range", -5, 900, 0, {}},
      {"in the second range, on the first screen", 1200, 900, 2, {}},
      {"in the last range, below a short screen", 99000, 2 * 24.0, 4, {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so heights, made rows and the done flag are reset each time.
    // The flag must end up true even when there was nothing to measure.
    state.setRowHeights({});
    table.made.clear();
    table.screen = c.screen;
    state.setHasPreloadedRowsToLastMediaTime(false);
    state.currentFile()->setLastMediaTime(c.lastMediaTime);
    transcript.preloadRowsToLastMediaTime();
    EXPECT_TRUE(state.hasPreloadedRowsToLastMediaTime());
    EXPECT_EQ(state.rowHeights().size(), c.measured);
    EXPECT_EQ(table.made, c.made);
  }
}

TEST(RowTextTest, BackgroundAndOutlineRectangles) {
  const double grid = 25;
  const QFont font = TextMetrics::systemFontOfSize(14);

  // One line: the band is 3 points taller than the line and 2 points wider on each side.
  auto line = QBRowText::build(std::vector<QBWordPtr>{word("a", 0), word("bee", 1, "hfe"), word("c", 2)}, range(0, "r"), true);
  line->layout(font, 470, grid);
  const auto bee = line->lineRectsOfRun({2, 3});
  ASSERT_EQ(bee.size(), 1u);
  EXPECT_GT(bee[0].width(), 0);
  // The second argument widens the band on each side, the third is the height of the view. A view
  // of two grid lines means that this line is not the last one in it.
  const auto band = line->backgroundRects({2, 3}, 2, 2 * grid);
  ASSERT_EQ(band.size(), 1u);
  EXPECT_EQ(band[0], QRectF(bee[0].x() - 2, 0, bee[0].width() + 4, grid + 3));
  const auto outline = line->emphasisRects({2, 3}, 2 * grid);
  ASSERT_EQ(outline.size(), 1u);
  // The outline is the band inset by half a point on every side: height 28 becomes 27, and the 2
  // points on each side become 1.5.
  EXPECT_EQ(outline[0], QRectF(bee[0].x() - 1.5, 0.5, bee[0].width() + 3, grid + 2));

  // A favourite phrase over several lines, then a paragraph and one more line.
  std::vector<QBWordPtr> words;
  // Words 0 to 49 form one favourite run that fills the first paragraph, and word 50 starts the
  // second.
  for (int i = 0; i < 60; ++i) words.push_back(word(QStringLiteral("word%1").arg(i), i, i < 50 ? "hf" : (i == 50 ? "hp" : "h")));
  auto row = QBRowText::build(words, range(0, "r"), true);
  const double height = row->layout(font, 470, grid);
  const QBTextRun favourite = row->runs(QBRowStyle::Favorite).at(0);
  const auto lines = row->lineRectsOfRun(favourite);
  ASSERT_GE(lines.size(), 3u);
  const auto bands = row->backgroundRects(favourite, 2, height);
  ASSERT_EQ(bands.size(), lines.size());
  for (size_t i = 0; i < bands.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(bands[i].y(), i * grid);
    const bool firstOrLast = i == 0 || i + 1 == bands.size();
    // With a grid of 25, the first and last bands are 20 high and those between are 18, while each
    // still starts exactly on its grid line.
    EXPECT_DOUBLE_EQ(bands[i].height(), firstOrLast ? grid - 5 : grid - 7);
  }
  // The band stops before the free line between the paragraphs.
  EXPECT_LT(bands.back().bottom(), row->paragraphs().at(1).top - grid);
  // The last line of the view: the band reaches below it.
  const QBTextRun last{words[59]->characterStart(), words[59]->characterEnd() - words[59]->characterStart() + 1};
  const auto bottom = row->backgroundRects(last, 0, height);
  ASSERT_EQ(bottom.size(), 1u);
  EXPECT_DOUBLE_EQ(bottom[0].height(), grid + 3);
  // The outline doesn't take part in the extension at the bottom: it is 25 - 5 - 1 = 19 high where
  // the band is 28.
  EXPECT_DOUBLE_EQ(row->emphasisRects(last, height).at(0).height(), grid - 5 - 1);
}

// The new metrics apply immediately, but the old heights stay until the queued work clears them
// and reloads the table.
TEST_F(TranscriptReloadsTest, ANewTextSizeMeasuresEveryRowAgain) {
  ASSERT_EQ(state.rowHeights().size(), 4);
  state.setTextSizeDisplay(18);
  transcript.updateTextSizeDisplay();
  EXPECT_DOUBLE_EQ(state.paragraphSpacingDisplay(), 10);
  EXPECT_EQ(state.rowHeights().size(), 4) << "not before the next turn";
  clock.advance(0);
  EXPECT_TRUE(state.rowHeights().isEmpty());
  EXPECT_EQ(table.wholeReloads, 1);
  EXPECT_TRUE(state.debugCharacterEditing().contains("in updateTextSizeDisplay self.currentTextView assigned to nil"));

  // No file open: only the metrics.
  state.setCurrentFile({});
  state.setTextSizeDisplay(14);
  transcript.updateTextSizeDisplay();
  clock.advance(0);
  EXPECT_DOUBLE_EQ(state.paragraphSpacingDisplay(), 8);
  // Still the one reload from before: without a file the second call updates the spacing and
  // leaves the table alone.
  EXPECT_EQ(table.wholeReloads, 1);
}
