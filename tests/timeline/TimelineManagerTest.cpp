// The timeline manager over a two-hour file: tiles around the playhead, the reset, the reloads and
// the caption engine's view seam. The surface is a plain record of origin and width.

#include "TimelineFixture.h"
#include "support/TestSupport.h"
#include "timeline/QBTimelineWaveformTileLayer.h"

namespace {

namespace tg = timelinegeometry;

// Removed tiles and views are freed on the next turn: let it come before the test ends.
class TimelineManagerTest : public ::testing::Test, public TwoHourTimelineFile {
 protected:
  ~TimelineManagerTest() override { QCoreApplication::sendPostedEvents(); }
};

TEST_F(TimelineManagerTest, ResetSetsTheLimitsAndTheWidthAndEmptiesTheTiles) {
  placeAt(3600000);
  ASSERT_FALSE(timeline_.timelineTilesVisible().empty());
  timeline_.resetTimelineStateForCurrentFile();
  EXPECT_TRUE(timeline_.timelineTilesVisible().empty());
  EXPECT_TRUE(timeline_.timelineWaveformTileLayersVisible().empty());
  EXPECT_EQ(timeline_.timelineTilesMaxIndex(), 719);
  EXPECT_EQ(timeline_.timelineWaveformTileLayersMaxIndex(), 7199);
  EXPECT_DOUBLE_EQ(surface_.width(), 7200.0 * 25 * 12);
}

TEST_F(TimelineManagerTest, PlacesTheTilesAroundTheLastMediaTime) {
  placeAt(3600000);
  // The play time's x is under the playhead in the middle of the window.
  EXPECT_DOUBLE_EQ(surface_.origin(), 960 - 3600.0 * 25 * 12);
  EXPECT_EQ(tileIndexes(), (std::vector<int64_t>{357, 358, 359, 360, 361, 362}));
  EXPECT_EQ(timeline_.timelineWaveformTileLayersVisible().begin()->first, 3595);
  EXPECT_EQ(timeline_.timelineWaveformTileLayersVisible().rbegin()->first, 3605);

  // Every word and page starting in tile 360 has its view there, placed from the tile's x.
  QBTimelineTileView* tile = timeline_.timelineTilesVisible().at(360);
  EXPECT_DOUBLE_EQ(tile->frame().x(), 3600.0 * 25 * 12);
  int wordViews = 0;
  for (const QBWordPtr& word : words()) {
    if (word->start() < 3600000 || word->start() >= 3610000) continue;
    auto* view = qobject_cast<QBTimelineWordView*>(word->timelineWordView().data());
    ASSERT_NE(view, nullptr) << word->start();
    EXPECT_EQ(view->tile(), tile);
    EXPECT_DOUBLE_EQ(view->frame().x(), timeline_.timelineXForMilliseconds(word->start()) - tile->frame().x());
    EXPECT_DOUBLE_EQ(view->frame().y(), 25);
    EXPECT_DOUBLE_EQ(view->frame().height(), 24);
    ++wordViews;
  }
  EXPECT_EQ(wordViews, 20);
  int pageViews = 0;
  for (const QBCaptionPagePtr& page : pages()) {
    if (page->start() < 3600000 || page->start() >= 3610000) continue;
    auto* view = qobject_cast<QBTimelineCaptionView*>(page->timelineCaptionView().data());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->captionPage(), page);
    EXPECT_TRUE(timeline_.isViewInHierarchy(view));
    EXPECT_DOUBLE_EQ(view->frame().y(), 49);
    EXPECT_DOUBLE_EQ(view->frame().width(),
                     timeline_.timelineXForMilliseconds(page->end()) - timeline_.timelineXForMilliseconds(page->start()));
    ++pageViews;
  }
  EXPECT_GT(pageViews, 0);
  // Pages far from the playhead have no view.
  EXPECT_EQ(pages().front()->timelineCaptionView(), nullptr);
}

