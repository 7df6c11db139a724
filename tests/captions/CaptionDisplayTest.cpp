// The caption at the play time, with a fake player and a fake window: which page shows in which
// mode, when the closed layer is drawn again, the fast path while playing and its searches, jumps,
// gaps, the panel and position button, open captions and the dual-preview gauges.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "CaptionDisplayFixture.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionLayerGeometry.h"
#include "captions/OpenCaptionEngine.h"
#include "captions/QBCaptionLayer.h"

using captiondisplaytest::DisplayFixture;
using captiondisplaytest::FakeView;

namespace {

// Pages A [10, 60), B [60, 100) right after it, a gap, C [150, 200), D [250, 300).
class CaptionDisplayTest : public ::testing::Test, public DisplayFixture {
 protected:
  void SetUp() override {
    pages = {page(10, 60, {QStringLiteral("Alpha")}), page(60, 100, {QStringLiteral("Bravo")}),
             page(150, 200, {QStringLiteral("Charlie")}), page(250, 300, {QStringLiteral("Delta")})};
    state.setCaptionPages(pages);
  }

  QBCaptionLayer& layer() { return *manager->captionLayer(); }
  // Shows the frame's time plus 10 ms (inside the frame, nearer its start).
  QString show(int64_t frame, bool forced = false) {
    manager->displayCaptionPageAtTime(atFrame(frame, 10), forced);
    return shown();
  }
  QString shown() const { return manager->currentCaptionPage() ? FakeView::name(manager->currentCaptionPage()) : "-"; }
  void play() { player.playRate = 1; }
  void pause() { player.playRate = 0; }

  std::vector<QBCaptionPagePtr> pages;
};

// An open-caption half that reports what the display asks of it.
class FakeOpenHalf : public OpenCaptionEngine {
 public:
  void appendCaptionPagesForWords(const std::vector<QBWordPtr>&, const QString&, std::vector<QBCaptionPagePtr>&) override {}
  std::optional<std::pair<int64_t, int64_t>> displayExtentForCaptionPage(const QBCaptionPagePtr& page) const override {
    if (!extendBy) return std::nullopt;
    return std::make_pair(page->startFrame() - extendBy, page->endFrame() + extendBy);
  }
  std::optional<std::vector<QBCaptionPagePtr>> hoverPreviewPages() const override { return hover; }
  void displayCaptionPageAtFrameTime(const QBCaptionPagePtr& page, const MediaTime& t) override {
    shown << (page ? FakeView::name(page) : QStringLiteral("-"));
    times << t;
  }
  void setLayerHidden(bool hidden) override { layerHidden = hidden; }
  bool isLayerHidden() const override { return layerHidden; }
  void setLayerFrame(const QRectF& rect) override { frame = rect; }
  void invalidateOpenCaptionBakeForCaptionPage(const QBCaptionPagePtr& page) override { dropped << FakeView::name(page); }

  int64_t extendBy = 0;
  std::optional<std::vector<QBCaptionPagePtr>> hover;
  QStringList shown, dropped;
  QList<MediaTime> times;
  bool layerHidden = true;
  QRectF frame;
};

}  // namespace

TEST_F(CaptionDisplayTest, PausedShowsCountsAndStartingPlaybackRedrawsOnce) {
  EXPECT_EQ(show(20), "Alpha");
  EXPECT_EQ(layer().displayMode(), QBCaptionLayerDisplayModePageWithCounts);
  EXPECT_FALSE(layer().isHidden());
  EXPECT_EQ(layer().captionPage(), pages[0]);
  EXPECT_EQ(layer().displayCount(), 1);
  EXPECT_EQ(view.stats, QStringList{"Alpha"});
  EXPECT_EQ(view.positions, QStringList{"Alpha"});
  EXPECT_EQ(manager->currentCaptionPageIndex(), 0);
  EXPECT_EQ(manager->currentCaptionPageStartFrame(), 10);
  EXPECT_EQ(manager->currentCaptionPageEndFrame(), 60);
  EXPECT_EQ(manager->nextCaptionPageStartFrame(), 60);

  // Paused on the same page nothing is drawn again; a forced call draws and refreshes the panel and
  // the position button although the page did not change.
  show(21);
  EXPECT_EQ(layer().displayCount(), 1);
  EXPECT_EQ(view.stats.size(), 1);
  show(21, true);
  EXPECT_EQ(layer().displayCount(), 2);
  EXPECT_EQ(view.stats, (QStringList{"Alpha", "Alpha"}));
  EXPECT_EQ(view.positions, (QStringList{"Alpha", "Alpha"}));

  // Playback starts (the transport forces a display first): the page loses its counts, drawn once.
  play();
  show(22);
  EXPECT_EQ(layer().displayMode(), QBCaptionLayerDisplayModePage);
  EXPECT_EQ(layer().displayCount(), 3);
  for (int64_t f = 23; f < 30; ++f) show(f);
  EXPECT_EQ(layer().displayCount(), 3);
  EXPECT_EQ(view.stats.size(), 2);
}

