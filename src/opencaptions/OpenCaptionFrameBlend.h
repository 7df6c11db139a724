#pragma once

#include "opencaptions/QBOpenCaptionImage.h"

#include <QRect>
#include <cstdint>

// Puts a caption picture (premultiplied 8-bit RGBA, frame pixels y up) into the planes of a video
// picture, touching only the picture's extent. Colours are turned into Y'CbCr with the BT.709
// coefficients in video range.
namespace OpenCaptionFrameBlend {

// 8-bit 4:2:0 planes of a top-down frame of `width` × `height`: the caption over the picture.
// Each chroma sample takes the average coverage and colour of its 2 × 2 pixels.
struct Yuv420Planes {
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
  int yStride;
  int uStride;
  int vStride;
  int width;
  int height;
};
void blendOver(const QBOpenCaptionImage& image, const Yuv420Planes& planes);

// 10-bit 4:4:4 planes with alpha (samples of two bytes): the caption's premultiplied values as
// they are, transparent black elsewhere.
struct Yuva444Planes {
  uint16_t* y;
  uint16_t* u;
  uint16_t* v;
  uint16_t* a;
  int yStride;  // in bytes
  int uStride;
  int vStride;
  int aStride;
  int width;
  int height;
};
// Makes a top-down rectangle transparent (cut to the frame).
void clear(const Yuva444Planes& planes, QRect rect);
// Writes the picture's pixels (not blending: what lies under it is transparent).
void write(const QBOpenCaptionImage& image, const Yuva444Planes& planes);
// The top-down frame rectangle a picture covers, cut to the frame.
QRect topDownExtent(const QBOpenCaptionImage& image, int width, int height);

}  // namespace OpenCaptionFrameBlend
