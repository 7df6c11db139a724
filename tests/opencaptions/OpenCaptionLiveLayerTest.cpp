// The live layer over the video, driven with hand-made bakes and timings, a composer that counts
// its pictures, a render queue the test runs by hand and a presenter that records what reached the
// screen.
#include "opencaptions/QBOpenCaptionMetalLayer.h"

#include <gtest/gtest.h>

#include "ManualRenderQueue.h"
#include <QHash>

#include <atomic>
#include <functional>

#include "support/TestSupport.h"
#include "model/QBCaptionPage.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "opencaptions/QBOpenCaptionTiming.h"

namespace {

// Drives a QBOpenCaptionMetalLayer frame by frame and checks which pictures it composes on the
// spot, which it prepares ahead and which reach the presenter. For a display call the layer takes
// bake, timing, style and composer from FakeSource, shows the frame, and puts the render of the
// following one in a queue that stands still until a test calls tasks.run(). The counters
// composed, attempts and presents then tell a fresh render from a reused one. A frame lasts 40 ms
// here, so frame 30 is at 1200 ms.
constexpr int64_t kFrameMs = 40;

// A page of one ink whose word fades in over frames [start, start + 10), rests, and fades out
// over [end - 10, end).
struct LivePage {
  QBCaptionPagePtr page;
  QBOpenCaptionPageBakePtr bake;
  QBOpenCaptionPageTimingPtr timing;
  int64_t startFrame = 0;
  int64_t endFrame = 0;
};

// Builds a bake and a timing that belong together: the timing's only entry is keyed by the ink's
// wordUUID. With start 10 and end 60 the word fades in over frames 10 to 19, rests over 20 to 49
// and fades out over 50 to 59. A page needs at least 20 frames, or its two fades overlap.
LivePage makePage(const QString& uuid, int64_t startFrame, int64_t endFrame, QSizeF bakeSize) {
  LivePage live;
  live.startFrame = startFrame;
  live.endFrame = endFrame;
  live.page = std::make_shared<QBCaptionPage>();
  live.page->setUuid(uuid);
  auto bake = std::make_shared<QBOpenCaptionPageBake>();
  bake->pageUUID = uuid;
  bake->frameSize = bakeSize;
  QBOpenCaptionBakedInk ink;
  ink.wordUUID = uuid + QStringLiteral("-word");
  ink.maskRect = QRectF(100, 100, 200, 50);
  bake->inks.push_back(ink);
  live.bake = bake;

  QBOpenCaptionWordTiming word;
  word.frameDurationMs = kFrameMs;
  word.showStartFrame = startFrame;
  word.showEndFrame = startFrame + 10;
  word.hideStartFrame = endFrame - 10;
  word.hideEndFrame = endFrame;
  word.showFadeFrames = 10;
  word.hideFadeFrames = 10;
  word.activeStartFrame = startFrame;
  word.activeEndFrame = endFrame;
  // The times are derived from the frame numbers so the two cannot disagree: frame 10 gives 400
  // ms.
  word.showStartMs = word.showStartFrame * kFrameMs;
  word.showEndMs = word.showEndFrame * kFrameMs;
  word.hideStartMs = word.hideStartFrame * kFrameMs;
  word.hideEndMs = word.hideEndFrame * kFrameMs;
  auto timing = std::make_shared<QBOpenCaptionPageTiming>();
  timing->showStartFrame = timing->extentStartFrame = startFrame;
  timing->hideEndFrame = timing->extentEndFrame = endFrame;
  timing->showStartMs = word.showStartMs;
  timing->hideEndMs = word.hideEndMs;
  timing->wordTimings = QBOpenCaptionWordTimings::fromEntries({{ink.wordUUID, word}});
  live.timing = timing;
  return live;
}

// Answers the layer from the pages vector. Tests change the public fields between calls to alter
// the next answer. The composer it hands out captures this object, so the source has to outlive
// every render that may still run.
class FakeSource : public QBOpenCaptionLayerSource {
 public:
  QBOpenCaptionPageBakePtr openCaptionBakeForCaptionPage(const QBCaptionPagePtr& page) override {
    const LivePage* live = find(page);
    return live && !noBakes ? live->bake : nullptr;
  }
  QBOpenCaptionPageTimingPtr openCaptionTimingForCaptionPage(const QBCaptionPagePtr& page) const override {
    const LivePage* live = find(page);
    return live ? live->timing : nullptr;
  }
  std::shared_ptr<const QBOpenCaptionTemplate> openCaptionDrawTemplate() override { return style; }
  QBOpenCaptionComposer openCaptionComposer() const override {
    return [this](const QBOpenCaptionPageBake&, const QBOpenCaptionFrameState& state, const QBOpenCaptionTemplate&,
                  QSize size) {
      // Counted before the early return, so a composition that yields an empty picture counts as
      // well.
      ++composed;
      if (onCompose) onCompose();
      if (nothingToDraw || state.isFullyHidden()) return QBOpenCaptionImage{};
      QImage image(10, 4, QImage::Format_ARGB32_Premultiplied);
      image.fill(qRgba(255, 255, 255, 255));
      // The origin is measured from the bottom left: in a 960 x 540 drawable the picture starts at
      // x 480 and 2 px above the bottom edge.
      return QBOpenCaptionImage{image, QPoint(size.width() / 2, 2)};
    };
  }
  QSizeF openCaptionBakeFrameSize() override { return bakeFrameSize; }
  QBCaptionPagePtr openCaptionPageAtFrame(int64_t frame) const override {
    for (const LivePage& live : pages) {
      // The end frame is excluded, so frame 60 already lies outside a page that runs from 10 to
      // 60.
      if (live.startFrame <= frame && frame < live.endFrame) return live.page;
    }
    return nullptr;
  }
  MediaTime openCaptionVideoFrameDuration() const override { return frameDuration; }
  int64_t openCaptionFloorFrameForTime(const MediaTime& time) const override {
    // A time inside a frame belongs to that frame: 1239 ms / 40 gives 30.
    return time.convertScale(1000, MediaTime::Rounding::TowardNegativeInfinity).value / kFrameMs;
  }

