// The open-caption timing model: seams between pages, the ends of the list, word units, the
// per-instant answers, and the conversions at 25 and 29.97 frames a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "CaptionTimingPages.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBWord.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "opencaptions/QBOpenCaptionTiming.h"
#include "playback/PlaybackNeighbourStandIns.h"

namespace {

const MediaTime k25fps = MediaTime::make(1, 25);  // 40 ms a frame

struct WordTimes {
  int64_t startMs;
  int64_t endMs;
};

class OpenTimingTest : public ::testing::Test {
 protected:
  QBOpenCaptionTimingModel model() {
    return QBOpenCaptionTimingModel([this] { return media; });
  }

  // A page resting on frames start..end whose lines hold words at the given times, each word
  // with a uuid of its own ("w0", "w1", ... across the page).
  QBCaptionPagePtr page(int64_t startFrame, int64_t endFrame, const std::vector<std::vector<WordTimes>>& lines = {}) {
    auto p = std::make_shared<QBCaptionPage>(context);
    for (const auto& lineWords : lines) {
      auto line = std::make_shared<QBCaptionLine>(context);
      for (const WordTimes& times : lineWords) {
        auto word = std::make_shared<QBWord>();
        word->setUuid(QStringLiteral("w%1").arg(wordCount++));
        word->setStart(times.startMs);
        word->setEnd(times.endMs);
        line->words().append(word);
      }
      p->captionLines().append(line);
    }
    p->setStartFrame(startFrame);
    p->setEndFrame(endFrame);
    return p;
  }

  // Show and hide of S and H frames at 25 fps, a hold of D frames, fades linked.
  void setLengths(int64_t showFrames, int64_t hideFrames, int64_t holdFrames = 0) {
    style.setShowDurationMs(showFrames * 40);
    style.setHideDurationMs(hideFrames * 40);
    style.setHoldMs(holdFrames * 40);
  }

  std::vector<QBOpenCaptionPageTimingPtr> timings(const std::vector<QBCaptionPagePtr>& pages) {
    return model().timingsForCaptionPages(pages, &style);
  }

