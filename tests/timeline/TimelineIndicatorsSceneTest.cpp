// The indicators placed on the timeline by the manager: where the minimum-gap indicator and the
// minimum-duration cap stand, what they draw there (as rectangles and paths in timeline
// coordinates, x from media time 0, y up), and when they go.

#include "TimelineMouseFixture.h"

#include "timeline/TimelineIndicators.h"

#include <QSignalSpy>

namespace {

// A rectangle of a view's own coordinates (y down) in timeline coordinates (y up).
QRectF onTimeline(const QBTimelineItemView* view, const QRectF& local) {
  const QRectF frame = view->frame();
  return QRectF(frame.x() + local.x(), frame.y() + frame.height() - local.y() - local.height(), local.width(),
                local.height());
}

QList<QRectF> onTimeline(const QBTimelineItemView* view, const QList<QRectF>& local) {
  QList<QRectF> out;
  for (const QRectF& r : local) out.append(onTimeline(view, r));
  return out;
}

class TimelineIndicatorsOnTheTimeline : public ::testing::Test, public TimelineMouseFile {
 protected:
  bool shown(const QBTimelineItemView* view) const { return view && timeline_.indicatorViews().contains(view); }
};

// p1 starts at frame 40 where p0 ends; the minimum gap is 2 frames, 12 points a frame.
TEST_F(TimelineIndicatorsOnTheTimeline, AHoveredEdgeShowsTheGapOverThePageStripWithACapAtEachEndAndATickBetween) {
  QBTimelineCaptionView* p1 = view("p1");
  QSignalSpy repaints(&timeline_, &QBTimelineManager::sceneChanged);
  timeline_.timelineMouseMovedToPoint(pointIn(p1, 12, 64));
  QBTimelineMinGapIndicatorView* gap = timeline_.minGapIndicatorView();
  ASSERT_TRUE(shown(gap));
  EXPECT_GE(repaints.count(), 1);
  EXPECT_EQ(gap->frame(), QRectF(480, timelinegeometry::pageStripBandBottomY, 24, 24));
  const timelineindicators::MinGapShapes shapes = gap->shapes();
  EXPECT_EQ(onTimeline(gap, shapes.bars), QList<QRectF>{QRectF(480, 112, 24, 2)});
  EXPECT_EQ(onTimeline(gap, shapes.ticks), QList<QRectF>{QRectF(491, 107, 2, 12)});
  // The far cap, one point past the view at frame 42, is kept inside it.
  EXPECT_EQ(onTimeline(gap, shapes.caps), (QList<QRectF>{QRectF(480, 101, 2, 24), QRectF(502, 101, 2, 24)}));

  // Hovering the end edge moves it to the gap before p2 (frames 58-60).
  timeline_.timelineMouseMovedToPoint(pointIn(p1, p1->pageStripEndX() - 12, 64));
  EXPECT_EQ(gap->frame(), QRectF(58 * 12, 101, 24, 24));
  // Off the edges, when the timeline slides, and for a new file it goes.
  timeline_.timelineMouseMovedToPoint(pointIn(p1, 100, 64));
  EXPECT_FALSE(shown(gap));
  timeline_.timelineMouseMovedToPoint(pointIn(p1, 12, 64));
  ASSERT_TRUE(shown(gap));
  timeline_.updateTimelinePosition(MediaTime::make(2400, 1000));
  EXPECT_FALSE(shown(gap));
  timeline_.showMinGapIndicatorWithCapFrames(40, 42, p1);
  timeline_.showMinDurationCapAtFrame(50, false, 12);
  timeline_.resetTimelineStateForCurrentFile();
  EXPECT_TRUE(timeline_.indicatorViews().isEmpty());
}

TEST_F(TimelineIndicatorsOnTheTimeline, GroupsSpanFromTheirEarliestToTheirLatestFrameOrHide) {
  QBTimelineCaptionView* p3 = view("p3");
  struct Case {
    const char* what;
    std::vector<std::vector<qint64>> groups;
    bool withReference;
    std::optional<QRectF> frame;
    QList<QRectF> caps;
  };
  const Case cases[] = {
      {"one group of three frames inside", {{100, 103}}, true, QRectF(1200, 101, 36, 24),
       {QRectF(1200, 101, 2, 24), QRectF(1234, 101, 2, 24)}},
      {"unsorted groups, a flat one dropped",
       {{103, 100}, {92, 90}, {50, 50}},
       true,
       QRectF(1080, 101, 156, 24),
       {QRectF(1080, 101, 2, 24), QRectF(1103, 101, 2, 24), QRectF(1199, 101, 2, 24), QRectF(1234, 101, 2, 24)}},
      {"only one-frame groups", {{50}, {60, 60}}, true, std::nullopt, {}},
      {"no reference view", {{100, 103}}, false, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    timeline_.showMinGapIndicatorWithCapFrameGroups(c.groups, c.withReference ? p3 : nullptr);
    QBTimelineMinGapIndicatorView* gap = timeline_.minGapIndicatorView();
    ASSERT_EQ(shown(gap), c.frame.has_value()) << c.what;
    if (!c.frame) continue;
    EXPECT_EQ(gap->frame(), *c.frame) << c.what;
    EXPECT_EQ(onTimeline(gap, gap->shapes().caps), c.caps) << c.what;
  }
  // Without a timeline scale there is nothing to measure.
  timeline_.showMinGapIndicatorWithCapFrameGroups({{100, 103}}, p3);
  state_.currentFile()->setVideoFrameDuration(MediaTime::invalid());
  timeline_.showMinGapIndicatorWithCapFrameGroups({{100, 103}}, p3);
  EXPECT_FALSE(shown(timeline_.minGapIndicatorView()));
}

TEST_F(TimelineIndicatorsOnTheTimeline, TheDurationCapEndsAtItsFrameOrStartsThereMirrored) {
  // At 6 points a frame, a cap at frame 40 ends at x 240, or starts there for a page's start.
  timeline_.showMinDurationCapAtFrame(40, false, 6);
  QBTimelineMinDurationCapView* cap = timeline_.minDurationCapView();
  ASSERT_TRUE(shown(cap));
  EXPECT_EQ(cap->frame(), QRectF(226, 101, 14, 24));
  const QPainterPath back = cap->path();
  timeline_.showMinDurationCapAtFrame(40, true, 6);
  EXPECT_EQ(cap->frame(), QRectF(240, 101, 14, 24));
  EXPECT_TRUE(cap->isFrontCap());
  // The same outline turned about the view's middle: open to the left at the end, to the right at
  // the start.
  QTransform mirror;
  mirror.translate(14, 0);
  mirror.scale(-1, 1);
  EXPECT_EQ(mirror.map(back), cap->path());
  timeline_.hideMinDurationCap();
  EXPECT_FALSE(shown(cap));
}

// The hints stand on the timeline's bottom, as tall as their band's top: the bracket over the band,
// the words 10 points in and centred on it.
TEST_F(TimelineIndicatorsOnTheTimeline, HintsShowTheirBracketAndWordsOverTheirBandAtAFrame) {
  struct Case {
    const char* what;
    bool customCaption;
    double bandBottom;
    QString text;
  };
  const Case cases[] = {
      {"add words", false, 25, QStringLiteral("DRAG TO ADD WORDS \u2192")},
      {"custom caption", true, 101, QStringLiteral("DRAG TO ADD CAPTION \u2192")},
  };
  for (const Case& c : cases) {
    if (c.customCaption) timeline_.showCustomCaptionHintAtFrame(150);
    else timeline_.showAddWordsHintAtFrame(150);
    QBTimelineHintOverlayView* hint = c.customCaption ? timeline_.customCaptionHintView() : timeline_.addWordsHintView();
    ASSERT_TRUE(shown(hint)) << c.what;
    EXPECT_EQ(hint->frame(), QRectF(1800, 0, 280, c.bandBottom + 24)) << c.what;
    ASSERT_EQ(hint->views().size(), 2) << c.what;
    auto* bracket = dynamic_cast<QBTimelineHintShapeView*>(hint->views()[0]);
    auto* label = dynamic_cast<QBTimelineHintLabelView*>(hint->views()[1]);
    ASSERT_TRUE(bracket && label) << c.what;
    EXPECT_EQ(onTimeline(hint, bracket->frame()), QRectF(1800, c.bandBottom, 280, 24)) << c.what;
    EXPECT_EQ(label->text(), c.text) << c.what;
    const QRectF words = onTimeline(hint, label->frame());
    EXPECT_EQ(words.left(), 1810) << c.what;
    EXPECT_DOUBLE_EQ(words.center().y(), c.bandBottom + 12) << c.what;
    EXPECT_GT(words.width(), 100) << c.what;
    // The bracket's stroke runs down its left side, 1 point in, round at both ends; the fading
    // edges run from its corners to the right edge.
    EXPECT_EQ(bracket->path().boundingRect(), QRectF(1, 1, 5, 22)) << c.what;
    EXPECT_EQ(bracket->fadeRects(), (QList<QRectF>{QRectF(6, 0, 274, 2), QRectF(6, 22, 274, 2)})) << c.what;
    // During a drag only the words show.
    if (c.customCaption) timeline_.showCustomCaptionHintAtFrame(151, false);
    else timeline_.showAddWordsHintAtFrame(151, false);
    EXPECT_EQ(hint->frame().x(), 1812) << c.what;
    EXPECT_TRUE(hint->isViewHidden(bracket)) << c.what;
  }
  timeline_.hideAddWordsHint();
  EXPECT_EQ(timeline_.indicatorViews(), QList<QBTimelineItemView*>{timeline_.customCaptionHintView()});
  timeline_.hideCustomCaptionHint();
  EXPECT_TRUE(timeline_.indicatorViews().isEmpty());
  // Upper-cased by the rules of the user's language.
  EXPECT_EQ(timelineindicators::hintLabelText(QStringLiteral("Drag to add caption"), QLocale(QLocale::Turkish)),
            QStringLiteral("DRAG TO ADD CAPT\u0130ON \u2192"));
}

}  // namespace
