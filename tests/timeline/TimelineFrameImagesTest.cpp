/*
 * Checks which video frames are fetched around page boundaries and cuts, and when fetched frames
 * are dropped again. The first test takes the choice of frames alone; the others drive one
 * TimelineFrameImages through a fake host, whose fields they change to imitate a new file,
 * playback or another mode. A request puts its frame numbers in a pending set at once, while the
 * pictures arrive later, so the tests look at the pending sets straight after a call and at the
 * stored pictures after settle().
 */
#include "FrameImagesFixture.h"

#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

TEST(FrameSweep, CachesBothSidesOfTheBoundariesInView) {
  const std::vector<std::pair<int64_t, int64_t>> pages = {{2, 8}, {10, 20}, {30, 40}, {99, 120}, {200, 210}};
  struct Case {
    const char* name;
    int64_t first;
    int64_t last;
    std::vector<int64_t> cuts;
    std::vector<int64_t> frames;
  };
  // A boundary or cut at frame f gives f-1 and f, pages first and then cuts. In the first row page
  // 10-20 gives only 19 and 20, because its start lies before frame 15, and page 99-120 gives only
  // 98 and 99. In the second, the page starting at 10 gives nothing, although frame 9 is in view:
  // the boundary itself must be in the range.
  const Case cases[] = {
      {"edges and cuts in view", 15, 100, {50, 300}, {19, 20, 29, 30, 39, 40, 98, 99, 49, 50}},
      {"frame 0 has no frame before it", 0, 9, {0}, {1, 2, 7, 8, 0}},
      {"nothing in view", 45, 48, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(framesweep::sweepFrames(c.first, c.last, pages, c.cuts), c.frames) << c.name;
  }
}

class TimelineFrameImagesTest : public ::testing::Test {
 protected:
  // Declared before images, which keeps its address: members are built in this order and destroyed
  // in reverse.
  FakeFrameImagesHost host;
  TimelineFrameImages images{&host};

  bool settle() {
    return testsupport::waitUntil(
        [&] { return images.thumbnailFramesPending().empty() && images.dualPreviewFramesPending().empty(); });
  }
  // Sorted because the store lists its frames by recency, while the tests compare only which
  // frames are there.
  std::vector<int64_t> storedThumbnails() {
    std::vector<int64_t> frames = images.thumbnailCache().framesByRecency();
    std::sort(frames.begin(), frames.end());
    return frames;
  }
};

TEST_F(TimelineFrameImagesTest, PrefetchCachesTheExactFramesAndAsksForNothingTwice) {
  testsupport::LogCapture logs;
  EXPECT_EQ(images.thumbnailSize(), QSizeF(356, 200));
  images.prefetchThumbnailsForBoundaryFrame(3);
  EXPECT_EQ(images.thumbnailFramesPending().size(), 9u);
  ASSERT_TRUE(settle());
  EXPECT_EQ(storedThumbnails(), (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  for (int64_t f = 0; f <= 8; ++f) {
    const QImage image = images.cachedThumbnailForFrame(f);
    EXPECT_EQ(image.size(), QSize(356, 200)) << f;
    // The number is read back from the picture itself, so a neighbouring frame stored under f
    // would fail here.
    EXPECT_EQ(mediafixtures::colourFrameNumber(image), f) << f;
  }
  EXPECT_TRUE(logs.lines.contains(QStringLiteral("QBThumb generator created: size {356, 200}")));
  EXPECT_TRUE(logs.lines.contains(QStringLiteral("QBThumb request: 9 frames, first 2")));
  EXPECT_TRUE(logs.lines.contains(QStringLiteral("QBThumb completion: frame 8 result 0 error (null)")));

  // Cached frames are skipped; only the new ones are asked for.
  logs.lines.clear();
  images.prefetchThumbnailsForBoundaryFrame(0);
  EXPECT_TRUE(images.thumbnailFramesPending().empty());
  images.prefetchThumbnailsForBoundaryFrame(6);
  EXPECT_EQ(images.thumbnailFramesPending(), (std::set<int64_t>{9, 10, 11}));
  // The count covers only the new frames, but the first frame named is 5, one before the boundary,
  // although it is already cached. In the same way boundary 3 logged 2.
  EXPECT_TRUE(logs.lines.contains(QStringLiteral("QBThumb request: 3 frames, first 5")));
  ASSERT_TRUE(settle());
}

TEST_F(TimelineFrameImagesTest, ANewAssetEmptiesBothStoresAndDropsTheOldGeneratorsFrames) {
  images.generateThumbnailsForFrames({40});
  images.generateDualPreviewFrames({40, 41});
  ASSERT_TRUE(settle());
  ASSERT_EQ(images.dualPreviewCache().count(), 2u);
  EXPECT_EQ(images.dualPreviewCache().imageForFrame(40).size(), QSize(960, 540));

  // Frames asked of the old file are still on their way when the file changes.
  images.generateThumbnailsForFrames({70, 71, 72});
  images.generateDualPreviewFrames({70});
  // Nothing announces the new file. The next request of each kind has to notice that the host's
  // asset differs, and the pending sets then hold only that request's frames.
  host.asset = MediaAsset::assetWithPath(mediafixtures::pattern25());
  images.generateThumbnailsForFrames({5});
  images.generateDualPreviewFrames({6});
  EXPECT_EQ(images.thumbnailFramesPending(), std::set<int64_t>{5});
  EXPECT_EQ(images.dualPreviewFramesPending(), std::set<int64_t>{6});
  ASSERT_TRUE(settle());
  // Gives late answers from the old generator a chance to be delivered before the stores are
  // compared.
  QCoreApplication::processEvents();
  EXPECT_EQ(storedThumbnails(), std::vector<int64_t>{5});
  EXPECT_EQ(images.dualPreviewCache().framesByRecency(), std::vector<int64_t>{6});
  // pattern25's frame 5 is grey 40 all over.
  EXPECT_NEAR(qGray(images.cachedThumbnailForFrame(5).pixel(10, 10)), mediafixtures::patternLevel(5), 4);

  // Another preview size makes another generator too; no file empties everything.
  host.previewPixels = QSize(480, 270);
  // The result is not needed: asking for the generator is what notices the changed size and
  // empties the store, which held frame 6.
  images.validatedDualPreviewGenerator();
  EXPECT_EQ(images.dualPreviewCache().count(), 0u);
  host.fileOpen = false;
  EXPECT_EQ(images.validatedThumbnailGenerator(), nullptr);
  EXPECT_EQ(images.thumbnailCache().count(), 0u);
}

TEST_F(TimelineFrameImagesTest, TheSweepWaitsForStillnessAndCachesTheBoundariesInView) {
  VirtualClock clock;
  struct Case {
    const char* name;
    bool playing;
    bool captionsMode;
    bool fileOpen;
  };
  // Each row breaks just one of the three conditions for a sweep: playback stopped, captions mode
  // on, a file open.
  const Case idle[] = {
      {"while playing", true, true, true},
      {"in transcript mode", false, false, true},
      {"without a file", false, true, false},
  };
  for (const Case& c : idle) {
    host.playing = c.playing;
    host.captionsMode = c.captionsMode;
    host.fileOpen = c.fileOpen;
    images.schedulePrecacheOfVisibleBoundaryThumbnails();
    clock.advance(TimelineFrameImages::sweepDelayMs);
    images.precacheVisibleBoundaryThumbnails();  // even when run directly
    EXPECT_TRUE(images.thumbnailFramesPending().empty()) << c.name;
  }

  // The last row left the file closed, so all three conditions are set again before the sweep that
  // must run.
  host.playing = false;
  host.captionsMode = true;
  host.fileOpen = true;
  testsupport::LogCapture logs;
  images.generateThumbnailsForFrames({90, 91, 92, 93});  // a backlog out of view
  images.schedulePrecacheOfVisibleBoundaryThumbnails();
  clock.advance(TimelineFrameImages::sweepDelayMs - 1);
  images.schedulePrecacheOfVisibleBoundaryThumbnails();  // a scroll postpones it
  // Nearly two delays have passed since the first call but one millisecond less than a delay since
  // the second, so the backlog must still be untouched.
  clock.advance(TimelineFrameImages::sweepDelayMs - 1);
  EXPECT_EQ(images.thumbnailFramesPending(), (std::set<int64_t>{90, 91, 92, 93}));
  clock.advance(1);
  EXPECT_TRUE(logs.lines.contains(QStringLiteral("QBThumb sweep: cancelling generator queue (pending 4) frames 0-60")));
  // The cancelled backlog is gone from the set, and the frames come in pairs around the boundaries
  // at 10, 20, 22, 45 and 52.
  EXPECT_EQ(images.thumbnailFramesPending(), (std::set<int64_t>{9, 10, 19, 20, 21, 22, 44, 45, 51, 52}));
  ASSERT_TRUE(settle());
  EXPECT_EQ(storedThumbnails(), (std::vector<int64_t>{9, 10, 19, 20, 21, 22, 44, 45, 51, 52}));
}

}  // namespace
