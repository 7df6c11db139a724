#include "opencaptions/OpenCaptionPixels.h"

#include <QColor>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numbers>
#include <optional>

namespace openCaptionPixels {

namespace {

constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;

// Where the top-left pixel of `piece` lies inside an image placed over `extent` (both y up).
QPoint placeIn(QRect piece, QRect extent) {
  return {piece.x() - extent.x(), extent.y() + extent.height() - (piece.y() + piece.height())};
}
QPoint placeIn(const QBOpenCaptionImage& image, QRect extent) { return placeIn(image.extent(), extent); }

// Pixel buffers kept for reuse. A frame makes a dozen images of up to a few megabytes and drops
// them at once; fresh ones would come from the system each time, page by page, and go back to it
// on release. Buffers return here when their last image is gone, from whichever thread that is.
class BufferPool {
 public:
  // Never destroyed: images may outlive static destruction and still hand their buffers back.
  static BufferPool& shared() {
    static BufferPool* pool = new BufferPool;
    return *pool;
  }

  // An image of `size` whose pixels are not yet set; null when the memory cannot be had.
  QImage image(QSize size) {
    if (size.isEmpty() || size.width() > (1 << 20) || size.height() > (1 << 20)) return {};
    const size_t rowBytes = size_t(size.width()) * 4;
    const size_t bytes = rowBytes * size_t(size.height());
    // Small buffers come quickly from the heap; only large ones, which the system maps afresh
    // each time, are worth keeping.
    if (bytes < kSmallestKept || bytes > kLargestKept) return QImage(size, kFormat);
    Header* buffer = take(bytes);
    if (!buffer) return {};
    return QImage(reinterpret_cast<uchar*>(buffer + 1), size.width(), size.height(), qsizetype(rowBytes), kFormat,
                  &BufferPool::release, buffer);
  }

 private:
  // Each buffer starts with its capacity, ahead of the pixels (kept 16-byte aligned).
  struct alignas(16) Header {
    size_t capacity;
  };
  static constexpr size_t kSmallestKept = size_t(64) << 10;
  static constexpr size_t kLargestKept = size_t(64) << 20;
  static constexpr size_t kMostKeptBytes = size_t(128) << 20;
  static constexpr size_t kMostKeptBuffers = 32;

  Header* take(size_t bytes) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      // The smallest kept buffer that fits, unless it is more than twice as large as needed.
      size_t best = free_.size();
      for (size_t i = 0; i < free_.size(); ++i) {
        const size_t c = free_[i]->capacity;
        if (c >= bytes && c <= 2 * bytes + 4096 && (best == free_.size() || c < free_[best]->capacity)) best = i;
      }
      if (best < free_.size()) {
        Header* h = free_[best];
        free_[best] = free_.back();
        free_.pop_back();
        keptBytes_ -= h->capacity;
        return h;
      }
    }
    auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + bytes));
    if (h) h->capacity = bytes;
    return h;
  }

  static void release(void* info) {
    auto* h = static_cast<Header*>(info);
    BufferPool& pool = shared();
    {
      const std::lock_guard<std::mutex> lock(pool.mutex_);
      if (pool.keptBytes_ + h->capacity <= kMostKeptBytes && pool.free_.size() < kMostKeptBuffers) {
        pool.free_.push_back(h);
        pool.keptBytes_ += h->capacity;
        return;
      }
    }
    std::free(h);
  }

  std::mutex mutex_;
  std::vector<Header*> free_;
  size_t keptBytes_ = 0;
};

// A new image whose pixels the caller sets, from the pool.
QImage newImage(QSize size) { return BufferPool::shared().image(size); }

// A copy of `image` in a pooled buffer.
QImage pooledCopy(const QImage& image) {
  if (image.format() != kFormat) return image.copy();
  QImage out = newImage(image.size());
  if (out.isNull()) return out;
  const size_t rowBytes = size_t(image.width()) * 4;
  for (int y = 0; y < image.height(); ++y) std::memcpy(out.scanLine(y), image.constScanLine(y), rowBytes);
  return out;
}

uint8_t toByte(double value) { return uint8_t(std::clamp(std::lround(value), 0L, 255L)); }

// A colour premultiplied by its alpha and `coverage`, as a pixel.
QRgb premultiplied(const QBColor& c, double coverage) {
  const double a = std::clamp(c.alpha, 0.0, 1.0) * coverage;
  return qRgba(toByte(std::clamp(c.red, 0.0, 1.0) * a * 255), toByte(std::clamp(c.green, 0.0, 1.0) * a * 255),
               toByte(std::clamp(c.blue, 0.0, 1.0) * a * 255), toByte(a * 255));
}

QBColor mix(const QBColor& from, const QBColor& to, double u) {
  return {from.red + (to.red - from.red) * u, from.green + (to.green - from.green) * u,
          from.blue + (to.blue - from.blue) * u, from.alpha + (to.alpha - from.alpha) * u};
}

// Four premultiplied channels in floats, the image's rows top-down.
struct FloatImage {
  int width = 0;
  int height = 0;
  std::vector<float> values;

