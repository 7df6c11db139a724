// The coverage masks of baked inks against the raster paint engine drawing the same outlines:
// curves, overlapping contours under both fill rules, outlines reaching past the mask, strokes and
// the ring left when the glyphs are cut out of their stroke.
#include "opencaptions/CoverageMask.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QImage paintedMask(const QPainterPath& path, QSize size) {
  QImage image(size, QImage::Format_Grayscale8);
  image.fill(0);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(path, Qt::white);
  return image;
}

QImage coverageOf(const QPainterPath& path, QSize size) {
  CoverageMask mask(size.width(), size.height());
  mask.addPath(path, QTransform());
  return mask.toImage();
}

struct Difference {
  int largest = 0;
  double mean = 0;
  int inkedPixels = 0;
};

Difference compare(const QImage& a, const QImage& b) {
  Difference d;
  double total = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const int delta = std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x]));
      d.largest = std::max(d.largest, delta);
      total += delta;
      if (a.constScanLine(y)[x] > 0) ++d.inkedPixels;
    }
  }
  d.mean = total / (a.width() * a.height());
  return d;
}

QPainterPath star(Qt::FillRule rule) {
  QPainterPath path;
  path.setFillRule(rule);
  const QPointF centre(60, 60);
  for (int i = 0; i < 5; ++i) {
    const double angle = i * 4 * M_PI / 5 - M_PI / 2;
    const QPointF p = centre + 50 * QPointF(std::cos(angle), std::sin(angle));
    if (i == 0) path.moveTo(p); else path.lineTo(p);
  }
  path.closeSubpath();
  return path;
}

QPainterPath text() {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  QFont font;
  font.setPixelSize(64);
  path.addText(6, 80, font, QStringLiteral("Ogre & gjq"));
  return path;
}

TEST(CoverageMaskTest, EachPixelHoldsTheExactAreaInsideStraightEdges) {
  const auto rect = [](QRectF r, Qt::FillRule rule = Qt::WindingFill) {
    QPainterPath path;
    path.setFillRule(rule);
    path.addRect(r);
    return path;
  };
  QPainterPath triangle;
  triangle.moveTo(0, 0);
  triangle.lineTo(8, 0);
  triangle.lineTo(0, 8);
  QPainterPath overlapping = rect({2, 2, 6, 6});
  overlapping.addRect(QRectF(5, 5, 6, 6));
  QPainterPath overlappingOddEven = overlapping;
  overlappingOddEven.setFillRule(Qt::OddEvenFill);
  // The second square drawn the other way round: under the non-zero rule their windings cancel.
  QPainterPath opposite = rect({2, 2, 6, 6});
  opposite.moveTo(5, 5);
  opposite.lineTo(5, 11);
  opposite.lineTo(11, 11);
  opposite.lineTo(11, 5);
  opposite.closeSubpath();

  struct Case {
    const char* name;
    QPainterPath path;
    QPoint pixel;
    int value;
  };
  const Case cases[] = {
      {"inside", rect({10.3, 5.6, 50, 50}), {30, 30}, 255},
      {"left edge, 0.7 inside", rect({10.3, 5.6, 50, 50}), {10, 20}, 179},
      {"corner, 0.7 × 0.4 inside", rect({10.3, 5.6, 50, 50}), {10, 5}, 71},
      {"right edge, 0.3 inside", rect({10.3, 5.6, 50, 50}), {60, 20}, 77},
      {"outside", rect({10.3, 5.6, 50, 50}), {61, 20}, 0},
      {"diagonal through the middle", triangle, {3, 4}, 128},
      {"under the diagonal", triangle, {2, 2}, 255},
      {"past the diagonal", triangle, {6, 6}, 0},
      {"begun left of the mask, 0.25 inside", rect({-5.5, -3, 8.75, 20}), {3, 4}, 64},
      {"begun left of the mask, whole pixel", rect({-5.5, -3, 8.75, 20}), {0, 0}, 255},
      {"ending below the mask", rect({4, 60, 4, 100}), {5, 63}, 255},
      {"a sliver a tenth of a pixel wide", rect({20.45, 2, 0.1, 10}), {20, 5}, 26},
      {"non-zero overlap", overlapping, {6, 6}, 255},
      {"odd-even overlap is a hole", overlappingOddEven, {6, 6}, 0},
      {"odd-even outside the overlap", overlappingOddEven, {3, 3}, 255},
      {"opposite windings cancel", opposite, {6, 6}, 0},
      {"opposite windings, one square", opposite, {9, 9}, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage image = coverageOf(c.path, {64, 64});
    EXPECT_NEAR(image.constScanLine(c.pixel.y())[c.pixel.x()], c.value, 1);
  }
}

TEST(CoverageMaskTest, CurvesAgreeWithTheRasterEngine) {
  QPainterPath ellipse;
  ellipse.addEllipse(QRectF(10.3, 12.7, 93.1, 61.9));
  const QPainterPath turnedStar = QTransform().rotate(17).map(star(Qt::WindingFill)).translated(30, -10);
  struct Case {
    const char* name;
    QPainterPath path;
  };
  const Case cases[] = {
      {"ellipse", ellipse},
      {"star, non-zero", star(Qt::WindingFill)},
      {"star, odd-even", star(Qt::OddEvenFill)},
      {"a turned star", turnedStar},
      {"glyphs", text()},
  };
  const QSize size(360, 120);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Difference d = compare(coverageOf(c.path, size), paintedMask(c.path, size));
    EXPECT_GT(d.inkedPixels, 0);
    // The engine places edges on a 1/256 grid and flattens curves more coarsely, so single
    // edge pixels differ by a few levels; a wrong rule, offset or unclosed outline differs by
    // hundreds over whole runs.
    EXPECT_LE(d.largest, 40);
    EXPECT_LT(d.mean, 0.6);
  }
  // The hole of the odd-even star is empty; the non-zero one is full there.
  EXPECT_EQ(qGray(coverageOf(star(Qt::OddEvenFill), size).pixel(60, 62)), 0);
  EXPECT_EQ(qGray(coverageOf(star(Qt::WindingFill), size).pixel(60, 62)), 255);
}

