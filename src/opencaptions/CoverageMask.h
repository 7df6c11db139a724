#pragma once

#include <QImage>

#include <vector>

class QPainterPath;
class QTransform;

// An antialiased grey mask of filled outlines: each pixel holds the share of its area inside the
// outlines (signed areas accumulated along each row, as a scanline rasteriser does), under the
// path's fill rule.
//
// Baking draws a dozen word masks per page; the raster paint engine hands every large fill to a
// thread pool in small pieces, so waking its threads cost more than the drawing itself.
class CoverageMask {
 public:
  CoverageMask(int width, int height);

  // Adds the subpaths of `path` placed by `transform` (pixels, y down), each closed, curves
  // flattened to within a twentieth of a pixel. The last path's fill rule is the mask's.
  void addPath(const QPainterPath& path, const QTransform& transform);

  // The coverage, 0 outside to 255 fully inside, as a Format_Grayscale8 image.
  QImage toImage() const;
  // The coverage of this mask where `cut` does not cover: this · (1 − cut), for a ring around
  // glyphs with the glyphs themselves cleared. `cut` must have this mask's size.
  QImage toImageWithout(const QImage& cut) const;

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  void addLine(double x0, double y0, double x1, double y1);
  template <typename Store>
  QImage resolve(Store store) const;

  int width_;
  int height_;
  int stride_;  // width + 2: a segment's area spills at most two cells past its right end
  bool oddEven_ = false;
  std::vector<float> cells_;
};
