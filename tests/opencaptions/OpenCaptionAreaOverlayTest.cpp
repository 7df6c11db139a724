// The caption area overlay's decisions: which edge a point picks, where a drag puts the inset,
// the badge's text and frame, and when edges may be dragged at all. Coordinates are y-up.
#include <gtest/gtest.h>

#include "model/QBOpenCaptionArea.h"
#include "opencaptions/OpenCaptionAreaOverlay.h"
#include "opencaptions/OpenCaptionAreas.h"

using areaoverlay::Edge;

namespace {

// One percent is 10 points across and 5 points up, which turns the pointer positions below into
// insets.
const QSizeF kBounds(1000, 500);

// Insets are fractions of the picture measured inwards from their own side, passed as top, left,
// bottom, right. The custom UUID matters as well: without it the area would not count as editable.
QBOpenCaptionAreaPtr customArea(double top, double left, double bottom, double right) {
  return openCaptionArea::builtInAreaWithUUID(QBOpenCaptionArea::customUUID(), "Custom", top, left, bottom, right);
}

}  // namespace

TEST(OpenCaptionAreaOverlay, EdgePickingWithinSixPointsTheLaterEdgeWinningTies) {
  // The area spans x 100..900 and y 50..250 (y-up).
  const QRectF r = areaoverlay::rectForArea(*customArea(0.5, 0.1, 0.1, 0.1), kBounds);
  // The points in the table are measured from this rectangle, so the test stops if it is wrong.
  // With y up, the bottom inset 0.1 gives y = 50 and the top inset 0.5 gives 250.
  ASSERT_EQ(r, QRectF(100, 50, 800, 200));
  struct Case {
    const char* name;
    QPointF point;
    Edge edge;
  };
  // The nearest edge wins, and on a tie the later one. At (97, 253) left and top are both 3 points
  // away and top wins; at (101, 245) left is 1 away and top 5. The margin also applies along an
  // edge: (100, 260) is on the left edge's x but 10 points above its end, so it picks nothing.
  const Case cases[] = {
      {"6 points left of the left edge", {94, 150}, Edge::Left},
      {"6.5 points left of it", {93.5, 150}, Edge::None},
      {"on the right edge", {900, 100}, Edge::Right},
      {"just under the top edge", {500, 247}, Edge::Top},
      {"just above the bottom edge", {500, 53}, Edge::Bottom},
      {"inside, far from every edge", {500, 150}, Edge::None},
      {"left of the area, above its height", {100, 260}, Edge::None},
      {"the top-left corner: left and top equally near, top wins", {97, 253}, Edge::Top},
      {"the bottom-right corner exactly: bottom wins", {900, 50}, Edge::Bottom},
      {"nearer the left edge than the top", {101, 245}, Edge::Left},
  };
  for (const Case& c : cases) EXPECT_EQ(areaoverlay::edgeAtPoint(r, c.point), c.edge) << c.name;
}

TEST(OpenCaptionAreaOverlay, DraggedInsetsMoveInPercentsSnapAndKeepATenth) {
  struct Case {
    const char* name;
    Edge edge;
    // Only the coordinate across the dragged edge counts, so the rows leave the other at 0.
    double x, y;
    bool snap;
    // Mind the order: left, right, top, bottom here, but top, left, bottom, right in customArea.
    double left, right, top, bottom;  // the area after the drag
  };
  // Standard safe area: 0.05 on each side. The area starts at 0.6 / 0.2 / 0.1 / 0.1.
  const Case cases[] = {
      {"left to 0.123 of the width", Edge::Left, 123, 0, true, 0.12, 0.1, 0.6, 0.1},
      {"left to 0.07 snaps to the safe line", Edge::Left, 70, 0, true, 0.05, 0.1, 0.6, 0.1},
      {"left to 0.07 with the snap key stays", Edge::Left, 70, 0, false, 0.07, 0.1, 0.6, 0.1},
      {"left past 0.8 stops there (right inset 0.1)", Edge::Left, 950, 0, true, 0.8, 0.1, 0.6, 0.1},
      {"left beyond the picture gives 0", Edge::Left, -40, 0, true, 0.0, 0.1, 0.6, 0.1},
      {"right to 0.3 from the right side", Edge::Right, 700, 0, true, 0.2, 0.3, 0.6, 0.1},
      {"top to 0.45 from the top", Edge::Top, 0, 275, true, 0.2, 0.1, 0.45, 0.1},
      {"bottom up to 0.25", Edge::Bottom, 0, 125, true, 0.2, 0.1, 0.6, 0.25},
      {"bottom up against the top keeps a tenth", Edge::Bottom, 0, 400, true, 0.2, 0.1, 0.6, 0.3},
  };
  // Safe area 0 is the standard one. Its 0.05 is the line that the 0.07 row snaps to, so the test
  // stops if that value differs.
  const openCaptionArea::EdgeInsets safe = openCaptionArea::insetsForSafeArea(0);
  ASSERT_DOUBLE_EQ(safe.left, 0.05);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A drag changes the area in place, so each row needs its own. Opposite insets must leave a
    // tenth between them: left stops at 1 - 0.1 - 0.1 = 0.8, and bottom at 1 - 0.6 - 0.1 = 0.3.
    QBOpenCaptionAreaPtr area = customArea(0.6, 0.2, 0.1, 0.1);
    ASSERT_TRUE(areaoverlay::dragEdgeToPoint(*area, c.edge, QPointF(c.x, c.y), kBounds,
                                             c.snap ? std::optional(safe) : std::nullopt));
    EXPECT_NEAR(area->leftInset(), c.left, 1e-12);
    EXPECT_NEAR(area->rightInset(), c.right, 1e-12);
    EXPECT_NEAR(area->topInset(), c.top, 1e-12);
    EXPECT_NEAR(area->bottomInset(), c.bottom, 1e-12);
  }
  // Zero size ignores drags; so does no edge.
  QBOpenCaptionAreaPtr area = customArea(0.6, 0.2, 0.1, 0.1);
  // A width of 0 leaves nothing to take a percentage of; the call reports false and the inset
  // stays at 0.2.
  EXPECT_FALSE(areaoverlay::dragEdgeToPoint(*area, Edge::Left, {5, 5}, QSizeF(0, 500), safe));
  EXPECT_FALSE(areaoverlay::dragEdgeToPoint(*area, Edge::None, {5, 5}, kBounds, safe));
  EXPECT_DOUBLE_EQ(area->leftInset(), 0.2);
  // The snap itself: halves away from zero, the limit floored to a percent.
  EXPECT_DOUBLE_EQ(areaoverlay::snappedInset(0.125, 1, std::nullopt), 0.13);
  // Flooring the limit keeps the result a whole percent that still fits; rounding 0.379 to 0.38
  // would exceed it.
  EXPECT_DOUBLE_EQ(areaoverlay::snappedInset(0.5, 0.379, std::nullopt), 0.37);
  // Two percent from the safe line still snaps, while three percent, in the next check, does not.
  EXPECT_DOUBLE_EQ(areaoverlay::snappedInset(0.08, 1, 0.06), 0.06);
  EXPECT_DOUBLE_EQ(areaoverlay::snappedInset(0.09, 1, 0.06), 0.09);
}