  explicit FloatImage(const QImage& image) : width(image.width()), height(image.height()) {
    values.resize(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
      const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      float* out = &values[size_t(y) * size_t(width) * 4];
      for (int x = 0; x < width; ++x) {
        out[4 * x] = float(qRed(row[x]));
        out[4 * x + 1] = float(qGreen(row[x]));
        out[4 * x + 2] = float(qBlue(row[x]));
        out[4 * x + 3] = float(qAlpha(row[x]));
      }
    }
  }
  const float* at(int x, int y) const { return &values[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// Rounds a float pixel once, keeping colour within alpha.
QRgb roundPixel(const float* v) {
  const int a = int(std::clamp(std::lround(v[3]), 0L, 255L));
  const auto channel = [a](float c) { return int(std::clamp(std::lround(c), 0L, long(a))); };
  return qRgba(channel(v[0]), channel(v[1]), channel(v[2]), a);
}

// `image` convolved along the unit direction (dx, dy) (y up) with `weights`, centred: tap t
// reads the point t pixels back along the direction. The extent grows by what the taps reach.
QBOpenCaptionImage convolveAlong(const QBOpenCaptionImage& image, double dx, double dy,
                                 const std::vector<float>& weights) {
  if (image.isNull() || weights.size() < 2) return image;
  const int reach = int(weights.size() / 2);
  const int growX = int(std::ceil(std::abs(dx) * reach - 1e-9));
  const int growY = int(std::ceil(std::abs(dy) * reach - 1e-9));
  const QRect in = image.extent();
  const QRect outExtent = in.adjusted(-growX, -growY, growX, growY);
  QBOpenCaptionImage out = blank(outExtent);
  if (out.isNull()) return image;
  const FloatImage source(image.image);
  const int w = source.width;
  const int h = source.height;
  // The direction in image columns and rows (rows grow downward).
  const double cx = dx;
  const double cy = -dy;
  const bool horizontal = std::abs(cy) < 1e-9 && std::abs(std::abs(cx) - 1) < 1e-9;
  const bool vertical = std::abs(cx) < 1e-9 && std::abs(std::abs(cy) - 1) < 1e-9;
  const int stepX = horizontal ? (cx > 0 ? 1 : -1) : 0;
  const int stepY = vertical ? (cy > 0 ? 1 : -1) : 0;
  const int outW = outExtent.width();
  const int outH = outExtent.height();
  float acc[4];
  for (int oy = 0; oy < outH; ++oy) {
    QRgb* row = reinterpret_cast<QRgb*>(out.image.scanLine(oy));
    // Output pixel (ox, oy) is input pixel (ox - growX, oy - growY).
    for (int ox = 0; ox < outW; ++ox) {
      acc[0] = acc[1] = acc[2] = acc[3] = 0;
      const int ix = ox - growX;
      const int iy = oy - growY;
      if (horizontal || vertical) {
        for (int t = -reach; t <= reach; ++t) {
          const int sx = ix - t * stepX;
          const int sy = iy - t * stepY;
          if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
          const float* p = source.at(sx, sy);
          const float k = weights[size_t(t + reach)];
          acc[0] += k * p[0];
          acc[1] += k * p[1];
          acc[2] += k * p[2];
          acc[3] += k * p[3];
        }
      } else {
        for (int t = -reach; t <= reach; ++t) {
          const double fx = ix - t * cx;
          const double fy = iy - t * cy;
          const int x0 = int(std::floor(fx));
          const int y0 = int(std::floor(fy));
          const float ux = float(fx - x0);
          const float uy = float(fy - y0);
          const float k = weights[size_t(t + reach)];
          const float corner[4] = {(1 - ux) * (1 - uy) * k, ux * (1 - uy) * k, (1 - ux) * uy * k, ux * uy * k};
          for (int c = 0; c < 4; ++c) {
            const int sx = x0 + (c & 1);
            const int sy = y0 + (c >> 1);
            if (sx < 0 || sy < 0 || sx >= w || sy >= h || corner[c] == 0) continue;
            const float* p = source.at(sx, sy);
            acc[0] += corner[c] * p[0];
            acc[1] += corner[c] * p[1];
            acc[2] += corner[c] * p[2];
            acc[3] += corner[c] * p[3];
          }
        }
      }
      row[ox] = roundPixel(acc);
    }
  }
  return out;
}

// The four channels of a pixel in an integer accumulator.
struct Sum {
  int32_t c[4] = {0, 0, 0, 0};
  void add(QRgb p) {
    c[0] += qRed(p);
    c[1] += qGreen(p);
    c[2] += qBlue(p);
    c[3] += qAlpha(p);
  }
  void remove(QRgb p) {
    c[0] -= qRed(p);
    c[1] -= qGreen(p);
    c[2] -= qBlue(p);
    c[3] -= qAlpha(p);
  }
  // The sums over n pixels, rounded: `scale` is 2^24 / n, so a product and a shift stand in for
  // four divisions.
  QRgb mean(int64_t scale) const {
    constexpr int64_t kHalf = int64_t(1) << 23;
    return qRgba(int((c[0] * scale + kHalf) >> 24), int((c[1] * scale + kHalf) >> 24),
                 int((c[2] * scale + kHalf) >> 24), int((c[3] * scale + kHalf) >> 24));
  }
};

int64_t meanScale(int n) { return ((int64_t(1) << 24) + n / 2) / n; }

// Equal weights over `reach` pixels each way along x (or y), as a running sum: the cost does not
// grow with the reach.
QBOpenCaptionImage boxAlongAxis(const QBOpenCaptionImage& image, bool vertical, int reach) {
  const QRect in = image.extent();
  const QRect outExtent = vertical ? in.adjusted(0, -reach, 0, reach) : in.adjusted(-reach, 0, reach, 0);
  QBOpenCaptionImage out = blank(outExtent);
  if (out.isNull()) return image;
  const int n = 2 * reach + 1;
  const int64_t scale = meanScale(n);
  const int w = in.width();
  const int h = in.height();
  if (!vertical) {
    for (int y = 0; y < h; ++y) {
      const QRgb* src = reinterpret_cast<const QRgb*>(image.image.constScanLine(y));
      QRgb* dst = reinterpret_cast<QRgb*>(out.image.scanLine(y));
      Sum sum;
      // Output column o averages input columns o - 2 reach ... o.
      for (int o = 0; o < outExtent.width(); ++o) {
        if (o < w) sum.add(src[o]);
        const int leaving = o - n;
        if (leaving >= 0 && leaving < w) sum.remove(src[leaving]);
        dst[o] = sum.mean(scale);
      }
    }
    return out;
  }
  std::vector<Sum> sums(static_cast<size_t>(w));
  for (int o = 0; o < outExtent.height(); ++o) {
    if (o < h) {
      const QRgb* src = reinterpret_cast<const QRgb*>(image.image.constScanLine(o));
      for (int x = 0; x < w; ++x) sums[size_t(x)].add(src[x]);
    }
    const int leaving = o - n;
    if (leaving >= 0 && leaving < h) {
      const QRgb* src = reinterpret_cast<const QRgb*>(image.image.constScanLine(leaving));
      for (int x = 0; x < w; ++x) sums[size_t(x)].remove(src[x]);
    }
    QRgb* dst = reinterpret_cast<QRgb*>(out.image.scanLine(o));
    for (int x = 0; x < w; ++x) dst[x] = sums[size_t(x)].mean(scale);
  }
  return out;
}

// Along x or y exactly (either sign): which one, or neither.
std::optional<bool> axisOf(double dx, double dy) {
  if (std::abs(dy) < 1e-9 && std::abs(std::abs(dx) - 1) < 1e-9) return false;
  if (std::abs(dx) < 1e-9 && std::abs(std::abs(dy) - 1) < 1e-9) return true;
  return std::nullopt;
}

// `src` laid over `dst`, both premultiplied: each channel src + dst · (255 − src alpha) / 255,
// rounded. Two channels share one multiply (each lane stays under 2^16). A valid premultiplied
// pixel never has a channel above its alpha, so no channel's sum passes 255.
inline uint32_t sourceOver(uint32_t src, uint32_t dst) {
  const uint32_t k = 255 - (src >> 24);
  uint32_t rb = (dst & 0x00ff00ffu) * k + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
  uint32_t ag = ((dst >> 8) & 0x00ff00ffu) * k + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00ff00ffu)) & 0xff00ff00u;
  return src + rb + ag;
}

// Caption layers are mostly clear or opaque (glyph interiors, pills): those pixels take no maths.
// Four pixels go at a time in vector lanes, each channel worked out as sourceOver() does it; four
// clear ones are skipped.
void overRow(QRgb* dst, const QRgb* src, int n) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi16(255);
  const __m128i half = _mm_set1_epi16(128);
  // Each channel d · k + 128, plus its own high byte, shifted down a byte: d · k / 255 rounded.
  const auto scaled = [&](__m128i d, __m128i k) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(d, k), half);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  };
  for (; x + 4 <= n; x += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xffff) continue;
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
    // 255 − the source alpha, in both 16-bit halves of each pixel's lane, then in all four of
    // its channels' lanes.
    const __m128i alpha = _mm_srli_epi32(s, 24);
    const __m128i k = _mm_sub_epi16(full, _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16)));
    const __m128i low = scaled(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(k, k));
    const __m128i high = scaled(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(k, k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_add_epi8(_mm_packus_epi16(low, high), s));
  }
