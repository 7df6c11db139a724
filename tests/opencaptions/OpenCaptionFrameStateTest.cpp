// Frame states of a bake: the values each ink takes from its word timing, rest values without
// one, exact equality and the hash.
#include <gtest/gtest.h>

#include "opencaptions/QBOpenCaptionBake.h"
#include "opencaptions/QBOpenCaptionTiming.h"

namespace {

// A word shown from showStartMs to hideEndMs at 40 ms a frame, active over its whole span.
QBOpenCaptionWordTiming wordShown(int64_t showStartMs, int64_t hideEndMs, bool emphasis = false) {
  // Show and hide each start and end on one frame, so opacity has no ramp. At 40 ms a frame, 1000
  // to 3000 ms becomes frames 25 to 75.
  QBOpenCaptionWordTiming w;
  w.frameDurationMs = 40;
  w.showStartMs = showStartMs;
  w.hideEndMs = hideEndMs;
  w.showStartFrame = w.showEndFrame = w.activeStartFrame = showStartMs / 40;
  w.hideStartFrame = w.hideEndFrame = w.activeEndFrame = w.wordEndFrame = hideEndMs / 40;
  w.emphasis = emphasis;
  return w;
}

QBOpenCaptionBakedInk inkOf(const QString& uuid) {
  QBOpenCaptionBakedInk ink;
  ink.wordUUID = uuid;
  return ink;
}

class FrameStateTest : public ::testing::Test {
 protected:
  // Runs before each test, so a test may replace the word timing or the page span without touching
  // the others.
  void SetUp() override {
    bake.pageUUID = QStringLiteral("page");
    bake.frameSize = QSizeF(1920, 1080);
    // One ink has a timed word, one has no word at all, and one names a word that the page timing
    // doesn't hold.
    bake.inks = {inkOf(QStringLiteral("a")), inkOf(QString()), inkOf(QStringLiteral("untimed"))};
    // The page span is wider than the word's 1000 to 3000, so the two elapsed values can differ
    // although both middles are 2000.
    timing.showStartMs = 0;
    timing.hideEndMs = 4000;
    timing.wordTimings.insert(QStringLiteral("a"), wordShown(1000, 3000, true));
  }
  QBOpenCaptionPageBake bake;
  QBOpenCaptionPageTiming timing;
};

TEST_F(FrameStateTest, InksWithoutAWordTimingStandAtRest) {
  const QBOpenCaptionPageTiming* timings[] = {nullptr, &timing};
  for (const QBOpenCaptionPageTiming* t : timings) {
    const QBOpenCaptionFrameState s = bake.frameStateWithTiming(t, 1500);
    EXPECT_EQ(s.pageUUID, QStringLiteral("page"));
    EXPECT_EQ(s.frameSize, QSizeF(1920, 1080));
    ASSERT_EQ(s.inkOpacities.size(), 3U);
    // With no page timing all three inks rest. With one, ink 0 follows its word, so the check
    // starts at the second ink.
    for (size_t i = t ? 1 : 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(s.inkOpacities[i], 1);
      EXPECT_EQ(s.inkActivations[i], 1);
      EXPECT_EQ(s.inkShowProgress[i], 1);
      EXPECT_EQ(s.inkHideProgress[i], 0);
      EXPECT_EQ(s.inkElapsedMs[i], 0);
      EXPECT_EQ(s.inkPageElapsedMs[i], 0);
      EXPECT_EQ(s.inkEmphasized[i], 0);
      EXPECT_EQ(s.inkEmphasisProgress[i], 0);
    }
    EXPECT_FALSE(s.isFullyHidden());
  }
  // A default bake has no inks, and a state without opacities counts as fully hidden.
  EXPECT_TRUE(QBOpenCaptionPageBake().frameStateWithTiming(&timing, 0).isFullyHidden());
}

TEST_F(FrameStateTest, ElapsedIsMeasuredFromTheMiddleOfTheVisibleSpan) {
  // The instant is first held inside the visible span: 500 becomes 1000 and gives 1000 - 2000 =
  // -1000, while 4000 becomes 3000 and gives 1000.
  struct Case {
    int64_t showStartMs, hideEndMs, at, expected;
  } cases[] = {
      {1000, 3000, 500, -1000}, {1000, 3000, 1500, -500}, {1000, 3000, 2500, 500}, {1000, 3000, 4000, 1000},
      {1000, 3001, 2000, 0},  // the middle of 1000..3001 halves down to 2000
      {-5, 0, -2, 0},         // and toward zero below 0: the middle is -2
      {-5, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.showStartMs << ".." << c.hideEndMs << " at " << c.at);
    // This relies on the insert replacing the timing already held under the same word. Word and
    // page get the same span, so one expected value serves for both.
    timing.wordTimings.insert(QStringLiteral("a"), wordShown(c.showStartMs, c.hideEndMs));
    timing.showStartMs = c.showStartMs;
    timing.hideEndMs = c.hideEndMs;
    const QBOpenCaptionFrameState s = bake.frameStateWithTiming(&timing, c.at);
    EXPECT_EQ(s.inkElapsedMs[0], c.expected);
    EXPECT_EQ(s.inkPageElapsedMs[0], c.expected);
  }
}

TEST_F(FrameStateTest, AWordTimingDrivesItsInk) {
  const QBOpenCaptionFrameState before = bake.frameStateWithTiming(&timing, 500);
  EXPECT_EQ(before.inkOpacities[0], 0);
  EXPECT_EQ(before.inkActivations[0], 0);
  EXPECT_EQ(before.inkEmphasized[0], 1);
  EXPECT_EQ(before.inkEmphasisProgress[0], 0);
  // The page is already visible at 500, so its elapsed time isn't held at an edge: the middle of 0
  // to 4000 is 2000, which leaves -1500.
  EXPECT_EQ(before.inkPageElapsedMs[0], 500 - 2000);
  const QBOpenCaptionFrameState during = bake.frameStateWithTiming(&timing, 2000);
  EXPECT_EQ(during.inkOpacities[0], 1);
  EXPECT_EQ(during.inkActivations[0], 1);
  // 2000 ms is frame 50. Counting both ends, frames 25 to 75 are 51 frames and frame 50 is the
  // 26th of them.
  EXPECT_DOUBLE_EQ(during.inkEmphasisProgress[0], 26.0 / 51.0);
  // Without the emphasis flag there is no emphasis progress.
  timing.wordTimings.insert(QStringLiteral("a"), wordShown(1000, 3000, false));
  EXPECT_EQ(bake.frameStateWithTiming(&timing, 2000).inkEmphasisProgress[0], 0);
}

TEST_F(FrameStateTest, EqualityIsExactAndElementWise) {
  const QBOpenCaptionFrameState a = bake.frameStateWithTiming(&timing, 1500);
  QBOpenCaptionFrameState copy;
  // Each field is filled by hand, so equality and the hash have to come from the contents and not
  // from a shared buffer.
  copy.pageUUID = QString(a.pageUUID.data(), a.pageUUID.size());  // a new string
  copy.frameSize = a.frameSize;
  copy.inkOpacities = std::vector<double>(a.inkOpacities.begin(), a.inkOpacities.end());
  copy.inkActivations = a.inkActivations;
  copy.inkShowProgress = a.inkShowProgress;
  copy.inkHideProgress = a.inkHideProgress;
  copy.inkElapsedMs = a.inkElapsedMs;
  copy.inkPageElapsedMs = a.inkPageElapsedMs;
  copy.inkEmphasized = a.inkEmphasized;
  copy.inkEmphasisProgress = a.inkEmphasisProgress;
  EXPECT_EQ(copy, a);
  EXPECT_EQ(copy.hash(), a.hash());

  // Two instants inside the page's visible span differ even where nothing on screen moves.
  EXPECT_FALSE(bake.frameStateWithTiming(&timing, 1501) == a);
  // Two instants after the page is gone, or two states without timing, are alike.
  EXPECT_EQ(bake.frameStateWithTiming(&timing, 5000), bake.frameStateWithTiming(&timing, 6000));
  // Without timing the instant has no effect on the state, so 0 and 9000 match.
  EXPECT_EQ(bake.frameStateWithTiming(nullptr, 0), bake.frameStateWithTiming(nullptr, 9000));

  // Only the frame size changes here, which shows that it takes part in the comparison.
  QBOpenCaptionPageBake portrait = bake;
  portrait.frameSize = QSizeF(1080, 1920);
  EXPECT_FALSE(portrait.frameStateWithTiming(&timing, 1500) == a);
  // The change is far too small to see, yet it makes the states unequal: the comparison has no
  // tolerance.
  copy.inkEmphasisProgress[0] += 1e-12;
  EXPECT_FALSE(copy == a);
}

TEST_F(FrameStateTest, FullyHiddenOnlyWhenEveryOpacityIsZero) {
  // Only the opacities are filled in, as the answer depends on nothing else. A single ink at 0.01
  // is enough to turn it.
  QBOpenCaptionFrameState s;
  s.inkOpacities = {0, 0, 0};
  EXPECT_TRUE(s.isFullyHidden());
  s.inkOpacities[2] = 0.01;
  EXPECT_FALSE(s.isFullyHidden());
}

}  // namespace
