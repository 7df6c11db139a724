/*
 * Checks the geometry of the timeline's indicators and then that the views really paint it. The
 * shape functions are pure, taking sizes and frame numbers and returning rectangles or paths, so
 * most tests compare exact coordinates with y running down. The last test goes through the views
 * instead: it sets their frame and data, draws them into transparent images and samples single
 * pixels.
 */
#include "timeline/TimelineIndicators.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace timelineindicators;

namespace {

QList<double> xsOf(const QList<QRectF>& rects) {
  QList<double> xs;
  for (const QRectF& r : rects) xs.append(r.x());
  return xs;
}

// Lists every path element, control points of curves included, so finding a point here does not
// prove that the outline passes through it.
QList<QPointF> pointsOf(const QPainterPath& path) {
  QList<QPointF> points;
  for (int i = 0; i < path.elementCount(); ++i) points.append(QPointF(path.elementAt(i)));
  return points;
}

TEST(TimelineIndicators, MinGapBarCapsAndTicksAreWholePointsWithinTheView) {
  struct Case {
    const char* name;
    std::vector<std::vector<int64_t>> groups;
    double pointsPerFrame;
    double width;
    QList<QRectF> bars;
    QList<double> capXs;
    QList<double> tickXs;
  };
  // A mark for a frame stands one point left of the frame's x and is then held between 0 and the
  // width less 2. For 100-103 at 12 points the caps would be at -1 and 35 and become 0 and 34,
  // while the ticks at 11 and 23 need no limit. In the 2.25 row the bar ends at 4.5, which rounds
  // to 5. With two groups, x counts from frame 0 for both, so frame 5 has its cap at 5 x 4 - 1 =
  // 19.
  const Case cases[] = {
      {"a gap of three frames", {{100, 103}}, 12, 36, {QRectF(0, 9, 36, 2)}, {0, 34}, {11, 23}},
      {"a gap hovered from the right", {{97, 100}}, 12, 36, {QRectF(0, 9, 36, 2)}, {0, 34}, {11, 23}},
      {"halves round away from zero", {{10, 12}}, 2.25, 5, {QRectF(0, 9, 5, 2)}, {0, 3}, {1}},
      {"frames of the group get caps, not ticks", {{0, 1, 3}}, 10, 30, {QRectF(0, 9, 30, 2)}, {0, 9, 28}, {19}},
      {"two groups measured from the first", {{0, 2}, {5, 6}}, 4, 24, {QRectF(0, 9, 8, 2), QRectF(20, 9, 4, 2)},
       {0, 7, 19, 22}, {3}},
      {"a one-frame group draws nothing", {{50}}, 12, 36, {}, {}, {}},
      {"a group of one frame twice draws nothing", {{50, 50}}, 12, 36, {}, {}, {}},
      {"no scale draws nothing", {{100, 103}}, 0, 36, {}, {}, {}},
      {"no groups draw nothing", {}, 12, 36, {}, {}, {}},
  };
  for (const Case& c : cases) {
    const MinGapShapes s = minGapShapes(c.groups, c.pointsPerFrame, QSizeF(c.width, 20));
    EXPECT_EQ(s.bars, c.bars) << c.name;
    EXPECT_EQ(xsOf(s.caps), c.capXs) << c.name;
    EXPECT_EQ(xsOf(s.ticks), c.tickXs) << c.name;
    // Caps take the full height of 20; ticks take the middle half, from 5 to 15.
    for (const QRectF& cap : s.caps) EXPECT_EQ(cap, QRectF(cap.x(), 0, 2, 20)) << c.name;
    for (const QRectF& tick : s.ticks) EXPECT_EQ(tick, QRectF(tick.x(), 5, 2, 10)) << c.name;
  }
}

TEST(TimelineIndicators, MinDurationCapsOpenAwayFromTheirPageAndMirrorEachOther) {
  const QSizeF size(QBTimelineMinDurationCapView::capWidth, 30);
  const QPainterPath end = minDurationCapPath(size, false);
  const QPainterPath front = minDurationCapPath(size, true);
  // The end cap runs from its open left side round its right edge (x 13) and back, 1 point in.
  EXPECT_EQ(QPointF(end.elementAt(0)), QPointF(0, 1));
  EXPECT_EQ(QPointF(end.currentPosition()), QPointF(0, 29));
  EXPECT_EQ(end.boundingRect(), QRectF(0, 1, 13, 28));
  // The corners take 5 points: the top edge stops at 13 - 5 = 8, and the right edge runs from 1 +
  // 5 = 6 to 29 - 5 = 24.
  EXPECT_TRUE(pointsOf(end).contains(QPointF(8, 1)));
  EXPECT_TRUE(pointsOf(end).contains(QPointF(13, 6)));
  EXPECT_TRUE(pointsOf(end).contains(QPointF(13, 24)));
  ASSERT_EQ(front.elementCount(), end.elementCount());
  // Compared element by element, so the front cap must also be built in the same order, with x
  // turned into width - x.
  for (int i = 0; i < end.elementCount(); ++i) {
    const QPointF e = end.elementAt(i);
    EXPECT_EQ(QPointF(front.elementAt(i)), QPointF(size.width() - e.x(), e.y())) << i;
  }
}

TEST(TimelineIndicators, PopoverArrowTipStaysWithinTheRoundedBox) {
  struct Case {
    double arrowX;
    double width;
    double tip;
  };
  // The tip keeps 23 points from either side, so 290 in a width of 300 becomes 277. A width of 40
  // cannot satisfy both limits, and the left one wins: the tip is at 23, not 17.
  const Case cases[] = {{5, 300, 23}, {5, 40, 23}, {150, 40, 23}, {150, 300, 150}, {290, 300, 277}, {277, 300, 277}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(popoverArrowTipX(c.arrowX, c.width), c.tip) << c.arrowX << " in " << c.width;
    const QPainterPath path = popoverBackgroundPath(QSizeF(c.width, 100), c.arrowX);
    const QList<QPointF> points = pointsOf(path);
    // The tip touches the bottom; the arrow's shoulders stand 16 points above it.
    EXPECT_TRUE(points.contains(QPointF(c.tip, 100))) << c.arrowX;
    EXPECT_TRUE(points.contains(QPointF(c.tip - 16, 84))) << c.arrowX;
    EXPECT_TRUE(points.contains(QPointF(c.tip + 16, 84))) << c.arrowX;
  }
  const QPainterPath wide = popoverBackgroundPath(QSizeF(300, 100), 150);
  EXPECT_EQ(wide.boundingRect(), QRectF(0, 0, 300, 100));
  // The rounded corners leave the box's own corners outside.
  EXPECT_FALSE(wide.contains(QPointF(0.5, 0.5)));
  EXPECT_TRUE(wide.contains(QPointF(150, 50)));
  // The box proper ends at y 84, so at y 95 only the arrow can contain a point.
  EXPECT_TRUE(wide.contains(QPointF(150, 95)));   // inside the arrow
  EXPECT_FALSE(wide.contains(QPointF(60, 95)));   // beside it
}

TEST(TimelineIndicators, ViewsPaintTheirShapes) {
  QBTimelineMinGapIndicatorView gap;
  gap.setFrame(QRectF(0, 0, 36, 20));
  gap.setCapFrameGroups({{100, 103}}, 12);
  QImage image(36, 20, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, and the checks below depend on alpha being 0 wherever
  // nothing was painted.
  image.fill(Qt::transparent);
  {
    // The painter lives in its own block so that it has finished before the pixels are read.
    QPainter painter(&image);
    gap.draw(painter);
  }
  EXPECT_GT(qAlpha(image.pixel(0, 0)), 0);     // a cap
  EXPECT_GT(qAlpha(image.pixel(11, 5)), 0);    // a tick
  EXPECT_EQ(qAlpha(image.pixel(17, 2)), 0);    // above the bar, between ticks
  EXPECT_GT(qAlpha(image.pixel(17, 9)), 0);    // the bar

  QBBoundaryPopoverContentView popover;
  popover.setSize(QSizeF(120, 80));
  popover.setArrowX(60);
  QImage back(120, 80, QImage::Format_ARGB32_Premultiplied);
  back.fill(Qt::transparent);
  {
    QPainter painter(&back);
    popover.draw(painter);
  }
  EXPECT_GT(qAlpha(back.pixel(60, 40)), 200);
  // Below the box, which ends at 80 - 16 = 64, and left of the arrow, whose shoulder is at 60 - 16
  // = 44.
  EXPECT_EQ(qAlpha(back.pixel(5, 77)), 0);
}

}  // namespace
