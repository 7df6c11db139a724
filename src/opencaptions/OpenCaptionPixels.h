#pragma once

// Pixel operations of open-caption compositing on premultiplied sRGB images placed in frame
// pixels (QBOpenCaptionImage). Each works only over the extents it is given and makes a new image;
// none keeps state, so they run on any thread at once.
#include "model/QBColor.h"
#include "opencaptions/QBOpenCaptionImage.h"

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <vector>

namespace openCaptionPixels {

// A transparent image over `extent` (frame pixels, y up); null for an empty extent.
QBOpenCaptionImage blank(QRect extent);

// Layers composed from the bottom up, each laid over (or added to) those below it, into one
// image over the union of their extents. Null layers are skipped; a single layer comes back as is.
class Stack {
 public:
  void over(const QBOpenCaptionImage& image) { add(image, false); }
  void plus(const QBOpenCaptionImage& image) { add(image, true); }
  bool isEmpty() const { return layers_.empty(); }
  QBOpenCaptionImage flatten() const;
  // Lays `picture` over a whole premultiplied frame (first row at the top, frame pixels y up).
  static void blendOnto(QImage& frame, const QBOpenCaptionImage& picture);

 private:
  struct Layer {
    QBOpenCaptionImage image;
    bool plus = false;
  };
  void add(const QBOpenCaptionImage& image, bool plus);
  std::vector<Layer> layers_;
};

// `top` laid over `bottom` (sums saturate at full value when `plus`).
QBOpenCaptionImage over(const QBOpenCaptionImage& top, const QBOpenCaptionImage& bottom);
QBOpenCaptionImage plus(const QBOpenCaptionImage& top, const QBOpenCaptionImage& bottom);
// `image` with its alpha multiplied by `opacity`. Above 1 the colour stays and the alpha grows to
// at most full, as a colour matrix on unpremultiplied values would do.
QBOpenCaptionImage withOpacity(const QBOpenCaptionImage& image, double opacity);
// `image` cleared wherever `shape` covers it, in proportion to the shape's alpha.
QBOpenCaptionImage sourceOut(const QBOpenCaptionImage& image, const QBOpenCaptionImage& shape);
// `image` carried through `transform` (frame pixels, y up), resampled smoothly; whole-pixel moves
// only move the origin.
QBOpenCaptionImage transformed(const QBOpenCaptionImage& image, const QTransform& transform);
// `image` cut to `rect`.
QBOpenCaptionImage cropped(const QBOpenCaptionImage& image, QRect rect);
// A single colour, cut to the alpha of `image`.
QBOpenCaptionImage colorWithAlphaOf(const QBOpenCaptionImage& image, const QBColor& color);
// The same colour cut to the alpha of `image` blurred by `passes` running boxes of `box` pixels
// each way, along rows and then columns, and moved by `offset` (y up). Since the colour is one,
// blurring and moving the alpha alone gives the blurred coloured image, at a quarter of the work.
QBOpenCaptionImage softSilhouette(const QBOpenCaptionImage& image, const QBColor& color, int box, int passes,
                                  QPointF offset = {});

// A grey mask over `maskRect` (first row at the top) filled with `color`; `endColor` and the
// shading (1 from the end colour at the top edge to the colour at the bottom; any other from
// the colour over the top 40 % to the end colour at the bottom) make it a vertical gradient.
// A `ring` mask over the same rectangle, filled flat in `ringColor`, is added on top, as plus()
// of the two fills would do in one pass.
QBOpenCaptionImage fillMask(const QImage& mask, QRect maskRect, const QBColor& color, int64_t shading,
                            const QBColor* endColor, const QImage* ring = nullptr,
                            const QBColor* ringColor = nullptr);

// A rounded rectangle over `extent`: the fill runs from `top` at the upper edge to `bottom` at
// the lower edge (held at `top` over the first `shade` of the height), at the top colour's alpha,
// inside a ring `borderWidth` wide in `border`; edges are antialiased.
QBOpenCaptionImage roundedRect(QRect extent, QRectF rect, double cornerRadius, double borderWidth, const QBColor& top,
                               const QBColor& bottom, double shade, const QBColor& border);

// One-dimensional blurs along the unit direction (dx, dy) (y up), in floats, rounded once.
// Gaussian weights of spread `radius`, reading at most `reach` pixels each way (along an axis
// three equal running boxes of that spread).
QBOpenCaptionImage gaussianAlong(const QBOpenCaptionImage& image, double dx, double dy, double radius, int reach);
// Equal weights over `reach` pixels each way.
QBOpenCaptionImage boxAlong(const QBOpenCaptionImage& image, double dx, double dy, int reach);
// The silhouette of `image` extruded along (dx, dy) over `length` pixels, in `color`.
QBOpenCaptionImage extruded(const QBOpenCaptionImage& image, double dx, double dy, double length, const QBColor& color);

// The colour `color` where the premultiplied luma of `image` lies above `threshold` - 0.1,
// ramping to opaque at `threshold` + 0.1.
QBOpenCaptionImage brightParts(const QBOpenCaptionImage& image, double threshold, const QBColor& color);

// The end colour of `color` under a shading, made in hue, saturation and brightness.
QBColor shadedEndColor(const QBColor& color, int64_t shading);

}  // namespace openCaptionPixels
