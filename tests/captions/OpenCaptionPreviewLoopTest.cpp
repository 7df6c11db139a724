// The stretch the loop previews play and the words the hover preview lays out.
#include <gtest/gtest.h>

#include "captions/OpenCaptionPreviewLoop.h"
#include "model/QBCaptionPage.h"
#include "model/QBWord.h"
#include "opencaptions/QBOpenCaptionTiming.h"

namespace {

// Checks the stretch of media a preview loops over and the span of words laid out around a time.
// Small builders turn number rows into caption pages, which a table of cases passes to loopBounds
// along with a playhead frame, a preview kind and a media length. A second test asks
// windowWordRange for spans over evenly spaced words. Inputs without a usable stretch must give an
// empty result.
struct PageSpec {
  int64_t startFrame;
  int64_t showStartMs;
  int64_t hideEndMs;
  bool timed = true;
};

std::vector<QBCaptionPagePtr> pagesOf(std::initializer_list<PageSpec> specs) {
  std::vector<QBCaptionPagePtr> pages;
  for (const PageSpec& s : specs) {
    auto page = std::make_shared<QBCaptionPage>();
    // The start frame and the timing are set independently, so a row may disagree with itself:
    // twoOverlapping puts frame 10 beside 12,000 ms.
    page->setStartFrame(s.startFrame);
    if (s.timed) {
      auto timing = std::make_shared<QBOpenCaptionPageTiming>();
      timing->showStartMs = s.showStartMs;
      timing->hideEndMs = s.hideEndMs;
      page->setOpenTiming(timing);
    }
    pages.push_back(page);
  }
  return pages;
}

}  // namespace

TEST(OpenCaptionPreviewLoop, BoundsAroundThePlayhead) {
  // 25 frames a second: frame = ms / 40. Pages 0-2 are early, 3-6 the example's, 7 a late one.
  const auto pages = pagesOf({{25, 1000, 3000},
                              {100, 4000, 6000},
                              {175, 7000, 9000},
                              {300, 12000, 15000},
                              {375, 15000, 18000},
                              {450, 18000, 21000},
                              {525, 21000, 24000},
                              {900, 36000, 40000}});
  struct Case {
    const char* name;
    std::vector<QBCaptionPagePtr> pages;
    int64_t frame;
    bool animation;
    // Media length in milliseconds; 0 leaves the loop end uncapped.
    int64_t duration;
    int64_t start, end;
    // Both indexes are inclusive, unlike the word ranges in the next test.
    size_t first, last;
  };
  const auto one = pagesOf({{100, 4000, 6000}});
  // Both pages hide at 100 ms, before they show. The usual end, 100 + 500 = 600, would precede the
  // start at 11,500, so the expected end is 1,000 ms after the start.
  const auto twoOverlapping = pagesOf({{10, 12000, 100}, {20, 12000, 100}});
  const Case cases[] = {
      // Page 3 shows at 12,000: start 11,500; pages are added while the last ends before 21,500.
      {"the worked example", pages, 310, false, 0, 11500, 24500, 3, 6},
      {"before the first caption: pages 0 and 1 and on", pages, 3, false, 0, 500, 15500, 0, 3},
      {"in the last page: the last two", pages, 950, false, 0, 20500, 40500, 6, 7},
      {"capped at the media end", pages, 950, false, 39000, 20500, 39000, 6, 7},
      {"one page alone", one, 0, false, 0, 3500, 6500, 0, 0},
      {"an end not after the start", twoOverlapping, 15, false, 0, 11500, 12500, 0, 1},
      // The animation preview keeps the neighbours out: it starts at page 2's hide end and ends at
      // page 7's show start.
      {"the animation preview keeps its neighbours out", pages, 310, true, 0, 11500, 24500, 3, 6},
      {"the animation preview starts after the page before", pagesOf({{25, 1000, 11800}, {300, 12000, 15000},
                                                                      {375, 15000, 22000}, {450, 18300, 19000}}),
       310, true, 0, 11800, 18300, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bounds = previewloop::loopBounds(c.pages, c.frame, c.animation, c.duration);
    // Stops the test here on an empty result, since the lines below dereference it.
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->startMs, c.start);
    EXPECT_EQ(bounds->endMs, c.end);
    EXPECT_EQ(bounds->firstPage, c.first);
    EXPECT_EQ(bounds->lastPage, c.last);
  }
  EXPECT_FALSE(previewloop::loopBounds({}, 0, false, 0));
  EXPECT_FALSE(previewloop::loopBounds(pagesOf({{10, 0, 100}, {20, 0, 0, false}}), 0, false, 0))
      << "the second page has no timing";
}

TEST(OpenCaptionPreviewLoop, WindowWordsAroundTheWordAtTheTime) {
  std::vector<QBWordPtr> words;
  for (int i = 0; i < 200; ++i) {
    auto w = std::make_shared<QBWord>();
    // Word i covers 100i to 100i + 80, leaving a 20 ms gap: 10,050 falls inside word 100, 10,090
    // between words 100 and 101.
    w->setStart(i * 100);
    w->setEnd(i * 100 + 80);
    words.push_back(w);
  }
  using Range = std::pair<size_t, size_t>;
  EXPECT_EQ(previewloop::windowWordRange(words, 10050), Range(50, 150)) << "word 100: 50 before, 49 after";
  EXPECT_EQ(previewloop::windowWordRange(words, 10090), Range(51, 151)) << "between words: the next one";
  // The end is exclusive. Word 0 has none before it, and the missing 50 are not made up
  // afterwards.
  EXPECT_EQ(previewloop::windowWordRange(words, 0), Range(0, 50));
  EXPECT_EQ(previewloop::windowWordRange(words, 99999), Range(149, 200)) << "past the end: the last word";
  EXPECT_EQ(previewloop::windowWordRange({}, 0), Range(0, 0));
}
