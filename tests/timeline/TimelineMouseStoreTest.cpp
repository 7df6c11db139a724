// Clicks on the move triangles of the timeline's caption views, through the real caption editing
// into an in-memory store: one click, one write of the pages it changed.

#include "TimelineStoreFixture.h"

class TimelineMoveClicksInTheStore : public TimelineOverStoredPages {
 protected:
  // Releases a click at a point of the view (its own coordinates) with the store's writes held;
  // the number of writes it made.
  int clickHeld(QBTimelineCaptionView* view, const QPointF& local) {
    return writesMadeBy([&] { view->mouseUp(local); });
  }
};

TEST_F(TimelineMoveClicksInTheStore, ATriangleClickMovesTheWordAndWritesItsPagesOnce) {
  // w3, p1's second line, may join the first: its zone lies left of its connector, below the line
  // strips.
  QBTimelineCaptionView* p1 = viewOf("p1");
  ASSERT_TRUE(p1);
  ASSERT_TRUE(word(3)->canMoveToPreviousLine());
  const double connector = p1->connectorXForWord(word(3)).value();
  const QPointF click(connector - 8, 10);
  ASSERT_TRUE(p1->clickedMoveZone(click));

  const clouddb::Value before = storedPages();
  state.setIsViewingOnly(true);
  EXPECT_EQ(clickHeld(p1, click), 0);
  EXPECT_EQ(picture(), QStringLiteral("w0 w1 / w2|w3 / w4 w5|w6 / w7"));
  EXPECT_EQ(storedPages(), before);

  state.setIsViewingOnly(false);
  EXPECT_EQ(clickHeld(p1, click), 1);
  EXPECT_EQ(picture(), QStringLiteral("w0 w1 / w2 w3 / w4 w5|w6 / w7"));
  EXPECT_NE(storedPages(), before);
  undo.undo();
  EXPECT_EQ(picture(), QStringLiteral("w0 w1 / w2|w3 / w4 w5|w6 / w7"));
  EXPECT_EQ(storedPages(), before);
}

TEST_F(TimelineMoveClicksInTheStore, ALineClickMovesTheLineToThePreviousCaption) {
  // p1's first line "w2" may go to p0, which has room for a second line.
  QBTimelineCaptionView* p1 = viewOf("p1");
  ASSERT_TRUE(p1);
  const QList<QBTimelineCaptionView::ToolTipZone> zones = p1->moveZones();
  const auto previous = std::find_if(zones.begin(), zones.end(), [](const QBTimelineCaptionView::ToolTipZone& zone) {
    return zone.kind == QBTimelineCaptionView::ToolTipLinePrevious;
  });
  ASSERT_NE(previous, zones.end());
  EXPECT_EQ(clickHeld(p1, previous->rect.center()), 1);
  EXPECT_EQ(picture(), QStringLiteral("w0 w1|w2 / w3 / w4 w5|w6 / w7"));
}
