/*
 * Checks the popover that shows the pictures on both sides of a shot change: first its geometry as
 * plain functions, then its behaviour over thumbnails made from the fake host's asset. A request
 * shows the popover at once when both thumbnails are cached and otherwise leaves it pending until
 * they arrive; a dismissal ends either state. The pictures arrive later than the request, so the
 * tests wait on the popover or on the image store before they check the result.
 */
#include "timeline/ShotChangePopover.h"

#include "FrameImagesFixture.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

TEST(ShotChangePopoverLayout, SizesFramesAndPlacement) {
  const QSizeF thumbnail(356, 200);
  // The width is 5 + 356 + 2 + 356 + 5 = 724, which puts the right picture at x = 363.
  EXPECT_EQ(shotchangepopover::contentSize(thumbnail), QSizeF(724, 226));
  EXPECT_EQ(shotchangepopover::leftImageFrame(thumbnail), QRectF(5, 5, 356, 200));
  EXPECT_EQ(shotchangepopover::rightImageFrame(thumbnail), QRectF(363, 5, 356, 200));

  struct Case {
    int64_t frame;
    int64_t before;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{52, 51}}) {
    EXPECT_EQ(shotchangepopover::beforeFrame(c.frame), c.before) << c.frame;
  }

  struct Placed {
    const char* name;
    double lineX;
    double x;
    double arrowX;
  };
  const Placed placements[] = {
      {"centred over the line", 1000, 638, 362},
      {"at the screen's right edge it stays inside; the arrow moves right", 1850, 1196, 654},
      {"at the left edge", 100, 0, 100},
  };
  for (const Placed& p : placements) {
    // The left edge is lineX - 362, held within 0 and 1920 - 724 = 1196, and arrowX is lineX less
    // that edge. For 1850 that is 1488, held to 1196, with the arrow at 654.
    const auto placed = shotchangepopover::place(p.lineX, 724, 0, 1920);
    EXPECT_EQ(placed.x, p.x) << p.name;
    EXPECT_EQ(placed.arrowX, p.arrowX) << p.name;
  }
}

class ShotChangePopoverTest : public ::testing::Test {
 protected:
  FakeFrameImagesHost host;
  TimelineFrameImages images{&host};
  ShotChangePopover popover{&images};
  QObject line;
  bool settle() {
    return testsupport::waitUntil([&] { return images.thumbnailFramesPending().empty(); });
  }
};

TEST_F(ShotChangePopoverTest, WaitsForBothThumbnailsThenShowsTheLatestFrame) {
  testsupport::LogCapture logs;
  popover.showFromView(&line, 52);
  EXPECT_FALSE(popover.isShown());
  EXPECT_TRUE(popover.isPending());
  popover.updateForFrame(30);  // the drag goes on while the pictures are made
  // The move to frame 30 happens while still waiting and adds no second line, so the log names the
  // frames of the first request.
  EXPECT_EQ(logs.lines.filter(QStringLiteral("QBThumb shot popover deferred")).size(), 1);
  EXPECT_TRUE(logs.lines.contains(QStringLiteral("QBThumb shot popover deferred: frames 51/52 not cached, pending 0")));
  ASSERT_TRUE(testsupport::waitUntil([&] { return popover.isShown(); }));
  EXPECT_FALSE(popover.isPending());
  EXPECT_EQ(popover.sourceView(), &line);
  EXPECT_EQ(popover.shotFrame(), 30);
  EXPECT_EQ(popover.beforeFrame(), 29);
  EXPECT_EQ(mediafixtures::colourFrameNumber(popover.leftImage()), 29);
  EXPECT_EQ(mediafixtures::colourFrameNumber(popover.rightImage()), 30);
  EXPECT_EQ(popover.contentSize(), QSizeF(724, 226));
  ASSERT_TRUE(settle());

  popover.dismiss();
  EXPECT_FALSE(popover.isShown());
  EXPECT_TRUE(popover.leftImage().isNull());
}

TEST_F(ShotChangePopoverTest, ACutAtTheStartShowsFrameZeroOnBothSides) {
  // Boundary frame 1 needs frames 0 and 1, which are also the pictures both passes below use, so
  // the popover shows without waiting.
  images.prefetchThumbnailsForBoundaryFrame(1);
  ASSERT_TRUE(settle());
  for (int64_t frame : {0, 1}) {
    popover.showFromView(&line, frame);
    ASSERT_TRUE(popover.isShown()) << frame;
    EXPECT_EQ(mediafixtures::colourFrameNumber(popover.leftImage()), 0) << frame;
    EXPECT_EQ(mediafixtures::colourFrameNumber(popover.rightImage()), frame) << frame;
  }
}

TEST_F(ShotChangePopoverTest, ADismissalCancelsAWaitingPopover) {
  popover.showFromView(&line, 70);
  ASSERT_TRUE(popover.isPending());
  popover.dismiss();
  EXPECT_FALSE(popover.isPending());
  ASSERT_TRUE(settle());
  // Delivers notifications still queued after the last thumbnail, which could otherwise open the
  // popover after the check.
  QCoreApplication::processEvents();
  EXPECT_FALSE(popover.isShown());
  EXPECT_TRUE(images.thumbnailCache().contains(70));  // the pictures are kept for later
}

}  // namespace