#endif
  for (; x < n; ++x) {
    const uint32_t s = src[x];
    if (s == 0) continue;
    dst[x] = s >= 0xff000000u ? s : sourceOver(s, dst[x]);
  }
}

// Each byte of the two pixels added, held at 255.
void plusRow(QRgb* dst, const QRgb* src, int n) {
  auto* d = reinterpret_cast<uint8_t*>(dst);
  const auto* s = reinterpret_cast<const uint8_t*>(src);
  for (int i = 0; i < 4 * n; ++i) d[i] = uint8_t(std::min(255, int(d[i]) + int(s[i])));
}

// Lays `layer` over (or adds it to) the image `target` placed over `extent`, row by row over the
// pixels they share. Plain loops: a paint engine would hand large blends to its thread pool in
// small pieces, which costs more than the blend.
void blendInto(QImage& target, QRect extent, const QBOpenCaptionImage& layer, bool plus) {
  const QRect shared = extent.intersected(layer.extent());
  if (shared.isEmpty()) return;
  // Rows are stored top-down: the shared rectangle's top row in each image.
  const int targetTop = extent.y() + extent.height() - (shared.y() + shared.height());
  const int layerTop = layer.origin.y() + layer.image.height() - (shared.y() + shared.height());
  const int targetLeft = shared.x() - extent.x();
  const int layerLeft = shared.x() - layer.origin.x();
  for (int r = 0; r < shared.height(); ++r) {
    QRgb* dst = reinterpret_cast<QRgb*>(target.scanLine(targetTop + r)) + targetLeft;
    const QRgb* src = reinterpret_cast<const QRgb*>(layer.image.constScanLine(layerTop + r)) + layerLeft;
    if (plus) plusRow(dst, src, shared.width());
    else overRow(dst, src, shared.width());
  }
}

}  // namespace

QBOpenCaptionImage blank(QRect extent) {
  if (extent.isEmpty()) return {};
  QImage image = newImage(extent.size());
  if (image.isNull()) return {};
  image.fill(0);
  return {image, extent.topLeft()};
}

void Stack::add(const QBOpenCaptionImage& image, bool plus) {
  if (!image.isNull()) layers_.push_back({image, plus});
}

QBOpenCaptionImage Stack::flatten() const {
  if (layers_.empty()) return {};
  if (layers_.size() == 1) return layers_.front().image;
  QRect extent;
  for (const Layer& layer : layers_) extent = extent.united(layer.image.extent());
  // The first layer lands on transparent pixels, where laying over and adding both copy it; only
  // the pixels around it are cleared.
  const QBOpenCaptionImage& first = layers_.front().image;
  QImage image = newImage(extent.size());
  if (image.isNull()) return {};
  const QRect covered = extent.intersected(first.extent());
  const QPoint at = placeIn(covered, extent);
  const QPoint from = placeIn(covered, first.extent());
  const size_t width = size_t(extent.width());
  for (int r = 0; r < extent.height(); ++r) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(r));
    const int inFirst = r - at.y();
    if (inFirst < 0 || inFirst >= covered.height()) {
      std::fill_n(row, width, 0u);
      continue;
    }
    std::fill_n(row, size_t(at.x()), 0u);
    std::copy_n(reinterpret_cast<const QRgb*>(first.image.constScanLine(from.y() + inFirst)) + from.x(),
                covered.width(), row + at.x());
    std::fill(row + at.x() + covered.width(), row + width, 0u);
  }
  for (size_t i = 1; i < layers_.size(); ++i) blendInto(image, extent, layers_[i].image, layers_[i].plus);
  return {image, extent.topLeft()};
}

void Stack::blendOnto(QImage& frame, const QBOpenCaptionImage& picture) {
  blendInto(frame, QRect(QPoint(0, 0), frame.size()), picture, false);
}

QBOpenCaptionImage over(const QBOpenCaptionImage& top, const QBOpenCaptionImage& bottom) {
  Stack stack;
  stack.over(bottom);
  stack.over(top);
  return stack.flatten();
}

QBOpenCaptionImage plus(const QBOpenCaptionImage& top, const QBOpenCaptionImage& bottom) {
  Stack stack;
  stack.over(bottom);
  stack.plus(top);
  return stack.flatten();
}

QBOpenCaptionImage withOpacity(const QBOpenCaptionImage& image, double opacity) {
  if (image.isNull()) return image;
  QImage out = pooledCopy(image.image);
  if (out.isNull()) return {};
  const double o = std::max(0.0, opacity);
  if (o <= 1) {
    // Every channel scales alike: one table of the 256 rounded products.
    uint8_t scaled[256];
    for (int v = 0; v < 256; ++v) scaled[v] = toByte(v * o);
    const int bytesPerRow = 4 * out.width();
    for (int y = 0; y < out.height(); ++y) {
      auto* bytes = reinterpret_cast<uint8_t*>(out.scanLine(y));
      for (int i = 0; i < bytesPerRow; ++i) bytes[i] = scaled[bytes[i]];
    }
    return {out, image.origin};
  }
  const int width = out.width();
  for (int y = 0; y < out.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const int a = qAlpha(row[x]);
      if (a == 0) continue;
      // Above 1 the alpha grows and the colour with it, held within full alpha.
      const double grown = std::min(255.0, a * o);
      const double k = grown / a;
      row[x] = qRgba(toByte(qRed(row[x]) * k), toByte(qGreen(row[x]) * k), toByte(qBlue(row[x]) * k), toByte(grown));
    }
  }
  return {out, image.origin};
}

QBOpenCaptionImage sourceOut(const QBOpenCaptionImage& image, const QBOpenCaptionImage& shape) {
  if (image.isNull() || shape.isNull()) return image;
  const QRect common = image.extent().intersected(shape.extent());
  if (common.isEmpty()) return image;
  QImage out = pooledCopy(image.image);
  if (out.isNull()) return {};
  const QPoint inImage = placeIn(common, image.extent());
  const QPoint inShape = placeIn(common, shape.extent());
  for (int y = 0; y < common.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(inImage.y() + y)) + inImage.x();
    const QRgb* cut = reinterpret_cast<const QRgb*>(shape.image.constScanLine(inShape.y() + y)) + inShape.x();
    for (int x = 0; x < common.width(); ++x) {
      const double keep = (255 - qAlpha(cut[x])) / 255.0;
      if (keep >= 1) continue;
      row[x] = qRgba(toByte(qRed(row[x]) * keep), toByte(qGreen(row[x]) * keep), toByte(qBlue(row[x]) * keep),
                     toByte(qAlpha(row[x]) * keep));
    }
  }
  return {out, image.origin};
}

