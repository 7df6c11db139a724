/*
 * Checks the popover's layout and text helpers with tables of plain values, so no popover or media
 * has to exist. The 356 by 200 size that the first test expects for 16:9 video is the one from
 * which the layout and label tests then build their rectangles.
 */
#include "timeline/BoundaryPopoverLayout.h"

#include <gtest/gtest.h>

using namespace boundarypopover;

namespace {

TEST(BoundaryPopoverLayout, ThumbnailsTakeTheUprightAspectAtAFixedHeight) {
  struct Case {
    std::optional<QSizeF> video;
    QSizeF thumbnail;
  };
  // Landscape and square pictures get height 200, portrait ones 275, and the width is rounded: 3 /
  // 8 * 275 = 103.125 gives 103. A missing or zero size falls back to 356 by 200.
  const Case cases[] = {
      {QSizeF(1920, 1080), QSizeF(356, 200)},  // 355.56
      {QSizeF(1080, 1920), QSizeF(155, 275)},  // portrait: 154.69
      {QSizeF(1080, 1080), QSizeF(200, 200)},  // square is not portrait
      {QSizeF(720, 576), QSizeF(250, 200)},
      {QSizeF(3, 8), QSizeF(103, 275)},        // 103.125
      {std::nullopt, QSizeF(356, 200)},        // audio only
      {QSizeF(0, 0), QSizeF(356, 200)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(thumbnailSize(c.video), c.thumbnail) << (c.video ? c.video->width() : -1);
  }
}

TEST(BoundaryPopoverLayout, LayoutForASeparation) {
  // The content width is 5 + 356 + 4 + 356 + 5 = 726. The gauges leave 80 between them, from 323
  // to 403, and the right one ends level with its thumbnail at 721.
  const Layout l = layoutForSeparation(4, QSizeF(356, 200));
  EXPECT_EQ(l.content, QSizeF(726, 256));
  EXPECT_EQ(l.leftThumbnail, QRectF(5, 5, 356, 200));
  EXPECT_EQ(l.rightThumbnail, QRectF(365, 5, 356, 200));
  EXPECT_EQ(l.offsetLabel, QRectF(0, 213.5, 726, 18));
  EXPECT_EQ(l.leftGauge, QRectF(5, 210, 318, 30));
  EXPECT_EQ(l.rightGauge.left(), 403);
  EXPECT_EQ(l.rightGauge.right(), 721);

  // Wide apart, the right gauge follows its thumbnail; the left one never outgrows its own.
  const Layout wide = layoutForSeparation(300, QSizeF(155, 275));
  EXPECT_EQ(wide.content, QSizeF(620, 331));
  EXPECT_EQ(wide.rightThumbnail.x(), 460);
  EXPECT_EQ(wide.leftGauge.width(), 155);
  EXPECT_EQ(wide.rightGauge, QRectF(460, 285, 155, 30));
}

TEST(BoundaryPopoverLayout, DurationLabelsSitAwayFromTheCaption) {
  const QRectF thumbnail(5, 5, 356, 200);
  struct Case {
    int32_t position;
    QRectF label;
  };
  // The label is centred: 5 + (356 - 73) / 2 = 146.5 rounds to 147. Both 169 and 11 leave 6 to the
  // nearer edge of the thumbnail.
  const Case cases[] = {
      {21, QRectF(147, 169, 73, 30)},  // a top-row caption: the label at the thumbnail's bottom
      {20, QRectF(147, 169, 73, 30)},
      {22, QRectF(147, 169, 73, 30)},
      {1, QRectF(147, 11, 73, 30)},    // else at its top
      {12, QRectF(147, 11, 73, 30)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(durationLabelFrame(thumbnail, isTopRowPosition(c.position)), c.label) << c.position;
  }
}

TEST(BoundaryPopoverLayout, PrefetchAsksForTheBoundaryFirstThenItsNeighbours) {
  struct Case {
    int64_t frame;
    std::vector<int64_t> frames;
  };
  // The pair frame - 1 and frame leads, then up to five frames before it and five after, both
  // ascending. Negative frames are dropped, so 0 has no left half.
  const Case cases[] = {
      {3, {2, 3, 0, 1, 4, 5, 6, 7, 8}},
      {0, {0, 1, 2, 3, 4, 5}},
      {10, {9, 10, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15}},
  };
  for (const Case& c : cases) EXPECT_EQ(prefetchFrames(c.frame), c.frames) << c.frame;
}

TEST(BoundaryPopoverLayout, OffsetTextReadsSecondsAndFrames) {
  struct Case {
    int64_t frames;
    MediaTime frameDuration;
    const char* text;
  };
  // The sign stands apart from the split: 37 = 1 * 25 + 12 reads -1:12 for -37. Zero carries no
  // sign.
  const Case cases[] = {
      {0, MediaTime::make(1, 30), "0:00"},
      {45, MediaTime::make(1, 30), "+1:15"},
      {-37, MediaTime::make(1, 25), "-1:12"},
      {12, MediaTime::make(1, 25), "+0:12"},
      {30, MediaTime::make(1001, 30000), "+1:00"},  // 29.97 reads as 30
      {-37, MediaTime::invalid(), "-1:12"},         // no rate: 25
      {-37, MediaTime::make(0, 25), "-1:12"},
      {3, MediaTime::make(2, 1), "+3:00"},          // half a frame a second divides by 1
  };
  for (const Case& c : cases) EXPECT_EQ(offsetText(c.frames, c.frameDuration), QString::fromLatin1(c.text)) << c.frames;
}

}  // namespace
