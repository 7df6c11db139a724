#pragma once

#include "opencaptions/QBOpenCaptionImage.h"

#include <QByteArray>
#include <QSize>

#include <vector>

// PNG files of frame-size pictures that are transparent but for one caption picture, as the PNG
// sequence writes them: 8-bit RGBA with straight alpha (PNG has no other kind), rows unfiltered.
//
// A caption covers a band of rows; every other row of every picture is the same transparent row.
// Their compressed form is made once, for runs of 1, 2, 4, ... rows, each a self-contained piece of
// the deflate stream ending on a byte boundary, and joined around the band, which alone is
// converted and compressed per picture. A picture thus costs the work of its caption's rows, not
// of the frame.
class OpenCaptionPngEncoder {
 public:
  explicit OpenCaptionPngEncoder(QSize frameSize);

  // False when the frame size cannot be encoded (empty, or beyond PNG's 31-bit sizes).
  bool isValid() const { return valid_; }
  QSize frameSize() const { return frameSize_; }

  // The PNG bytes of the frame with `image` over transparency (cut to the frame), or of the
  // transparent frame for none. Empty on a failure. Safe from several threads at once.
  QByteArray encode(const QBOpenCaptionImage* image) const;
  // The transparent frame's bytes, encoded once.
  const QByteArray& transparentPng() const { return transparent_; }

 private:
  // Appends the compressed pieces for `rows` transparent rows; returns their uncompressed length.
  uint64_t appendTransparentRows(QByteArray& out, int rows) const;
  QByteArray encodeBand(const QBOpenCaptionImage* image, int top, int bottom) const;

  QSize frameSize_;
  bool valid_ = false;
  size_t rowBytes_ = 0;  // a filter byte and four bytes a pixel
  // pieces_[k]: 2^k transparent rows, deflated on their own and flushed to a byte boundary.
  std::vector<QByteArray> pieces_;
  QByteArray transparent_;
};