QBOpenCaptionImage transformed(const QBOpenCaptionImage& image, const QTransform& transform) {
  if (image.isNull() || transform.isIdentity()) return image;
  if (transform.type() == QTransform::TxTranslate) {
    const double dx = transform.dx();
    const double dy = transform.dy();
    if (std::abs(dx - std::round(dx)) < 1e-9 && std::abs(dy - std::round(dy)) < 1e-9)
      return {image.image, image.origin + QPoint(int(std::round(dx)), int(std::round(dy)))};
  }
  const QRect in = image.extent();
  const QRectF mapped = transform.mapRect(QRectF(in));
  const int left = int(std::floor(mapped.left() + 1e-6));
  const int bottom = int(std::floor(mapped.top() + 1e-6));
  const int right = int(std::ceil(mapped.right() - 1e-6));
  const int top = int(std::ceil(mapped.bottom() - 1e-6));
  const QRect outExtent(left, bottom, std::max(1, right - left), std::max(1, top - bottom));
  bool invertible = false;
  const QTransform back = transform.inverted(&invertible);
  if (!invertible) return {};
  QBOpenCaptionImage out = blank(outExtent);
  if (out.isNull()) return {};
  // Each output pixel's centre carried back into the source and sampled bilinearly (transparent
  // outside), in the source's columns and rows.
  const int w = in.width();
  const int h = in.height();
  const double rowsTop = in.y() + h;
  const uchar* bits = image.image.constBits();
  const qsizetype stride = image.image.bytesPerLine();
  const auto texel = [&](int x, int y) -> QRgb {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return reinterpret_cast<const QRgb*>(bits + y * stride)[x];
  };
  // Each channel Σ texel · weight, rounded at 2^16. Two channels share a 64-bit multiply, one in
  // each 32-bit half: a channel's sum is at most 255 · 2^16, so the halves never spill.
  const auto blend = [](QRgb t00, QRgb t10, QRgb t01, QRgb t11, uint32_t ax, uint32_t ay) -> QRgb {
    const uint64_t w00 = (256 - ax) * (256 - ay), w10 = ax * (256 - ay), w01 = (256 - ax) * ay, w11 = ax * ay;
    const auto evenChannels = [](QRgb t) { return uint64_t(t & 0xff) | (uint64_t((t >> 16) & 0xff) << 32); };
    const auto oddChannels = [](QRgb t) { return uint64_t((t >> 8) & 0xff) | (uint64_t(t >> 24) << 32); };
    constexpr uint64_t kHalf = (uint64_t(32768) << 32) | 32768;
    const uint64_t even =
        (evenChannels(t00) * w00 + evenChannels(t10) * w10 + evenChannels(t01) * w01 + evenChannels(t11) * w11 + kHalf) >> 16;
    const uint64_t odd =
        (oddChannels(t00) * w00 + oddChannels(t10) * w10 + oddChannels(t01) * w01 + oddChannels(t11) * w11 + kHalf) >> 16;
    return QRgb((even & 0xff) | ((odd & 0xff) << 8) | (((even >> 32) & 0xff) << 16) | (((odd >> 32) & 0xff) << 24));
  };
  // The four texels at (x0, y0) and below right of it; away from the edges without the checks.
  const auto sample = [&](int x0, int y0, uint32_t ax, uint32_t ay) -> QRgb {
    QRgb t00, t10, t01, t11;
    if (x0 >= 0 && y0 >= 0 && x0 + 1 < w && y0 + 1 < h) {
      const QRgb* upper = reinterpret_cast<const QRgb*>(bits + y0 * stride) + x0;
      const QRgb* lower = reinterpret_cast<const QRgb*>(bits + (y0 + 1) * stride) + x0;
      t00 = upper[0], t10 = upper[1], t01 = lower[0], t11 = lower[1];
    } else {
      t00 = texel(x0, y0), t10 = texel(x0 + 1, y0), t01 = texel(x0, y0 + 1), t11 = texel(x0 + 1, y0 + 1);
    }
    // Inside a flat fill (glyph interiors, pills) and in clear space the four are alike, and
    // their blend is any one of them.
    if (t00 == t10 && t00 == t01 && t00 == t11) return t00;
    return blend(t00, t10, t01, t11, ax, ay);
  };
  // floor() for the values sampled here (above -1, within an image), without the library call.
  const auto floorOf = [](double value) {
    const int i = int(value);
    return i > value ? i - 1 : i;
  };
  if (transform.type() == QTransform::TxTranslate) {
    // A move by a fraction of a pixel: the same four weights everywhere.
    const double u0 = outExtent.x() + 0.5 - transform.dx() - in.x() - 0.5;
    const double v0 = rowsTop - (outExtent.y() + outExtent.height() - 0.5 - transform.dy()) - 0.5;
    const int dx = int(std::floor(u0));
    const int dy = int(std::floor(v0));
    const uint32_t ax = uint32_t((u0 - dx) * 256 + 0.5);
    const uint32_t ay = uint32_t((v0 - dy) * 256 + 0.5);
    for (int r = 0; r < outExtent.height(); ++r) {
      QRgb* dst = reinterpret_cast<QRgb*>(out.image.scanLine(r));
      const int y0 = r + dy;
      if (y0 + 1 < 0 || y0 >= h) continue;
      for (int c = 0; c < outExtent.width(); ++c) dst[c] = sample(c + dx, y0, ax, ay);
    }
    return out;
  }
  // The map is affine: step along a row by the back map of one pixel to the right.
  const double stepU = back.m11();
  const double stepV = -back.m12();
  if (transform.type() == QTransform::TxScale) {
    // Scaled and moved: every row reads the same source columns with the same weights, so they
    // are found once, stepping exactly as the general loop below does.
    const int outW = outExtent.width();
    std::vector<int> columns(size_t(outW), 0);
    std::vector<uint32_t> weights(size_t(outW), 0);
    int first = outW;
    int last = -1;
    double u = back.map(QPointF(outExtent.x() + 0.5, 0)).x() - in.x() - 0.5 - stepU;
    for (int c = 0; c < outW; ++c) {
      u += stepU;
      if (u <= -1 || u >= w) continue;
      columns[size_t(c)] = floorOf(u);
      weights[size_t(c)] = uint32_t((u - columns[size_t(c)]) * 256 + 0.5);
      first = std::min(first, c);
      last = c;
    }
    for (int r = 0; r < outExtent.height() && first <= last; ++r) {
      const double fy = outExtent.y() + outExtent.height() - r - 0.5;
      const double v = rowsTop - back.map(QPointF(outExtent.x() + 0.5, fy)).y() - 0.5;
      if (v <= -1 || v >= h) continue;
      const int y0 = floorOf(v);
      const uint32_t ay = uint32_t((v - y0) * 256 + 0.5);
      QRgb* dst = reinterpret_cast<QRgb*>(out.image.scanLine(r));
      for (int c = first; c <= last; ++c) dst[c] = sample(columns[size_t(c)], y0, weights[size_t(c)], ay);
    }
    return out;
  }
  for (int r = 0; r < outExtent.height(); ++r) {
    QRgb* dst = reinterpret_cast<QRgb*>(out.image.scanLine(r));
    const double fy = outExtent.y() + outExtent.height() - r - 0.5;
    const QPointF start = back.map(QPointF(outExtent.x() + 0.5, fy));
    double u = start.x() - in.x() - 0.5 - stepU;
    double v = rowsTop - start.y() - 0.5 - stepV;
    for (int c = 0; c < outExtent.width(); ++c) {
      u += stepU;
      v += stepV;
      if (u <= -1 || v <= -1 || u >= w || v >= h) continue;
      const int x0 = floorOf(u);
      const int y0 = floorOf(v);
      const uint32_t ax = uint32_t((u - x0) * 256 + 0.5);
      const uint32_t ay = uint32_t((v - y0) * 256 + 0.5);
      dst[c] = sample(x0, y0, ax, ay);
    }
  }
  return out;
}