TEST_F(TimelineManagerTest, MoveFlagsAreWorkedOutOnlyForPagesOnVisibleTiles) {
  const auto anyFlag = [&](int64_t fromMs, int64_t toMs) {
    for (const QBCaptionPagePtr& page : pages()) {
      if (page->start() < fromMs || page->start() >= toMs) continue;
      for (const QBWordPtr& word : page->words())
        if (word->canMoveToNextLine() || word->canMoveToPreviousLine()) return true;
    }
    return false;
  };
  ASSERT_FALSE(anyFlag(0, kTwoHoursMs));
  placeAt(3600000);
  EXPECT_TRUE(anyFlag(3570000, 3630000));
  EXPECT_FALSE(anyFlag(0, 3500000));
}

TEST_F(TimelineManagerTest, AtTimeZeroTheLeftEdgeIsNegativeAndTheFirstTilesShow) {
  placeAt(0);
  EXPECT_DOUBLE_EQ(surface_.origin(), 960);
  EXPECT_EQ(tileIndexes(), (std::vector<int64_t>{0, 1, 2}));
  EXPECT_EQ(timeline_.timelineWaveformTileLayersVisible().begin()->first, 0);
}

TEST_F(TimelineManagerTest, RetilesOnlyPastThreeHundredPoints) {
  placeAt(3600000);
  const double major = timeline_.lastMajorOrigin();
  // 25 frames = 300 points: the origin moves, the tiles stay.
  timeline_.updateTimelinePosition(MediaTime::make(3601000, 1000));
  EXPECT_DOUBLE_EQ(timeline_.lastMajorOrigin(), major);
  EXPECT_DOUBLE_EQ(surface_.origin(), major - 300);
  // Twenty seconds on, past 300 points: a re-tile drops tile 357 and brings 364.
  timeline_.updateTimelinePosition(MediaTime::make(3620000, 1000));
  EXPECT_DOUBLE_EQ(timeline_.lastMajorOrigin(), surface_.origin());
  EXPECT_EQ(tileIndexes().back(), 364);
  EXPECT_EQ(tileIndexes().front(), 359);
}

TEST_F(TimelineManagerTest, TilesRightOfABackwardJumpStay) {
  placeAt(3600000);
  timeline_.updateTimelinePosition(MediaTime::make(1800000, 1000));
  const std::vector<int64_t> indexes = tileIndexes();
  // The new span's tiles, and the old ones: their items end after the new left edge.
  EXPECT_TRUE(std::find(indexes.begin(), indexes.end(), 180) != indexes.end());
  EXPECT_TRUE(std::find(indexes.begin(), indexes.end(), 360) != indexes.end());
  // A forward jump drops the tiles on the left.
  timeline_.updateTimelinePosition(MediaTime::make(5400000, 1000));
  EXPECT_TRUE(timeline_.timelineTilesVisible().count(180) == 0);
  EXPECT_TRUE(timeline_.timelineTilesVisible().count(360) == 0);
  EXPECT_TRUE(timeline_.timelineTilesVisible().count(540) == 1);
}

TEST_F(TimelineManagerTest, AFullReloadTakesTheOldViewsOffAndFreesThemOnTheNextTurn) {
  placeAt(3600000);
  const QBCaptionPagePtr page = firstPageFrom(3600000);
  ASSERT_TRUE(page);
  QPointer<QObject> oldView = page->timelineCaptionView();
  ASSERT_TRUE(oldView);
  timeline_.reloadTimelineItems();
  // The old view answers false at once; the page has a new view on the timeline.
  EXPECT_FALSE(timeline_.isViewInHierarchy(oldView));
  EXPECT_NE(page->timelineCaptionView(), oldView);
  EXPECT_TRUE(timeline_.isViewInHierarchy(page->timelineCaptionView()));
  EXPECT_TRUE(testsupport::waitUntil([&] { return oldView.isNull(); }));
  // The waveform tiles stay through an item reload.
  EXPECT_FALSE(timeline_.timelineWaveformTileLayersVisible().empty());
}