  QBOpenCaptionTimingModel::Media media{k25fps, 0};
  std::shared_ptr<timingpages::FrameContext> context = std::make_shared<timingpages::FrameContext>(k25fps);
  QBOpenCaptionTemplate style;
  int wordCount = 0;
};

// The hide of A and the show of B, as frames.
struct Seam {
  int64_t hideStart, hideEnd, showStart, showEnd;
  friend bool operator==(const Seam&, const Seam&) = default;
};
std::ostream& operator<<(std::ostream& out, const Seam& s) {
  return out << "A hides " << s.hideStart << "-" << s.hideEnd << ", B shows " << s.showStart << "-" << s.showEnd;
}

TEST_F(OpenTimingTest, NeighboursShareTheGapBorrowingAtMostAQuarterOfARest) {
  struct Case {
    const char* name;
    int64_t aStart, aEnd, bStart, bEnd, hold;
    Seam expected;
  } cases[] = {
      // 6 frames for 10: the hide takes 3 and borrows 2 from A; B's quarter is larger, so B lends.
      {"worked example", 100, 150, 156, 200, 0, {148, 153, 153, 158}},
      {"room for both", 100, 150, 170, 200, 0, {150, 155, 165, 170}},
      {"no gap", 100, 140, 140, 180, 0, {135, 140, 140, 145}},
      // Quarters of 3-frame rests are 0: nothing to borrow, both transitions sit on the seam.
      {"3-frame rests", 100, 103, 103, 106, 0, {103, 103, 103, 103}},
      // A's quarter left after its hide (20) is at least B's (5): A lends the show too.
      {"A lends the show", 100, 200, 200, 220, 0, {190, 195, 195, 200}},
      {"a tie goes to A", 100, 140, 140, 160, 0, {130, 135, 135, 140}},
      {"gap of hold + S + H keeps the hold", 100, 150, 163, 200, 3, {153, 158, 158, 163}},
      {"one frame less cuts the hold by one", 100, 150, 162, 200, 3, {152, 157, 157, 162}},
  };
  setLengths(5, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    style.setHoldMs(c.hold * 40);
    const auto t = timings({page(c.aStart, c.aEnd), page(c.bStart, c.bEnd)});
    ASSERT_EQ(t.size(), 2U);
    EXPECT_EQ((Seam{t[0]->hideStartFrame, t[0]->hideEndFrame, t[1]->showStartFrame, t[1]->showEndFrame}), c.expected);
    EXPECT_LE(t[0]->extentEndFrame, t[1]->extentStartFrame);
    EXPECT_EQ(t[0]->restStartFrame, c.aStart);
    EXPECT_EQ(t[1]->restEndFrame, c.bEnd);
  }
}

TEST_F(OpenTimingTest, TheListsEndsStayInsideTheMedia) {
  setLengths(5, 5, 5);
  {
    SCOPED_TRACE("the first show is clipped at frame 0");
    const auto t = timings({page(2, 50)});
    EXPECT_EQ(t[0]->showStartFrame, 0);
    EXPECT_EQ(t[0]->showEndFrame, 2);
    EXPECT_EQ(t[0]->hideStartFrame, 55);  // no duration: uncapped
    EXPECT_EQ(t[0]->hideEndFrame, 60);
  }
  {
    SCOPED_TRACE("the last page ends 2 frames before the media end");
    media.durationMs = 100 * 40;
    const auto t = timings({page(10, 50), page(60, 98)});
    EXPECT_EQ(t[1]->hideStartFrame, 100);
    EXPECT_EQ(t[1]->hideEndFrame, 100);
    EXPECT_EQ(t[1]->hideEndMs, 4000);
    EXPECT_EQ(t[1]->extentEndFrame, 100);
    EXPECT_EQ(t[0]->showStartFrame, 5);
  }
}

TEST_F(OpenTimingTest, TransitionLengthsInFrames) {
  struct Case {
    int64_t showMs;
    int64_t expectedShowStart;
  } cases[] = {{40, 8}, {0, 10}, {-200, 10}, {200, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.showMs);
    style.setShowDurationMs(c.showMs);
    const auto t = timings({page(10, 50, {{{400, 2000}}})});
    EXPECT_EQ(t[0]->showStartFrame, c.expectedShowStart);
    EXPECT_EQ(t[0]->showEndFrame, 10);
    // With no show at all the word is fully there from the show start.
    const QBOpenCaptionWordTiming& w = t[0]->wordTimings.value(QStringLiteral("w0"));
    if (c.showMs <= 0) {
      EXPECT_EQ(w.opacityAtMilliseconds(400), 1);
    }
    wordCount = 0;
  }
  // A failed conversion counts 0: without a frame duration, transitions have no frames.
  media.frameDuration = MediaTime::invalid();
  EXPECT_EQ(model().transitionFramesForMilliseconds(200), 0);
  EXPECT_EQ(model().millisecondsForFrame(5), 0);
  EXPECT_EQ(model().frameDurationMs(), 0);
}

TEST_F(OpenTimingTest, WordWindowsFollowTheUnits) {
  // One page on frames 100-200; words at 100-120, 120-140 (line 0) and 140-160, 160-200 (line 1).
  const std::vector<std::vector<WordTimes>> lines = {{{4000, 4800}, {4800, 5600}}, {{5600, 6400}, {6400, 8000}}};
  struct Case {
    const char* name;
    int64_t showUnit, hideUnit;
    Seam words[4];  // each word's hide then show, in the Seam's order
  } cases[] = {
      {"word",
       0,
       0,
       {{120, 125, 95, 100}, {140, 145, 115, 120}, {160, 165, 135, 140}, {200, 205, 155, 160}}},
      {"line",
       1,
       1,
       {{140, 145, 95, 100}, {140, 145, 95, 100}, {200, 205, 135, 140}, {200, 205, 135, 140}}},
      {"caption",
       2,
       2,
       {{200, 205, 95, 100}, {200, 205, 95, 100}, {200, 205, 95, 100}, {200, 205, 95, 100}}},
  };
  setLengths(5, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    style.setShowUnit(c.showUnit);
    style.setHideUnit(c.hideUnit);
    wordCount = 0;
    const auto t = timings({page(100, 200, lines)});
    ASSERT_EQ(t[0]->wordTimings.size(), 4);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const QBOpenCaptionWordTiming& w = t[0]->wordTimings.value(QStringLiteral("w%1").arg(i));
      EXPECT_EQ((Seam{w.hideStartFrame, w.hideEndFrame, w.showStartFrame, w.showEndFrame}), c.words[i]);
      EXPECT_EQ(w.showStartMs, w.showStartFrame * 40);
      EXPECT_EQ(w.hideEndMs, w.hideEndFrame * 40);
      EXPECT_EQ(w.frameDurationMs, 40.0);
    }
  }
}

