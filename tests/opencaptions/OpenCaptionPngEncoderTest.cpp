// The PNG pictures of the sequence, read back by Qt's decoder and checked chunk by chunk with
// zlib: each holds the frame with the caption over transparency in straight alpha, wherever the
// caption lies and whatever runs of transparent rows surround it.

#include "opencaptions/OpenCaptionPngEncoder.h"

#include <QImage>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

struct Chunk {
  QByteArray type;
  QByteArray data;
};

// The chunks of a PNG file, each checked against its CRC; empty when the file is malformed.
std::vector<Chunk> chunksOf(const QByteArray& png) {
  std::vector<Chunk> chunks;
  if (!png.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8))) return {};
  qsizetype at = 8;
  while (at + 12 <= png.size()) {
    const auto length = qsizetype(qFromBigEndian<quint32>(png.constData() + at));
    if (at + 12 + length > png.size()) return {};
    const QByteArray typeAndData = png.mid(at + 4, 4 + length);
    const quint32 crc = qFromBigEndian<quint32>(png.constData() + at + 8 + length);
    if (crc != crc32(0, reinterpret_cast<const Bytef*>(typeAndData.constData()), uInt(typeAndData.size()))) return {};
    chunks.push_back({typeAndData.left(4), typeAndData.mid(4)});
    at += 12 + length;
  }
  return at == png.size() ? chunks : std::vector<Chunk>{};
}

// The image data inflated (zlib checks its Adler-32); empty when it does not inflate to `expected` bytes.
QByteArray inflatedImageData(const std::vector<Chunk>& chunks, size_t expected) {
  QByteArray compressed;
  for (const Chunk& c : chunks) {
    if (c.type == "IDAT") compressed += c.data;
  }
  QByteArray raw(qsizetype(expected) + 1, '\0');
  uLongf length = uLongf(raw.size());
  const int result = uncompress(reinterpret_cast<Bytef*>(raw.data()), &length,
                                reinterpret_cast<const Bytef*>(compressed.constData()), uLong(compressed.size()));
  return result == Z_OK && length == expected ? raw.left(qsizetype(length)) : QByteArray();
}

// A caption picture with every kind of pixel: transparent, opaque, partly covered colours, and
// red at half opacity.
QBOpenCaptionImage captionPicture(QSize size, QPoint origin) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      const int a = (x * 37 + y * 91) % 256;
      const int r = a * ((x * 5) % 256) / 255;
      const int g = a * ((y * 11) % 256) / 255;
      const int b = a * ((x * y) % 256) / 255;
      image.setPixel(x, y, qRgba(r, g, b, a));
    }
  }
  image.setPixel(0, 0, qRgba(128, 0, 0, 128));
  return {image, origin};
}

TEST(OpenCaptionPngEncoderTest, PicturesDecodeToTheCaptionOverTransparencyWhereverItLies) {
  struct Case {
    const char* what;
    QSize frame;
    QSize picture;
    QPoint origin;  // from the frame's bottom-left corner, y up
  };
  // Frame heights and bands chosen so that the transparent rows above and below come in runs
  // of many sizes (5 = 4 + 1 above, 23 = 16 + 4 + 2 + 1 below, ...).
  const Case cases[] = {
      {"inside", {64, 37}, {10, 9}, {7, 23}},
      {"cut at the left and the bottom", {64, 37}, {12, 8}, {-4, -2}},
      {"cut at the right and the top", {33, 40}, {12, 8}, {28, 36}},
      {"larger than the frame", {20, 17}, {30, 25}, {-5, -4}},
      {"the whole width of one row", {5, 1}, {5, 1}, {0, 0}},
      {"the last row only", {48, 130}, {48, 1}, {0, 0}},
      {"the first row only", {48, 130}, {7, 1}, {3, 129}},
  };
  for (const Case& c : cases) {
    const OpenCaptionPngEncoder encoder(c.frame);
    ASSERT_TRUE(encoder.isValid()) << c.what;
    const QBOpenCaptionImage picture = captionPicture(c.picture, c.origin);
    const QByteArray png = encoder.encode(&picture);

    const std::vector<Chunk> chunks = chunksOf(png);
    ASSERT_GE(chunks.size(), 3U) << c.what;
    EXPECT_EQ(chunks.front().type, QByteArray("IHDR")) << c.what;
    EXPECT_EQ(chunks.back().type, QByteArray("IEND")) << c.what;
    const size_t rowBytes = 1 + 4 * size_t(c.frame.width());
    EXPECT_FALSE(inflatedImageData(chunks, rowBytes * size_t(c.frame.height())).isEmpty()) << c.what;

    // Qt's own composition and its conversion to straight alpha are the reference.
    const QImage expected = picture.toFrame(c.frame).convertToFormat(QImage::Format_ARGB32);
    const QImage decoded = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(decoded.size(), c.frame) << c.what;
    int worst = 0;
    for (int y = 0; y < c.frame.height(); ++y) {
      for (int x = 0; x < c.frame.width(); ++x) {
        const QRgb e = expected.pixel(x, y);
        const QRgb d = decoded.pixel(x, y);
        worst = std::max({worst, std::abs(qRed(e) - qRed(d)), std::abs(qGreen(e) - qGreen(d)),
                          std::abs(qBlue(e) - qBlue(d)), std::abs(qAlpha(e) - qAlpha(d))});
      }
    }
    EXPECT_LE(worst, 1) << c.what;
  }

  // Red at half opacity is stored as full red, half covered.
  const OpenCaptionPngEncoder encoder(QSize(16, 16));
  const QBOpenCaptionImage red = captionPicture(QSize(4, 4), QPoint(2, 2));
  const QImage decoded = QImage::fromData(encoder.encode(&red), "PNG").convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(decoded.pixel(2, 10), qRgba(255, 0, 0, 128));
}

TEST(OpenCaptionPngEncoderTest, FramesWithoutACaptionShareTheOneTransparentPicture) {
  const OpenCaptionPngEncoder encoder(QSize(1920, 1080));
  ASSERT_TRUE(encoder.isValid());
  const QByteArray transparent = encoder.transparentPng();
  const QBOpenCaptionImage outside = captionPicture(QSize(10, 10), QPoint(5000, 20));
  // The same bytes, not an equal copy: encoded once.
  EXPECT_EQ(encoder.encode(nullptr).constData(), transparent.constData());
  EXPECT_EQ(encoder.encode(&outside).constData(), transparent.constData());
  const std::vector<Chunk> chunks = chunksOf(transparent);
  const QByteArray raw = inflatedImageData(chunks, 1080 * (1 + 4 * 1920));
  ASSERT_FALSE(raw.isEmpty());
  EXPECT_EQ(raw.count('\0'), raw.size());
  // Compressed once for the whole run of rows, the picture is small.
  EXPECT_LT(transparent.size(), 20000);

  EXPECT_FALSE(OpenCaptionPngEncoder(QSize(0, 10)).isValid());
  EXPECT_TRUE(OpenCaptionPngEncoder(QSize(0, 10)).encode(nullptr).isEmpty());
}

}  // namespace
