// Page timing in frames, without the application state: the passes over a run of new pages, the
// duration searches, the cages, the last-line floor and the frame sums that saturate.
#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <vector>

#include "CaptionTimingPages.h"
#include "captions/CaptionFrameMath.h"
#include "captions/QBCaptionTiming.h"
#include "model/QBCaptionContext.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"

namespace {

const MediaTime k25 = MediaTime::make(1, 25);
const MediaTime k2997 = MediaTime::make(1001, 30000);

using timingpages::FrameContext;

// A page of the given frames whose one line holds words spanning the given frames (25 fps: a
// frame is 40 ms), the first word starting at `wordStart`, the last ending at `wordEnd`.
struct PageFrames {
  int64_t start;
  int64_t end;
  int64_t wordStart;
  int64_t wordEnd;
  uint64_t manual = 0;
  bool lyrics = false;
};

class CaptionTimingTest : public ::testing::Test {
 protected:
  QBCaptionPagePtr makePage(const PageFrames& p, const QBCaptionContextPtr& context = nullptr) {
    auto page = std::make_shared<QBCaptionPage>(context ? context : context25);
    auto line = std::make_shared<QBCaptionLine>(page->context());
    auto first = std::make_shared<QBWord>();
    first->setName(QStringLiteral("first"));
    first->setStart(p.wordStart * 40);
    first->setEnd(p.wordStart * 40 + 20);
    auto last = std::make_shared<QBWord>();
    last->setName(QStringLiteral("last"));
    last->setStart(p.wordEnd * 40 - 20);
    last->setEnd(p.wordEnd * 40);
    line->words() = {first, last};
    page->captionLines().append(line);
    page->setStartFrame(p.start);
    page->setEndFrame(p.end);
    page->setManualTimingAdjustments(p.manual);
    // Held here, not by address alone: a page freed after one table row would hand its address
    // to a page of the next, which would then pass for lyrics.
    if (p.lyrics) lyricsPages.push_back(page);
    return page;
  }

  QBCaptionTiming::Pages makePages(const std::vector<PageFrames>& wanted) {
    QBCaptionTiming::Pages pages;
    for (const PageFrames& each : wanted) pages.push_back(makePage(each));
    return pages;
  }

  // G 2, H 13 (0.5 s), D 25 (1 s) at 25 frames per second.
  QBCaptionTiming timing25() {
    QBCaptionTiming timing;
    timing.frameDuration = k25;
    timing.minGapFrames = 2;
    timing.holdFrames = 13;
    timing.minDurationFrames = 25;
    timing.isLyricsPage = [this](const QBCaptionPage& page) {
      return std::any_of(lyricsPages.begin(), lyricsPages.end(), [&](const QBCaptionPagePtr& p) { return p.get() == &page; });
    };
    timing.log = [this](const QString& line) { logged << line; };
    return timing;
  }

  static QString frames(const QBCaptionTiming::Pages& pages) { return timingpages::frames(pages); }

  QBCaptionContextPtr context25 = std::make_shared<FrameContext>(k25);
  std::vector<QBCaptionPagePtr> lyricsPages;
  QStringList logged;
};

}  // namespace