TEST_F(TimelineManagerTest, WordStylesFollowSpeakersModesAndOverrides) {
  placeAt(60000);
  const QBWordPtr first = words()[120];   // 60,000 ms: the second range, Ben
  auto* view = qobject_cast<QBTimelineWordView*>(first->timelineWordView().data());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->borderColor(), (QBColor{0, 0, 1, 1}));
  EXPECT_DOUBLE_EQ(view->borderWidth(), 2);
  EXPECT_EQ(view->fillColor(), QBTimelineCaptionView::regularFillColor);
  EXPECT_DOUBLE_EQ(view->cornerRadius(), 5);

  // Verbatim-only in the clean mode 0.35, overridden 0.5, else 1.
  const QBWordPtr verbatim = words()[97 + 5];
  const QBWordPtr overridden = words()[121];
  overridden->setIsOverridden(true);
  auto* verbatimView = qobject_cast<QBTimelineWordView*>(verbatim->timelineWordView().data());
  ASSERT_NE(verbatimView, nullptr);
  EXPECT_DOUBLE_EQ(verbatimView->opacity(), 0.35);
  timeline_.reloadTimelineItemsForWords({overridden});
  auto* overriddenView = qobject_cast<QBTimelineWordView*>(overridden->timelineWordView().data());
  EXPECT_DOUBLE_EQ(overriddenView->opacity(), 1);  // the reload runs on the next turn
  EXPECT_TRUE(testsupport::waitUntil([&] { return overriddenView->opacity() == 0.5; }));
  // The reload moved the view to the front of its tile and left its fill.
  EXPECT_EQ(overriddenView->tile()->views().back(), overriddenView);
  EXPECT_EQ(overriddenView->fillColor(), QBTimelineCaptionView::regularFillColor);

  // A speaker's colour change reaches only that speaker's word views.
  speakers_[1]->setColor(QStringLiteral("red"));
  timeline_.reloadTimelineItemsForSpeaker(speakers_[1]);
  EXPECT_EQ(view->borderColor(), (QBColor{1, 0, 0, 1}));
  auto* annaView = qobject_cast<QBTimelineWordView*>(words()[100]->timelineWordView().data());
  ASSERT_NE(annaView, nullptr);
  EXPECT_EQ(annaView->borderColor(), (QBColor{1, 0, 0, 1}));  // Anna was red all along
}

TEST_F(TimelineManagerTest, OpacityFollowsTheWordsModeVerbatimOnlyAndOverrides) {
  placeAt(60000);
  struct Case {
    bool verbatimOnly;
    bool overridden;
    const char* mode;
    double opacity;
  };
  const Case cases[] = {
      {true, false, "clean", 0.35},   {true, true, "clean", 0.35},     {false, true, "clean", 0.5},
      {false, false, "clean", 1},     {true, false, "verbatim", 1},    {true, true, "verbatim", 0.5},
  };
  for (const Case& c : cases) {
    state_.currentFile()->setWordsMode(QString::fromLatin1(c.mode));
    const QBWordPtr& word = words()[130];
    word->setVerbatimOnly(c.verbatimOnly);
    word->setIsOverridden(c.overridden);
    timeline_.reloadTimelineItemsForWords({word});
    QCoreApplication::sendPostedEvents();
    auto* view = qobject_cast<QBTimelineWordView*>(word->timelineWordView().data());
    ASSERT_NE(view, nullptr);
    EXPECT_DOUBLE_EQ(view->opacity(), c.opacity) << c.verbatimOnly << c.overridden << c.mode;
  }
}

TEST_F(TimelineManagerTest, TheWordReloadRestylesBordersAndLeavesTheFill) {
  placeAt(5000);
  const QBWordPtr& word = words()[10];  // 5,000 ms, Anna's
  auto* view = qobject_cast<QBTimelineWordView*>(word->timelineWordView().data());
  ASSERT_NE(view, nullptr);
  // A fill set by the context highlight stays; the border follows the word's page again.
  view->setFillColor(QBTimelineCaptionView::highlightFillColor);
  view->setBorderColor(std::nullopt, 0, false);
  word->captionPage()->setManualLineStartUUIDs({word->uuid()});
  timeline_.reloadTimelineItemsForWords({word});
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(view->fillColor(), QBTimelineCaptionView::highlightFillColor);
  EXPECT_EQ(view->borderColor(), (QBColor{1, 0, 0, 1}));
  EXPECT_TRUE(view->manualLineStartMarked());
  // A word before every speaker range has no border.
  state_.speakerRanges()->front()->setStart(6000);
  timeline_.reloadTimelineItemsForWords({word});
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(view->borderColor(), std::nullopt);
}