  const LivePage* find(const QBCaptionPagePtr& page) const {
    for (const LivePage& live : pages) {
      // Pages match by pointer, not by uuid; a null page finds nothing.
      if (live.page == page) return &live;
    }
    return nullptr;
  }

  std::vector<LivePage> pages;
  QSizeF bakeFrameSize{1920, 1080};
  MediaTime frameDuration = MediaTime::make(kFrameMs, 1000);
  std::shared_ptr<const QBOpenCaptionTemplate> style =
      QBOpenCaptionTemplate::builtInTemplateWithUUID(QStringLiteral("open-basic-lines"));
  bool noBakes = false;
  bool nothingToDraw = false;
  std::function<void()> onCompose;
  // Mutable because the composer comes from a const method, and atomic because a layer with its
  // own render thread composes there while the test reads the count.
  mutable std::atomic<int> composed{0};
};

// Counts every call in attempts but only successful ones in presents. Without a surface it reports
// failure and keeps the size and ink of the last picture shown.
class FakePresenter : public QBOpenCaptionPresenter {
 public:
  bool presentTexture(const QBOpenCaptionTexture& texture) override {
    ++attempts;
    if (!hasSurface) return false;
    ++presents;
    shownSize = texture.pixels.size();
    shownInk = texture.inkRect;
    return true;
  }
  void setPresentedHidden(bool value) override { hidden = value; }

  bool hasSurface = true;
  int attempts = 0;
  int presents = 0;
  bool hidden = true;
  QSize shownSize;
  QRect shownInk;
};

class LiveLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Frames 60 to 69 between the two pages, like those before 10, have no caption.
    source.pages = {makePage(QStringLiteral("p1"), 10, 60, source.bakeFrameSize),
                    makePage(QStringLiteral("p2"), 70, 120, source.bakeFrameSize)};
    makeLayer();
  }
  // Starts a layer with no recorded state and nothing prepared. At scale 1 its 960 x 540 points
  // are as many pixels, which the expected sizes rely on.
  void makeLayer() {
    layer = std::make_unique<QBOpenCaptionMetalLayer>(source, tasks.queue());
    layer->setPresenter(&presenter);
    layer->setFrame(QRectF(0, 0, 960, 540));
    layer->setContentsScale(1);
  }
  static MediaTime atFrame(int64_t frame) { return MediaTime::make(frame * kFrameMs, 1000); }
  const QBCaptionPagePtr& page(size_t i) const { return source.pages[i].page; }
  // Takes the expected state from the same bake and timing the layer uses, so a comparison tells
  // which frame was drawn, not whether the fade's arithmetic is right.
  QBOpenCaptionFrameState stateAt(size_t i, int64_t frame) const {
    return source.pages[i].bake->frameStateWithTiming(source.pages[i].timing.get(), frame * kFrameMs);
  }

  // Members are destroyed in reverse order, so the layer goes first, before the queue, presenter
  // and source it refers to.
  FakeSource source;
  FakePresenter presenter;
  ManualRenderQueue tasks;
  std::unique_ptr<QBOpenCaptionMetalLayer> layer;
};