TEST(OpenCaptionAreaOverlay, TheBadgeShowsThePercentAndStaysInside) {
  const QBOpenCaptionAreaPtr area = customArea(0.6, 0.12, 0.1, 0.1);
  EXPECT_EQ(areaoverlay::badgeText(*area, Edge::Left), QStringLiteral("12%"));
  EXPECT_EQ(areaoverlay::badgeText(*area, Edge::Top), QStringLiteral("60%"));
  EXPECT_TRUE(areaoverlay::badgeText(*area, Edge::None).isEmpty());

  const QRectF r = areaoverlay::rectForArea(*area, kBounds);  // x 120..900, y 50..200
  // The badge adds 10 to the text's width and 5 to its height, giving the 40 by 19 frames below.
  const QSizeF text(30, 14);
  // Left: 10 points inside the left side, centred on the mouse's height.
  EXPECT_EQ(areaoverlay::badgeRect(Edge::Left, text, r, {120, 120}, kBounds), QRectF(130, 110.5, 40, 19));
  // Right and top sit against their sides; bottom 10 points above the bottom.
  EXPECT_EQ(areaoverlay::badgeRect(Edge::Right, text, r, {900, 120}, kBounds), QRectF(850, 110.5, 40, 19));
  // The top edge is at y = 200, so the badge starts at 200 - 10 - 19 = 171, and it is centred on
  // the mouse at 500 - 20 = 480.
  EXPECT_EQ(areaoverlay::badgeRect(Edge::Top, text, r, {500, 200}, kBounds), QRectF(480, 171, 40, 19));
  EXPECT_EQ(areaoverlay::badgeRect(Edge::Bottom, text, r, {500, 50}, kBounds), QRectF(480, 60, 40, 19));
  // A mouse far outside: the badge stays within the area, and within the overlay.
  for (const QPointF mouse : {QPointF(-500, -500), QPointF(5000, 5000)}) {
    for (const Edge edge : {Edge::Left, Edge::Right, Edge::Top, Edge::Bottom}) {
      const QRectF badge = areaoverlay::badgeRect(edge, text, r, mouse, kBounds);
      // Edge is cast because a scoped enum has no stream output of its own.
      EXPECT_TRUE(r.contains(badge)) << int(edge);
      EXPECT_TRUE(QRectF(QPointF(0, 0), kBounds).contains(badge)) << int(edge);
    }
  }
}

TEST(OpenCaptionAreaOverlay, OnlyTheShownCustomAreaOfAnEditableFileIsDragged) {
  const QBOpenCaptionAreaPtr custom = customArea(0.6, 0.1, 0.1, 0.1);
  const QBOpenCaptionAreaPtr builtIn = openCaptionArea::builtInAreaWithUUID(openCaptionArea::kPortraitReelsShortsUUID);
  QBOpenCaptionAreaPtr user = custom->copy();
  // The copy differs from the editable area only in its preset UUID, so the refusal below rests on
  // that alone.
  user->setPresetUUID("user-area");
  EXPECT_TRUE(areaoverlay::isEditable(false, custom.get(), true));
  EXPECT_FALSE(areaoverlay::isEditable(true, custom.get(), true));
  EXPECT_FALSE(areaoverlay::isEditable(false, custom.get(), false)) << "a computer that only views";
  EXPECT_FALSE(areaoverlay::isEditable(false, builtIn.get(), true));
  EXPECT_FALSE(areaoverlay::isEditable(false, user.get(), true));
  // Having no area is an ordinary answer of false, so callers may pass null.
  EXPECT_FALSE(areaoverlay::isEditable(false, nullptr, true));
}