QBOpenCaptionImage cropped(const QBOpenCaptionImage& image, QRect rect) {
  if (image.isNull()) return image;
  const QRect extent = image.extent();
  const QRect kept = extent.intersected(rect);
  if (kept.isEmpty()) return {};
  if (kept == extent) return image;
  const QPoint at = placeIn(kept, extent);
  return {image.image.copy(QRect(at, kept.size())), kept.topLeft()};
}

QBOpenCaptionImage colorWithAlphaOf(const QBOpenCaptionImage& image, const QBColor& color) {
  if (image.isNull()) return image;
  QRgb shades[256];
  for (int v = 0; v < 256; ++v) shades[v] = v ? premultiplied(color, v / 255.0) : 0;
  QImage out = newImage(image.image.size());
  if (out.isNull()) return {};
  const int width = out.width();
  for (int y = 0; y < out.height(); ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(image.image.constScanLine(y));
    QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < width; ++x) row[x] = shades[qAlpha(in[x])];
  }
  return {out, image.origin};
}

namespace {

// One running box of 2 box + 1 rows down every column of a `width` × `height` plane: each output
// is the rounded mean of the input rows y - box ... y + box, transparent past the edges. A whole
// row goes at a time, so the loop runs across the columns in vector lanes (AVX2 where the
// processor has it). The mean is taken in floats: the window is odd, so a sum never lies halfway
// between two multiples of it, and for windows under 256 the float product is near enough to
// round exactly as sum · round(2^24 / n) + 2^23 >> 24 does in boxAlong().
__attribute__((target_clones("avx2", "default"))) void boxDownColumns(const uint8_t* __restrict src,
                                                                     uint8_t* __restrict dst, int width, int height,
                                                                     int box, uint32_t* __restrict sums,
                                                                     const uint8_t* __restrict zeros) {
  const size_t w = size_t(width);
  const float reciprocal = 1.0f / float(2 * box + 1);
  std::fill_n(sums, w, 0u);
  for (int y = 0; y < box && y < height; ++y) {
    const uint8_t* __restrict row = src + size_t(y) * w;
    for (size_t x = 0; x < w; ++x) sums[x] += row[x];
  }
  for (int y = 0; y < height; ++y) {
    const uint8_t* __restrict entering = y + box < height ? src + size_t(y + box) * w : zeros;
    const uint8_t* __restrict leaving = y - box - 1 >= 0 ? src + size_t(y - box - 1) * w : zeros;
    uint8_t* __restrict out = dst + size_t(y) * w;
    for (size_t x = 0; x < w; ++x) {
      const uint32_t sum = sums[x] + entering[x] - leaving[x];
      sums[x] = sum;
      out[x] = uint8_t(int32_t(float(int32_t(sum)) * reciprocal + 0.5f));
    }
  }
}

// Planes for the blurs, kept per thread between calls: fresh ones of a frame's size would come
// from the system page by page on every frame.
struct BlurPlanes {
  std::vector<uint8_t> a;
  std::vector<uint8_t> b;
  std::vector<uint32_t> sums;
  std::vector<uint8_t> zeros;

  // Room for planes of `size` bytes whose rows are at most `width` long; `a` is cleared.
  static BlurPlanes& forPlanes(size_t size, size_t width) {
    thread_local BlurPlanes planes;
    planes.a.assign(size, 0);
    planes.b.resize(size);
    planes.sums.resize(width);
    planes.zeros.assign(width, 0);
    return planes;
  }
  void boxDown(int width, int height, int box) {
    boxDownColumns(a.data(), b.data(), width, height, box, sums.data(), zeros.data());
    a.swap(b);
  }
};

// `passes` running boxes of 2 box + 1 rows down the columns of `image`, its extent grown by what
// they reach. Each byte of a premultiplied pixel is a channel of its own, so a row of w pixels is
// a row of 4 w independent columns and the passes take vector lanes across them.
QBOpenCaptionImage boxesDownColumns(const QBOpenCaptionImage& image, int box, int passes) {
  const int grow = box * passes;
  const QRect outExtent = image.extent().adjusted(0, -grow, 0, grow);
  const int width = 4 * outExtent.width();
  const int height = outExtent.height();
  QImage out = newImage(outExtent.size());
  if (out.isNull()) return {};
  BlurPlanes& planes = BlurPlanes::forPlanes(size_t(width) * size_t(height), size_t(width));
  for (int y = 0; y < image.image.height(); ++y)
    std::memcpy(&planes.a[size_t(y + grow) * size_t(width)], image.image.constScanLine(y), size_t(width));
  for (int pass = 0; pass < passes; ++pass) planes.boxDown(width, height, box);
  for (int y = 0; y < height; ++y)
    std::memcpy(out.scanLine(y), &planes.a[size_t(y) * size_t(width)], size_t(width));
  return {out, outExtent.topLeft()};
}

// The pixels of `image` with rows and columns swapped, in small tiles that stay in cache.
QImage transposedPixels(const QImage& image) {
  QImage out = newImage(QSize(image.height(), image.width()));
  if (out.isNull()) return out;
  uchar* bits = out.bits();
  const qsizetype stride = out.bytesPerLine();
  constexpr int kTile = 16;
  for (int y0 = 0; y0 < image.height(); y0 += kTile) {
    const int y1 = std::min(image.height(), y0 + kTile);
    for (int x0 = 0; x0 < image.width(); x0 += kTile) {
      const int x1 = std::min(image.width(), x0 + kTile);
      for (int y = y0; y < y1; ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = x0; x < x1; ++x) reinterpret_cast<QRgb*>(bits + x * stride)[y] = src[x];
      }
    }
  }
  return out;
}

