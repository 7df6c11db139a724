// Caption boundary drags on the timeline, fed synthetic points over pages saved in an in-memory
// store: what a press starts, how each kind of drag moves the pages, what its release saves, and
// that its one undo step gives every stored page record back (and redo the committed one).

#include "TimelineStoreFixture.h"

#include "captions/OpenCaptionEngine.h"
#include "captions/QBCaptionLayer.h"
#include "model/QBCaptionSettings.h"
#include "timeline/BoundaryPopover.h"
#include "timeline/QBCaptionBoundaryDrag.h"
#include "timeline/TimelineFrameImages.h"

#include <gtest/gtest.h>

namespace {

using Mode = QBCaptionBoundaryDrag::Mode;
using Region = QBTimelineCaptionView::InteractionRegion;

class RecordingOpenEngine : public OpenCaptionEngine {
 public:
  void appendCaptionPagesForWords(const std::vector<QBWordPtr>&, const QString&, std::vector<QBCaptionPagePtr>&) override {}
  void setLayerHidden(bool hidden) override { layerHidden = hidden; }
  bool isLayerHidden() const override { return layerHidden; }
  bool layerHidden = false;
};

// p0 0-45 "w0 w1", p1 50-95 "w2|w3", p2 100-170 "w4 w5|w6" (Ada), p3 175-195 "w7" (Bo); word i
// covers frames 25i to 25i + 20 at 25 fps, 12 points a frame; gap 2, shot-change boundary 7.
class TimelineBoundaryDrag : public TimelineOverStoredPages {
 protected:
  void SetUp() override {
    TimelineOverStoredPages::SetUp();
    settings->setMinGapFrames(2);
    settings->setShotChangeBoundaryFrames(7);
    file->setDuration(9000);
    manager->prepareCaptionSourceWordsForLayout();
    window.forwardBoundaryMouseDown = [this](QMouseEvent* event, QObject* view) {
      return timeline.handleCaptionBoundaryMouseDown(event, view);
    };
    before = storedPages();
  }
  // Moves a page's edges in memory and in the store, and lays the timeline out again: the state a
  // drag starts from.
  void setStoredFrames(const char* uuid, int64_t start, int64_t end) {
    const QBCaptionPagePtr p = page(QString::fromLatin1(uuid));
    p->setStartFrame(start);
    p->setEndFrame(end);
    editing->saveUpdatedCaptionPages({p});
    layOut();
    before = storedPages();
  }
  static double x(double frame) { return frame * 12; }
  // Timeline heights of a caption view's line strips and page strip (its own y runs up from 0).
  double lineStripY() const { return viewOf("p0")->frame().y() + 26; }
  double pageStripY() const { return viewOf("p0")->frame().y() + 64; }
  QPointF pagePoint(double atX) const { return {atX, pageStripY()}; }
  QPointF linePoint(double atX) const { return {atX, lineStripY()}; }
  std::unique_ptr<QBCaptionBoundaryDrag> begin(const char* uuid, const QPointF& point) {
    return QBCaptionBoundaryDrag::begin(timeline, viewOf(uuid), point);
  }
  // A whole drag through the timeline's mouse: press, moves, release at the last point; the
  // number of writes it made.
  int dragHeld(const QPointF& press, const std::vector<double>& xs) {
    return writesMadeBy([&] {
      timelinemouse::DragPtr drag = timeline.mouseDownAtTimelinePoint(press, 1);
      ASSERT_TRUE(drag);
      QPointF at = press;
      for (const double next : xs) {
        at.setX(next);
        drag->move(at);
      }
      drag->release(at);
    });
  }
  std::pair<int64_t, int64_t> frames(const char* uuid) const {
    const QBCaptionPagePtr p = page(QString::fromLatin1(uuid));
    return {p->startFrame(), p->endFrame()};
  }
  // Undo gives back every stored page record of the press, redo the committed ones; more cycles
  // change nothing further.
  void expectUndoRecordForRecord(const QString& actionName) {
    const clouddb::Value after = storedPages();
    ASSERT_NE(after, before);
    ASSERT_TRUE(undo.canUndo());
    EXPECT_EQ(undo.undoActionName(), actionName);
    for (int cycle = 0; cycle < 3; ++cycle) {
      undo.undo();
      EXPECT_EQ(storedPages(), before) << "undo " << cycle;
      undo.redo();
      EXPECT_EQ(storedPages(), after) << "redo " << cycle;
    }
  }
  void expectNothingSaved() {
    EXPECT_EQ(storedPages(), before);
    EXPECT_FALSE(undo.canUndo());
  }