TEST_F(OpenTimingTest, ClampKeepsWordWindowsInsideThePageInOrder) {
  QBOpenCaptionPageTiming pageTiming;
  pageTiming.showStartFrame = 95;
  pageTiming.hideEndFrame = 205;
  struct Case {
    const char* name;
    Seam word;  // hide then show, as given
    Seam expected;
  } cases[] = {
      {"a show before the page's starts with it", {150, 155, 90, 95}, {150, 155, 95, 95}},
      {"a hide past the page's end moves earlier whole", {203, 208, 95, 100}, {200, 205, 95, 100}},
      {"a hide before the show ends waits for it", {110, 115, 95, 120}, {120, 120, 95, 120}},
      {"a show past the page's end is cut", {300, 305, 250, 260}, {205, 205, 205, 205}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QBOpenCaptionWordTiming w;
    w.hideStartFrame = c.word.hideStart;
    w.hideEndFrame = c.word.hideEnd;
    w.showStartFrame = c.word.showStart;
    w.showEndFrame = c.word.showEnd;
    QBOpenCaptionTimingModel::clampWordTiming(w, pageTiming);
    EXPECT_EQ((Seam{w.hideStartFrame, w.hideEndFrame, w.showStartFrame, w.showEndFrame}), c.expected);
  }
}

TEST_F(OpenTimingTest, HighlightingAndFades) {
  setLengths(5, 5);
  style.setShowUnit(0);
  style.setHideUnit(0);
  const std::vector<std::vector<WordTimes>> lines = {{{4000, 4800}, {4800, 5600}}};
  struct Case {
    const char* name;
    int64_t highlighting;
    bool linked;
    int64_t fadeMs;
    int64_t expectedActiveEnd, expectedFade;
  } cases[] = {
      {"word highlight, linked fade", 1, true, 0, 120, 5},
      {"kept active to the page's hide end", 2, true, 0, 145, 5},
      {"a short fade", 0, false, 80, 120, 2},
      {"a fade longer than the show", 0, false, 400, 120, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    style.setHighlightingType(c.highlighting);
    style.setShowFadeLinked(c.linked);
    style.setHideFadeLinked(c.linked);
    style.setShowFadeMs(c.fadeMs);
    style.setHideFadeMs(c.fadeMs);
    wordCount = 0;
    const auto t = timings({page(100, 140, lines)});
    const QBOpenCaptionWordTiming& w = t[0]->wordTimings.value(QStringLiteral("w0"));
    EXPECT_EQ(w.activeStartFrame, 100);
    EXPECT_EQ(w.activeEndFrame, c.expectedActiveEnd);
    EXPECT_EQ(w.activationAtMilliseconds((c.expectedActiveEnd - 1) * 40), 1);
    EXPECT_EQ(w.activationAtMilliseconds(c.expectedActiveEnd * 40), 0);
    EXPECT_EQ(w.showFadeFrames, c.expectedFade);
    EXPECT_EQ(w.hideFadeFrames, c.expectedFade);
    EXPECT_EQ(w.wordEndFrame, 120);
  }
}

TEST_F(OpenTimingTest, AnswersAtAnInstant) {
  QBOpenCaptionWordTiming w;
  w.frameDurationMs = 40;
  w.showStartFrame = 10;
  w.showEndFrame = 13;
  w.showFadeFrames = 3;
  w.hideStartFrame = 27;
  w.hideEndFrame = 30;
  w.hideFadeFrames = 3;
  w.activeStartFrame = 10;
  w.activeEndFrame = 14;
  w.wordEndFrame = 13;
  struct Case {
    int64_t frame;
    double opacity, show, hide, activation, emphasis;
  } cases[] = {
      {9, 0, 0, 0, 0, 0},        {10, 0.25, 0.25, 0, 1, 0.25}, {11, 0.5, 0.5, 0, 1, 0.5},
      {12, 0.75, 0.75, 0, 1, 0.75}, {13, 1, 1, 0, 1, 1},        {14, 1, 1, 0, 0, 1},
      {27, 0.75, 1, 0.25, 0, 1}, {28, 0.5, 1, 0.5, 0, 1},     {29, 0.25, 1, 0.75, 0, 1},
      {30, 0, 1, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    // 19 ms into the frame still rounds to it; 20 ms is the next one.
    for (const int64_t ms : {c.frame * 40, c.frame * 40 + 19, c.frame * 40 - 20}) {
      EXPECT_EQ(w.frameForMilliseconds(ms), c.frame);
      EXPECT_DOUBLE_EQ(w.opacityAtMilliseconds(ms), c.opacity);
      EXPECT_DOUBLE_EQ(w.showProgressAtMilliseconds(ms), c.show);
      EXPECT_DOUBLE_EQ(w.hideProgressAtMilliseconds(ms), c.hide);
      EXPECT_DOUBLE_EQ(w.activationAtMilliseconds(ms), c.activation);
      EXPECT_DOUBLE_EQ(w.emphasisProgressAtMilliseconds(ms), c.emphasis);
    }
  }
  // A fade of 0 is fully there on the show's first frame; a word spoken before its activation
  // is emphasised at once.
  w.showFadeFrames = 0;
  EXPECT_EQ(w.opacityAtMilliseconds(400), 1);
  w.wordEndFrame = 10;
  EXPECT_EQ(w.emphasisProgressAtMilliseconds(400), 1);
  w.frameDurationMs = 0;
  EXPECT_EQ(w.frameForMilliseconds(5000), 0);
}

TEST_F(OpenTimingTest, WithoutFrameDurationPagesKeepTheirSpans) {
  setLengths(5, 5, 5);
  const auto p = page(100, 150, {{{4000, 6000}}});  // start and end in ms made at 25 fps
  media.frameDuration = MediaTime::invalid();
  const auto t = timings({p});
  ASSERT_EQ(t.size(), 1U);
  EXPECT_EQ(t[0]->showStartFrame, 100);
  EXPECT_EQ(t[0]->extentStartFrame, 100);
  EXPECT_EQ(t[0]->hideStartFrame, 150);
  EXPECT_EQ(t[0]->extentEndFrame, 150);
  EXPECT_EQ(t[0]->showStartMs, 4000);
  EXPECT_EQ(t[0]->hideEndMs, 6000);
  EXPECT_TRUE(t[0]->wordTimings.isEmpty());
}

TEST_F(OpenTimingTest, NtscFramesRoundAtEveryStep) {
  const MediaTime ntsc = MediaTime::make(1001, 30000);
  media.frameDuration = ntsc;
  context = std::make_shared<timingpages::FrameContext>(ntsc);
  style.setShowDurationMs(200);  // 5.994 frames: 6
  style.setHideDurationMs(200);
  const auto t = timings({page(300, 400, {{{10010, 13347}}})});
  EXPECT_NEAR(model().frameDurationMs(), 33.3667, 1e-4);
  EXPECT_EQ(t[0]->showStartFrame, 294);
  EXPECT_EQ(t[0]->showStartMs, 9810);  // 294 x 1001 / 30 = 9809.8
  EXPECT_EQ(t[0]->hideEndFrame, 406);
  EXPECT_EQ(t[0]->hideEndMs, 13547);
  EXPECT_EQ(t[0]->restStartMs, 10010);
  const QBOpenCaptionWordTiming& w = t[0]->wordTimings.value(QStringLiteral("w0"));
  EXPECT_EQ(w.frameForMilliseconds(9810), 294);
  EXPECT_EQ(w.activeStartFrame, 300);
  EXPECT_EQ(w.activeEndFrame, 400);
}

TEST_F(OpenTimingTest, ARecomputeReplacesTimingsAndNoTemplateKeepsThem) {
  setLengths(5, 5);
  const std::vector<QBCaptionPagePtr> pages = {page(10, 50), page(60, 90)};
  // Playback's pre-roll reads when a page shows: its start until it is timed.
  PlaybackNeighbourStandIns playback;
  EXPECT_EQ(playback.showStartMsOfPage(pages[0]), 400);
  model().recomputeTimingForCaptionPages(pages, &style);
  const QBOpenCaptionPageTimingPtr first = pages[0]->openTiming();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->extentStartFrame, 5);
  EXPECT_EQ(playback.showStartMsOfPage(pages[0]), 200);

  model().recomputeTimingForCaptionPages(pages, nullptr);
  EXPECT_EQ(pages[0]->openTiming(), first);
  EXPECT_TRUE(model().timingsForCaptionPages(pages, nullptr).empty());

  style.setShowDurationMs(0);
  model().recomputeTimingForCaptionPages(pages, &style);
  EXPECT_NE(pages[0]->openTiming(), first);
  EXPECT_EQ(first->extentStartFrame, 5);  // the old snapshot is untouched
  EXPECT_EQ(pages[0]->openTiming()->extentStartFrame, 10);
}

}  // namespace

namespace {

TEST_F(OpenTimingTest, ALaterWordWithTheSameUuidReplacesTheEarlier) {
  const auto p = page(100, 200, {{{4000, 4800}, {4800, 5600}, {5600, 6400}}});
  const QList<QBWordPtr> words = p->captionLines()[0]->words();
  words[0]->setUuid(QStringLiteral("same"));
  words[2]->setUuid(QStringLiteral("same"));
  words[1]->setUuid(QString());  // no uuid: no timing
  const auto t = timings({p});
  EXPECT_EQ(t[0]->wordTimings.size(), 1);
  EXPECT_EQ(t[0]->wordTimings.value(QStringLiteral("same")).activeStartFrame, 140);
  EXPECT_EQ(t[0]->wordTimings.find(QStringLiteral("w1")), nullptr);
}

}  // namespace

namespace {

// Uuids that share their first characters, are prefixes of one another, or repeat: the entries
// come out in the order of QString's comparison, once each with the last value given, and every
// one is found.
TEST(OpenWordTimingsTest, EntriesAreOrderedByUuidAndTheLastOfEqualUuidsWins) {
  const QStringList uuids{"w10", "abcde", "w1", "abcd", "", "w2", "abcd", "ab", "abce", "w1", QString(QChar(0xFFFF)) + "a",
                          "abc\x01", "w", "abcd\x01"};
  std::vector<QBOpenCaptionWordTimings::Entry> entries;
  for (qsizetype i = 0; i < uuids.size(); ++i) {
    QBOpenCaptionWordTiming w;
    w.activeStartFrame = i;
    entries.emplace_back(uuids[i], w);
  }
  const QBOpenCaptionWordTimings timings = QBOpenCaptionWordTimings::fromEntries(entries);
  QStringList expected = uuids;
  std::sort(expected.begin(), expected.end());
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
  QStringList got;
  for (const auto& entry : timings.entries()) got.append(entry.first);
  EXPECT_EQ(got, expected);
  for (const QString& uuid : expected) {
    SCOPED_TRACE(uuid.toStdString());
    const QBOpenCaptionWordTiming* found = timings.find(uuid);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->activeStartFrame, uuids.lastIndexOf(uuid));
  }
  EXPECT_EQ(timings.find(QStringLiteral("abcdf")), nullptr);
}

}  // namespace