TEST_F(TimelineManagerTest, APageReachingIntoLaterTilesBelongsToItsFirstTileWhichStaysWhileItShows) {
  size_t index = 0;
  while (pages()[index]->start() < 45000) ++index;
  const QBCaptionPagePtr page = pages()[index];
  ASSERT_LT(page->start(), 50000);
  // From tile 4 to tile 6.
  page->setEndFrame(65 * 25);
  placeAt(45000);
  auto* view = qobject_cast<QBTimelineCaptionView*>(page->timelineCaptionView().data());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->tile()->tileIndex(), 4);
  EXPECT_EQ(view->tile()->latestChildEndMs(), 65000);
  for (const int64_t other : {5, 6})
    for (QBTimelineItemView* item : timeline_.timelineTilesVisible().at(other)->views())
      EXPECT_NE(qobject_cast<QBTimelineCaptionView*>(item) ? qobject_cast<QBTimelineCaptionView*>(item)->captionPage() : nullptr, page);

  // Made to end at 75 s: with the left edge at 71.8 s the wanted tiles begin at 5, yet tile 4
  // stays, as the page still shows; tiles 2 and 3, whose items are long past, go.
  page->setEndFrame(75 * 25);
  timeline_.reloadTimelineItems();
  timeline_.updateTimelinePosition(MediaTime::make(75000, 1000));
  EXPECT_EQ(tileIndexes(), (std::vector<int64_t>{4, 5, 6, 7, 8, 9}));
  // Once the left edge passes the page's end, tile 4 goes too.
  timeline_.updateTimelinePosition(MediaTime::make(90000, 1000));
  EXPECT_EQ(tileIndexes().front(), 6);
}

TEST_F(TimelineManagerTest, WaveformPicturesDrawnInTheBackgroundReachTheScreen) {
  placeAt(3600000);
  std::vector<float> values(size_t(7200 * 50), 10.0f);
  state_.setWaveformCombinedData(QByteArray(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * sizeof(float))));
  state_.setWaveformCombinedSampleCount(qint64(values.size()));
  state_.setWaveformCombinedMax(20.0f);
  int sceneChanges = 0;
  QObject::connect(&timeline_, &QBTimelineManager::sceneChanged, [&] { ++sceneChanges; });
  timeline_.redrawVisibleWaveformTiles();
  ASSERT_TRUE(testsupport::waitUntil([&] {
    for (const auto& [index, layer] : timeline_.timelineWaveformTileLayersVisible())
      if (layer->pendingRenders() > 0) return false;
    return true;
  }));
  // One repaint asked for per picture set back, though the play time stood still.
  EXPECT_EQ(sceneChanges, static_cast<int>(timeline_.timelineWaveformTileLayersVisible().size()));
  for (const auto& [index, layer] : timeline_.timelineWaveformTileLayersVisible()) EXPECT_FALSE(layer->image().isNull());
}

TEST_F(TimelineManagerTest, AViewMarkedByNameAsksForARepaint) {
  placeAt(3600000);
  const QBCaptionPagePtr page = firstPageFrom(3600000);
  ASSERT_TRUE(page);
  int sceneChanges = 0;
  QObject::connect(&timeline_, &QBTimelineManager::sceneChanged, [&] { ++sceneChanges; });
  // As the page's reading speed does after it is worked out again: by name.
  QMetaObject::invokeMethod(page->timelineCaptionView(), "update");
  EXPECT_EQ(sceneChanges, 1);
  EXPECT_TRUE(qobject_cast<QBTimelineItemView*>(page->timelineCaptionView().data())->needsDisplay());
  timeline_.setViewNeedsDisplay(words()[7200]->timelineWordView());
  EXPECT_EQ(sceneChanges, 2);
}