TEST(CoverageMaskTest, TheRingIsTheStrokeWithTheGlyphsCutOut) {
  const QSize size(380, 130);
  const QPainterPath glyphs = text().translated(4, 10);
  QPainterPathStroker stroker;
  stroker.setWidth(9);
  stroker.setJoinStyle(Qt::RoundJoin);
  stroker.setCapStyle(Qt::RoundCap);
  const QPainterPath stroke = stroker.createStroke(glyphs);

  // What painting the stroke white and then the glyphs black gives.
  QImage expected(size, QImage::Format_Grayscale8);
  expected.fill(0);
  {
    QPainter painter(&expected);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(stroke, Qt::white);
    painter.fillPath(glyphs, Qt::black);
  }
  const QImage face = coverageOf(glyphs, size);
  CoverageMask ring(size.width(), size.height());
  ring.addPath(stroke, QTransform());
  const QImage outline = ring.toImageWithout(face);
  const Difference d = compare(outline, expected);
  EXPECT_LE(d.largest, 40);
  EXPECT_LT(d.mean, 0.6);
  // Inside a glyph's stem nothing of the ring is left.
  int insideInked = 0;
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      if (face.constScanLine(y)[x] == 255 && outline.constScanLine(y)[x] != 0) ++insideInked;
  EXPECT_EQ(insideInked, 0);
}

TEST(CoverageMaskTest, EmptyAndDegenerateInputsDrawNothing) {
  CoverageMask none(0, 0);
  none.addPath(star(Qt::WindingFill), QTransform());
  EXPECT_TRUE(none.toImage().isNull());

  QPainterPath flat;
  flat.moveTo(10, 10);
  flat.lineTo(50, 10);  // no height: covers nothing
  QPainterPath thereAndBack;  // a closed outline enclosing no area
  thereAndBack.moveTo(10, 10);
  thereAndBack.lineTo(30, 40);
  for (const QPainterPath& path : {flat, thereAndBack}) {
    const QImage image = coverageOf(path, {64, 64});
    ASSERT_FALSE(image.isNull());
    int inked = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) inked += image.constScanLine(y)[x] != 0;
    EXPECT_EQ(inked, 0);
  }
}

}  // namespace
