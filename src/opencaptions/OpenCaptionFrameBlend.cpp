/*
 * Lays a caption picture over 8-bit 4:2:0 planes, or stores it in 10-bit 4:4:4 planes with alpha.
 * Both ways start from topDownExtent, which turns the picture's y-up origin into top-down rows and
 * cuts the rectangle to the frame. Colours stay premultiplied: their terms are added as they are,
 * and when blending only the old sample and the fixed offset are weighted by opacity. write
 * replaces samples inside its extent and nothing else, so what an earlier picture left outside it
 * has to be removed with clear.
 */
#include "opencaptions/OpenCaptionFrameBlend.h"

#include <algorithm>
#include <cmath>

namespace OpenCaptionFrameBlend {

namespace {

// BT.709 luma and colour differences of an RGB triple (0 to 255 each), as fractions of 255.
constexpr double kKr = 0.2126, kKg = 0.7152, kKb = 0.0722;
// Each set of three sums to 0, so a grey of any brightness has no colour difference.
constexpr double kCbR = -0.114572, kCbG = -0.385428, kCbB = 0.5;
constexpr double kCrR = 0.5, kCrG = -0.454153, kCrB = -0.045847;

struct Premultiplied {
  double a, r, g, b;  // 0 to 255
};

// Reads the row as QRgb, so the image must hold 32-bit ARGB pixels and x and y must lie inside it.
inline Premultiplied pixelAt(const QImage& image, int x, int y) {
  const QRgb p = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
  return {double(qAlpha(p)), double(qRed(p)), double(qGreen(p)), double(qBlue(p))};
}

inline uint8_t clamp8(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }
inline uint16_t clamp10(double v) { return uint16_t(std::clamp(std::lround(v), 0L, 1023L)); }

// The stride counts bytes, so the step is made on a byte pointer; added to a uint16_t pointer it
// would go twice as far.
inline uint16_t* row16(uint16_t* plane, int stride, int y) {
  return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(plane) + size_t(y) * size_t(stride));
}

}  // namespace

// A picture 100 rows high with origin y 50 in a frame of 1080 starts at row 1080 - 150 = 930. A
// null picture, or one wholly outside the frame, gives an empty rectangle.
QRect topDownExtent(const QBOpenCaptionImage& image, int width, int height) {
  if (image.isNull()) return {};
  const QRect rect(image.origin.x(), height - (image.origin.y() + image.image.height()), image.image.width(),
                   image.image.height());
  return rect.intersected(QRect(0, 0, width, height));
}

void blendOver(const QBOpenCaptionImage& image, const Yuv420Planes& planes) {
  const QRect area = topDownExtent(image, planes.width, planes.height);
  if (area.isEmpty()) return;
  const QImage& src = image.image;
  // The picture's top before cutting, which may be negative: with top -10, frame row 0 reads
  // picture row 10.
  const int top = planes.height - (image.origin.y() + src.height());
  const int left = image.origin.x();
  // The picture's pixel under a frame pixel, or transparent outside it.
  const auto at = [&](int fx, int fy) -> Premultiplied {
    const int x = fx - left, y = fy - top;
    if (x < 0 || y < 0 || x >= src.width() || y >= src.height()) return {0, 0, 0, 0};
    return pixelAt(src, x, y);
  };
  for (int fy = area.top(); fy <= area.bottom(); ++fy) {
    uint8_t* yRow = planes.y + size_t(fy) * size_t(planes.yStride);
    const QRgb* line = reinterpret_cast<const QRgb*>(src.constScanLine(fy - top));
    for (int fx = area.left(); fx <= area.right(); ++fx) {
      const QRgb p = line[fx - left];
      const int a = qAlpha(p);
      if (a == 0) continue;
      const double alpha = a / 255.0;
      const double luma = kKr * qRed(p) + kKg * qGreen(p) + kKb * qBlue(p);
      // Video-range luma runs from 16 to 235. White at alpha 128 is stored as 128, so over black
      // (16) it gives 16 + 219 * 128 / 255, rounded to 126.
      yRow[fx] = clamp8(yRow[fx] * (1 - alpha) + 16 * alpha + 219.0 / 255.0 * luma);
    }
  }
  // Chroma: each sample covers a 2 × 2 block of frame pixels.
  const int cx0 = area.left() / 2, cx1 = area.right() / 2;
  const int cy0 = area.top() / 2, cy1 = area.bottom() / 2;
  // QRect's right() and bottom() are the last covered pixels, so both ends are included. An extent
  // starting at x = 3 begins with sample 1, whose pixel 2 lies outside the picture and counts as
  // transparent.
  for (int cy = cy0; cy <= cy1; ++cy) {
    uint8_t* uRow = planes.u + size_t(cy) * size_t(planes.uStride);
    uint8_t* vRow = planes.v + size_t(cy) * size_t(planes.vStride);
    for (int cx = cx0; cx <= cx1; ++cx) {
      Premultiplied sum{0, 0, 0, 0};
      int count = 0;
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const int fx = 2 * cx + dx, fy = 2 * cy + dy;
          // At an odd width or height the last block has fewer pixels, and the average is taken
          // over those that exist.
          if (fx >= planes.width || fy >= planes.height) continue;
          const Premultiplied p = at(fx, fy);
          sum.a += p.a, sum.r += p.r, sum.g += p.g, sum.b += p.b;
          ++count;
        }
      }
      if (sum.a == 0 || count == 0) continue;
      const double alpha = sum.a / count / 255.0;
      const double r = sum.r / count, g = sum.g / count, b = sum.b / count;
      // One opaque red pixel in a block of four has alpha 0.25 and mean red 63.75, so a neutral v
      // of 128 becomes 96 + 32 + 28 = 156.
      uRow[cx] = clamp8(uRow[cx] * (1 - alpha) + 128 * alpha + 224.0 / 255.0 * (kCbR * r + kCbG * g + kCbB * b));
      vRow[cx] = clamp8(vRow[cx] * (1 - alpha) + 128 * alpha + 224.0 / 255.0 * (kCrR * r + kCrG * g + kCrB * b));
    }
  }
}