// The running boxes of boxesDownColumns() along the rows instead: on the swapped pixels.
QBOpenCaptionImage boxesAlongRows(const QBOpenCaptionImage& image, int box, int passes) {
  const QBOpenCaptionImage swapped = boxesDownColumns({transposedPixels(image.image), QPoint()}, box, passes);
  if (swapped.isNull()) return {};
  const int grow = box * passes;
  return {transposedPixels(swapped.image), image.origin - QPoint(grow, 0)};
}

// `passes` running boxes along the unit direction (dx, dy) off the axes: the image turned so that
// the direction runs down its columns, blurred there, and turned back. The two resamplings cost
// far less than reading hundreds of bilinear taps for every pixel along a long direction.
QBOpenCaptionImage boxesAlongTurned(const QBOpenCaptionImage& image, double dx, double dy, int box, int passes) {
  const QTransform turn = QTransform().rotateRadians(std::numbers::pi / 2 - std::atan2(dy, dx));
  const QBOpenCaptionImage blurred = boxesDownColumns(transformed(image, turn), box, passes);
  if (blurred.isNull()) return {};
  // What the boxes reach, and a pixel more for the resampling.
  const int grow = box * passes;
  const int growX = int(std::ceil(std::abs(dx) * grow)) + 1;
  const int growY = int(std::ceil(std::abs(dy) * grow)) + 1;
  return cropped(transformed(blurred, turn.inverted()), image.extent().adjusted(-growX, -growY, growX, growY));
}

// `src` (`width` × `height`) turned so its rows become columns, in small tiles that stay in cache.
void transposePlane(const uint8_t* __restrict src, uint8_t* __restrict dst, int width, int height) {
  constexpr int kTile = 32;
  for (int y0 = 0; y0 < height; y0 += kTile) {
    const int y1 = std::min(height, y0 + kTile);
    for (int x0 = 0; x0 < width; x0 += kTile) {
      const int x1 = std::min(width, x0 + kTile);
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) dst[size_t(x) * size_t(height) + size_t(y)] = src[size_t(y) * size_t(width) + size_t(x)];
    }
  }
}

}  // namespace

QBOpenCaptionImage softSilhouette(const QBOpenCaptionImage& image, const QBColor& color, int box, int passes,
                                  QPointF offset) {
  if (image.isNull()) return image;
  const QRect in = image.extent();
  const int grow = box * passes;
  const QRect outExtent = in.adjusted(-grow, -grow, grow, grow);
  // The alpha alone, placed in the grown extent, blurred one channel at a time.
  const int W = outExtent.width();
  const int H = outExtent.height();
  // The blur along rows runs down the columns of the turned plane (W rows of H), where it takes
  // vector lanes as the blur along columns does; so the alpha goes in turned.
  BlurPlanes& planes = BlurPlanes::forPlanes(size_t(W) * size_t(H), size_t(std::max(W, H)));
  for (int y = 0; y < in.height(); ++y) {
    const QRgb* src = reinterpret_cast<const QRgb*>(image.image.constScanLine(y));
    uint8_t* dst = &planes.a[size_t(grow) * size_t(H) + size_t(y + grow)];
    for (int x = 0; x < in.width(); ++x) dst[size_t(x) * size_t(H)] = uint8_t(qAlpha(src[x]));
  }
  // Each pass averages each pixel's 2 box + 1 neighbours along rows, then along columns.
  for (int pass = 0; pass < passes; ++pass) planes.boxDown(H, W, box);
  transposePlane(planes.a.data(), planes.b.data(), H, W);
  planes.a.swap(planes.b);
  for (int pass = 0; pass < passes; ++pass) planes.boxDown(W, H, box);
  const std::vector<uint8_t>& a = planes.a;
  QRgb shades[256];
  for (int v = 0; v < 256; ++v) shades[v] = v ? premultiplied(color, v / 255.0) : 0;
  // Moved by `offset`: whole pixels move the origin; a fraction blends each pixel with its left
  // and upper neighbours in the plane, the same four weights everywhere.
  const int ox = int(std::floor(offset.x()));
  const int oy = int(std::floor(offset.y()));
  const uint32_t fx = uint32_t((offset.x() - ox) * 256 + 0.5);
  const uint32_t fy = uint32_t((offset.y() - oy) * 256 + 0.5);
  const int growX = fx > 0 ? 1 : 0;
  const int growY = fy > 0 ? 1 : 0;
  // Every pixel of the picture is written below.
  QBOpenCaptionImage out{newImage(QSize(W + growX, H + growY)), outExtent.topLeft() + QPoint(ox, oy)};
  if (out.isNull()) return {};
  // Output (c, r) reads plane columns c - 1 (weight fx) and c, rows r - 1 and r (weight fy).
  const uint32_t wLeft = fx, wRight = 256 - fx;
  const uint32_t wUp = growY ? 256 - fy : 0, wDown = growY ? fy : 256;
  // Plane rows r - 1 and r with a transparent column on either side (and transparent rows above
  // and below the plane), so the loop over a row reads without checks.
  std::vector<uint32_t> up(size_t(W) + 2, 0), down(size_t(W) + 2, 0), blended(size_t(W) + 1, 0);
  const auto padded = [&](std::vector<uint32_t>& row, int y) {
    if (y < 0 || y >= H) {
      std::fill(row.begin(), row.end(), 0);
      return;
    }
    std::copy_n(&a[size_t(y) * size_t(W)], W, row.begin() + 1);
  };
  for (int r = 0; r < H + growY; ++r) {
    QRgb* dst = reinterpret_cast<QRgb*>(out.image.scanLine(r));
    if (!growX && !growY) {
      const uint8_t* src = &a[size_t(r) * size_t(W)];
      for (int c = 0; c < W; ++c) dst[c] = shades[src[c]];
      continue;
    }
    if (!growX) {
      // A move up or down only (as for a shadow straight below): two rows, two weights.
      const uint8_t* upper = r >= 1 && r - 1 < H ? &a[size_t(r - 1) * size_t(W)] : planes.zeros.data();
      const uint8_t* lower = r < H ? &a[size_t(r) * size_t(W)] : planes.zeros.data();
      for (int c = 0; c < W; ++c) dst[c] = shades[(upper[c] * wUp + lower[c] * wDown + 128) >> 8];
      continue;
    }
    padded(up, r - 1);
    padded(down, r);
    const int n = W + growX;
    for (int c = 0; c < n; ++c)
      blended[size_t(c)] = std::min<uint32_t>((up[size_t(c)] * wLeft * wUp + up[size_t(c) + 1] * wRight * wUp +
                                               down[size_t(c)] * wLeft * wDown + down[size_t(c) + 1] * wRight * wDown +
                                               32768) >> 16,
                                              255);
    for (int c = 0; c < n; ++c) dst[c] = shades[blended[size_t(c)]];
  }
  return out;
}