TEST_F(CaptionDisplayTest, PlayingForwardStepsThroughPagesAndGapsWithoutSearching) {
  play();
  EXPECT_EQ(show(12), "Alpha");
  EXPECT_EQ(manager->captionPageSearchCount(), 1);

  // Through the page and into the next one right after it: no search, one drawing per page.
  for (int64_t f = 13; f < 60; ++f) EXPECT_EQ(show(f), "Alpha");
  EXPECT_EQ(show(60), "Bravo");
  EXPECT_EQ(manager->captionPageSearchCount(), 1);
  EXPECT_EQ(layer().displayCount(), 2);
  EXPECT_EQ(manager->nextCaptionPageStartFrame(), 150);

  // Into the gap: the layer hides and the page is gone, but the panel keeps the page while playing.
  EXPECT_EQ(show(100), "-");
  EXPECT_TRUE(layer().isHidden());
  EXPECT_EQ(manager->currentCaptionPageIndex(), -1);
  EXPECT_EQ(layer().captionPage(), nullptr);
  EXPECT_EQ(manager->captionPageSearchCount(), 1);
  EXPECT_EQ(view.stats, (QStringList{"Alpha", "Bravo"}));
  EXPECT_EQ(view.positions.last(), "-");

  // In the gap each tick searches until the next page starts.
  EXPECT_EQ(show(101), "-");
  EXPECT_EQ(show(149), "-");
  EXPECT_EQ(manager->captionPageSearchCount(), 3);
  EXPECT_EQ(show(150), "Charlie");
  EXPECT_FALSE(layer().isHidden());
  EXPECT_EQ(manager->captionPageSearchCount(), 4);

  // Paused in a gap, the panel shows its placeholder.
  pause();
  show(220);
  EXPECT_EQ(view.stats.last(), "-");
}

TEST_F(CaptionDisplayTest, JumpsWhilePlayingShowThePageAtTheNewFrame) {
  struct Case {
    const char* what;
    int64_t from;
    int64_t to;
    const char* page;
    int searches;  // by the jump itself
  } cases[] = {
      {"click on a later word", 20, 160, "Charlie", 1},
      {"over two pages", 20, 260, "Delta", 1},
      {"rewind into an earlier page", 160, 20, "Alpha", 1},
      {"rewind into a gap", 160, 120, "-", 1},
      {"rewind before the first page", 20, 5, "-", 1},
      {"several frames in one tick, into the next page", 20, 70, "Bravo", 0},
      {"past the next page's end", 20, 100, "-", 1},
      {"from a page's last frame into its gap", 199, 210, "-", 0},
      {"from a page across the gap", 199, 250, "Delta", 0},
  };
  play();
  for (const Case& c : cases) {
    // Playing from a page just found (so its frames are remembered for the fast path).
    show(0, true);
    show(c.from);
    const int64_t before = manager->captionPageSearchCount();
    EXPECT_EQ(show(c.to), c.page) << c.what;
    EXPECT_EQ(layer().isHidden(), QString(c.page) == "-") << c.what;
    EXPECT_EQ(manager->captionPageSearchCount() - before, c.searches) << c.what;
  }
}

TEST_F(CaptionDisplayTest, NoPageOutsideThePagesOrWithoutAFrameDuration) {
  for (int64_t f : {0, 9, 300, 5000}) {
    EXPECT_EQ(show(f), "-") << f;
    EXPECT_TRUE(layer().isHidden());
    EXPECT_EQ(view.positions.last(), "-");
  }
  EXPECT_EQ(show(30), "Alpha");

  // Paused, the nearest frame counts; playing, the frame that holds the time.
  EXPECT_EQ((manager->displayCaptionPageAtTime(atFrame(10, -15), false), shown()), "Alpha");
  play();
  EXPECT_EQ((manager->displayCaptionPageAtTime(atFrame(10, -15), true), shown()), "-");

  file->setVideoFrameDuration(MediaTime::invalid());
  pause();
  EXPECT_EQ(show(30, true), "-");
  EXPECT_TRUE(layer().isHidden());

  state.setCaptionPages(std::nullopt);
  file->setVideoFrameDuration(MediaTime::make(1, 25));
  EXPECT_EQ(show(30, true), "-");
}

