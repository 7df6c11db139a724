// Reading speed of caption pages without the application state: the time a text needs, the excess
// over a span, the remedies for pages too fast to read, and the issue marks of a page.
#include <gtest/gtest.h>

#include <functional>

#include "CaptionTimingPages.h"
#include "captions/QBCaptionTiming.h"
#include "model/QBSpeakerRange.h"

using timingpages::frames;
using timingpages::PageShape;

namespace {

const MediaTime k25 = MediaTime::make(1, 25);
const QString k20Characters = QStringLiteral("abcdefghi abcdefghij");

QBCaptionTiming closedTiming() {
  QBCaptionTiming t;
  t.frameDuration = k25;
  t.hasCaptionSettings = true;
  t.captionTypeIsClosed = true;
  t.minGapFrames = 2;
  t.maxCharactersPerSecond = 10;
  t.maxLinesPerPage = 2;
  return t;
}

}  // namespace

TEST(CaptionReadingSpeedTest, TimeATextNeeds) {
  struct Case {
    int64_t cps, wpm, characters, words, expected;
  };
  const Case cases[] = {
      {17, 0, 42, 7, 2471},   // 42000 / 17 is 2470 and a fraction: rounded up
      {0, 160, 42, 7, 2625},  // 7 x 60000 / 160 exactly
      {17, 160, 42, 7, 2625},  // both set: the larger
      {17, 160, 42, 1, 2471},
      {0, 0, 42, 7, 0},
      {20, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    QBCaptionTiming t = closedTiming();
    t.maxCharactersPerSecond = c.cps;
    t.maxWordsPerMinute = c.wpm;
    EXPECT_EQ(t.requiredReadingSpeedDurationMs(c.characters, c.words), c.expected) << c.cps << " " << c.wpm;
  }
}

TEST(CaptionReadingSpeedTest, ExcessOverASpan) {
  auto context = std::make_shared<timingpages::FrameContext>(k25);
  // 20 characters, 2 words, measured whatever span is asked.
  auto page = timingpages::makePage(context, PageShape{0, 100, {k20Characters}, 0, 1000});
  QBCaptionTiming t = closedTiming();
  EXPECT_DOUBLE_EQ(t.readingSpeedExcessForPage(*page, 0, 25), 10.0);  // 20 characters in 1 s
  EXPECT_DOUBLE_EQ(t.readingSpeedExcessForPage(*page, 0, 50), 0.0);
  EXPECT_DOUBLE_EQ(t.readingSpeedExcessForPage(*page, 30, 30), 0.0);  // no span
  t.maxCharactersPerSecond = 0;
  t.maxWordsPerMinute = 60;
  EXPECT_DOUBLE_EQ(t.readingSpeedExcessForPage(*page, 0, 25), 60.0);  // 2 words in 1 s: 120 a minute
  t.isLyricsPage = [](const QBCaptionPage&) { return true; };
  EXPECT_DOUBLE_EQ(t.readingSpeedExcessForPage(*page, 0, 25), 0.0);
  t.isLyricsPage = nullptr;
  t.hasCaptionSettings = false;
  EXPECT_DOUBLE_EQ(t.readingSpeedExcessForPage(*page, 0, 25), 0.0);
}

TEST(CaptionReadingSpeedTest, Remedies) {
  // 25 frames per second, G 2, 10 characters a second, at most 2 lines; P 0, N 1000.
  // Pages too fast hold 20 characters (2000 ms).
  struct Case {
    const char* name;
    std::vector<PageShape> pages;
    const char* expected;
    std::function<void(QBCaptionTiming&, const QBCaptionTiming::Pages&)> setUp = nullptr;
  };
  const PageShape before{0, 58, {"aaaa"}, 0, 2000};
  const PageShape fast{60, 70, {k20Characters}, 2400, 2800};
  const PageShape after{72, 150, {"bbbb"}, 3200, 6000};  // speech 400 ms after the fast page's
  const PageShape nearAfter{72, 150, {"bbbb"}, 2900, 6000};  // 100 ms after
  const Case cases[] = {
      {"end extended to what the text needs", {{0, 25, {k20Characters}, 0, 1000}}, "0-50"},
      {"end stops at the next page, then the start is pulled 250 ms (6 frames)",
       {{100, 125, {k20Characters}, 4000, 5000}, {130, 200, {"ab"}, 5200, 5600}}, "94-128 130-200",
       [](QBCaptionTiming& t, const QBCaptionTiming::Pages&) { t.maxLinesPerPage = 1; }},
      {"the maximum duration caps the end and the pull", {{100, 125, {k20Characters}, 4000, 5000}}, "100-130",
       [](QBCaptionTiming& t, const QBCaptionTiming::Pages&) { t.maxDurationFrames = 30; }},
      {"open captions get none", {{0, 25, {k20Characters}, 0, 1000}}, "0-25",
       [](QBCaptionTiming& t, const QBCaptionTiming::Pages&) {
         t.captionTypeIsClosed = false;
         t.captionTypeIsOpen = true;
       }},
      {"no caption type gets none", {{0, 25, {k20Characters}, 0, 1000}}, "0-25",
       [](QBCaptionTiming& t, const QBCaptionTiming::Pages&) { t.captionTypeIsClosed = false; }},
      {"equal speech gaps: merged into the previous page", {before, fast, after}, "0-70 72-150"},
      {"smaller gap after: the next page merges in", {before, fast, nearAfter}, "0-58 60-150"},
      {"hand-set end: still merged into the previous page",
       {before, {60, 70, {k20Characters}, 2400, 2800, QBManualTimingAdjustmentEnd}, nearAfter}, "0-70 72-150"},
      {"a start word never merges with the page after",
       {{0, 58, {"aaaa"}, 0, 800}, fast, nearAfter}, "0-58 60-70 72-150",
       [](QBCaptionTiming&, const QBCaptionTiming::Pages& pages) { pages[1]->words().last()->setIsStartWord(true); }},
      {"the same without the start word", {{0, 58, {"aaaa"}, 0, 800}, fast, nearAfter}, "0-58 60-150"},
      {"speech 999 ms apart may merge", {{0, 10, {k20Characters}, 0, 400}, {25, 150, {"bb"}, 1399, 6000}}, "0-150"},
      {"speech 1000 ms apart may not", {{0, 10, {k20Characters}, 0, 400}, {25, 150, {"bb"}, 1400, 6000}},
       "0-23 25-150"},
      {"another speaker range: no merge", {{0, 10, {k20Characters}, 0, 400}, {25, 150, {"bb"}, 1399, 6000}},
       "0-23 25-150",
       [](QBCaptionTiming& t, const QBCaptionTiming::Pages&) {
         auto first = std::make_shared<QBSpeakerRange>();
         auto second = std::make_shared<QBSpeakerRange>();
         t.speakerRangeAtTime = [first, second](int64_t ms) { return ms < 1000 ? first : second; };
       }},
      // Any merge would pass the maximum duration; the start comes at most X frames before the end.
      {"maximum duration: no merge, pulled start kept within it",
       {{0, 40, {"aaaa"}, 0, 1600}, fast, nearAfter}, "0-40 58-70 72-150",
       [](QBCaptionTiming& t, const QBCaptionTiming::Pages&) { t.maxDurationFrames = 12; }},
      // The middle page merges into the first; the last, too fast as well, is still extended.
      {"every page left is visited after a merge into the previous page",
       {before, fast, {100, 110, {k20Characters}, 4000, 4400}}, "0-98 100-150"},
  };
  auto context = std::make_shared<timingpages::FrameContext>(k25);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QBCaptionTiming t = closedTiming();
    QBCaptionTiming::Pages pages;
    for (const PageShape& shape : c.pages) pages.push_back(timingpages::makePage(context, shape));
    if (c.setUp) c.setUp(t, pages);
    t.applyReadingSpeedRemedies(pages, 0, 1000);
    EXPECT_EQ(frames(pages), QString::fromLatin1(c.expected));
    // The words follow their lines into the surviving page.
    for (const QBCaptionPagePtr& page : pages) {
      for (const QBWordPtr& word : page->words()) EXPECT_EQ(word->captionPage(), page);
    }
  }
}