namespace {

// The 256 shades of one premultiplied colour under mask values: each channel c · m / 255,
// rounded half down ((v · 32897) >> 23 is v / 255 for every v this can reach).
struct MaskShades {
  QRgb shade[256];
  explicit MaskShades(QRgb full) {
    const uint32_t r = uint32_t(qRed(full)), g = uint32_t(qGreen(full)), b = uint32_t(qBlue(full)),
                   a = uint32_t(qAlpha(full));
    for (uint32_t m = 0; m < 256; ++m)
      shade[m] = (((a * m + 127) * 32897u >> 23) << 24) | (((r * m + 127) * 32897u >> 23) << 16) |
                 (((g * m + 127) * 32897u >> 23) << 8) | ((b * m + 127) * 32897u >> 23);
  }
};

// Each byte of the two pixels added, held at 255, as plusRow() does: the low seven bits of each
// byte add without carrying into the next, and a byte whose sum passes 255 is filled.
inline QRgb addSaturated(QRgb a, QRgb b) {
  const uint32_t low = (a & 0x7f7f7f7fu) + (b & 0x7f7f7f7fu);
  const uint32_t high = (a ^ b) & 0x80808080u;
  const uint32_t carried = ((a & b) | (high & low)) & 0x80808080u;
  return (low ^ high) | ((carried >> 7) * 0xffu);
}

// One mask row in one colour: a table look-up per pixel.
void fillRow(QRgb* row, const uchar* in, int w, const MaskShades& shades) {
  for (int x = 0; x < w; ++x) row[x] = shades.shade[in[x]];
}

}  // namespace

QBOpenCaptionImage fillMask(const QImage& mask, QRect maskRect, const QBColor& color, int64_t shading,
                            const QBColor* endColor, const QImage* ring, const QBColor* ringColor) {
  if (mask.isNull() || maskRect.isEmpty()) return {};
  const int w = std::min(mask.width(), maskRect.width());
  const int h = std::min(mask.height(), maskRect.height());
  QImage out = newImage(maskRect.size());
  if (out.isNull()) return {};
  const double height = maskRect.height();
  const double maxY = maskRect.y() + height;
  const double minY = maskRect.y();
  const bool gradient = shading != 0 && endColor;
  const bool ringed = ring && ringColor && !ring->isNull();
  const int ringW = ringed ? std::min(ring->width(), maskRect.width()) : 0;
  const int ringH = ringed ? std::min(ring->height(), maskRect.height()) : 0;
  const MaskShades ringShades(ringed ? premultiplied(*ringColor, 1) : 0);
  std::optional<MaskShades> shades;
  if (!gradient) shades.emplace(premultiplied(color, 1));
  const int width = maskRect.width();
  // Row by row, each pixel written once: the fill, clear beyond the mask, and the ring added on
  // top while the row is at hand (around glyphs the two make their union).
  for (int r = 0; r < maskRect.height(); ++r) {
    QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(r));
    if (r >= h) {
      std::fill_n(row, width, 0u);
      continue;
    }
    if (gradient) {
      QBColor c = color;
      const double y = maxY - r - 0.5;  // the row's centre, y up
      if (shading == 1) {
        c = mix(*endColor, color, std::clamp((maxY - y) / height, 0.0, 1.0));
      } else {
        const double start = maxY - 0.4 * height;
        c = mix(color, *endColor, std::clamp((start - y) / (start - minY), 0.0, 1.0));
      }
      shades.emplace(premultiplied(c, 1));
    }
    fillRow(row, mask.constScanLine(r), w, *shades);
    std::fill(row + w, row + width, 0u);
    if (r >= ringH) continue;
    const uchar* ringRow = ring->constScanLine(r);
    for (int x = 0; x < ringW; ++x)
      if (ringRow[x]) row[x] = addSaturated(row[x], ringShades.shade[ringRow[x]]);
  }
  return {out, maskRect.topLeft()};
}

QBOpenCaptionImage roundedRect(QRect extent, QRectF rect, double cornerRadius, double borderWidth, const QBColor& top,
                               const QBColor& bottom, double shade, const QBColor& border) {
  QBOpenCaptionImage out = blank(extent);
  if (out.isNull() || rect.isEmpty()) return {};
  const double radius = std::clamp(cornerRadius, 0.0, std::min(rect.width(), rect.height()) / 2);
  const double bw = std::max(0.0, borderWidth);
  const QPointF centre = rect.center();
  const double hx = rect.width() / 2 - radius;
  const double hy = rect.height() / 2 - radius;
  const double s = std::clamp(shade, 0.0, 0.999);
  for (int r = 0; r < extent.height(); ++r) {
    const double y = extent.y() + extent.height() - r - 0.5;
    // The fill's colour on this row: held over the first `shade` of the height from the top.
    const double t = std::clamp((rect.bottom() - y) / rect.height(), 0.0, 1.0);  // QRectF's bottom is max y here
    const QBColor fill = mix(top, bottom, std::max(0.0, (t - s) / (1 - s)));
    const QBColor fillColor{fill.red, fill.green, fill.blue, top.alpha};
    QRgb* row = reinterpret_cast<QRgb*>(out.image.scanLine(r));
    const double qy = std::abs(y - centre.y()) - hy;
    // Pixels wholly inside the fill all take its full colour.
    const QRgb solid = premultiplied(fillColor, 1);
    for (int x = 0; x < extent.width(); ++x) {
      const double qx = std::abs(extent.x() + x + 0.5 - centre.x()) - hx;
      // The signed distance to the rounded edge; off the corners it is a straight distance, which
      // hypot() gives exactly too.
      const double outside = qx > 0 && qy > 0 ? std::hypot(qx, qy) - radius
                                              : std::max(qx, 0.0) + std::max(qy, 0.0) + std::min(std::max(qx, qy), 0.0) - radius;
      if (outside <= -0.5 && outside - bw <= -0.5) {
        row[x] = solid;
        continue;
      }
      const double inFill = std::clamp(0.5 - outside, 0.0, 1.0);
      const double inAll = std::clamp(0.5 - (outside - bw), 0.0, 1.0);
      if (inAll <= 0) continue;
      const QRgb a = inFill > 0 ? premultiplied(fillColor, inFill) : 0;
      const QRgb b = inAll > inFill ? premultiplied(border, inAll - inFill) : 0;
      row[x] = qRgba(std::min(255, qRed(a) + qRed(b)), std::min(255, qGreen(a) + qGreen(b)),
                     std::min(255, qBlue(a) + qBlue(b)), std::min(255, qAlpha(a) + qAlpha(b)));
    }
  }
  return out;
}

