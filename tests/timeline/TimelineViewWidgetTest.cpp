// The timeline view painting the manager's scene 1920 points wide, at both ends of a two-hour file
// at 25 and 59.94 frames a second, with the combined waveform. Screenshots for review.
#include "TimelineCaptionViewFixture.h"
#include "TimelineFixture.h"
#include "TimelineMouseFixture.h"
#include "captions/CaptionDisplayStyle.h"
#include "support/TestSupport.h"
#include "model/QBCaptionSettings.h"
#include "timeline/QBCaptionBoundaryDrag.h"
#include "timeline/QBTimeline.h"
#include "timeline/QBTimelineWaveformTileLayer.h"
#include "timeline/TimelineIndicators.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace {

struct Rate {
  const char* name;
  MediaTime frameDuration;
};

class TimelineViewWidget : public ::testing::TestWithParam<Rate>, public TwoHourTimelineFile {
 protected:
  TimelineViewWidget() : TwoHourTimelineFile(GetParam().frameDuration) {
    view_.resize(1920, 160);
    view_.setManager(&timeline_);
    bindTo(&view_, &view_);
    // The combined waveform: 50 values a second.
    std::vector<float> values(size_t(7200 * 50));
    for (size_t i = 0; i < values.size(); ++i) values[i] = 20.0f + 15.0f * float(std::sin(double(i) / 4.0));
    state_.setWaveformCombinedData(QByteArray(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * sizeof(float))));
    state_.setWaveformCombinedSampleCount(qint64(values.size()));
    state_.setWaveformCombinedMax(35.0f);
  }
  ~TimelineViewWidget() override { QCoreApplication::sendPostedEvents(); }

  // Places the playhead at a time and waits for the waveform tiles.
  void showAt(int64_t milliseconds) {
    timeline_.resetTimelineStateForCurrentFile();
    timeline_.invalidateTimelinePosition();
    timeline_.updateTimelinePosition(MediaTime::make(milliseconds, 1000));
    timeline_.redrawVisibleWaveformTiles();
    ASSERT_TRUE(testsupport::waitUntil([&] {
      for (const auto& [index, layer] : timeline_.timelineWaveformTileLayersVisible())
        if (layer->pendingRenders() > 0) return false;
      return true;
    }));
    view_.show();
  }

  QBTimeline view_;
};