TEST_F(LiveLayerTest, TheDrawableNeverExceedsTheBakesAndKeepsTheLayersShape) {
  struct Case {
    QSizeF frame;
    double scale;
    QSizeF bake;
    QSize expected;
  };
  // The cap is one factor for both sides: 2000 x 500 over 1000 x 1000 takes the smaller of 0.5 and
  // 2, giving 1000 x 250. Fractions are dropped: 1001 x 1.5 = 1501.5 becomes 1501.
  const Case cases[] = {
      {{1920, 1080}, 2, {1920, 1080}, {1920, 1080}},  // 3840 x 2160 pixels over HD bakes
      {{640, 360}, 1, {1920, 1080}, {640, 360}},      // smaller than the bakes: its own size
      {{2000, 500}, 1, {1000, 1000}, {1000, 250}},    // capped by the narrower side, same shape
      {{1001, 501}, 1.5, {1, 1080}, {1501, 751}},     // no usable bake size: the layer's pixels
  };
  for (const Case& c : cases) {
    source.bakeFrameSize = c.bake;
    layer->setFrame(QRectF(QPointF(0, 0), c.frame));
    layer->setContentsScale(c.scale);
    layer->displayCaptionPage(page(0), atFrame(30));
    EXPECT_EQ(layer->drawableSize(), c.expected) << c.frame.width() << " @" << c.scale;
  }
}

TEST_F(LiveLayerTest, BoundsUnderOnePixelDoNothingAtAll) {
  // One side under a pixel is enough, and it is the scaled size that counts: 960 x 0.001 is 0.96.
  const std::pair<QSizeF, double> cases[] = {{{0.5, 540}, 1}, {{960, 0.9}, 1}, {{960, 540}, 0.001}, {{0, 0}, 2}};
  for (const auto& [frame, scale] : cases) {
    layer->setFrame(QRectF(QPointF(0, 0), frame));
    layer->setContentsScale(scale);
    layer->displayCaptionPage(page(0), atFrame(30));
    EXPECT_EQ(layer->drawableSize(), QSize(0, 0));
    EXPECT_TRUE(layer->isHidden());
    EXPECT_FALSE(layer->lastFrameState());
    EXPECT_TRUE(tasks.empty());
    EXPECT_EQ(source.composed, 0);
  }
}

TEST_F(LiveLayerTest, NoPageHidesTheLayerAndStillPreparesTheNextFrame) {
  layer->displayCaptionPage(page(0), atFrame(30));
  ASSERT_FALSE(layer->isHidden());
  // Frame 9 has no caption; frame 10 starts the first page.
  layer->displayCaptionPage(nullptr, atFrame(9));
  EXPECT_TRUE(layer->isHidden());
  EXPECT_TRUE(presenter.hidden);
  EXPECT_FALSE(layer->lastFrameState());
  ASSERT_TRUE(layer->renderingState());
  // The call passed no page, so the layer has to ask the source for the one at frame 9 + 1 = 10.
  EXPECT_EQ(*layer->renderingState(), stateAt(0, 10));
  tasks.run();
  ASSERT_TRUE(layer->prepared());
  EXPECT_FALSE(layer->renderingState());
  EXPECT_TRUE(layer->prepared()->texture);

  // The prepared picture is what the next frame shows, without composing on the main thread.
  const int composed = source.composed;
  const int presents = presenter.presents;
  layer->displayCaptionPage(page(0), atFrame(10));
  EXPECT_EQ(presenter.presents, presents + 1);
  // This call also queues a render of its own, but the queue is not run, so an unchanged count
  // proves the prepared picture was used.
  EXPECT_EQ(source.composed, composed);
  EXPECT_FALSE(layer->isHidden());
  EXPECT_EQ(presenter.shownSize, QSize(960, 540));
  // The ink rectangle counts y from the top: 540 less the 2 px offset and the 4 px height is 534.
  EXPECT_EQ(presenter.shownInk, QRect(480, 540 - 2 - 4, 10, 4));
}

