#include "opencaptions/CoverageMask.h"

#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// How far a flattened curve may stray from the true one, in pixels: well under what 8-bit
// coverage can show at an edge.
constexpr double kFlatness = 0.05;
constexpr int kMaxCurveSegments = 1024;

}  // namespace

CoverageMask::CoverageMask(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      stride_(width_ + 2),
      cells_(size_t(stride_) * size_t(height_), 0.0f) {}

// The signed area the segment adds to each cell it crosses, row by row: a pixel's coverage is
// then the running sum of its row's cells up to it. Cells left of the mask take their segments'
// whole area in its first column and cells right of it fall outside every sum, so outlines
// reaching past the edges still cover what lies inside.
void CoverageMask::addLine(double x0, double y0, double x1, double y1) {
  if (y0 == y1 || !std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  double dir = 1;
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    dir = -1;
  }
  if (y1 <= 0 || y0 >= height_) return;
  const double dxdy = (x1 - x0) / (y1 - y0);
  const double top = std::max(y0, 0.0);
  double x = x0 + (top - y0) * dxdy;
  const int rowEnd = std::min(height_, int(std::ceil(y1)));
  const double w = width_;
  for (int row = int(top); row < rowEnd; ++row) {
    const double dy = std::min(double(row + 1), y1) - std::max(double(row), y0);
    const double xNext = x + dxdy * dy;
    const double d = dy * dir;
    float* cells = cells_.data() + size_t(row) * size_t(stride_);
    const double a = std::clamp(std::min(x, xNext), 0.0, w);
    const double b = std::clamp(std::max(x, xNext), 0.0, w);
    const double aFloor = std::floor(a);
    const int ai = int(aFloor);
    const double bCeil = std::ceil(b);
    const int bi = int(bCeil);
    if (bi <= ai + 1) {
      // Within one pixel: its share is the part right of the segment's middle.
      const double mid = 0.5 * (a + b) - aFloor;
      cells[ai] += float(d - d * mid);
      cells[ai + 1] += float(d * mid);
    } else {
      const double s = 1.0 / (b - a);
      const double aFrac = a - aFloor;
      const double first = 0.5 * s * (1 - aFrac) * (1 - aFrac);
      const double bFrac = b - bCeil + 1;
      const double last = 0.5 * s * bFrac * bFrac;
      cells[ai] += float(d * first);
      if (bi == ai + 2) {
        cells[ai + 1] += float(d * (1 - first - last));
      } else {
        const double second = s * (1.5 - aFrac);
        cells[ai + 1] += float(d * (second - first));
        for (int i = ai + 2; i < bi - 1; ++i) cells[i] += float(d * s);
        const double beforeLast = second + (bi - ai - 3) * s;
        cells[bi - 1] += float(d * (1 - beforeLast - last));
      }
      cells[bi] += float(d * last);
    }
    x = xNext;
  }
}

void CoverageMask::addPath(const QPainterPath& path, const QTransform& transform) {
  oddEven_ = path.fillRule() == Qt::OddEvenFill;
  QPointF start;
  QPointF current;
  bool open = false;
  const auto closeSubpath = [&] {
    if (open && current != start) addLine(current.x(), current.y(), start.x(), start.y());
    open = false;
  };
  const auto lineTo = [&](QPointF p) {
    addLine(current.x(), current.y(), p.x(), p.y());
    current = p;
  };
  const int count = path.elementCount();
  for (int i = 0; i < count; ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    const QPointF p = transform.map(QPointF(e.x, e.y));
    if (e.type == QPainterPath::MoveToElement) {
      closeSubpath();
      start = current = p;
      open = true;
    } else if (e.type == QPainterPath::LineToElement) {
      lineTo(p);
    } else if (e.type == QPainterPath::CurveToElement && i + 2 < count) {
      const QPointF p0 = current;
      const QPointF c1 = p;
      const QPointF c2 = transform.map(QPointF(path.elementAt(i + 1).x, path.elementAt(i + 1).y));
      const QPointF p3 = transform.map(QPointF(path.elementAt(i + 2).x, path.elementAt(i + 2).y));
      i += 2;
      // A uniform split of a cubic strays from it by at most 3/4 of its largest second
      // difference over the square of the number of pieces.
      const QPointF d1 = p0 - 2 * c1 + c2;
      const QPointF d2 = c1 - 2 * c2 + p3;
      const double dd = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y()));
      const int n = std::clamp(int(std::ceil(std::sqrt(0.75 * dd / kFlatness))), 1, kMaxCurveSegments);
      for (int k = 1; k < n; ++k) {
        const double t = double(k) / n;
        const double u = 1 - t;
        lineTo(u * u * u * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p3);
      }
      lineTo(p3);
    }
  }
  closeSubpath();
}

template <typename Store>
QImage CoverageMask::resolve(Store store) const {
  QImage image(width_, height_, QImage::Format_Grayscale8);
  if (image.isNull()) return image;
  for (int row = 0; row < height_; ++row) {
    const float* cells = cells_.data() + size_t(row) * size_t(stride_);
    uchar* out = image.scanLine(row);
    float sum = 0;
    for (int x = 0; x < width_; ++x) {
      sum += cells[x];
      float c = std::fabs(sum);
      if (oddEven_) {
        c = std::fmod(c, 2.0f);
        if (c > 1) c = 2 - c;
      } else if (c > 1) {
        c = 1;
      }
      out[x] = store(row, x, c);
    }
  }
  return image;
}

QImage CoverageMask::toImage() const {
  return resolve([](int, int, float c) { return uchar(c * 255 + 0.5f); });
}

QImage CoverageMask::toImageWithout(const QImage& cut) const {
  if (cut.size() != QSize(width_, height_) || cut.format() != QImage::Format_Grayscale8) return toImage();
  return resolve([&cut](int row, int x, float c) {
    return uchar(c * float(255 - cut.constScanLine(row)[x]) + 0.5f);
  });
}
