/*
 * Checks the rules for adding words one at a time, mostly with tables of cases: which frames are
 * free, how far a drag reaches, what the speaker pop-up offers, how a text is cut and timed, and
 * which range takes the words. The rules build on each other: the bounds around a press limit the
 * selection, the selection's length and the weights of the tokens give durations, and the
 * durations give word times. Spans are half-open throughout: the start frame is blocked and the
 * end frame is free.
 */
#include "timeline/AddWordsRules.h"

#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>

using namespace addwords;

namespace {

// Without a uuid the lower-cased name serves, so different names make different speakers. The
// Lyrics speaker passes QBSpeaker::lyricsUUID() instead.
QBSpeakerPtr speaker(const QString& name, const QString& uuid = {}) {
  auto s = std::make_shared<QBSpeaker>();
  s->setName(name);
  s->setUuid(uuid.isEmpty() ? name.toLower() : uuid);
  return s;
}

// Words ending at 100 and starting again at 130, a non-speech page from 300 to 400.
const std::vector<FrameSpan> gapAround110 = {{40, 100}, {130, 160}, {300, 400}};

TEST(AddWordsRules, FramesInsideWordsAndNonSpeechPagesAreBlocked) {
  struct Case {
    int64_t frame;
    bool blocked;
  };
  const Case cases[] = {
      {100, false},  // a word's end frame is free
      {99, true},    // its last frame is not
      {110, false}, {130, true}, {159, true}, {160, false}, {300, true}, {399, true}, {400, false}, {39, false},
  };
  for (const Case& c : cases) EXPECT_EQ(frameIsBlocked(c.frame, gapAround110), c.blocked) << c.frame;
}

// The hover's index answers as the plain check does, also for spans out of order, nested or
// overlapping, empty, and with none at all.
TEST(AddWordsRules, BlockedFramesAnswerAsTheCheckOverEverySpan) {
  const std::vector<std::vector<FrameSpan>> tables = {
      gapAround110,
      {},
      {{300, 400}, {40, 100}, {130, 160}},          // a page listed after the words
      {{0, 50}, {5, 8}, {10, 12}, {60, 70}},        // a long word over two short ones
      {{10, 20}, {15, 30}, {30, 30}, {29, 31}},     // overlapping, an empty span
      {{-5, 3}, {3, 4}, {std::numeric_limits<int64_t>::max() - 1, std::numeric_limits<int64_t>::max()}},
  };
  for (size_t t = 0; t < tables.size(); ++t) {
    const BlockedFrames index(tables[t]);
    // The frames from -10 to 410 cover the edges of all spans but the one at the far end of
    // int64_t. The assertion stops at the first difference instead of reporting hundreds.
    for (int64_t frame = -10; frame <= 410; ++frame)
      ASSERT_EQ(index.contains(frame), frameIsBlocked(frame, tables[t])) << "table " << t << ", frame " << frame;
    // The one frame inside the last table's final span, whose end is the largest int64_t:
    // arithmetic that goes beyond that end would overflow here. In the other tables this frame
    // lies far behind every span.
    const int64_t last = std::numeric_limits<int64_t>::max() - 1;
    EXPECT_EQ(index.contains(last), frameIsBlocked(last, tables[t])) << "table " << t;
  }
}

// The bounds depend on the press alone; the pointer is then held inside them. A press at 110 lies
// between the word ending at 100 and the one starting at 130, so a pointer at 140 gives 110 to 130
// and one at 90 gives 100 to 110. On a drag to the left the press becomes the selection's end,
// which keeps start at or below end.
TEST(AddWordsRules, DragStaysInTheGapAroundThePressAndBeforeTheMediaEnd) {
  struct Case {
    std::vector<FrameSpan> spans;
    int64_t anchor;
    int64_t pointer;
    int64_t mediaEnd;
    int64_t start;
    int64_t end;
    // The pointer after it was held inside the bounds. It is the edge that moves: the end on a
    // drag to the right, the start on a drag to the left.
    int64_t pointerFrame;
  };
  const Case cases[] = {
      {gapAround110, 110, 140, 1000, 110, 130, 130},  // right: stops at the next word
      {gapAround110, 110, 90, 1000, 100, 110, 100},   // left: stops at the previous word's end
      {gapAround110, 110, 120, 1000, 110, 120, 120},  // inside the gap: the pointer
      {gapAround110, 200, 500, 1000, 200, 300, 300},  // the non-speech page bounds it too
      {gapAround110, 450, 5000, 1000, 450, 1000, 1000},  // nothing after: the media's end
      {gapAround110, 450, 100, 1000, 400, 450, 400},
      {{}, 10, -20, 500, 0, 10, 0},                   // nothing before: frame 0
      {gapAround110, 110, 110, 1000, 110, 110, 110},  // no movement: an empty selection
  };
  for (const Case& c : cases) {
    const DragBounds bounds = dragBoundsForAnchor(c.anchor, c.spans, c.mediaEnd);
    const Selection selection = selectionForPointerFrame(c.anchor, c.pointer, bounds);
    EXPECT_EQ(selection.start, c.start) << c.anchor << " to " << c.pointer;
    EXPECT_EQ(selection.end, c.end) << c.anchor << " to " << c.pointer;
    EXPECT_EQ(selection.pointerFrame, c.pointerFrame) << c.anchor << " to " << c.pointer;
  }
  // A press without movement counts as empty, and the planning tests expect no plan for such a
  // selection.
  EXPECT_TRUE(selectionForPointerFrame(110, 110, dragBoundsForAnchor(110, gapAround110, 1000)).isEmpty());
}

// A neighbour that is missing gets no entry, and one speaker on both sides gets only the
// "previous" entry. The selection goes to the previous speaker, else the next one, else the first
// listed speaker: Ann and Bob give "Ann", no previous word and Cy give "Cy", no neighbours give
// "Ann" again.
TEST(AddWordsRules, SpeakerPopupOffersEachNeighbourOnceAndSelectsByTheNeighbours) {
  const QBSpeakerPtr ann = speaker("Ann"), bob = speaker("Bob"), cy = speaker("Cy");
  const QBSpeakerPtr lyrics = speaker("Lyrics", QBSpeaker::lyricsUUID());
  const QList<QBSpeakerPtr> listed = {ann, bob, cy};
  struct Case {
    const char* name;
    QBSpeakerPtr previous, next;
    QStringList titles;  // "-" for a separator
    // Separators and "New Speaker" share the tag 0, so only the separator flag tells them apart.
    // The listed speakers share -1, so the tag does not say which of them is meant.
    QList<int> tags;
    QString selectedTitle;
  };
  const QStringList listedTitles = {"Ann", "Bob", "Cy"};
  const QStringList head = {"New Speaker", "-", "Lyrics", "-"};
  const Case cases[] = {
      {"both neighbours", ann, bob, head + QStringList{"Previous Speaker (Ann)", "Next Speaker (Bob)", "-"} + listedTitles,
       {0, 0, 4, 0, 1, 2, 0, -1, -1, -1}, "Ann"},
      {"the same speaker on both sides", bob, bob, head + QStringList{"Previous Speaker (Bob)", "-"} + listedTitles,
       {0, 0, 4, 0, 1, 0, -1, -1, -1}, "Bob"},
      {"only a next word", nullptr, cy, head + QStringList{"Next Speaker (Cy)", "-"} + listedTitles,
       {0, 0, 4, 0, 2, 0, -1, -1, -1}, "Cy"},
      {"no neighbours", nullptr, nullptr, head + listedTitles, {0, 0, 4, 0, -1, -1, -1}, "Ann"},
      {"lyrics before", lyrics, bob,
       head + QStringList{"Previous Speaker (Lyrics)", "Next Speaker (Bob)", "-"} + listedTitles,
       {0, 0, 4, 0, 1, 2, 0, -1, -1, -1}, "Lyrics"},
  };
  for (const Case& c : cases) {
    const QList<SpeakerItem> items = speakerItems(listed, c.previous, c.next);
    QStringList titles;
    QList<int> tags;
    for (const SpeakerItem& item : items) {
      titles << (item.separator ? QStringLiteral("-") : item.title);
      tags << item.tag;
    }
    EXPECT_EQ(titles, c.titles) << c.name;
    EXPECT_EQ(tags, c.tags) << c.name;
    const int selected = initialSelectionIndex(items, c.previous, c.next);
    // An assertion, because -1 stands for no selection and must not be used as an index below.
    ASSERT_GE(selected, 0) << c.name;
    EXPECT_EQ(items[selected].title, c.selectedTitle) << c.name;
    EXPECT_FALSE(items[selected].separator) << c.name;
  }
  // No listed speaker and no neighbour: nothing is chosen for the user.
  EXPECT_EQ(initialSelectionIndex(speakerItems({}, nullptr, nullptr), nullptr, nullptr), -1);
}

// Runs of whitespace, the line separator U+2028 among them, leave no empty tokens. Punctuation
// adds no weight, so "word," weighs 4 like "word", but a token of nothing else still weighs 1 and
// so gets a share of the time.
TEST(AddWordsRules, TokensSplitAtWhitespaceAndWeighTheirNonPunctuationUnits) {
  EXPECT_EQ(tokens(QStringLiteral("  two\twords\n\u2028and  more ")),
            (QStringList{"two", "words", "and", "more"}));
  EXPECT_TRUE(tokens(QStringLiteral(" \n\t ")).isEmpty());
  struct Case {
    QString token;
    int64_t weight;
  };
  const Case cases[] = {
      {"word", 4}, {"word,", 4}, {"\u201Cquoted!\u201D", 6}, {"-", 1}, {"\u2014", 1}, {"...", 1},
      {"$5", 2},                    // symbols count
      {QString::fromUtf8("\xF0\x9F\x98\x80"), 2},  // one code point outside the BMP: two UTF-16 units
  };
  for (const Case& c : cases) EXPECT_EQ(weight(c.token), c.weight) << c.token.toStdString();
}

// Words share the range by weight in whole milliseconds, with 90 as the least for each. For
// weights 1, 2 and 30 over 700 ms the first share is about 21, so that word gets 90; of the
// remaining 610 the second would get about 38 and also gets 90, which leaves 520 for the third.
// Three equal weights over 1000 ms give 333, 333 and 334: the odd millisecond goes to the last
// word.
TEST(AddWordsRules, DurationsFollowTheWeightsPinShortWordsAndFillTheRangeExactly) {
  struct Case {
    std::vector<int64_t> weights;
    int64_t rangeMs;
    // No value means that the words cannot be timed: there are none, or the range is shorter than
    // 90 ms for each.
    std::optional<std::vector<int64_t>> durations;
  };
  const Case cases[] = {
      {{1, 10}, 1000, std::vector<int64_t>{90, 910}},
      {{3, 3, 3}, 1000, std::vector<int64_t>{333, 333, 334}},
      // Pinning the first short word leaves less for the rest: the second then falls short too.
      {{1, 2, 30}, 700, std::vector<int64_t>{90, 90, 520}},
      {{5, 5}, 180, std::vector<int64_t>{90, 90}},
      {{1, 1, 1, 1, 1, 1, 1}, 600, std::nullopt},  // seven words need 630 ms
      {{1, 1, 1, 1, 1, 1, 1}, 630, std::vector<int64_t>{90, 90, 90, 90, 90, 90, 90}},
      {{}, 1000, std::nullopt},
      {{4}, 0, std::nullopt},
      {{4}, 89, std::nullopt},
      {{4}, 1234, std::vector<int64_t>{1234}},
  };
  for (const Case& c : cases) {
    const auto durations = durationsForWeights(c.weights, c.rangeMs);
    EXPECT_EQ(durations, c.durations) << c.weights.size() << " words over " << c.rangeMs;
    if (!durations) continue;
    // The sum has to be exact because words are laid end to end: a missing millisecond would leave
    // the last one short of the selection's end.
    EXPECT_EQ(std::accumulate(durations->begin(), durations->end(), int64_t{0}), c.rangeMs);
    for (int64_t d : *durations) EXPECT_GE(d, minimumWordDurationMs);
  }
}

// A result of 0 says the text does not fit, which no real duration can be mistaken for, since
// those are at least 90. A text without words gives the largest int64_t, so a comparison with any
// minimum passes. In "a abcdefghij" the weights are 1 and 10, and the short word's share of 1000
// ms is 90.
TEST(AddWordsRules, TheShortestWordDecidesTheCheckAndAnEmptyTextPasses) {
  EXPECT_EQ(shortestDurationForText(QStringLiteral("a b c d e f g"), 600), 0);  // the alert
  EXPECT_EQ(shortestDurationForText(QStringLiteral("a b c d e f g"), 630), 90);
  EXPECT_EQ(shortestDurationForText(QStringLiteral("a abcdefghij"), 1000), 90);
  EXPECT_EQ(shortestDurationForText(QStringLiteral("  \n "), 10), std::numeric_limits<int64_t>::max());
}

// Each start is the end before it: 4000 + 333 = 4333, then 4666, and the last 334 reach 5000.
TEST(AddWordsRules, WordTimesFollowOneAnotherAndTheLastEndsAtTheSelectionEnd) {
  const std::vector<WordTime> times = wordTimes(4000, 5000, 3, std::vector<int64_t>{333, 333, 334});
  ASSERT_EQ(times.size(), 3u);
  EXPECT_EQ(times[0].start, 4000);
  EXPECT_EQ(times[0].end, 4333);
  EXPECT_EQ(times[1].start, 4333);
  EXPECT_EQ(times[2].start, 4666);
  EXPECT_EQ(times[2].end, 5000);
  // Without timings each word lasts the minimum, the last still ends at the selection's end.
  const std::vector<WordTime> fallback = wordTimes(0, 500, 2, std::nullopt);
  // The first word takes the minimum of 90; the second would end at 180 but is stretched to 500.
  EXPECT_EQ(fallback[0].end, 90);
  EXPECT_EQ(fallback[1].start, 90);
  EXPECT_EQ(fallback[1].end, 500);
  EXPECT_TRUE(wordTimes(0, 500, 0, std::nullopt).empty());
}

// The order of the rules matters. A pending speaker wins over any choice, then a listed speaker is
// compared with the neighbours before getting an island of its own: Ann joins the previous range,
// Bob moves the next range's start, Cy gets an island. The last value in each choice says whether
// a next word exists. Without one Bob, chosen from the list, still gets an island, while the "next
// speaker" entry names nobody and leads to nothing.
TEST(AddWordsRules, TheFirstMatchingRangeCaseReceivesTheWords) {
  const QBSpeakerPtr ann = speaker("Ann"), bob = speaker("Bob"), cy = speaker("Cy");
  struct Case {
    const char* name;
    RangeChoice choice;
    RangeCase expected;
  };
  const Case cases[] = {
      {"pending new speaker", {TagNewSpeaker, nullptr, true, ann, bob, true}, RangeCase::PrecreatedSpeakerIsland},
      {"pending wins over a listed choice", {TagListedSpeaker, ann, true, ann, bob, true},
       RangeCase::PrecreatedSpeakerIsland},
      {"new speaker without a pending one", {TagNewSpeaker, nullptr, false, ann, bob, true},
       RangeCase::NewSpeakerIsland},
      {"previous speaker", {TagPreviousSpeaker, nullptr, false, ann, bob, true}, RangeCase::JoinPrevious},
      {"listed previous speaker", {TagListedSpeaker, ann, false, ann, bob, true}, RangeCase::JoinPrevious},
      {"lyrics after lyrics", {TagLyrics, ann, false, ann, bob, false}, RangeCase::JoinPrevious},
      {"next speaker", {TagNextSpeaker, nullptr, false, ann, bob, true}, RangeCase::MoveNextRangeStart},
      {"listed next speaker", {TagListedSpeaker, bob, false, ann, bob, true}, RangeCase::MoveNextRangeStart},
      {"next speaker without a next word", {TagNextSpeaker, nullptr, false, ann, bob, false}, RangeCase::Nothing},
      {"listed next speaker without a next word", {TagListedSpeaker, bob, false, ann, bob, false},
       RangeCase::ChosenSpeakerIsland},
      {"another listed speaker", {TagListedSpeaker, cy, false, ann, bob, true}, RangeCase::ChosenSpeakerIsland},
      {"listed without a speaker", {TagListedSpeaker, nullptr, false, ann, bob, true}, RangeCase::Nothing},
  };
  for (const Case& c : cases) EXPECT_EQ(rangeCase(c.choice), c.expected) << c.name;
}

// What counts is that both neighbours are in the same range object: "one" and "two" are set up
// alike, yet they are different ranges and nothing is split. A split is what gives the planning
// tests their tail after an island.
TEST(AddWordsRules, AnIslandSplitsOnlyTheRangeHoldingBothNeighbours) {
  const auto one = std::make_shared<QBSpeakerRange>(), two = std::make_shared<QBSpeakerRange>();
  EXPECT_TRUE(islandSplitsRange(true, one, one));
  EXPECT_FALSE(islandSplitsRange(true, one, two));
  EXPECT_FALSE(islandSplitsRange(false, one, one));  // nothing after the selection
  // Two missing ranges compare equal, but there is no range to split, so equality alone is not
  // enough.
  EXPECT_FALSE(islandSplitsRange(true, nullptr, nullptr));
}

}  // namespace