TEST_F(LiveLayerTest, NoLookAheadWithoutAValidTimeOrFrameDuration) {
  struct Case {
    const char* name;
    MediaTime time;
    MediaTime frameDuration;
  };
  const Case cases[] = {
      {"invalid time", MediaTime::invalid(), MediaTime::make(kFrameMs, 1000)},
      {"indefinite time", MediaTime::indefinite(), MediaTime::make(kFrameMs, 1000)},
      {"no frame duration", atFrame(30), MediaTime::invalid()},
      {"zero frame duration", atFrame(30), MediaTime::zero()},
  };
  for (const Case& c : cases) {
    // A fresh layer for each case, or the state recorded by the previous one could suppress the
    // present expected here.
    makeLayer();
    source.frameDuration = c.frameDuration;
    layer->displayCaptionPage(page(0), c.time);
    EXPECT_TRUE(tasks.empty()) << c.name;
    EXPECT_FALSE(layer->renderingState()) << c.name;
    // Every changed frame then renders now.
    EXPECT_EQ(presenter.presents, 1) << c.name;
    presenter.presents = 0;
  }
  // Without a valid time the page is drawn at rest.
  ASSERT_TRUE(layer->lastFrameState());
  layer->displayCaptionPage(page(0), MediaTime::invalid());
  // A null timing is what gives the state at rest.
  EXPECT_EQ(*layer->lastFrameState(), source.pages[0].bake->frameStateWithTiming(nullptr, 0));
}

TEST_F(LiveLayerTest, AnUnchangedStateIsPresentedOnceAndPreparedOnce) {
  layer->displayCaptionPage(page(0), atFrame(30));
  EXPECT_EQ(presenter.presents, 1);
  EXPECT_EQ(tasks.size(), 1u);
  // Its owner hid the layer meanwhile: the same state only makes it visible again.
  layer->setHidden(true);
  layer->displayCaptionPage(page(0), atFrame(30));
  EXPECT_EQ(presenter.presents, 1);
  // The queue has not run yet, so this one composition is the first call's.
  EXPECT_EQ(source.composed, 1);
  EXPECT_FALSE(layer->isHidden());
  EXPECT_EQ(tasks.size(), 1u);  // the next frame is already on its way
  tasks.run();
  layer->displayCaptionPage(page(0), atFrame(30));
  EXPECT_EQ(tasks.size(), 0u);  // and now prepared
}

TEST_F(LiveLayerTest, APreparedFrameOfAnotherSizeRendersNowAndTheNextPoolIsRemade) {
  layer->displayCaptionPage(page(0), atFrame(30));
  tasks.run();
  ASSERT_TRUE(layer->prepared());
  ASSERT_EQ(layer->prepared()->size, QSize(960, 540));
  const int composed = source.composed;

  layer->setFrame(QRectF(0, 0, 480, 270));
  layer->displayCaptionPage(page(0), atFrame(31));
  // The prepared frame is 960 x 540 and cannot fill the 480 x 270 drawable, so it is composed
  // again at once.
  EXPECT_EQ(source.composed, composed + 1);  // rendered on the main thread
  EXPECT_EQ(presenter.shownSize, QSize(480, 270));
  ASSERT_TRUE(layer->prepared());  // the mismatched one is left in place
  EXPECT_EQ(layer->prepared()->size, QSize(960, 540));
  ASSERT_EQ(tasks.size(), 1u);
  tasks.run();
  ASSERT_TRUE(layer->prepared() && layer->prepared()->texture);
  EXPECT_EQ(layer->prepared()->size, QSize(480, 270));
  EXPECT_EQ(layer->prepared()->texture->pixels.size(), QSize(480, 270));
  EXPECT_EQ(layer->prepared()->state, stateAt(0, 32));
}

TEST_F(LiveLayerTest, InvalidateDropsWhatIsOnItsWayAndStopsAWarmUp) {
  layer->displayCaptionPage(page(0), atFrame(30));
  ASSERT_EQ(tasks.size(), 1u);
  // Counted while the next frame's render is still queued, so the texture it gives back later
  // shows as exactly one more.
  const size_t spare = layer->spareTextureCount();
  layer->invalidate();
  EXPECT_FALSE(layer->lastFrameState());
  EXPECT_FALSE(layer->renderingState());
  tasks.run();
  EXPECT_FALSE(layer->prepared());
  EXPECT_EQ(layer->spareTextureCount(), spare + 1);  // the late result's texture is pooled

  // A warm-up renders its states in order and stops at the next one once invalidated.
  const std::vector<QBOpenCaptionFrameState> states = {stateAt(0, 12), stateAt(0, 14), stateAt(0, 16)};
  const uint64_t before = layer->warmUpGeneration();
  layer->warmUpWithBake(source.pages[0].bake, states);
  EXPECT_EQ(layer->warmUpGeneration(), before + 1);
  source.composed = 0;
  // Invalidates from inside the first composition, in the middle of the warm-up, so the second and
  // third states must not be composed.
  source.onCompose = [this] { layer->invalidate(); };
  tasks.run();
  EXPECT_EQ(source.composed, 1);
  source.onCompose = nullptr;

  // Nothing to warm: no bake, or no states.
  const uint64_t now = layer->warmUpGeneration();
  layer->warmUpWithBake(nullptr, states);
  layer->warmUpWithBake(source.pages[0].bake, {});
  // An empty request leaves the generation alone as well as the queue.
  EXPECT_EQ(layer->warmUpGeneration(), now);
  EXPECT_TRUE(tasks.empty());
}

