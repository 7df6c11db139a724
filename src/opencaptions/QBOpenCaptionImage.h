#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

// A piece of an open caption picture: premultiplied 8-bit RGBA pixels
// (QImage::Format_ARGB32_Premultiplied, in sRGB-encoded values) placed at a whole-pixel origin in
// frame pixels. Frame pixels have their origin at the frame's bottom-left corner with y growing
// upward, so `origin` is where the image's bottom-left pixel corner sits; the image's first row
// is its top row, as QImage stores it. Everything outside the image is transparent.
//
// Values are immutable once made and cheap to copy (QImage shares its pixels), so pictures pass
// freely between the threads that compose them.
struct QBOpenCaptionImage {
  QImage image;
  QPoint origin;

  bool isNull() const { return image.isNull(); }
  // The frame pixels the image covers, y up: (origin, image size); a null QRect for no image.
  QRect extent() const { return isNull() ? QRect() : QRect(origin, image.size()); }

  // A frame of `size` pixels (first row at the top, as QImage stores it) holding this picture over
  // transparent pixels; whatever lies outside the frame is cut off.
  QImage toFrame(QSize size) const;
  // Lays the picture over `frame` (any 32-bit format, first row at the top) with source-over, only
  // within the picture's extent.
  void drawOnto(QImage& frame) const;
};