TEST_F(CaptionDisplayTest, ForcedCallsSignalTheDisplayAndReloadUsesThePlayersTime) {
  QSignalSpy changed(manager.get(), &QBCaptionsManager::captionDisplayChanged);
  show(20);
  show(21);
  EXPECT_EQ(changed.count(), 1);
  show(21, true);
  show(120, true);
  EXPECT_EQ(changed.count(), 3);

  CaptionEditingController editing(state, *manager);
  player.time = atFrame(70, 10);
  editing.reloadCaptionsDisplay();
  EXPECT_EQ(shown(), "Bravo");
}

TEST_F(CaptionDisplayTest, OpenCaptionsShowOnTheirOwnLayerAtTheFrameTime) {
  FakeOpenHalf open;
  manager->setOpenLayoutEngine(&open);

  // Closed captions keep the open layer hidden.
  open.layerHidden = false;
  show(20);
  EXPECT_TRUE(open.layerHidden);
  EXPECT_FALSE(layer().isHidden());

  file->setCaptionType(QStringLiteral("open"));
  open.extendBy = 5;  // each page shows from 5 frames before its start to 5 after its end
  EXPECT_EQ(manager->displayStartFrameForCaptionPage(pages[2]), 145);
  EXPECT_EQ(manager->displayEndFrameForCaptionPage(pages[2]), 205);
  EXPECT_EQ(show(147, true), "Charlie");
  EXPECT_TRUE(layer().isHidden());
  EXPECT_EQ(open.shown.last(), "Charlie");
  EXPECT_EQ(open.times.last(), MediaTime::multiply(MediaTime::make(1, 25), 147));  // the frame's start
  EXPECT_EQ(open.dropped, QStringList{"Charlie"});
  const int drawn = int(layer().displayCount());

  // Playing within the page the open layer is asked at each frame; the closed layer is never drawn.
  play();
  show(148);
  show(149);
  EXPECT_EQ(open.shown.size(), 3);
  EXPECT_EQ(layer().displayCount(), drawn);
  show(230);
  EXPECT_EQ(open.shown.last(), "-");

  // A template hover preview's pages are the ones searched.
  open.hover = std::vector<QBCaptionPagePtr>{page(0, 1000, {QStringLiteral("Preview")})};
  EXPECT_EQ(manager->openCaptionDisplayPages().size(), 1u);
  EXPECT_EQ(show(230, true), "Preview");
  open.hover = std::vector<QBCaptionPagePtr>{};
  EXPECT_EQ(show(231, true), "-");
  open.hover.reset();
  EXPECT_EQ(manager->openCaptionDisplayPages(), pages);
}

TEST_F(CaptionDisplayTest, ResizePlacesTheLayersAndRedisplaysVisibleOpenCaptions) {
  FakeOpenHalf open;
  manager->setOpenLayoutEngine(&open);
  manager->viewerResizedToVideoRect(QRectF(0, 0, 960, 540));
  EXPECT_EQ(layer().frame(), QRectF(0, 0, 960, 540));
  EXPECT_EQ(open.frame, QRectF(0, 0, 960, 540));
  EXPECT_EQ(view.openViewsRect, QRectF(0, 0, 960, 540));
  EXPECT_TRUE(layer().needsDisplay());
  EXPECT_TRUE(open.shown.isEmpty());

  // An empty rectangle moves nothing.
  manager->viewerResizedToVideoRect(QRectF());
  EXPECT_EQ(layer().frame(), QRectF(0, 0, 960, 540));

  // Open captions on screen are shown again, forced, at the player's time.
  file->setCaptionType(QStringLiteral("open"));
  open.layerHidden = false;
  player.time = atFrame(160);
  manager->viewerResizedToVideoRect(QRectF(0, 0, 640, 360));
  EXPECT_EQ(open.shown, QStringList{"Charlie"});
  EXPECT_EQ(open.dropped, QStringList{"Charlie"});
}

