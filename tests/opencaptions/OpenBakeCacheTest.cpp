// The bake cache by page uuid and the deferred warm-up of the live layer, on the virtual clock,
// with a render queue the test runs and a composer that records which page it drew.
#include "OpenLayoutFixture.h"

#include "ManualRenderQueue.h"

#include <functional>

#include "platform/media/MediaComposition.h"
#include "platform/system/MainQueue.h"

namespace {

MediaAssetPtr videoAsset(QSizeF naturalSize) {
  auto composition = MediaComposition::composition();
  const AssetTrackPtr video = composition->addMutableTrack(MediaType::Video);
  video->naturalSize = naturalSize;
  return composition;
}

class OpenBakeCacheTest : public OpenLayoutTest {
 protected:
  void SetUp() override {
    OpenLayoutTest::SetUp();
    side = std::make_unique<OpenCaptionSide>(*manager, tasks.queue());
    manager->setOpenLayoutEngine(side.get());
    side->setOpenCaptionComposer([this](const QBOpenCaptionPageBake& bake, const QBOpenCaptionFrameState&,
                                        const QBOpenCaptionTemplate&, QSize) {
      drawnPages << bake.pageUUID;
      return QBOpenCaptionImage{};
    });
    installText(QStringLiteral("One two three four five six. Seven eight nine ten eleven twelve."), 1);
    style->setShowDurationMs(200);
    style->setHideDurationMs(200);
    fixture.file->setAsset(videoAsset({1920, 1080}));
    fitWordsPerLine(3);
    layOut();
    ASSERT_GE(laidOut.size(), 3U);
    state.setCaptionPages(laidOut);
  }
  // Times the pages (which drops the bakes and schedules a warm-up).
  void retime() { manager->recalculateCaptionStats(); }
  QBOpenCaptionPageBakePtr bakeOf(size_t i) { return side->openCaptionBakeForCaptionPage(laidOut[i]); }

  VirtualClock clock{0};
  ManualRenderQueue tasks;
  QStringList drawnPages;
};

TEST_F(OpenBakeCacheTest, ABurstOfChangesWarmsTheEmphasisedPageOnceAfterTheLast) {
  laidOut[1]->words().back()->setEmphasis(true);
  retime();
  for (int i = 0; i < 10; ++i) {
    clock.advance(100);
    side->invalidateOpenCaptionBakes();
  }
  clock.advance(249);
  EXPECT_TRUE(tasks.empty());
  clock.advance(1);
  ASSERT_EQ(tasks.size(), 1U);
  tasks.run();
  // Nine instants of the show and hide; the ones where the page is fully hidden are left out.
  EXPECT_GE(drawnPages.size(), 1);
  EXPECT_LE(drawnPages.size(), 9);
  EXPECT_EQ(drawnPages.count(laidOut[1]->uuid()), drawnPages.size());
  clock.advance(1000);
  EXPECT_TRUE(tasks.empty());

  // Without an emphasised word the first timed page is warmed.
  laidOut[1]->words().back()->setEmphasis(false);
  drawnPages.clear();
  retime();
  clock.advance(250);
  tasks.run();
  ASSERT_FALSE(drawnPages.isEmpty());
  EXPECT_EQ(drawnPages.count(laidOut[0]->uuid()), drawnPages.size());

  // Nothing is warmed while captions are closed, or when no page has a timing.
  drawnPages.clear();
  fixture.file->setCaptionType(QStringLiteral("closed"));
  side->invalidateOpenCaptionBakes();
  fixture.file->setCaptionType(QStringLiteral("open"));
  for (const QBCaptionPagePtr& page : laidOut) page->setOpenTiming(nullptr);
  side->invalidateOpenCaptionBakes();
  clock.advance(1000);
  EXPECT_TRUE(tasks.empty());
}

TEST_F(OpenBakeCacheTest, APageIsBakedOnceUntilItsBakeIsDropped) {
  retime();
  const QBOpenCaptionPageBakePtr first = bakeOf(0);
  const QBOpenCaptionPageBakePtr second = bakeOf(1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->frameSize, QSizeF(1920, 1080));
  EXPECT_EQ(bakeOf(0), first);

  // A forced display drops only the displayed page's bake, and schedules no warm-up.
  clock.advance(1000);
  manager->displayCaptionPageAtTime(MediaTime::make(laidOut[0]->openTiming()->restStartMs + 10, 1000), true);
  EXPECT_EQ(clock.pendingCount(), 0);
  EXPECT_NE(bakeOf(0), first);
  EXPECT_EQ(bakeOf(1), second);

  // Dropping every bake resets the layer and bakes each page anew.
  const uint64_t generation = side->openCaptionLayer().generation();
  const QBOpenCaptionPageBakePtr again = bakeOf(0);
  side->invalidateOpenCaptionBakes();
  EXPECT_GT(side->openCaptionLayer().generation(), generation);
  EXPECT_NE(bakeOf(0), again);
  EXPECT_NE(bakeOf(1), second);

  // A page without a uuid is never baked.
  laidOut[2]->setUuid(QString());
  EXPECT_FALSE(bakeOf(2));
}

TEST_F(OpenBakeCacheTest, AnotherAssetGivesANewCacheAtItsFrameSize) {
  retime();
  const QBOpenCaptionPageBakePtr landscape = bakeOf(0);
  ASSERT_TRUE(landscape);
  struct Case {
    const char* name;
    MediaAssetPtr asset;
    QSizeF frameSize;
  };
  auto rotated = videoAsset({1920, 1080});
  std::static_pointer_cast<MediaComposition>(rotated)->setPreferredTransform(
      rotated->tracksWithMediaType(MediaType::Video).front(), MediaTransform::rotationClockwise(90, {1920, 1080}));
  const Case cases[] = {
      {"no picture", videoAsset({0, 0}), {0, 0}},
      {"one pixel high", videoAsset({1920, 1}), {1920, 0}},
      {"no asset", nullptr, {0, 0}},
      {"upright portrait", rotated, {1080, 1920}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t generation = side->openCaptionLayer().generation();
    fixture.file->setAsset(c.asset);
    EXPECT_EQ(side->openCaptionBakeFrameSize(), c.frameSize);
    EXPECT_GT(side->openCaptionLayer().generation(), generation);
    const QBOpenCaptionPageBakePtr bake = bakeOf(0);
    if (c.frameSize.width() < 2 || c.frameSize.height() < 2) {
      // Nothing is baked or shown for it.
      EXPECT_FALSE(bake);
      side->setLayerFrame(QRectF(0, 0, 640, 360));
      side->displayCaptionPageAtFrameTime(laidOut[0], MediaTime::make(laidOut[0]->openTiming()->restStartMs, 1000));
      EXPECT_TRUE(side->isLayerHidden());
      EXPECT_TRUE(tasks.empty());
    } else {
      ASSERT_TRUE(bake);
      EXPECT_EQ(bake->frameSize, c.frameSize);
      EXPECT_EQ(bakeOf(0), bake);
    }
  }
}

}  // namespace
