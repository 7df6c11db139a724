// Our drawn icons and badges: the two caption type badges at the size and scale asked for, told
// apart at a glance (an outline and a filled tag), and nothing for a name we do not draw; the
// caption toolbar's images and the caption position images.
#include "widgets/Icons.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// The share of the picture's pixels that are at least half opaque.
double opaqueShare(const QPixmap& pixmap) {
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  qint64 opaque = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) >= 128 ? 1 : 0;
  return double(opaque) / double(image.width() * image.height());
}

}  // namespace

TEST(Icons, CaptionTypeBadges) {
  struct Case {
    const char* name;
    double scale;
    double minShare;
    double maxShare;
  };
  // The closed badge is an outline with letters; the open one a filled tag with the letters cut out.
  const Case cases[] = {
      {"badge-captions-closed", 1, 0.15, 0.6},
      {"badge-captions-closed", 2, 0.15, 0.6},
      {"badge-captions-open", 1, 0.6, 0.97},
      {"badge-captions-open", 2, 0.6, 0.97},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " x" << c.scale);
    const QPixmap badge = Icons::badge(QString::fromLatin1(c.name), QSize(26, 18), c.scale);
    ASSERT_FALSE(badge.isNull());
    EXPECT_EQ(badge.size(), QSize(26, 18) * c.scale);
    EXPECT_EQ(badge.devicePixelRatio(), c.scale);
    const double share = opaqueShare(badge);
    EXPECT_GE(share, c.minShare);
    EXPECT_LE(share, c.maxShare);
  }
  EXPECT_TRUE(Icons::badge(QStringLiteral("badge-captions-burned"), QSize(26, 18), 1).isNull());
  EXPECT_TRUE(Icons::badge(QStringLiteral("badge-captions-open"), QSize(), 1).isNull());
}

// The caption toolbar's images and the caption position images are drawn, each position its own.
TEST(Icons, CaptionToolbarAndPositionImages) {
  for (const char* name : {"cpn-tb-merge-previous", "cpn-tb-merge-next", "cpn-tb-line-previous", "cpn-tb-line-next",
                           "cpn-tb-word-previous", "cpn-tb-word-next", "cpn-tb-split-page", "cpn-tb-split-line",
                           "checkmark"}) {
    EXPECT_FALSE(Icons::named(QString::fromLatin1(name)).isNull()) << name;
  }
  QList<QImage> drawn;
  for (const char* row : {"bottom", "middle", "top"}) {
    for (const char* column : {"left", "center", "right"}) {
      const QIcon icon = Icons::named(QStringLiteral("caption-small-%1-%2").arg(row, column));
      ASSERT_FALSE(icon.isNull()) << row << "-" << column;
      const QImage image = icon.pixmap(24).toImage();
      EXPECT_FALSE(drawn.contains(image)) << row << "-" << column;
      drawn << image;
    }
  }
  const QIcon none = Icons::named(QStringLiteral("caption-small-none"));
  ASSERT_FALSE(none.isNull());
  EXPECT_FALSE(drawn.contains(none.pixmap(24).toImage()));

  // The position popover's pictures: each cell on and off, all eighteen different.
  QList<QImage> large;
  for (const char* row : {"bottom", "middle", "top"}) {
    for (const char* column : {"left", "center", "right"}) {
      for (const char* state : {"on", "off"}) {
        const QIcon icon = Icons::named(QStringLiteral("caption-large-%1-%2-%3").arg(row, column, state));
        ASSERT_FALSE(icon.isNull()) << row << "-" << column << "-" << state;
        const QImage image = icon.pixmap(24).toImage();
        EXPECT_FALSE(large.contains(image)) << row << "-" << column << "-" << state;
        large << image;
      }
    }
  }
}

TEST(Icons, TheResizeCursorsPointOneWayEachFromTheirEdge) {
  const QCursor left = Icons::cursorNamed(QStringLiteral("cursor-resize-left"));
  const QCursor right = Icons::cursorNamed(QStringLiteral("cursor-resize-right"));
  ASSERT_EQ(left.shape(), Qt::BitmapCursor);
  ASSERT_EQ(right.shape(), Qt::BitmapCursor);
  EXPECT_EQ(left.hotSpot(), QPoint(16, 16));
  // Above the arrow only the edge is drawn: right of the hot spot for an arrow pointing left, left
  // of it for one pointing right.
  const auto edgeX = [](const QCursor& cursor) {
    const QImage image = cursor.pixmap().toImage();
    int sum = 0;
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, 8)) > 128) {
        sum += x;
        ++count;
      }
    return count ? sum / count : -1;
  };
  EXPECT_GT(edgeX(left), 16);
  EXPECT_GT(edgeX(right), 0);
  EXPECT_LT(edgeX(right), 16);
  EXPECT_EQ(Icons::cursorNamed(QStringLiteral("cursor-unknown")).shape(), Qt::ArrowCursor);
}
