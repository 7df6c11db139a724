/*
 * Composes one picture of the shot-change popover and the timeline indicators and saves it as a
 * screenshot to be looked at. The popover supplies its size and its two frame pictures, and the
 * views draw themselves into a shared painter. Only the popover's appearance, the saving and the
 * arrow's position are checked, not the pixels.
 */
#include "FrameImagesFixture.h"
#include "support/TestSupport.h"
#include "timeline/ShotChangePopover.h"
#include "timeline/TimelineIndicators.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// The shot-change popover over a cut in the numbered-frames file, near the screen's right edge,
// and under it the minimum-gap indicator and both minimum-duration caps, at scale 2.
TEST(TimelineIndicatorsPicture, PopoverIndicatorAndDurationCaps) {
  FakeFrameImagesHost host;
  TimelineFrameImages images(&host);
  ShotChangePopover popover(&images);
  QObject line;
  popover.showFromView(&line, 52);
  ASSERT_TRUE(testsupport::waitUntil([&] { return popover.isShown(); }));

  const QSizeF content = popover.contentSize();
  const auto placed = shotchangepopover::place(1850, content.width(), 0, 1920);
  // Twice the pixels with a device pixel ratio of 2 lets all drawing below stay in points.
  QImage image(QSize(int(content.width()) + 40, int(content.height()) + 90) * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  image.fill(QColor(30, 30, 30));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.translate(20, 10);
  QBBoundaryPopoverContentView background;
  background.setSize(content);
  background.setArrowX(placed.arrowX);
  // Drawn before the two pictures, which would otherwise be covered by it.
  background.draw(painter);
  painter.drawImage(shotchangepopover::leftImageFrame(popover.thumbnailSize()), popover.leftImage());
  painter.drawImage(shotchangepopover::rightImageFrame(popover.thumbnailSize()), popover.rightImage());

  painter.translate(0, content.height() + 20);
  painter.fillRect(QRectF(0, 0, 400, 25), QColor(60, 60, 60));
  QBTimelineMinGapIndicatorView gap;
  gap.setFrame(QRectF(100, 0, 36, 25));
  gap.setCapFrameGroups({{100, 103}}, 12);
  // Views draw from their own origin, so the painter is moved to each frame and restored, or the
  // offsets would add up.
  painter.save();
  painter.translate(gap.frame().topLeft());
  gap.draw(painter);
  painter.restore();
  for (bool front : {true, false}) {
    QBTimelineMinDurationCapView cap;
    cap.setFrontCap(front);
    cap.setFrame(QRectF(front ? 200 : 260, 0, QBTimelineMinDurationCapView::capWidth, 25));
    painter.save();
    painter.translate(cap.frame().topLeft());
    cap.draw(painter);
    painter.restore();
  }
  painter.end();
  EXPECT_FALSE(testsupport::saveScreenshot(image, QStringLiteral("timeline-shot-change-popover-and-indicators")).isEmpty());
  // The arrow is measured from the box's left edge, so 654 puts that edge at 1850 - 654 = 1196.
  EXPECT_EQ(placed.arrowX, 654);
}

}  // namespace
