/*
 * Reduces a picture to mean colours per cell and measures how far apart two such signatures lie.
 * An image is first drawn at the fixed frame size and repacked as bytes, then goes through the
 * same averaging as a raw buffer, so signatures from either source can be compared. Scoring and
 * brightness work on finished signatures, and no state is kept between calls.
 */
#include "ShotSignature.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace shotchange {

namespace {

// Four columns of 16 pixels and two rows of 18 cover the 64 x 36 frame exactly; the averaging
// loops rely on that fit.
constexpr int kCellWidth = 16;
constexpr int kCellHeight = 18;
constexpr int kCellColumns = 4;
// A cell's channel sum at full intensity, 288 pixels x 255 = 73440, so dividing by it gives a mean
// in 0..1.
constexpr double kCellDivisor = double(kCellWidth * kCellHeight) * 255.0;

}  // namespace

void QBShotChangeDetectorSample::setSignatureValues(const float* values) {
  if (values) {
    std::copy(values, values + kSignatureValueCount, signature.begin());
  } else {
    signature.fill(0.0f);
  }
}

bool fillSignatureFromARGBBuffer(Signature* signature, const ARGBBufferView& buffer) {
  if (!signature || !buffer.data) return false;
  if (buffer.width != kSignatureWidth || buffer.height != kSignatureHeight) return false;
  if (buffer.bytesPerRow < size_t(kSignatureWidth) * 4) return false;  // rows would overlap

  Signature result{};
  for (int cell = 0; cell < kSignatureCellCount; ++cell) {
    // Cell 5, for example, lies 5 / 4 = 1 row down and 5 % 4 = 1 across, so its pixels start at
    // row 18, column 16.
    const int firstRow = (cell / kCellColumns) * kCellHeight;
    const int firstColumn = (cell % kCellColumns) * kCellWidth;
    double red = 0, green = 0, blue = 0;
    for (int row = firstRow; row < firstRow + kCellHeight; ++row) {
      const uint8_t* pixel = buffer.data + size_t(row) * buffer.bytesPerRow + size_t(firstColumn) * 4;
      for (int column = 0; column < kCellWidth; ++column, pixel += 4) {
        red += pixel[1];
        green += pixel[2];
        blue += pixel[3];
      }
    }
    result[cell * 3] = float(red / kCellDivisor);
    result[cell * 3 + 1] = float(green / kCellDivisor);
    result[cell * 3 + 2] = float(blue / kCellDivisor);
  }
  *signature = result;
  return true;
}

bool fillSignatureFromImage(Signature* signature, const QImage& image) {
  if (!signature || image.isNull()) return false;

  QImage frame(kSignatureWidth, kSignatureHeight, QImage::Format_RGB32);
  // A new QImage's pixels are uninitialised, and transparent parts of the drawn image let this
  // black show through.
  frame.fill(Qt::black);
  {
    // The inner block ends the painter before the frame's pixels are read back.
    QPainter painter(&frame);
    if (!painter.isActive()) return false;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, kSignatureWidth, kSignatureHeight), image);
  }

  // The painter's pixels are native 32-bit words; lay them out as filler, red, green, blue bytes,
  // top row first, so both fills read one layout.
  std::array<uint8_t, kSignatureWidth * kSignatureHeight * 4> bytes{};
  for (int y = 0; y < kSignatureHeight; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
    for (int x = 0; x < kSignatureWidth; ++x) {
      uint8_t* pixel = bytes.data() + (size_t(y) * kSignatureWidth + size_t(x)) * 4;
      pixel[1] = uint8_t(qRed(line[x]));
      pixel[2] = uint8_t(qGreen(line[x]));
      pixel[3] = uint8_t(qBlue(line[x]));
    }
  }
  // The view's fields run height first, then width.
  return fillSignatureFromARGBBuffer(signature, {bytes.data(), kSignatureHeight, kSignatureWidth,
                                                 size_t(kSignatureWidth) * 4});
}

double scoreBetweenSignatures(const Signature& a, const Signature& b) {
  double largest[3] = {0, 0, 0};
  for (int cell = 0; cell < kSignatureCellCount; ++cell) {
    const float dr = a[cell * 3] - b[cell * 3];
    const float dg = a[cell * 3 + 1] - b[cell * 3 + 1];
    const float db = a[cell * 3 + 2] - b[cell * 3 + 2];
    const double distance = std::sqrt(double(dr) * dr + double(dg) * dg + double(db) * db);
    // Keeps the three largest in descending order: with 0.5, 0.3, 0.1 held, a distance of 0.4
    // pushes 0.3 down and 0.1 out, leaving 0.5, 0.4, 0.3.
    for (int slot = 0; slot < 3; ++slot) {
      if (distance > largest[slot]) {
        for (int below = 2; below > slot; --below) largest[below] = largest[below - 1];
        largest[slot] = distance;
        break;
      }
    }
  }
  return largest[0] + largest[1] + largest[2];
}

double meanBrightnessForSignature(const Signature& signature) {
  double sum = 0;
  for (float value : signature) sum += value;
  return sum / kSignatureValueCount;
}

}  // namespace shotchange