TEST_F(CaptionDisplayTest, DualPreviewGaugesNeedClosedCaptionsAndStatistics) {
  pages[0]->setCps(12.5);
  pages[1]->setCps(19.2);
  manager->viewerResizedToVideoRect(QRectF(0, 0, 960, 540));
  layer().setDisplayMode(QBCaptionLayerDisplayModeDualPreview);
  layer().setTopPreviewCaptionPage(pages[0]);
  layer().setBottomPreviewCaptionPage(pages[1]);
  layer().setNeedsDisplay();

  // Without statistics: hidden (and not even made).
  manager->showDualPreviewGaugesForLeftPage(pages[0], pages[1]);
  EXPECT_FALSE(view.made);

  auto stats = std::make_shared<QBCaptionStats>();
  *stats = QBCaptionStats{8.2, 19.6, 14.0, 90, 210, 160};
  state.setCaptionStats(stats);
  manager->showDualPreviewGaugesForLeftPage(pages[0], pages[1]);
  ASSERT_TRUE(view.made);
  EXPECT_FALSE(view.panelsHidden);
  EXPECT_EQ(view.top, (readingspeed::GaugeValues{true, 12.5, 8.2, 14.0, 19.6, 17, "CPS"}));
  EXPECT_EQ(view.bottom.value, 19.2);
  // The layer drew the previews first, so the panels sit beside the caption blocks: a bottom-row
  // block leaves the larger band above it in each half (y-down in the captions view).
  EXPECT_EQ(layer().displayCount(), 1);
  const QRectF topBlock = layer().topPreviewCaptionBlockRect();
  EXPECT_EQ(view.topFrame.size(), QSizeF(324, 46));
  EXPECT_EQ(view.topFrame.x(), 318);
  EXPECT_LT(view.topFrame.bottom(), 540 - topBlock.bottom());
  EXPECT_LT(view.bottomFrame.bottom(), 540 - layer().bottomPreviewCaptionBlockRect().bottom());
  EXPECT_GT(view.bottomFrame.top(), 270);

  // Words per minute when the settings have no characters-per-second limit.
  settings->setMaxCharactersPerSecond(0);
  pages[0]->setWpm(150);
  manager->showDualPreviewGaugesForLeftPage(pages[0], pages[1]);
  EXPECT_EQ(view.top, (readingspeed::GaugeValues{true, 150, 90, 160, 210, 180, "WPM"}));

  // A resize places visible panels again.
  view.topFrame = QRectF();
  manager->viewerResizedToVideoRect(QRectF(0, 0, 960, 540));
  EXPECT_EQ(view.topFrame.size(), QSizeF(324, 46));

  // Open captions hide them.
  file->setCaptionType(QStringLiteral("open"));
  manager->showDualPreviewGaugesForLeftPage(pages[0], pages[1]);
  EXPECT_TRUE(view.panelsHidden);
  file->setCaptionType(QStringLiteral("closed"));
  manager->showDualPreviewGaugesForLeftPage(pages[0], pages[1]);
  manager->hideDualPreviewGauges();
  EXPECT_TRUE(view.panelsHidden);
}

TEST(CaptionDualPreviewPanel, GoesIntoTheLargerBandOfItsHalf) {
  const QRectF video(0, 0, 960, 540);
  struct Case {
    const char* what;
    QRectF block;  // y-up
    double y;      // of the panel, y-up
  } cases[] = {
      {"equal bands: the band above", QRectF(100, 380, 500, 50), 462},  // (430 + 540) / 2 - 23
      {"block low: above it", QRectF(100, 300, 500, 50), 422},          // (350 + 540) / 2 - 23
      {"block high: below it", QRectF(100, 480, 500, 50), 352},         // (270 + 480) / 2 - 23
      {"no block: the whole half", QRectF(), 382},                      // (270 + 540) / 2 - 23
  };
  for (const Case& c : cases) {
    EXPECT_EQ(captionlayer::dualPreviewPanelFrame(c.block, 270, 540, video), QRectF(318, c.y, 324, 46)) << c.what;
  }
  // The preview label: centred on the video, 10 points below its top edge.
  EXPECT_EQ(captionlayer::previewLabelTopLeft(QRectF(20, 30, 960, 540), QSizeF(200, 24)), QPointF(400, 40));
}