  clouddb::Value before;
};

TEST_F(TimelineBoundaryDrag, ThePressChoosesWhatMoves) {
  // p1 starts within the gap of p0's end, so the two share a boundary.
  setStoredFrames("p1", 47, 95);
  struct Case {
    const char* what;
    const char* view;
    QPointF point;
    bool viewingOnly;
    std::optional<Mode> mode;
  };
  const Case cases[] = {
      {"5 points inside a start edge touching its neighbour", "p1", pagePoint(x(47) + 5), false, Mode::Join},
      {"12 points inside the same edge", "p1", pagePoint(x(47) + 12), false, Mode::SingleEdge},
      {"an end edge far from its neighbour", "p2", pagePoint(x(170) - 3), false, Mode::SingleEdge},
      {"a line boundary of one speaker", "p2", linePoint(x(147.5)), false, Mode::LineSplit},
      {"a line-strip seam towards a page of the same speaker", "p1", linePoint(x(95) - 5), false, Mode::WordSeam},
      {"the line-strip band off any seam", "p2", linePoint(x(110)), false, std::nullopt},
      {"a seam towards another speaker's page", "p2", linePoint(x(170) - 5), false, std::nullopt},
      {"the middle of a page strip", "p2", pagePoint(x(135)), false, std::nullopt},
      {"an edge of a file only viewed", "p1", pagePoint(x(47) + 5), true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state.setIsViewingOnly(c.viewingOnly);
    std::unique_ptr<QBCaptionBoundaryDrag> drag = begin(c.view, c.point);
    ASSERT_EQ(drag != nullptr, c.mode.has_value());
    if (!drag) continue;
    EXPECT_EQ(drag->mode(), *c.mode);
    // A click shows the mode's feedback and saves nothing.
    drag->release(c.point);
    EXPECT_FALSE(timeline.boundaryPopover()->isShown());
    expectNothingSaved();
  }
  state.setIsViewingOnly(false);
  EXPECT_FALSE(QBCaptionBoundaryDrag::begin(timeline, nullptr, pagePoint(x(47) + 5)));
}

TEST_F(TimelineBoundaryDrag, ThePopoversArrowAndTheZonesFollowTheMode) {
  // p1 starts within the gap of p0's end; cuts at 30 and 70 lie within reach of both pages.
  setStoredFrames("p1", 47, 95);
  state.setShotChangeFrames(std::vector<qint64>{30, 70});
  const double thumbnail = timeline.frameImages()->thumbnailSize().width();
  const double separation = 2 * 12;  // min(gap, 12) frames
  struct Case {
    const char* what;
    const char* view;
    QPointF point;
    Mode mode;
    double arrowX;
    double separation;
  };
  const Case cases[] = {
      {"a join pressed at the left page's end", "p0", pagePoint(x(45) - 5), Mode::Join, thumbnail + 7, separation + 4},
      {"a join pressed at the right page's start", "p1", pagePoint(x(47) + 5), Mode::Join,
       thumbnail + 5 + separation + 2, separation + 4},
      {"a single edge", "p1", pagePoint(x(95) - 12), Mode::SingleEdge, thumbnail + 7, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<QBCaptionBoundaryDrag> drag = begin(c.view, c.point);
    ASSERT_TRUE(drag);
    ASSERT_EQ(drag->mode(), c.mode);
    EXPECT_DOUBLE_EQ(timeline.boundaryPopover()->arrowX(), c.arrowX);
    EXPECT_DOUBLE_EQ(timeline.boundaryPopover()->separation(), c.separation);
    EXPECT_FALSE(timeline.shotBoundaryBars().isEmpty());
    drag->release(c.point);
    EXPECT_TRUE(timeline.shotBoundaryBars().isEmpty());
  }
}

TEST_F(TimelineBoundaryDrag, AnEndEdgeStopsAtTheGapThenJoinsItsNeighbour) {
  // p0's end (45) towards p1 (50): the limit is 48.
  std::unique_ptr<QBCaptionBoundaryDrag> drag = begin("p0", pagePoint(x(45) - 3));
  ASSERT_TRUE(drag);
  ASSERT_EQ(drag->mode(), Mode::SingleEdge);
  EXPECT_TRUE(timeline.boundaryPopover()->isShown());
  EXPECT_EQ(timeline.minGapIndicatorCapFrames(), std::make_pair(qint64(50), qint64(48)));

  drag->move(pagePoint(x(45) + 11));  // under a frame from the edge: nothing moves
  EXPECT_FALSE(drag->started());
  EXPECT_EQ(frames("p0"), std::make_pair(int64_t(0), int64_t(45)));

  const double originX = timeline.boundaryPopover()->origin().x();
  drag->move(pagePoint(x(47)));
  EXPECT_EQ(frames("p0").second, 47);
  EXPECT_DOUBLE_EQ(timeline.boundaryPopover()->origin().x(), originX + x(2));
  EXPECT_EQ(timeline.boundaryPopover()->offsetText(), QStringLiteral("+0:02"));
  drag->move(pagePoint(x(48)));
  EXPECT_EQ(frames("p0").second, 48);
  EXPECT_FALSE(drag->joined());

  // Past the limit it becomes a join: the next page's start is pushed, the gap kept, and the
  // neighbour's facing edge shows as held.
  drag->move(pagePoint(x(60)));
  EXPECT_TRUE(drag->joined());
  EXPECT_EQ(viewOf("p1")->hoveredInteractionRegion(), Region::RegionStartEdge);
  EXPECT_EQ(frames("p1").first - frames("p0").second, 2);
  EXPECT_GT(frames("p0").second, 48);
  const int64_t end = frames("p0").second;
  EXPECT_EQ(timeline.boundaryPopover()->leftPage(), page("p0"));
  EXPECT_EQ(timeline.boundaryPopover()->rightPage(), page("p1"));

  drag->release(pagePoint(x(60)));
  EXPECT_EQ(viewOf("p1")->hoveredInteractionRegion(), Region::RegionNone);
  EXPECT_FALSE(timeline.boundaryPopover()->isShown());
  EXPECT_FALSE(timeline.minGapIndicatorShown());
  EXPECT_EQ(frames("p0").second, end);
  EXPECT_TRUE(page("p0")->manualTimingAdjustments() & QBManualTimingAdjustmentEnd);
  EXPECT_TRUE(page("p1")->manualTimingAdjustments() & QBManualTimingAdjustmentStart);
  expectUndoRecordForRecord(QStringLiteral("Adjust Caption Timing"));
}

TEST_F(TimelineBoundaryDrag, TheFirstPagesStartReachesZeroAndNeverJoins) {
  setStoredFrames("p0", 10, 45);
  EXPECT_EQ(dragHeld(pagePoint(x(10) + 3), {x(5), x(-20)}), 1);
  EXPECT_EQ(frames("p0"), std::make_pair(int64_t(0), int64_t(45)));
  EXPECT_TRUE(page("p0")->manualTimingAdjustments() & QBManualTimingAdjustmentStart);
  EXPECT_FALSE(page("p0")->manualTimingAdjustments() & QBManualTimingAdjustmentEnd);
  expectUndoRecordForRecord(QStringLiteral("Adjust Caption Timing"));
}

TEST_F(TimelineBoundaryDrag, AJoinMovesBothPagesAndSavesOnlyWhereItEndsElsewhere) {
  setStoredFrames("p1", 47, 95);
  // A click at the join shows its popover and indicator, then hides them.
  {
    std::unique_ptr<QBCaptionBoundaryDrag> drag = begin("p0", pagePoint(x(45) - 5));
    ASSERT_TRUE(drag);
    ASSERT_EQ(drag->mode(), Mode::Join);
    EXPECT_TRUE(timeline.boundaryPopover()->isShown());
    EXPECT_EQ(timeline.minGapIndicatorCapFrames(), std::make_pair(qint64(45), qint64(47)));
    // The arrow stands on the pressed end: thumbnail width + 5 + 2.
    EXPECT_DOUBLE_EQ(timeline.boundaryPopover()->arrowX(), timeline.frameImages()->thumbnailSize().width() + 7);
    drag->release(pagePoint(x(45) - 5));
    EXPECT_FALSE(timeline.boundaryPopover()->isShown());
    EXPECT_FALSE(timeline.minGapIndicatorShown());
    expectNothingSaved();
  }
  // Dragging the end: the right start follows at f + gap.
  EXPECT_EQ(dragHeld(pagePoint(x(45) - 5), {x(50), x(52)}), 1);
  EXPECT_EQ(frames("p0").second, 52);
  EXPECT_EQ(frames("p1").first, 54);
  expectUndoRecordForRecord(QStringLiteral("Adjust Caption Timing"));
}

TEST_F(TimelineBoundaryDrag, AJoinEndingOnItsPressFrameSavesNothingAndPutsBothPagesBack) {
  // p1 starts one frame after p0 ends, within the gap: every live step puts it the gap away.
  setStoredFrames("p1", 46, 95);
  std::unique_ptr<QBCaptionBoundaryDrag> drag = begin("p0", pagePoint(x(45) - 5));
  ASSERT_TRUE(drag);
  ASSERT_EQ(drag->mode(), Mode::Join);
  drag->move(pagePoint(x(49)));
  EXPECT_EQ(frames("p1").first, 51);
  drag->move(pagePoint(x(45)));
  EXPECT_EQ(frames("p0").second, 45);
  EXPECT_EQ(frames("p1").first, 47);
  drag->release(pagePoint(x(45)));
  EXPECT_EQ(frames("p0"), std::make_pair(int64_t(0), int64_t(45)));
  EXPECT_EQ(frames("p1"), std::make_pair(int64_t(46), int64_t(95)));
  EXPECT_EQ(page("p1")->manualTimingAdjustments(), 0u);
  expectNothingSaved();
}

TEST_F(TimelineBoundaryDrag, AWordSeamMovesWordsAtTheirMiddlesAndCommitsAHandSetLineStart) {
  // The seam between p1's "w3" and p2's "w4 w5": w4's middle lies at frame 110.
  const QPointF press = linePoint(x(95) - 5);
  {
    std::unique_ptr<QBCaptionBoundaryDrag> drag = begin("p1", press);
    ASSERT_TRUE(drag);
    ASSERT_EQ(drag->mode(), Mode::WordSeam);
    EXPECT_EQ(view.stats.back(), QStringLiteral("-"));
    EXPECT_EQ(timeline.dualPreviewWantedTopFrame(), 94);
    EXPECT_EQ(timeline.dualPreviewWantedBottomFrame(), 100);
    drag->move(linePoint(x(109)));
    EXPECT_EQ(picture(), QStringLiteral("w0 w1 / w2|w3 / w4 w5|w6 / w7"));
    drag->move(linePoint(x(111)));
    EXPECT_EQ(picture(), QStringLiteral("w0 w1 / w2|w3 w4 / w5|w6 / w7"));
    EXPECT_EQ(timeline.dualPreviewWantedTopFrame(), page("p1")->endFrame() - 1);
    EXPECT_EQ(timeline.dualPreviewWantedBottomFrame(), page("p2")->startFrame());
    // Back at the split of the press: nothing to save.
    drag->move(press);
    EXPECT_EQ(picture(), QStringLiteral("w0 w1 / w2|w3 / w4 w5|w6 / w7"));
    drag->release(press);
    expectNothingSaved();
    EXPECT_EQ(manager->captionLayer()->displayMode(), QBCaptionLayerDisplayModePageWithCounts);
  }
  state.setCaptionStats(nullptr);
  EXPECT_EQ(dragHeld(press, {x(111)}), 1);
  EXPECT_TRUE(state.captionStats());  // recomputed by the commit
  EXPECT_EQ(picture(), QStringLiteral("w0 w1 / w2|w3 w4 / w5|w6 / w7"));
  EXPECT_EQ(word(4)->captionPage(), page("p1"));
  EXPECT_TRUE(page("p2")->manualLineStartUUIDs().contains(QStringLiteral("w5")));
  EXPECT_FALSE(page("p2")->manualLineStartUUIDs().contains(QStringLiteral("w4")));
  EXPECT_FALSE(page("p1")->manualLineStartUUIDs().contains(QStringLiteral("w5")));
  EXPECT_FALSE(timeline.dualPreviewActivationPending());
  expectUndoRecordForRecord(QStringLiteral("Move Words Between Pages"));
  EXPECT_EQ(picture(), QStringLiteral("w0 w1 / w2|w3 w4 / w5|w6 / w7"));
  undo.undo();
  EXPECT_EQ(picture(), QStringLiteral("w0 w1 / w2|w3 / w4 w5|w6 / w7"));
}

TEST_F(TimelineBoundaryDrag, AWordSeamMovesTheLeftPagesLastWordRightPastItsMiddle) {
  // p0's "w0 w1" against p1's "w2": w1's middle lies at frame 35.
  EXPECT_EQ(dragHeld(linePoint(x(45) - 5), {x(36), x(34)}), 1);
  EXPECT_EQ(picture(), QStringLiteral("w0 / w1 w2|w3 / w4 w5|w6 / w7"));
  EXPECT_EQ(word(1)->captionPage(), page("p1"));
  EXPECT_TRUE(page("p1")->manualLineStartUUIDs().contains(QStringLiteral("w1")));
  expectUndoRecordForRecord(QStringLiteral("Move Words Between Pages"));
}

TEST_F(TimelineBoundaryDrag, ALineSplitNeverEmptiesALineAndSavesOnce) {
  const QPointF press = linePoint(x(147.5));
  {
    // Far left the nearest word is still w5: the page's first word never starts the right line;
    // far right w6 stays on the right line.
    std::unique_ptr<QBCaptionBoundaryDrag> drag = begin("p2", press);
    ASSERT_TRUE(drag);
    ASSERT_EQ(drag->mode(), Mode::LineSplit);
    drag->move(linePoint(x(90)));
    EXPECT_EQ(picture(), QStringLiteral("w0 w1 / w2|w3 / w4|w5 w6 / w7"));
    drag->move(linePoint(x(200)));
    EXPECT_EQ(picture(), QStringLiteral("w0 w1 / w2|w3 / w4 w5|w6 / w7"));
    drag->release(linePoint(x(200)));
    expectNothingSaved();
  }
  EXPECT_EQ(dragHeld(press, {x(126)}), 1);
  EXPECT_EQ(picture(), QStringLiteral("w0 w1 / w2|w3 / w4|w5 w6 / w7"));
  EXPECT_TRUE(page("p2")->manualLineStartUUIDs().contains(QStringLiteral("w5")));
  EXPECT_FALSE(page("p2")->manualLineStartUUIDs().contains(QStringLiteral("w6")));
  expectUndoRecordForRecord(QStringLiteral("Move Words Between Lines"));
}

TEST_F(TimelineBoundaryDrag, UndoSeeksToThePlayersTimeOfTheCommit) {
  player.time = MediaTime::make(2480, 1000);
  EXPECT_EQ(dragHeld(pagePoint(x(170) - 3), {x(160)}), 1);
  EXPECT_EQ(frames("p2").second, 160);
  window.calls.clear();
  undo.undo();
  EXPECT_TRUE(window.calls.contains(QStringLiteral("seek 2480"))) << window.calls.join(", ").toStdString();
  EXPECT_EQ(frames("p2").second, 170);
}

TEST_F(TimelineBoundaryDrag, TheStatisticsPanelEmptiesDuringADragAndShowsTheCurrentPageAfter) {
  player.time = MediaTime::make(4000, 1000);
  manager->displayCaptionPageAtTime(player.time, true);
  std::unique_ptr<QBCaptionBoundaryDrag> drag = begin("p2", pagePoint(x(170) - 3));
  ASSERT_TRUE(drag);
  EXPECT_EQ(view.stats.back(), QStringLiteral("-"));
  drag->move(pagePoint(x(160)));
  EXPECT_EQ(view.stats.back(), QStringLiteral("-"));
  drag->release(pagePoint(x(160)));
  EXPECT_EQ(view.stats.back(), captiondisplaytest::FakeView::name(page("p2")));
  EXPECT_EQ(manager->captionLayer()->displayMode(), QBCaptionLayerDisplayModePageWithCounts);
  EXPECT_FALSE(manager->captionLayer()->isHidden());
}

TEST_F(TimelineBoundaryDrag, OpenCaptionsKeepTheClosedLayerHiddenAndShowTheirOwnAgain) {
  RecordingOpenEngine open;
  manager->setOpenLayoutEngine(&open);
  file->setCaptionType(QStringLiteral("open"));
  player.time = MediaTime::make(4000, 1000);
  open.layerHidden = true;  // as the dual preview leaves it
  manager->captionLayer()->setHidden(false);
  std::unique_ptr<QBCaptionBoundaryDrag> drag = begin("p1", linePoint(x(95) - 5));
  ASSERT_TRUE(drag);
  drag->move(linePoint(x(111)));
  drag->release(linePoint(x(111)));
  EXPECT_TRUE(manager->captionLayer()->isHidden());
  EXPECT_FALSE(open.layerHidden);
  manager->setOpenLayoutEngine(nullptr);
}

}  // namespace