QBOpenCaptionImage gaussianAlong(const QBOpenCaptionImage& image, double dx, double dy, double radius, int reach) {
  if (image.isNull() || radius <= 0 || reach <= 0) return image;
  // Along an axis, three equal boxes whose spreads add up to the radius approach the Gaussian
  // closely at a cost that does not grow with the radius; their reach stays within the given one.
  // Off the axes the same boxes run along the direction in a turned copy of the image.
  const int box = std::min(int(std::lround((std::sqrt(4 * radius * radius + 1) - 1) / 2)), reach / 3);
  if (box >= 1) {
    const std::optional<bool> vertical = axisOf(dx, dy);
    const QBOpenCaptionImage out = !vertical ? boxesAlongTurned(image, dx, dy, box, 3)
                                   : *vertical ? boxesDownColumns(image, box, 3)
                                               : boxesAlongRows(image, box, 3);
    if (!out.isNull()) return out;
  }
  std::vector<float> weights(size_t(2 * reach + 1));
  double sum = 0;
  for (int t = -reach; t <= reach; ++t) {
    const double k = std::exp(-double(t) * t / (2 * radius * radius));
    weights[size_t(t + reach)] = float(k);
    sum += k;
  }
  for (float& k : weights) k = float(k / sum);
  return convolveAlong(image, dx, dy, weights);
}

QBOpenCaptionImage boxAlong(const QBOpenCaptionImage& image, double dx, double dy, int reach) {
  if (image.isNull() || reach <= 0) return image;
  if (const std::optional<bool> vertical = axisOf(dx, dy)) return boxAlongAxis(image, *vertical, reach);
  return convolveAlong(image, dx, dy, std::vector<float>(size_t(2 * reach + 1), 1.0f / float(2 * reach + 1)));
}

QBOpenCaptionImage extruded(const QBOpenCaptionImage& image, double dx, double dy, double length,
                            const QBColor& color) {
  if (image.isNull()) return image;
  const QRect in = image.extent();
  const QRectF moved = QRectF(in).translated(dx * length, dy * length);
  const QRectF all = QRectF(in).united(moved);
  const QRect extent(int(std::floor(all.left())), int(std::floor(all.top())),
                     int(std::ceil(all.right())) - int(std::floor(all.left())),
                     int(std::ceil(all.bottom())) - int(std::floor(all.top())));
  QBOpenCaptionImage out = blank(extent);
  if (out.isNull()) return image;
  const int samples = int(std::ceil(length));
  const QPoint at = placeIn(image, extent);
  // The source's alpha, and the most of it seen at each output pixel over the copies moved along
  // the path; each copy moves by a constant amount, so its four bilinear weights are constant.
  const int w = image.image.width();
  const int h = image.image.height();
  std::vector<uint8_t> alpha(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y) {
    const QRgb* src = reinterpret_cast<const QRgb*>(image.image.constScanLine(y));
    for (int x = 0; x < w; ++x) alpha[size_t(y) * size_t(w) + size_t(x)] = uint8_t(qAlpha(src[x]));
  }
  const auto a = [&](int x, int y) -> uint32_t {
    return (x < 0 || y < 0 || x >= w || y >= h) ? 0 : alpha[size_t(y) * size_t(w) + size_t(x)];
  };
  const int W = extent.width();
  const int H = extent.height();
  std::vector<uint8_t> best(size_t(W) * size_t(H), 0);
  for (int k = 0; k <= samples; ++k) {
    const double t = std::min(double(k), length);
    // Output (x, r) reads the source at column x - at.x - t dx and row r - at.y + t dy.
    const double u0 = -at.x() - t * dx;
    const double v0 = -at.y() + t * dy;
    const int ix = int(std::floor(u0));
    const int iy = int(std::floor(v0));
    const uint32_t fx = uint32_t((u0 - ix) * 256 + 0.5);
    const uint32_t fy = uint32_t((v0 - iy) * 256 + 0.5);
    const uint32_t w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy, w11 = fx * fy;
    // Only output rows and columns whose four source pixels may lie inside the source.
    const int rFrom = std::max(0, -iy - 1);
    const int rTo = std::min(H, h - iy);
    const int cFrom = std::max(0, -ix - 1);
    const int cTo = std::min(W, w - ix);
    for (int r = rFrom; r < rTo; ++r) {
      uint8_t* out = &best[size_t(r) * size_t(W)];
      const int sy = r + iy;
      for (int c = cFrom; c < cTo; ++c) {
        const int sx = c + ix;
        const uint32_t v = (a(sx, sy) * w00 + a(sx + 1, sy) * w10 + a(sx, sy + 1) * w01 + a(sx + 1, sy + 1) * w11 + 32768) >> 16;
        if (v > out[c]) out[c] = uint8_t(v);
      }
    }
  }
  QRgb shades[256];
  for (int v = 0; v < 256; ++v) shades[v] = v ? premultiplied(color, v / 255.0) : 0;
  for (int r = 0; r < H; ++r) {
    QRgb* row = reinterpret_cast<QRgb*>(out.image.scanLine(r));
    const uint8_t* src = &best[size_t(r) * size_t(W)];
    for (int c = 0; c < W; ++c) row[c] = shades[src[c]];
  }
  return out;
}

QBOpenCaptionImage brightParts(const QBOpenCaptionImage& image, double threshold, const QBColor& color) {
  if (image.isNull()) return image;
  const double t = threshold - 0.1;
  const QBColor opaque{color.red, color.green, color.blue, 1};
  QImage out = newImage(image.image.size());
  if (out.isNull()) return {};
  const int width = out.width();
  for (int y = 0; y < out.height(); ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(image.image.constScanLine(y));
    QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const double luma = (0.2126 * qRed(in[x]) + 0.7152 * qGreen(in[x]) + 0.0722 * qBlue(in[x])) / 255.0;
      const double a = std::clamp(5 * (luma - t), 0.0, 1.0);
      row[x] = a > 0 ? premultiplied(opaque, a) : 0;
    }
  }
  return {out, image.origin};
}

QBColor shadedEndColor(const QBColor& color, int64_t shading) {
  if (shading != 1 && shading != 2) return color;
  const QColor rgb = QColor::fromRgbF(float(std::clamp(color.red, 0.0, 1.0)), float(std::clamp(color.green, 0.0, 1.0)),
                                      float(std::clamp(color.blue, 0.0, 1.0)));
  float h = 0;
  float s = 0;
  float v = 0;
  rgb.getHsvF(&h, &s, &v);
  if (shading == 1) {
    s = float(s * 0.19999999999999996);
    v = std::min(1.0f, v + 0.3f);
  } else {
    s = std::min(1.0f, s * 1.3f);
    v = std::max(0.0f, v - 0.3f);
  }
  const QColor end = QColor::fromHsvF(h < 0 ? 0 : h, s, v);
  return {end.redF(), end.greenF(), end.blueF(), color.alpha};
}

}  // namespace openCaptionPixels