TEST(CaptionReadingSpeedTest, IssueMarks) {
  // Frames of one millisecond, so that durations are exact; cuts at 5000 and 8000 with B 3, G 2.
  auto context = std::make_shared<timingpages::FrameContext>(MediaTime::make(1, 1000));
  QBCaptionTiming t;
  t.frameDuration = MediaTime::make(1, 1000);
  t.hasCaptionSettings = true;
  t.captionTypeIsClosed = true;
  t.minDurationMs = 1500;
  t.maxDurationMs = 6000;
  t.maxCharactersPerSecond = 20;
  t.maxCharactersPerLine = 10;
  t.maxLinesPerPage = 2;
  t.minGapFrames = 2;
  t.shotChangeBoundaryFrames = 3;
  t.shotChangeFrames = {5000, 8000};
  auto previous = timingpages::makePage(context, PageShape{0, 998, {"a"}, 0, 900});

  struct Case {
    const char* name;
    PageShape page;
    bool first;
    uint64_t expected;
  };
  const Case cases[] = {
      {"within every limit", {1000, 2500, {"abcde abcd"}, 1000, 2000}, false, 0},
      {"1499 ms is too short", {1000, 2499, {"abc"}, 1000, 2000}, false, 2},
      {"6001 ms is too long", {1000, 7001, {"abc"}, 1000, 2000}, false, 4},
      {"6000 ms is not", {1000, 7000, {"abc"}, 1000, 2000}, false, 0},
      {"a line one character over", {1000, 2500, {"abcde abcde"}, 1000, 2000}, false, 16},
      {"too short with a long line", {1000, 2400, {"abcde abcde"}, 1000, 2000}, false, 18},
      {"three lines", {1000, 2500, {"a", "b", "c"}, 1000, 2000}, false, 32},
      {"too fast to read and too short", {1000, 1900, {"abcdefghij", "abcdefghij"}, 1000, 1800}, false, 3},
      {"gap of G - 1 after the previous page", {999, 2500, {"abc"}, 1000, 2000}, false, 64},
      {"the first page has no gap", {999, 2500, {"abc"}, 1000, 2000}, true, 0},
      {"start inside a zone", {4999, 6500, {"abc"}, 5000, 6000}, false, 8},
      {"on the cut, ending G before the next", {5000, 7998, {"abc"}, 5000, 6000}, false, 0},
      {"end inside a zone", {3000, 4999, {"abc"}, 3000, 4000}, false, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = timingpages::makePage(context, c.page);
    EXPECT_EQ(t.issueCategoriesForPage(*page, c.first ? nullptr : previous.get()), c.expected);
  }

  // Open captions: the open-caption layout says which line is too wide, whatever its length.
  auto wide = timingpages::makePage(context, PageShape{1000, 2500, {"a", "b"}, 1000, 2000});
  t.captionTypeIsClosed = false;
  t.captionTypeIsOpen = true;
  EXPECT_EQ(t.issueCategoriesForPage(*wide, previous.get()), 0u);
  t.openLineOverflows = [](const QBCaptionLine& line) { return line.assembledWords() == QLatin1String("b"); };
  EXPECT_EQ(t.issueCategoriesForPage(*wide, previous.get()), uint64_t{QBCaptionIssueCategoryLineLength});
  t.captionTypeIsClosed = true;
  t.captionTypeIsOpen = false;

  // Lyrics pages are never too fast; without settings a page has no issues at all.
  auto fast = timingpages::makePage(context, PageShape{999, 1100, {"abcdefghijk", "b", "c"}, 1000, 1100});
  EXPECT_EQ(t.issueCategoriesForPage(*fast, previous.get()), 1u | 2u | 16u | 32u | 64u);
  t.isLyricsPage = [](const QBCaptionPage&) { return true; };
  EXPECT_EQ(t.issueCategoriesForPage(*fast, previous.get()), 2u | 16u | 32u | 64u);
  t.hasCaptionSettings = false;
  EXPECT_EQ(t.issueCategoriesForPage(*fast, previous.get()), 0u);
}