TEST_F(CaptionTimingTest, SettingsBecomeFrames) {
  auto settings = std::make_shared<QBCaptionSettings>();
  settings->setMinGapFrames(2);
  settings->setShotChangeBoundaryFrames(7);
  settings->setTargetHoldSecondsAfterSpeechEnd(0.5);
  settings->setMinCaptionDurationSeconds(1.0);
  QBFile file;
  file.setCaptionSettings(settings);

  struct Case {
    MediaTime frameDuration;
    int64_t G, B, H, D, F, E8, T2;
  };
  const Case cases[] = {
      // 0.5 s is 12.5 frames at 25 fps, rounded half away from zero.
      {k25, 2, 7, 13, 25, 5, 8, 2},
      // Above 30 frames per second every frame count doubles.
      {MediaTime::make(1, 50), 4, 14, 25, 50, 10, 16, 4},
      {MediaTime::make(1001, 60000), 4, 14, 30, 60, 10, 16, 4},
      {k2997, 2, 7, 15, 30, 5, 8, 2},
  };
  for (const Case& c : cases) {
    file.setVideoFrameDuration(c.frameDuration);
    const QBCaptionTiming t = QBCaptionTiming::forFile(file);
    SCOPED_TRACE(c.frameDuration.timescale);
    EXPECT_EQ(t.minGapFrames, c.G);
    EXPECT_EQ(t.shotChangeBoundaryFrames, c.B);
    EXPECT_EQ(t.holdFrames, c.H);
    EXPECT_EQ(t.minDurationFrames, c.D);
    EXPECT_EQ(t.lengthFloorFrames, c.F);
    EXPECT_EQ(t.cageFrames, c.E8);
    EXPECT_EQ(t.lastLineFloorFrames, c.T2);
  }
  // Seconds are cut to whole milliseconds before the frames: 19.9 ms is 19 ms, under half a frame.
  QBCaptionTiming t;
  t.frameDuration = k25;
  EXPECT_EQ(t.secondsToFrames(0.0199), 0);
  EXPECT_EQ(t.secondsToFrames(0.02), 1);
  EXPECT_EQ(t.secondsToFrames(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST_F(CaptionTimingTest, PassesOverARun) {
  struct Case {
    const char* name;
    std::vector<PageFrames> pages;
    int64_t P, N, D;
    const char* expected;
  };
  const Case cases[] = {
      // Pass 1 ends at the smaller of 120 + 13 and 130 - 2; passes 2 and 3 leave 28 frames and a
      // gap of exactly 2.
      {"hold up to the gap", {{100, 120, 100, 120}}, 0, 130, 25, "100-128"},
      {"hand-set end keeps through hold and minimum", {{100, 105, 100, 104, QBManualTimingAdjustmentEnd}}, 0, 200,
       25, "100-105"},
      {"hand-set end gives way to the gap", {{100, 129, 100, 110, QBManualTimingAdjustmentEnd}}, 0, 130, 25,
       "100-128"},
      {"hand-set start is no different", {{100, 120, 100, 120, QBManualTimingAdjustmentStart}}, 0, 130, 25,
       "100-128"},
      {"no page before: start left within G of 0", {{1, 60, 1, 58}}, 0, 1000, 25, "1-71"},
      {"page before: start G after it", {{11, 60, 11, 58}}, 10, 1000, 25, "12-71"},
      {"last page ends G before the media's end", {{0, 100, 0, 99}}, 0, 100, 25, "0-98"},
      {"lyrics get the minimum but no hold", {{100, 110, 100, 110, 0, true}}, 0, 1000, 15, "100-115"},
      {"speech gets the hold", {{100, 110, 100, 110}}, 0, 1000, 15, "100-123"},
      {"minimum duration up to the gap", {{100, 101, 100, 101}, {120, 150, 120, 140}}, 0, 1000, 25,
       "100-118 120-153"},
      {"neighbours within G", {{100, 120, 100, 120}, {121, 150, 121, 140}}, 0, 1000, 0, "100-119 121-153"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QBCaptionTiming timing = timing25();
    timing.minDurationFrames = c.D;
    auto pages = makePages(c.pages);
    timing.adjustTimingForCaptionPages(pages, c.P, c.N);
    EXPECT_EQ(frames(pages), QString::fromLatin1(c.expected));
  }
}

TEST_F(CaptionTimingTest, LengthFloorBorrowsFromNeighbours) {
  struct Case {
    const char* name;
    std::vector<PageFrames> pages;
    const char* expected;
  };
  const Case cases[] = {
      // 2 frames between 30 and 20: the longer earlier page gives 3 frames.
      {"longer earlier neighbour", {{0, 30, 0, 30}, {30, 32, 30, 32}, {32, 52, 32, 52}}, "0-27 27-32 32-52"},
      {"equal neighbours: the earlier gives", {{0, 20, 0, 20}, {20, 22, 20, 22}, {22, 42, 22, 42}},
       "0-17 17-22 22-42"},
      {"longer later neighbour", {{0, 10, 0, 10}, {10, 12, 10, 12}, {12, 42, 12, 42}}, "0-10 10-15 15-42"},
      // Slacks are measured once: 2 from the earlier, then 1 from the later, and 2 stay missing.
      {"both slacks used up", {{0, 7, 0, 7}, {7, 7, 7, 7}, {7, 13, 7, 13}}, "0-5 5-8 8-13"},
      {"a gap moves with the shared edge", {{0, 30, 0, 30}, {34, 36, 34, 36}}, "0-27 31-36"},
      {"alone, an inverted page ends at its start", {{50, 40, 50, 50}}, "50-50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QBCaptionTiming timing = timing25();
    timing.minGapFrames = 0;
    timing.holdFrames = 0;
    timing.minDurationFrames = 0;
    auto pages = makePages(c.pages);
    timing.adjustTimingForCaptionPages(pages, 0, 1000);
    EXPECT_EQ(frames(pages), QString::fromLatin1(c.expected));
  }
}

TEST_F(CaptionTimingTest, ShotChangeAndReadingSpeedPassesRunAtTheirPlace) {
  QBCaptionTiming timing = timing25();
  timing.shotChangeBoundaryFrames = 7;
  std::vector<std::pair<int64_t, int64_t>> shotCalls;
  int readingCalls = 0;
  timing.shotChangePass = [&](QBCaptionTiming::Pages& pages, int64_t P, int64_t N) {
    // After the gap pass, before the length floor.
    EXPECT_EQ(pages.front()->endFrame(), 128);
    shotCalls.emplace_back(P, N);
  };
  timing.readingSpeedPass = [&](QBCaptionTiming::Pages& pages, int64_t, int64_t) {
    ++readingCalls;
    pages.pop_back();  // a merge leaves fewer pages
  };
  struct Case {
    std::vector<int64_t> shotChanges;
    int64_t boundary;
    bool shotPassRuns;
  };
  const Case cases[] = {{{}, 7, false}, {{-1}, 7, false}, {{500}, 0, false}, {{500}, 7, true}, {{-1, 500}, 7, true}};
  for (const Case& c : cases) {
    shotCalls.clear();
    readingCalls = 0;
    timing.shotChangeFrames = c.shotChanges;
    timing.shotChangeBoundaryFrames = c.boundary;
    auto pages = makePages({{100, 120, 100, 120}, {130, 140, 130, 140}});
    timing.adjustTimingForCaptionPages(pages, 40, 1000);
    EXPECT_EQ(shotCalls.size(), c.shotPassRuns ? 1u : 0u);
    if (c.shotPassRuns) {
      EXPECT_EQ(shotCalls.front(), std::make_pair(int64_t{40}, int64_t{1000}));
    }
    EXPECT_EQ(readingCalls, 1);
    EXPECT_EQ(pages.size(), 1u);
  }
  // An empty run is left alone, hooks and all.
  QBCaptionTiming::Pages none;
  timing.adjustTimingForCaptionPages(none, 0, 100);
  EXPECT_EQ(readingCalls, 1);
}

TEST_F(CaptionTimingTest, DurationSearchesAndCages) {
  QBCaptionTiming timing;
  timing.frameDuration = k2997;
  // 30 frames are 1001 ms at 29.97 fps, 29 frames only 968.
  EXPECT_EQ(timing.endFrameForStartFrame(0, 1000), 30);
  EXPECT_EQ(timing.endFrameForStartFrame(0, 968), 29);
  EXPECT_EQ(timing.endFrameForStartFrame(77, 0), 77);
  EXPECT_EQ(timing.startFrameForEndFrame(100, 1000), 70);
  EXPECT_EQ(timing.startFrameForEndFrame(100, 0), 100);

  timing.frameDuration = MediaTime::make(1, 50);
  timing.cageFrames = 16;
  auto context50 = std::make_shared<FrameContext>(MediaTime::make(1, 50));
  // Words from frame 110 to 190 (20 ms a frame) on a page from 100 to 200.
  auto page = makePage({100, 200, 0, 0}, context50);
  page->captionLines().first()->words().first()->setStart(2200);
  page->captionLines().first()->words().last()->setEnd(3800);
  EXPECT_EQ(timing.firstWordStartFrameForPage(*page), 110);
  EXPECT_EQ(timing.lastWordEndFrameForPage(*page), 190);
  EXPECT_EQ(timing.cageLatestStartForPage(*page, 50), 126);   // at most E8 after the first word
  EXPECT_EQ(timing.cageLatestStartForPage(*page, 80), 120);   // kept 80 frames long
  EXPECT_EQ(timing.cageLatestStartForPage(*page, 150), 110);  // never before the first word
  EXPECT_EQ(timing.cageEarliestEndForPage(*page, 50), 174);
  EXPECT_EQ(timing.cageEarliestEndForPage(*page, 95), 195);

  // A page without words answers its own edges.
  QBCaptionPage empty(context50);
  empty.setStartFrame(5);
  empty.setEndFrame(9);
  EXPECT_EQ(timing.firstWordStartFrameForPage(empty), 5);
  EXPECT_EQ(timing.lastWordEndFrameForPage(empty), 9);
}

TEST_F(CaptionTimingTest, LastLineFloor) {
  auto customAt = [&](int64_t start, int64_t end) {
    auto page = std::make_shared<QBCaptionPage>(context25);
    auto line = std::make_shared<QBCaptionLine>(context25);
    line->setCustomText(QBStyledText(QStringLiteral("[Music]")));
    page->captionLines().append(line);
    page->setStartFrame(start);
    page->setEndFrame(end);
    return page;
  };
  const QString unenforced =
      QStringLiteral("enforceLineStripOverlapFloor: seam after page 0 left unenforced (next page immovable)");
  struct Case {
    const char* name;
    std::vector<PageFrames> pages;
    bool customNext;
    const char* expected;
    size_t changed;
    bool logs;
  };
  // The last line's first word starts at frame 100: the floor is 102, and a next page must start
  // at 104 or later.
  const Case cases[] = {
      {"next page moves", {{90, 100, 100, 100}, {103, 150, 103, 150}}, false, "90-102 104-150", 2, false},
      {"next page far enough", {{90, 100, 100, 100}, {110, 150, 110, 150}}, false, "90-102 110-150", 1, false},
      {"end already past the floor", {{90, 103, 100, 100}, {103, 150, 103, 150}}, false, "90-103 103-150", 0, false},
      {"hand-set end is kept", {{90, 100, 100, 100, QBManualTimingAdjustmentEnd}, {103, 150, 103, 150}}, false,
       "90-100 103-150", 0, false},
      {"next start set by hand", {{90, 100, 100, 100}, {103, 150, 103, 150, QBManualTimingAdjustmentStart}}, false,
       "90-100 103-150", 0, true},
      {"next page too short to give", {{90, 100, 100, 100}, {103, 108, 103, 108}}, false, "90-100 103-108", 0, true},
      {"next page is a custom page", {{90, 100, 100, 100}}, true, "90-100 103-150", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logged.clear();
    const QBCaptionTiming timing = timing25();
    auto pages = makePages(c.pages);
    if (c.customNext) pages.push_back(customAt(103, 150));
    const auto changed = timing.enforceLineStripOverlapFloor(pages);
    EXPECT_EQ(frames(pages), QString::fromLatin1(c.expected));
    EXPECT_EQ(changed.size(), c.changed);
    EXPECT_EQ(logged, c.logs ? QStringList{unenforced} : QStringList{});
  }
}

TEST_F(CaptionTimingTest, NoUsableFrameDurationLeavesPagesAsLaidOut) {
  const int64_t kMax = captionframes::kMaxFrame;
  QBCaptionTiming timing = timing25();
  timing.frameDuration = MediaTime::invalid();
  int readingCalls = 0;
  timing.readingSpeedPass = [&](QBCaptionTiming::Pages&, int64_t, int64_t) { ++readingCalls; };
  // Pages laid out without a frame duration carry the conversions' failure value.
  auto pages = makePages({{kMax, kMax, 0, 0}, {kMax, kMax, 0, 0}});
  timing.adjustTimingForCaptionPages(pages, kMax, kMax);
  EXPECT_EQ(frames(pages), QStringLiteral("%1-%1 %1-%1").arg(kMax));
  EXPECT_EQ(readingCalls, 0);
  EXPECT_TRUE(timing.enforceLineStripOverlapFloor(pages).empty());
  EXPECT_EQ(timing.endFrameForStartFrame(kMax, 1000), kMax);
  EXPECT_EQ(timing.startFrameForEndFrame(12, 1000), 12);
  EXPECT_EQ(timing.cageLatestStartForPage(*pages.front(), kMax), kMax);
  EXPECT_EQ(timing.cageEarliestEndForPage(*pages.front(), kMax), kMax);

  // With a frame duration, sums at the ends of the range stop there.
  EXPECT_EQ(captionframes::add(kMax, 13), kMax);
  EXPECT_EQ(captionframes::add(captionframes::kMinFrame, -1), captionframes::kMinFrame);
  EXPECT_EQ(captionframes::sub(0, captionframes::kMinFrame), kMax);
  EXPECT_EQ(captionframes::sub(captionframes::kMinFrame, 1), captionframes::kMinFrame);
  timing.frameDuration = k25;
  EXPECT_EQ(timing.endFrameForStartFrame(kMax - 1, 1000), kMax - 1);
}