TEST_F(TimelineManagerTest, ACaptionViewSpansThePageAndItsWords) {
  placeAt(3600000);
  QBCaptionPagePtr page;
  for (const QBCaptionPagePtr& p : pages())
    if (p->start() >= 3600000 && p->words().size() >= 3) {
      page = p;
      break;
    }
  ASSERT_TRUE(page);
  auto* view = qobject_cast<QBTimelineCaptionView*>(page->timelineCaptionView().data());
  const double tileX = view->tile()->frame().x();
  const double firstX = timeline_.timelineXForMilliseconds(page->firstWord()->start());
  const double lastX = timeline_.timelineXForMilliseconds(page->lastWord()->end());

  // The first word runs into the page: the view begins at the word, the page strip later.
  page->setStartFrame(page->startFrame() + 5);
  timeline_.refreshCaptionViewForPage(page);
  EXPECT_DOUBLE_EQ(view->frame().x(), firstX - tileX);
  EXPECT_DOUBLE_EQ(view->lineStripStartX(), 0);
  EXPECT_DOUBLE_EQ(view->pageStripStartX(), double(page->startFrame()) * 12 - firstX);
  EXPECT_DOUBLE_EQ(view->lineStripEndX(), lastX - firstX);
  EXPECT_DOUBLE_EQ(view->frame().width(), std::max(lastX, double(page->endFrame()) * 12) - firstX);
  EXPECT_DOUBLE_EQ(view->frame().y(), 49);

  // The nearest word is never the first; a tie goes to the earlier word.
  const QList<QBWordPtr> pageWords = page->words();
  const auto xOfStart = [&](const QBWordPtr& w) {
    return view->lineStripStartX() + timeline_.captionPageContentOffsetForMilliseconds(w->start(), page) + 1;
  };
  EXPECT_EQ(timeline_.wordNearestToX(xOfStart(pageWords[0]), page), pageWords[1]);
  EXPECT_EQ(timeline_.wordNearestToX(xOfStart(pageWords[2]) - 1, page), pageWords[2]);
  EXPECT_EQ(timeline_.wordNearestToX((xOfStart(pageWords[1]) + xOfStart(pageWords[2])) / 2, page), pageWords[1]);

  // A page without words has equal strips; a one-word page has no nearest word.
  auto empty = std::make_shared<QBCaptionPage>(captions_.captionContext());
  empty->setStartFrame(page->startFrame());
  empty->setEndFrame(page->startFrame() + 10);
  auto* emptyView = new QBTimelineCaptionView();
  view->tile()->addView(emptyView);
  empty->setTimelineCaptionView(emptyView);
  timeline_.refreshCaptionViewForPage(empty);
  EXPECT_DOUBLE_EQ(emptyView->pageStripStartX(), emptyView->lineStripStartX());
  EXPECT_DOUBLE_EQ(emptyView->pageStripEndX(), emptyView->lineStripEndX());
  EXPECT_DOUBLE_EQ(emptyView->frame().width(), 120);
  EXPECT_EQ(timeline_.wordNearestToX(0, empty), nullptr);
}

