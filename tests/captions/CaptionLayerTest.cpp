// The caption layer drawn offscreen at 960 x 540 with the pinned caption font: text size, where
// the boxes go, the evening of widths, over-long lines and their counts, and the dual preview.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include "CaptionDisplayFixture.h"
#include "captions/CaptionDisplayStyle.h"
#include "captions/CaptionLayerGeometry.h"
#include "captions/OpenCaptionEngine.h"
#include "captions/QBCaptionLayer.h"

using captiondisplaytest::DisplayFixture;

namespace {

constexpr double kW = 960;
constexpr double kH = 540;

class CaptionLayerTest : public ::testing::Test, public DisplayFixture {
 protected:
  QBCaptionLayer& layer() { return *manager->captionLayer(); }

  QImage draw(int64_t mode, const QBCaptionPagePtr& page) {
    layer().setDisplayMode(mode);
    layer().setCaptionPage(page);
    return drawLayer();
  }
  QImage drawLayer() {
    QImage image(int(kW), int(kH), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    layer().drawInContext(painter, QSizeF(kW, kH));
    return image;
  }
  captionlayer::PageGeometry geometry(const QBCaptionPagePtr& page) {
    return layer().layoutCaptionPage(*page, QSizeF(kW, kH), QRectF(0, 0, kW, kH));
  }
  // The pixel at a y-up point of the layer.
  static QColor at(const QImage& image, double x, double yUp) {
    return image.pixelColor(int(x), int(kH - 1 - yUp));
  }
  static bool anyPixel(const QImage& image, const QRectF& yUpRect, const std::function<bool(QColor)>& test) {
    const QRect r = captionlayer::flipped(yUpRect, kH).toAlignedRect() & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (test(image.pixelColor(x, y))) return true;
    return false;
  }
};

// Gives the dual preview an open caption: a red block at a fixed place of the frame.
class FakeOpenRenderer : public OpenCaptionEngine {
 public:
  void appendCaptionPagesForWords(const std::vector<QBWordPtr>&, const QString&, std::vector<QBCaptionPagePtr>&) override {}
  QImage newImageForCaptionPage(const QBCaptionPagePtr&, QSizeF frameSize, double pixelScale, QRectF& block) override {
    ++renders;
    lastSize = frameSize;
    lastScale = pixelScale;
    block = QRectF(100, 60, 200, 40);
    QImage image(frameSize.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter(&image).fillRect(captionlayer::flipped(block, frameSize.height()), Qt::red);
    return image;
  }
  int renders = 0;
  QSizeF lastSize;
  double lastScale = 0;
};

}  // namespace

TEST_F(CaptionLayerTest, TextSizeFollowsHeightAndTheVideosShape) {
  const QFontInfo pinned(captionstyle::systemFont(27));
  EXPECT_EQ(pinned.family(), QStringLiteral("DejaVu Sans"));

  struct Case {
    QSizeF bounds;
    double aspect;
    double size;
  } cases[] = {
      {{960, 540}, 0.5625, 27}, {{960, 540}, 16.0 / 9.0, 21}, {{1920, 1080}, 0.5625, 54},
      {{960, 539}, 0.5625, 26}, {{300, 19}, 0.5625, 0},       {{300, 24}, 1.5, 0},
  };
  for (const Case& c : cases) {
    layer().setViewerAspectMultiplier(c.aspect);
    EXPECT_EQ(layer().fontSizeForBoundsSize(c.bounds), c.size) << c.bounds.height() << " aspect " << c.aspect;
  }

  // Under 20 points high there is no readable size: nothing is drawn.
  layer().setViewerAspectMultiplier(0.5625);
  layer().setCaptionPage(page(0, 50, {QStringLiteral("Hello")}));
  QImage small(300, 19, QImage::Format_ARGB32_Premultiplied);
  small.fill(Qt::transparent);
  QPainter painter(&small);
  layer().drawInContext(painter, QSizeF(300, 19));
  painter.end();
  EXPECT_EQ(small, [&] { QImage empty(300, 19, QImage::Format_ARGB32_Premultiplied); empty.fill(Qt::transparent); return empty; }());
}

TEST_F(CaptionLayerTest, RowsAndColumnsPlaceTheBlockWithinTheBand) {
  const QStringList two = {QStringLiteral("The first line of two"), QStringLiteral("and the second")};

  // Bottom centre: the last line sits on the band's bottom (54), the first directly above it.
  const captionlayer::PageGeometry bottom = geometry(page(0, 50, two, 1));
  ASSERT_EQ(bottom.boxes.size(), 2u);
  EXPECT_EQ(bottom.boxes[1].y(), 54);
  EXPECT_EQ(bottom.boxes[0].y(), 54 + bottom.boxes[1].height());
  for (const QRectF& box : bottom.boxes) EXPECT_DOUBLE_EQ(box.center().x(), kW / 2);
  EXPECT_EQ(bottom.boxes[0].height(), bottom.firstHeight);

  // Top right: the first box ends at 90 % of the width and its top touches the band's top (486).
  const captionlayer::PageGeometry topRight = geometry(page(0, 50, two, 22));
  EXPECT_DOUBLE_EQ(topRight.boxes[0].right(), 0.9 * kW);
  EXPECT_DOUBLE_EQ(topRight.boxes[0].bottom(), 486);  // QRectF's bottom is y + height: the top in y-up terms
  EXPECT_DOUBLE_EQ(topRight.boxes[1].right(), 0.9 * kW);

  // Middle left: starts at 10 % of the width; the block is centred in the band.
  const captionlayer::PageGeometry middle = geometry(page(0, 50, two, 10));
  EXPECT_DOUBLE_EQ(middle.boxes[0].x(), 0.1 * kW);
  EXPECT_DOUBLE_EQ(middle.blockRect().center().y(), 54 + 432 / 2.0);

  // Drawn: the box is dark where the geometry says, in the painter's y-down rows.
  const QImage image = draw(QBCaptionLayerDisplayModePage, page(0, 50, two, 1));
  const QRectF lower = bottom.boxes[1];
  EXPECT_NEAR(at(image, lower.x() + 1, lower.y() + 1).alpha(), 128, 2);
  EXPECT_EQ(at(image, lower.x() - 2, lower.y() + 1).alpha(), 0);
  EXPECT_EQ(at(image, lower.x() + 1, lower.y() - 2).alpha(), 0);
}

TEST_F(CaptionLayerTest, WidthsAreEvenedFromTheLastLineUpward) {
  struct Case {
    std::vector<double> widths;
    std::vector<double> evened;
  } cases[] = {
      {{300, 305}, {305, 305}},            // the narrower line takes its neighbour's width
      {{300, 320}, {300, 320}},            // beyond the tolerance of 14 both keep their own
      {{305, 300}, {305, 305}},            // the last line takes the wider line above
      {{300, 305, 310}, {310, 310, 310}},  // a result counts at once for the lines above
      {{305, 330, 300}, {305, 330, 300}},  // the scan upward stops at the first line out of reach
      {{305, 305}, {305, 305}},
      {{300}, {300}},
  };
  for (const Case& c : cases) {
    std::vector<double> widths = c.widths;
    captionlayer::evenBoxWidths(widths, captionlayer::widthTolerance(kW));
    EXPECT_EQ(widths, c.evened) << ::testing::PrintToString(c.widths);
  }
}

TEST_F(CaptionLayerTest, OverLongLinesAndTheirCountsShowInTheIssueColour) {
  settings->setMaxCharactersPerLine(20);
  const QBCaptionPagePtr p = page(0, 50, {QStringLiteral("A line well over the limit"), QStringLiteral("Short one")}, 1);
  const captionlayer::PageGeometry g = geometry(p);
  const QImage counted = draw(QBCaptionLayerDisplayModePageWithCounts, p);

  const QColor issueBox = at(counted, g.boxes[0].center().x(), g.boxes[0].y() + 2);
  const QColor plainBox = at(counted, g.boxes[1].x() + 1, g.boxes[1].y() + 2);
  EXPECT_GT(issueBox.red(), issueBox.blue() + 30) << "over-long line's box";
  EXPECT_NEAR(plainBox.red(), plainBox.blue(), 2) << "ordinary box stays black";

  // Counts: a white panel at each edge; the over-long line's numbers in the issue colour, the
  // other line's in black.
  const QColor issue = captionstyle::issueTintColor();
  const auto isIssue = [&](QColor c) { return c.red() > 200 && c.green() < 150 && std::abs(c.blue() - issue.blue()) < 60; };
  const auto isBlack = [](QColor c) { return c.alpha() > 200 && c.red() < 60 && c.green() < 60 && c.blue() < 60; };
  const QRectF leftRow0(0, g.boxes[0].y(), 60, g.boxes[0].height());
  const QRectF leftRow1(0, g.boxes[1].y(), 60, g.boxes[1].height());
  const QRectF rightRow0(kW - 60, g.boxes[0].y(), 60, g.boxes[0].height());
  EXPECT_TRUE(anyPixel(counted, leftRow0, isIssue));
  EXPECT_TRUE(anyPixel(counted, rightRow0, isIssue));
  EXPECT_FALSE(anyPixel(counted, leftRow1, isIssue));
  EXPECT_TRUE(anyPixel(counted, leftRow1, isBlack));

  // The remainder is never below 0.
  struct Case {
    int64_t limit, length, remaining;
  } cases[] = {{42, 30, 12}, {42, 42, 0}, {20, 26, 0}, {42, 41, 1}};
  for (const Case& c : cases) EXPECT_EQ(captionlayer::remainingCharacters(c.limit, c.length), c.remaining);

  // Without counts (mode 0) the edges stay clear.
  const QImage plain = draw(QBCaptionLayerDisplayModePage, p);
  EXPECT_FALSE(anyPixel(plain, leftRow0, [](QColor c) { return c.alpha() > 0; }));
}

TEST_F(CaptionLayerTest, NoCountsWithoutALineLimit) {
  const QBCaptionPagePtr p = page(0, 50, {QStringLiteral("Counted line")}, 1);
  const captionlayer::PageGeometry g = geometry(p);
  const QRectF leftEdge(0, g.boxes[0].y(), 20, g.boxes[0].height());
  const auto panel = [](QColor c) { return c.alpha() > 150 && c.red() > 200; };
  EXPECT_TRUE(anyPixel(draw(QBCaptionLayerDisplayModePageWithCounts, p), leftEdge, panel));
  settings->setMaxCharactersPerLine(0);
  EXPECT_FALSE(anyPixel(draw(QBCaptionLayerDisplayModePageWithCounts, p), leftEdge, panel));
}

TEST_F(CaptionLayerTest, DualPreviewShowsTheHalfOfTheFrameWhereEachPageSits) {
  // A frame of four bands, top to bottom: red, green, blue, yellow.
  QImage frame(int(kW), int(kH), QImage::Format_RGB32);
  const QColor bands[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
  for (int i = 0; i < 4; ++i) QPainter(&frame).fillRect(QRectF(0, i * kH / 4, kW, kH / 4), bands[i]);
  layer().setDisplayMode(QBCaptionLayerDisplayModeDualPreview);
  layer().setTopPreviewImage(frame);
  layer().setBottomPreviewImage(frame);

  // Row 10 (y-down) is near the top of the upper half; row 280 near the top of the lower half.
  struct Case {
    int32_t position;
    QColor upperHalf;  // at row 10, with the page in the top half
    QColor lowerHalf;  // at row 280, with the page in the bottom half
  } cases[] = {
      {1, Qt::blue, Qt::blue},    // bottom row: the frame's lower half
      {21, Qt::red, Qt::red},     // top row: its upper half
      {11, Qt::green, Qt::green}, // middle row: from a quarter to three quarters
  };
  for (const Case& c : cases) {
    layer().setTopPreviewCaptionPage(page(0, 50, {QStringLiteral("Before the seam")}, c.position));
    layer().setBottomPreviewCaptionPage(page(50, 90, {QStringLiteral("After the seam")}, c.position));
    const QImage image = drawLayer();
    EXPECT_EQ(image.pixelColor(5, 10), c.upperHalf) << c.position;
    EXPECT_EQ(image.pixelColor(5, 280), c.lowerHalf) << c.position;
    // The 4-point black bar between the halves.
    for (int row : {268, 271}) EXPECT_EQ(image.pixelColor(5, row), QColor(Qt::black)) << c.position;
    EXPECT_NE(image.pixelColor(5, 266), QColor(Qt::black));
  }

  // The block rectangles, in layer coordinates: a bottom-row page sits 54 above its half's bottom.
  const QBCaptionPagePtr top = page(0, 50, {QStringLiteral("Before the seam"), QStringLiteral("two lines")}, 1);
  const QBCaptionPagePtr bottom = page(50, 90, {QStringLiteral("After the seam")}, 1);
  layer().setTopPreviewCaptionPage(top);
  layer().setBottomPreviewCaptionPage(bottom);
  layer().setTopPreviewImage(QImage());
  layer().setBottomPreviewImage(QImage());
  const QImage black = drawLayer();
  EXPECT_EQ(black.pixelColor(5, 10), QColor(Qt::black));
  EXPECT_EQ(black.pixelColor(5, 530), QColor(Qt::black));
  EXPECT_EQ(layer().topPreviewCaptionBlockRect().y(), 270 + 54);
  EXPECT_EQ(layer().topPreviewCaptionBlockRect(), geometry(top).blockRect().translated(0, 270));
  EXPECT_EQ(layer().bottomPreviewCaptionBlockRect(), geometry(bottom).blockRect());
  // The counts are shown in both halves.
  EXPECT_GT(black.pixelColor(3, int(kH - 1 - layer().topPreviewCaptionBlockRect().center().y())).red(), 150);

  // A missing preview page draws nothing and keeps the last rectangles.
  const QRectF kept = layer().topPreviewCaptionBlockRect();
  layer().setBottomPreviewCaptionPage(nullptr);
  const QImage none = drawLayer();
  EXPECT_EQ(none.pixelColor(5, 10).alpha(), 0);
  EXPECT_EQ(layer().topPreviewCaptionBlockRect(), kept);
}

TEST_F(CaptionLayerTest, OpenCaptionsAreDrawnOnlyInTheDualPreviewByTheirRenderer) {
  FakeOpenRenderer renderer;
  manager->setOpenLayoutEngine(&renderer);
  file->setCaptionType(QStringLiteral("open"));
  const QBCaptionPagePtr p = page(0, 50, {QStringLiteral("Burned in")}, 1);

  for (int64_t mode : {QBCaptionLayerDisplayModePage, QBCaptionLayerDisplayModePageWithCounts}) {
    const QImage image = draw(mode, p);
    EXPECT_EQ(image.pixelColor(200, int(kH - 80)).alpha(), 0) << mode;
  }
  EXPECT_EQ(renderer.renders, 0);

  layer().setDisplayMode(QBCaptionLayerDisplayModeDualPreview);
  layer().setContentsScale(0.5);
  layer().setTopPreviewCaptionPage(p);
  layer().setBottomPreviewCaptionPage(p);
  const QImage image = drawLayer();
  EXPECT_EQ(renderer.renders, 2);
  EXPECT_EQ(renderer.lastSize, QSizeF(kW, kH));
  EXPECT_EQ(renderer.lastScale, 1.0);  // at least 1
  EXPECT_EQ(layer().bottomPreviewCaptionBlockRect(), QRectF(100, 60, 200, 40));
  EXPECT_EQ(layer().topPreviewCaptionBlockRect(), QRectF(100, 60 + 270, 200, 40));
  EXPECT_EQ(image.pixelColor(200, int(kH - 80)), QColor(Qt::red));
}

TEST_F(CaptionLayerTest, DisplayDrawsTheContentsAtTheFramesSize) {
  EXPECT_TRUE(layer().isHidden());
  EXPECT_EQ(layer().displayMode(), QBCaptionLayerDisplayModePage);
  EXPECT_TRUE(layer().topPreviewCaptionBlockRect().isNull());

  // Without a page of its own the layer draws the manager's current page.
  manager->setCurrentCaptionPage(page(0, 50, {QStringLiteral("Current page")}));
  layer().setFrame(QRectF(0, 0, kW, kH));
  layer().setContentsScale(2);
  layer().setNeedsDisplay();
  layer().displayIfNeeded();
  layer().displayIfNeeded();
  EXPECT_EQ(layer().displayCount(), 1);
  EXPECT_EQ(layer().contents().size(), QSize(1920, 1080));
  EXPECT_EQ(layer().singleCaptionPageToDraw(), manager->currentCaptionPage());
  const QRectF box = geometry(manager->currentCaptionPage()).boxes[0];
  EXPECT_GT(layer().contents().pixelColor(int(box.center().x() * 2), int((kH - box.y() - 2) * 2)).alpha(), 100);
}