TEST_P(TimelineViewWidget, PaintsTheSceneUnderTheFixedPlayheadAtBothEnds) {
  const double width = timelinegeometry::timelineWidthForDuration(2 * 3600 * 1000, GetParam().frameDuration);
  for (const auto& [where, ms] : {std::pair<const char*, int64_t>{"start", 0}, {"end", 2 * 3600 * 1000}}) {
    showAt(ms);
    EXPECT_DOUBLE_EQ(view_.width(), width);
    EXPECT_DOUBLE_EQ(view_.origin(), 960 - timeline_.timelineXForMilliseconds(ms));
    const QImage image = view_.grab().toImage();
    // The playhead in the middle; outside the file (left of the start, right of the end) nothing.
    // The playhead in the brand colour, screened over black.
    EXPECT_EQ(image.pixelColor(960, 5).rgb(), toQColor(state_.brandColor()).rgb()) << where;
    const int outside = ms == 0 ? 100 : 1800;
    EXPECT_EQ(image.pixelColor(outside, 140), QColor(Qt::black)) << where;
    EXPECT_FALSE(testsupport::saveScreenshot(&view_, QStringLiteral("timeline-%1-%2").arg(QString::fromLatin1(GetParam().name), QString::fromLatin1(where)))
                     .isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, TimelineViewWidget,
                         ::testing::Values(Rate{"25fps", MediaTime::make(1, 25)}, Rate{"5994fps", MediaTime::make(1001, 60000)}),
                         [](const ::testing::TestParamInfo<Rate>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Every kind of caption view at a pixel scale of 2, for review: hand-set edges, the issue tint, a
// hover cap, the toolbar's page highlighted, full triangles and a warning, the narrow bar where
// two words are too close, a custom page and a words override of two lines.
class TimelineCaptionGallery : public ::testing::Test, public CaptionViewFile {};

TEST_F(TimelineCaptionGallery, CaptionViewsAtScaleTwo) {
  // Words 12 and 13 one frame each, side by side: their connectors are 12 points apart.
  words()[12]->setEnd(6840);
  words()[13]->setStart(6840);
  words()[13]->setEnd(6880);
  const QBCaptionPagePtr override =
      addOverridePage(200, 240, {QStringLiteral("Fifteen and"), QStringLiteral("sixteen")});
  override_->setOverriddenWords({words()[14], words()[15]});
  for (const int i : {14, 15}) words()[static_cast<size_t>(i)]->setIsOverridden(true);
  editing_.starts = {200, 215};
  std::vector<QBCaptionPagePtr> pages = *state_.captionPages();
  pages.push_back(override);
  state_.setCaptionPages(pages);
  page(QStringLiteral("p0"))->setManualTimingAdjustments(QBManualTimingAdjustmentStart | QBManualTimingAdjustmentEnd);
  page(QStringLiteral("p1"))->setIssueCategories(1);
  page(QStringLiteral("p2"))->setManualLineStartUUIDs({words()[8]->uuid()});
  editing_.contextPage = page(QStringLiteral("p2"));
  state_.setCurrentWord(words()[8]);

  QBTimeline view;
  view.resize(2900, 160);
  view.setManager(&timeline_);
  timeline_.bindTimeline(&view, &view, nullptr, nullptr);
  placeAt(4840);
  view.setOrigin(8);

  // The caption engine's flags, set here for the picture.
  for (const QBWordPtr& word : words()) {
    word->setCanMoveToPreviousLine(false);
    word->setCanMoveToNextLine(false);
  }
  words()[0]->setCanMoveToPreviousLine(true);
  words()[1]->setCanMoveToNextLine(true);
  words()[1]->setMoveToNextLineOverflowsDestination(true);
  words()[6]->setCanMoveToNextLine(true);
  words()[12]->setCanMoveToNextLine(true);
  words()[13]->setCanMoveToPreviousLine(true);
  viewOf(page(QStringLiteral("p1")))->setHoveredInteractionRegion(QBTimelineCaptionView::RegionEndEdge);
  viewOf(page(QStringLiteral("p2")))->setHoveredLineStripLeftEdgeLineIndex(1);
  for (const auto& [index, tile] : timeline_.timelineTilesVisible())
    for (QBTimelineItemView* item : tile->views()) item->update();

  const QBTimelineCaptionView::MoveMark bar = viewOf(page(QStringLiteral("p5")))->wordMoveMarks().front();
  EXPECT_DOUBLE_EQ(bar.halfGap, 6);
  EXPECT_FALSE(QBTimelineCaptionView::moveShape(bar).isTriangle);

  QImage image(QSize(2900, 160) * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  QPainter painter(&image);
  view.paintScene(painter, QRectF(0, 0, 2900, 160), 2);
  painter.end();
  // p1's page strip border in the issue tint (its left stroke, halfway up the strip).
  const double p1Left = 8 + 40 * 12;
  EXPECT_EQ(image.pixelColor(int(2 * (p1Left + 1)), int(2 * (160 - 49 - 64))).rgb(), captionstyle::issueTintColor().rgb());
  EXPECT_FALSE(testsupport::saveScreenshot(image, QStringLiteral("timeline-caption-views-scale2")).isEmpty());
}

}  // namespace

// The view's side of the mouse: Qt's events as timeline points, what it passes on, and a drag that
// loses its grab.
class TimelineViewEvents : public ::testing::Test, public TimelineMouseFile {
 protected:
  TimelineViewEvents() {
    view_.resize(1920, 160);
    view_.setManager(&timeline_);
    timeline_.bindTimeline(&view_, &view_, nullptr, nullptr);
    state_.setShotChangeFrames(std::vector<qint64>{30});
    placeAt(2000);
  }
  ~TimelineViewEvents() override { view_.setManager(nullptr); }
  QPointF at(double x, double y) const { return view_.widgetPointForTimelinePoint(QPointF(x, y)); }
  bool wheel(const QPoint& pixels, const QPoint& angle, Qt::ScrollPhase phase) {
    QWheelEvent event(at(300, 60), view_.mapToGlobal(at(300, 60)), pixels, angle, Qt::NoButton, Qt::NoModifier, phase,
                      false);
    QApplication::sendEvent(&view_, &event);
    return event.isAccepted();
  }
  bool mouse(QEvent::Type type, const QPointF& point, Qt::MouseButtons buttons) {
    QMouseEvent event(type, point, view_.mapToGlobal(point), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(&view_, &event);
    return event.isAccepted();
  }
  // A timeline rectangle (y up) in the pixels of a picture painted at a scale of 2.
  QRect scenePixels(const QRectF& r) const {
    const QRectF widget(at(r.x(), r.y() + r.height()), r.size());
    return QRect((widget.topLeft() * 2).toPoint(), (widget.size() * 2).toSize());
  }

  // The whole view's scene painted at a scale of 2.
  QImage renderAtScale2() {
    QImage image(view_.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    QPainter painter(&image);
    view_.paintScene(painter, QRectF(QPointF(0, 0), QSizeF(view_.size())), 2);
    return image;
  }

  QBTimeline view_;
};

TEST_F(TimelineViewEvents, AWheelLineUpGoesBackAVerticalTrackpadScrollPassesOn) {
  EXPECT_EQ(view_.timelinePointForWidgetPoint(at(123, 45)), QPointF(123, 45));
  EXPECT_TRUE(wheel({}, {0, 120}, Qt::NoScrollPhase));
  EXPECT_EQ(state_.convertCMTimeToFloorFrame(neighbours_.time), 49);
  EXPECT_TRUE(wheel({}, {-240, 0}, Qt::NoScrollPhase));
  EXPECT_EQ(state_.convertCMTimeToFloorFrame(neighbours_.time), 51);
  EXPECT_FALSE(wheel({2, 30}, {}, Qt::ScrollUpdate));
  // While an editor popover is open the timeline takes the scroll and does nothing.
  state_.setCaptionEditorPopoverOpen(true);
  EXPECT_TRUE(wheel({}, {0, 120}, Qt::NoScrollPhase));
  EXPECT_EQ(state_.convertCMTimeToFloorFrame(neighbours_.time), 51);
}

TEST_F(TimelineViewEvents, APressNothingTakesGoesOnAndALostGrabEndsADragAtItsLastPoint) {
  // Viewing only, the empty add-words band takes no press.
  state_.setIsViewingOnly(true);
  EXPECT_FALSE(mouse(QEvent::MouseButtonPress, at(5000, 30), Qt::LeftButton));
  state_.setIsViewingOnly(false);
  EXPECT_TRUE(mouse(QEvent::MouseButtonPress, at(360, 10), Qt::LeftButton));
  EXPECT_TRUE(timeline_.shotChangeLineHovered());
  mouse(QEvent::MouseMove, at(396, 10), Qt::LeftButton);
  QEvent ungrab(QEvent::UngrabMouse);
  QApplication::sendEvent(&view_, &ungrab);
  EXPECT_EQ(shotChangeFrames(), std::vector<qint64>{33});
  EXPECT_FALSE(timeline_.shotChangeLineHovered());
  // The release that follows belongs to no drag.
  EXPECT_FALSE(mouse(QEvent::MouseButtonRelease, at(396, 10), Qt::NoButton));
  EXPECT_EQ(shotChangeFrames(), std::vector<qint64>{33});
}

// The indicators as the timeline view paints them: a hovered edge's minimum gap over the page
// strips, a minimum-duration cap in the gap after "[Music]" and the custom-caption hint after the
// last page, at scale 2.
TEST_F(TimelineViewEvents, TheViewPaintsTheIndicatorsWhereTheManagerPlacesThem) {
  view_.resize(2400, 160);
  placeAt(5000);
  const auto render = [&] { return renderAtScale2(); };
  const auto pixels = [&](const QRectF& r) { return scenePixels(r); };
  const QImage plain = render();

  // The pointer 12 points into p1's start edge (frame 40): the gap to p0's end, frames 40 to 42.
  const QBTimelineCaptionView* p1 = view("p1");
  mouse(QEvent::MouseMove, at(p1->tile()->frame().x() + p1->frame().x() + p1->pageStripStartX() + 12, 113),
        Qt::NoButton);
  ASSERT_TRUE(timeline_.minGapIndicatorCapFrames());
  timeline_.showMinDurationCapAtFrame(163, true, double(state_.pointsPerFrame()));
  timeline_.showCustomCaptionHintAtFrame(192);
  const QImage shown = render();
  EXPECT_FALSE(testsupport::saveScreenshot(shown, QStringLiteral("timeline-min-gap-indicator-and-duration-cap")).isEmpty());

  // What changed lies within the indicators: each drew, and nothing else moved.
  const QList<QRect> places = {pixels(timeline_.minGapIndicatorView()->frame()),
                               pixels(timeline_.minDurationCapView()->frame()),
                               pixels(timeline_.customCaptionHintView()->frame())};
  QList<int> changed(places.size() + 1, 0);
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      if (shown.pixel(x, y) == plain.pixel(x, y)) continue;
      qsizetype i = 0;
      while (i < places.size() && !places[i].contains(x, y)) ++i;
      ++changed[i];
    }
  }
  EXPECT_GT(changed[0], 0);
  EXPECT_GT(changed[1], 0);
  EXPECT_GT(changed[2], 0);
  EXPECT_EQ(changed[3], 0);
  // The near cap line of the gap, in the issue tint over the page strip.
  const QRect gap = places[0];
  EXPECT_NE(shown.pixelColor(gap.left() + 1, gap.center().y()), plain.pixelColor(gap.left() + 1, gap.center().y()));
}

// The add-words hint at a free frame of the words band and the band of a selection being dragged
// between words 13 and 14, as the view paints them, at scale 2.
TEST_F(TimelineViewEvents, TheViewPaintsTheAddWordsHintAndTheSelectionBand) {
  view_.resize(2400, 160);
  placeAt(5000);
  const auto render = [&] { return renderAtScale2(); };
  const auto pixels = [&](const QRectF& r) { return scenePixels(r); };
  const QImage plain = render();
  const double ppf = double(state_.pointsPerFrame());
  timeline_.updateAddWordsHintForTimelinePoint(QPointF(165 * ppf, 37));  // between "[Music]" and word 12
  timelinemouse::DragPtr drag = timeline_.mouseDownAtTimelinePoint(QPointF(189 * ppf, 37), 1);
  ASSERT_TRUE(drag);
  drag->move(QPointF(230 * ppf, 37));  // stops at word 14 (frame 200)
  // The drag's label replaced the hover's hint: show the hover's again for the picture.
  timeline_.updateAddWordsHintForTimelinePoint(QPointF(165 * ppf, 37));
  const QImage shown = render();
  EXPECT_FALSE(testsupport::saveScreenshot(shown, QStringLiteral("timeline-add-words-hint-and-band")).isEmpty());
  ASSERT_TRUE(timeline_.addWordsSelectionView());
  const QRect band = pixels(timeline_.addWordsSelectionView()->frame());
  EXPECT_EQ(band.width(), 11 * int(ppf) * 2);
  EXPECT_NE(shown.pixelColor(band.center()), plain.pixelColor(band.center()));
  const QRect hint = pixels(timeline_.addWordsHintView()->frame());
  int changed = 0;
  for (int y = hint.top(); y <= hint.bottom(); ++y)
    for (int x = hint.left(); x <= hint.right() && x < shown.width(); ++x) changed += shown.pixel(x, y) != plain.pixel(x, y);
  EXPECT_GT(changed, 0);
  drag->release(QPointF(230 * ppf, 37));
}

// Caption boundary drags as the timeline view paints them, at scale 2: a join with its minimum-gap
// indicator and the zones of both edges; an end edge turned into a join with its neighbour; the
// add-caption hint resting in a free gap with the zones of that gap.
TEST_F(TimelineViewEvents, BoundaryDragsAndTheAddCaptionHintAsPainted) {
  CaptionEditingController editing(state_, captions_);
  captions_.setCaptionEditing(&editing);
  state_.currentFile()->captionSettings()->setShotChangeBoundaryFrames(7);
  const double ppf = double(state_.pointsPerFrame());
  const auto render = [&] { return renderAtScale2(); };

  // p1's start, touching p0's end at frame 40, pressed 5 points in and dragged 3 frames right.
  const QBTimelineCaptionView* p1 = view("p1");
  const QPointF joinPress = pointIn(p1, p1->pageStripStartX() + 5, 64);
  std::unique_ptr<QBCaptionBoundaryDrag> join =
      QBCaptionBoundaryDrag::begin(timeline_, const_cast<QBTimelineCaptionView*>(p1), joinPress);
  ASSERT_TRUE(join);
  ASSERT_EQ(join->mode(), QBCaptionBoundaryDrag::Mode::Join);
  join->move(QPointF(joinPress.x() + 3 * ppf, joinPress.y()));
  EXPECT_EQ(page("p1")->startFrame(), 43);
  EXPECT_EQ(page("p0")->endFrame(), 41);
  EXPECT_TRUE(timeline_.minGapIndicatorShown());
  EXPECT_FALSE(timeline_.shotBoundaryBars().isEmpty());
  EXPECT_FALSE(testsupport::saveScreenshot(render(), QStringLiteral("timeline-join-drag")).isEmpty());
  join->release(QPointF(joinPress.x() + 3 * ppf, joinPress.y()));
  EXPECT_FALSE(timeline_.minGapIndicatorShown());

  // p3's end (120) towards p4 (125): past the limit it joins and pushes p4's start.
  const QBTimelineCaptionView* p3 = view("p3");
  const QPointF edgePress = pointIn(p3, p3->pageStripEndX() - 12, 64);
  std::unique_ptr<QBCaptionBoundaryDrag> edge =
      QBCaptionBoundaryDrag::begin(timeline_, const_cast<QBTimelineCaptionView*>(p3), edgePress);
  ASSERT_TRUE(edge);
  ASSERT_EQ(edge->mode(), QBCaptionBoundaryDrag::Mode::SingleEdge);
  edge->move(QPointF(127 * ppf, edgePress.y()));
  EXPECT_TRUE(edge->joined());
  EXPECT_EQ(page("p4")->startFrame() - page("p3")->endFrame(), 2);
  EXPECT_EQ(view("p4")->hoveredInteractionRegion(), QBTimelineCaptionView::RegionStartEdge);
  EXPECT_FALSE(testsupport::saveScreenshot(render(), QStringLiteral("timeline-edge-drag-turned-join")).isEmpty());
  edge->release(QPointF(127 * ppf, edgePress.y()));

  // Resting after the last page, before "fifteen": the hint and the zones of the free gap.
  state_.setShotChangeFrames(std::vector<qint64>{30, 205});
  placeAt(6000);
  timeline_.updateCustomCaptionHintForTimelinePoint(QPointF(194 * ppf, 113));
  EXPECT_TRUE(timeline_.indicatorViews().contains(static_cast<QBTimelineItemView*>(timeline_.customCaptionHintView())));
  EXPECT_FALSE(timeline_.shotBoundaryBars().isEmpty());
  EXPECT_FALSE(testsupport::saveScreenshot(render(), QStringLiteral("timeline-add-caption-hint-with-zones")).isEmpty());
  captions_.setCaptionEditing(nullptr);
}