TEST_F(LiveLayerTest, AStateThatPutNothingOnScreenIsNeverShownFromAnOlderPicture) {
  // The renderer draws nothing for the state: hidden, and an equal state keeps it hidden.
  layer->displayCaptionPage(page(0), atFrame(30));
  ASSERT_FALSE(layer->isHidden());
  source.nothingToDraw = true;
  // Forgets the recorded state and the render on its way, so frame 31 has to be composed with
  // nothing to draw.
  layer->invalidate();
  layer->displayCaptionPage(page(0), atFrame(31));
  EXPECT_TRUE(layer->isHidden());
  const int composed = source.composed;
  layer->displayCaptionPage(page(0), atFrame(31));
  EXPECT_TRUE(layer->isHidden());
  // The empty result was recorded with its state, so the repeat is answered without composing.
  EXPECT_EQ(source.composed, composed);

  // No surface to present on: nothing is recorded, so each frame tries again until one shows.
  source.nothingToDraw = false;
  layer->invalidate();
  presenter.hasSurface = false;
  const int attempts = presenter.attempts;
  layer->displayCaptionPage(page(0), atFrame(40));
  layer->displayCaptionPage(page(0), atFrame(40));
  EXPECT_EQ(presenter.attempts, attempts + 2);
  EXPECT_FALSE(layer->lastFrameState());
  EXPECT_TRUE(layer->isHidden());
  presenter.hasSurface = true;
  layer->displayCaptionPage(page(0), atFrame(40));
  EXPECT_FALSE(layer->isHidden());
  ASSERT_TRUE(layer->lastFrameState());
  EXPECT_EQ(*layer->lastFrameState(), stateAt(0, 40));

  // A prepared frame with nothing drawn hides the layer when its frame comes, and keeps it hidden.
  tasks.run();
  source.nothingToDraw = true;
  layer->invalidate();
  // Frame 69 has no page; the call is made for its look-ahead, which prepares frame 70, the first
  // of the second page.
  layer->displayCaptionPage(nullptr, atFrame(69));
  tasks.run();
  ASSERT_TRUE(layer->prepared());
  // A prepared entry without a texture means the frame was rendered and came out empty, which
  // differs from having no entry.
  EXPECT_FALSE(layer->prepared()->texture);
  // Made visible by hand, so that the hidden state below can only come from the layer itself.
  layer->setHidden(false);
  const int presents = presenter.presents;
  // The first pass uses up the prepared empty frame; the second meets an equal state and must not
  // bring back an older picture.
  for (int i = 0; i < 2; ++i) {
    layer->displayCaptionPage(page(1), atFrame(70));
    EXPECT_TRUE(layer->isHidden());
  }
  EXPECT_EQ(presenter.presents, presents);
  EXPECT_FALSE(layer->prepared());
}

TEST_F(LiveLayerTest, ResultsOfADestroyedLayerAreIgnored) {
  layer->displayCaptionPage(page(0), atFrame(30));
  layer->warmUpWithBake(source.pages[0].bake, {stateAt(0, 12)});
  // One task is the look-ahead to frame 31, the other the warm-up.
  ASSERT_EQ(tasks.size(), 2u);
  const int composed = source.composed;
  layer.reset();
  tasks.run();
  // The tasks outlive the layer, so they have to notice that it is gone before they compose.
  EXPECT_EQ(source.composed, composed);
}

TEST_F(LiveLayerTest, ItsOwnRenderThreadPreparesTheNextFrame) {
  // Without a queue argument the layer renders on its own thread, so the result arrives at no
  // fixed moment and the test waits for it.
  layer = std::make_unique<QBOpenCaptionMetalLayer>(source);
  layer->setPresenter(&presenter);
  layer->setFrame(QRectF(0, 0, 960, 540));
  layer->displayCaptionPage(page(0), atFrame(30));
  ASSERT_TRUE(testsupport::waitUntil([&] { return layer->prepared().has_value(); }));
  EXPECT_EQ(layer->prepared()->state, stateAt(0, 31));
  EXPECT_EQ(layer->prepared()->texture->inkRect, QRect(480, 534, 10, 4));
}

}  // namespace
