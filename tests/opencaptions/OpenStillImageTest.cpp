// The still image of a page at rest, drawn at a pixel scale over a frame given in points.
#include "OpenTypesettingFixture.h"

namespace {

// The rectangle of pixels of a top-down image with any alpha, in y-up pixel coordinates.
QRectF drawnRectYUp(const QImage& image) {
  QRect r;
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(row[x]) > 0) r = r.united(QRect(x, image.height() - 1 - y, 1, 1));
  }
  return r;
}

}  // namespace

using OpenStillImageTest = OpenTypesettingTest;

TEST_F(OpenStillImageTest, APointFrameIsDrawnAtItsPixelScaleWithTheBlockInPoints) {
  const QBCaptionPagePtr page = pageOf({{0, 1, 2}, {3, 4}});
  style->setShadowType(QBOpenCaptionShadowTypeNone);  // a soft shadow reaches beyond the block
  QRectF block(1, 2, 3, 4);
  const QImage image = QBOpenCaptionRenderer(engine()).newImageForCaptionPage(*page, *style, {640, 360}, 2, &block);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(1280, 720));
  const auto bake = QBOpenCaptionRenderer(engine()).bakeCaptionPage(*page, *style, {1280, 720});
  ASSERT_TRUE(bake);
  const QRectF pixels = QBOpenCaptionRenderer::blockRectForBake(*bake, *style);
  EXPECT_EQ(block, QRectF(pixels.x() / 2, pixels.y() / 2, pixels.width() / 2, pixels.height() / 2));
  // What is drawn lies within the block's pixels (antialiased edges may reach one pixel out).
  const QRectF drawn = drawnRectYUp(image);
  EXPECT_FALSE(drawn.isEmpty());
  EXPECT_TRUE(pixels.adjusted(-1, -1, 1, 1).contains(drawn));

  // The engine's entry draws the same picture with the file's template.
  QRectF fromEngine;
  EXPECT_EQ(side->newImageForCaptionPage(page, {640, 360}, 2, fromEngine), image);
  EXPECT_EQ(fromEngine, block);
}

TEST_F(OpenStillImageTest, NothingForAnEmptyFrameScaleOrPage) {
  const QBCaptionPagePtr page = pageOf({{0, 1}});
  const QBOpenCaptionRenderer renderer(engine());
  struct Case {
    QSizeF size;
    double scale;
    QBCaptionPagePtr page;
  } cases[] = {
      {{640, 360}, 0, page},
      {{0, 360}, 1, page},
      {{640, -1}, 1, page},
      {{640, 360}, 1, pageOf({})},
      {{10, 10}, 1, page},  // below one pixel of font
  };
  for (const Case& c : cases) {
    QRectF block(1, 1, 1, 1);
    EXPECT_TRUE(renderer.newImageForCaptionPage(*c.page, *style, c.size, c.scale, &block).isNull());
    EXPECT_TRUE(block.isNull());
  }
  // Halves round away from zero: 100.5 × 2 points at scale 1.5 → 151 × 3 pixels is too small to
  // bake, but 640.5 × 360.5 at 1 is 641 × 361.
  EXPECT_EQ(renderer.newImageForCaptionPage(*page, *style, {640.5, 360.5}, 1, nullptr).size(), QSize(641, 361));
}