TEST_F(TimelineManagerTest, HitTestsFindStripsBeforeBoundsAndBoundariesWithinSixteenPoints) {
  placeAt(3650000);
  // A page in the second half of Anna's minute (01:00:00 to 01:01:00) and its neighbours.
  size_t index = 0;
  while (pages()[index]->start() < 3650000) ++index;
  const QBCaptionPagePtr page = pages()[index];
  const QBCaptionPagePtr previous = pages()[index - 1];
  const QBCaptionPagePtr next = pages()[index + 1];
  auto* view = qobject_cast<QBTimelineCaptionView*>(page->timelineCaptionView().data());
  auto* previousView = qobject_cast<QBTimelineCaptionView*>(previous->timelineCaptionView().data());
  auto* nextView = qobject_cast<QBTimelineCaptionView*>(next->timelineCaptionView().data());
  ASSERT_TRUE(view && previousView && nextView);
  const double viewX = view->tile()->frame().x() + view->frame().x();
  const auto at = [&](double localX, double localY) { return QPointF(viewX + localX, 49 + localY); };
  const double middle = (view->lineStripStartX() + view->lineStripEndX()) / 2;

  // The line strips (local y 20-32), the page strip (52-76), the bounds; nothing below the views.
  EXPECT_EQ(timeline_.captionViewAtTimelinePoint(at(middle, 26)), view);
  EXPECT_EQ(timeline_.captionViewAtTimelinePoint(at(middle, 60)), view);
  EXPECT_EQ(timeline_.captionViewAtTimelinePoint(at(middle, 40)), view);
  EXPECT_EQ(timeline_.captionViewAtTimelinePoint(at(middle, -20)), nullptr);

  // Neighbours with views; far pages have none.
  EXPECT_EQ(timeline_.adjacentCaptionPageForPage(page, true, false), next);
  EXPECT_EQ(timeline_.adjacentCaptionPageForPage(page, false, false), previous);
  EXPECT_EQ(timeline_.adjacentCaptionPageForPage(pages()[1], false, false), nullptr);
  EXPECT_EQ(timeline_.adjacentCaptionPageForPage(nullptr, true, false), nullptr);
  // Sharing a boundary: no further apart than the minimum gap of 2 frames.
  next->setStartFrame(page->endFrame() + 2);
  EXPECT_EQ(timeline_.adjacentCaptionPageForPage(page, true, true), next);
  next->setStartFrame(page->endFrame() + 3);
  EXPECT_EQ(timeline_.adjacentCaptionPageForPage(page, true, true), nullptr);

  // Line-strip boundaries within 16 points of either end, one speaker on both sides.
  struct Case {
    double localX;
    bool found;
    QBTimelineCaptionView* left;
    QBTimelineCaptionView* right;
  };
  const Case lineCases[] = {
      {view->lineStripStartX(), true, previousView, view},
      {view->lineStripStartX() + 16, true, previousView, view},
      {view->lineStripStartX() + 16.5, false, nullptr, nullptr},
      {view->lineStripEndX() - 16, true, view, nextView},
      {view->lineStripEndX(), true, view, nextView},
  };
  for (const Case& c : lineCases) {
    QBTimelineCaptionView* left = nullptr;
    QBTimelineCaptionView* right = nullptr;
    EXPECT_EQ(timeline_.lineStripBoundaryForCaptionView(view, &left, &right, QPointF(c.localX, 26)), c.found) << c.localX;
    EXPECT_EQ(left, c.left) << c.localX;
    EXPECT_EQ(right, c.right) << c.localX;
  }
  // Page-strip edges: only on the strip's height; true at an edge even without a neighbour.
  QBTimelineCaptionView* left = nullptr;
  QBTimelineCaptionView* right = nullptr;
  EXPECT_TRUE(timeline_.pageStripBoundaryForCaptionView(view, &left, &right, QPointF(view->pageStripEndX() - 8, 60)));
  EXPECT_EQ(left, view);
  EXPECT_EQ(right, nextView);
  EXPECT_FALSE(timeline_.pageStripBoundaryForCaptionView(view, &left, &right, QPointF(view->pageStripEndX() - 8, 40)));
  EXPECT_FALSE(timeline_.pageStripBoundaryForCaptionView(view, &left, &right, QPointF(middle, 60)));

  // No line-strip boundary across speakers: the first page of Ben's minute (01:01:00).
  size_t benIndex = index;
  while (pages()[benIndex]->firstWord()->start() < 3660000) ++benIndex;
  auto* benView = qobject_cast<QBTimelineCaptionView*>(pages()[benIndex]->timelineCaptionView().data());
  ASSERT_NE(benView, nullptr);
  left = right = nullptr;
  EXPECT_FALSE(timeline_.lineStripBoundaryForCaptionView(benView, &left, &right, QPointF(benView->lineStripStartX() + 4, 26)));
  EXPECT_EQ(left, nullptr);
}

TEST_F(TimelineManagerTest, TheCaptionEngineTakesViewsOffTheTimeline) {
  placeAt(3600000);
  const QBCaptionPagePtr page = firstPageFrom(3600000);
  ASSERT_TRUE(page);
  QObject* view = page->timelineCaptionView();
  QBTimelineTileView* tile = qobject_cast<QBTimelineItemView*>(view)->tile();
  timeline_.removeViewFromTimeline(view);
  EXPECT_FALSE(timeline_.isViewInHierarchy(view));
  EXPECT_FALSE(tile->views().contains(static_cast<QBTimelineItemView*>(view)));
}

}  // namespace