void clear(const Yuva444Planes& planes, QRect rect) {
  const QRect area = rect.intersected(QRect(0, 0, planes.width, planes.height));
  if (area.isEmpty()) return;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    // The values write gives for a fully transparent pixel, so cleared and written areas agree.
    std::fill_n(row16(planes.y, planes.yStride, y) + area.left(), area.width(), uint16_t(64));
    std::fill_n(row16(planes.u, planes.uStride, y) + area.left(), area.width(), uint16_t(512));
    std::fill_n(row16(planes.v, planes.vStride, y) + area.left(), area.width(), uint16_t(512));
    std::fill_n(row16(planes.a, planes.aStride, y) + area.left(), area.width(), uint16_t(0));
  }
}

void write(const QBOpenCaptionImage& image, const Yuva444Planes& planes) {
  const QRect area = topDownExtent(image, planes.width, planes.height);
  if (area.isEmpty()) return;
  const QImage& src = image.image;
  const int top = planes.height - (image.origin.y() + src.height());
  const int left = image.origin.x();
  for (int fy = area.top(); fy <= area.bottom(); ++fy) {
    const QRgb* line = reinterpret_cast<const QRgb*>(src.constScanLine(fy - top));
    uint16_t* yRow = row16(planes.y, planes.yStride, fy);
    uint16_t* uRow = row16(planes.u, planes.uStride, fy);
    uint16_t* vRow = row16(planes.v, planes.vStride, fy);
    uint16_t* aRow = row16(planes.a, planes.aStride, fy);
    for (int fx = area.left(); fx <= area.right(); ++fx) {
      const QRgb p = line[fx - left];
      const double r = qRed(p), g = qGreen(p), b = qBlue(p);
      // The premultiplied colour is stored as it is: transparent black is (64, 512, 512, 0).
      yRow[fx] = clamp10(64 + 876.0 / 255.0 * (kKr * r + kKg * g + kKb * b));
      // The neutral value is 512 and the swing 448 either way: opaque pure blue gives u = 960.
      uRow[fx] = clamp10(512 + 896.0 / 255.0 * (kCbR * r + kCbG * g + kCbB * b));
      vRow[fx] = clamp10(512 + 896.0 / 255.0 * (kCrR * r + kCrG * g + kCrB * b));
      // Alpha uses the full range, unlike the colour planes: 255 becomes 1023 and 128 becomes 514.
      aRow[fx] = clamp10(qAlpha(p) * 1023.0 / 255.0);
    }
  }
}

}  // namespace OpenCaptionFrameBlend
