#include "opencaptions/OpenCaptionPngEncoder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace {

// The caption's rows are compressed at zlib's fastest level: a mostly transparent row is long
// runs of zeros, which the fastest level takes in whole 258-byte matches, while the slower levels
// search longer for little gain on the few rows of text.
constexpr int kBandLevel = 1;
constexpr int kWindowBits = -15;  // raw deflate: the zlib wrapper is written around the joined pieces
constexpr int kMemLevel = 8;
constexpr uint32_t kAdlerBase = 65521;

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// The zlib header (32 KB window, deflate) and a last, empty deflate block with fixed codes.
const uint8_t kZlibHeader[2] = {0x78, 0x01};
const uint8_t kLastEmptyBlock[2] = {0x03, 0x00};

void appendBigEndian(QByteArray& out, uint32_t v) {
  const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out.append(bytes, 4);
}

void putBigEndian(char* at, uint32_t v) {
  at[0] = char(v >> 24);
  at[1] = char(v >> 16);
  at[2] = char(v >> 8);
  at[3] = char(v);
}

// Closes the chunk whose length field starts at `start`: fills in the length and appends the CRC
// of its type and data.
void closeChunk(QByteArray& out, qsizetype start) {
  const qsizetype dataLength = out.size() - start - 8;
  putBigEndian(out.data() + start, uint32_t(dataLength));
  const auto* typeAndData = reinterpret_cast<const Bytef*>(out.constData() + start + 4);
  appendBigEndian(out, uint32_t(crc32_z(crc32_z(0, nullptr, 0), typeAndData, size_t(dataLength) + 4)));
}

qsizetype openChunk(QByteArray& out, const char type[4]) {
  const qsizetype start = out.size();
  appendBigEndian(out, 0);
  out.append(type, 4);
  return start;
}

// The Adler-32 checksum continued over `count` zero bytes: only its second sum grows.
uint32_t adlerOverZeros(uint32_t adler, uint64_t count) {
  const uint64_t a = adler & 0xffff;
  const uint64_t b = ((adler >> 16) + (count % kAdlerBase) * a) % kAdlerBase;
  return uint32_t(b << 16 | a);
}

// 255 / alpha in 16.16 fixed point, so that a straight value is round(premultiplied × 255 / alpha).
const std::array<uint32_t, 256>& unpremultiplyFactors() {
  static const std::array<uint32_t, 256> factors = [] {
    std::array<uint32_t, 256> f{};
    for (uint32_t a = 1; a < 256; ++a) f[a] = (255u * 65536u + a / 2) / a;
    return f;
  }();
  return factors;
}

// A raw deflate stream kept by each worker thread and reset for each picture, so that its
// window and tables are not allocated for every picture.
struct Deflater {
  z_stream stream{};
  bool ready = false;
  Deflater() { ready = deflateInit2(&stream, kBandLevel, Z_DEFLATED, kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) == Z_OK; }
  ~Deflater() {
    if (ready) deflateEnd(&stream);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
};

// Deflates `length` bytes (all zeros when `data` is null) into `out` and flushes to a byte
// boundary without ending the stream. False on a failure.
bool deflateFlushed(z_stream& stream, const uint8_t* data, size_t length, QByteArray& out) {
  static const std::vector<uint8_t> zeros(size_t(1) << 20, 0);
  size_t remaining = length;
  const uint8_t* next = data;
  for (;;) {
    if (stream.avail_in == 0 && remaining > 0) {
      const size_t take = std::min<size_t>(remaining, data ? std::numeric_limits<uInt>::max() : zeros.size());
      stream.next_in = const_cast<Bytef*>(data ? next : zeros.data());
      stream.avail_in = uInt(take);
      remaining -= take;
      if (data) next += take;
    }
    const int flush = remaining == 0 ? Z_SYNC_FLUSH : Z_NO_FLUSH;
    const qsizetype used = out.size();
    const uLong room = std::max<uLong>(deflateBound(&stream, stream.avail_in) + 16, 1 << 16);
    out.resize(used + qsizetype(room));
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
    stream.avail_out = uInt(room);
    const int result = deflate(&stream, flush);
    out.resize(used + qsizetype(room - stream.avail_out));
    if (result != Z_OK && result != Z_BUF_ERROR) return false;
    // Done once everything is in and the flush left output space unused (nothing more pending).
    if (remaining == 0 && stream.avail_in == 0 && stream.avail_out > 0) return true;
  }
}

}  // namespace

OpenCaptionPngEncoder::OpenCaptionPngEncoder(QSize frameSize) : frameSize_(frameSize) {
  const int64_t w = frameSize.width();
  const int64_t h = frameSize.height();
  if (w < 1 || h < 1 || w > INT32_MAX / 4 || h > INT32_MAX) return;
  rowBytes_ = size_t(1 + 4 * w);
  // The transparent runs are made once per export; the best compression costs little here.
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kWindowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK) return;
  bool ok = true;
  for (int64_t rows = 1; rows <= h && ok; rows *= 2) {
    QByteArray piece;
    ok = deflateReset(&stream) == Z_OK && deflateFlushed(stream, nullptr, size_t(rows) * rowBytes_, piece);
    pieces_.push_back(std::move(piece));
  }
  deflateEnd(&stream);
  if (!ok) return;
  valid_ = true;
  transparent_ = encodeBand(nullptr, int(h), int(h));
  valid_ = !transparent_.isEmpty();
}

uint64_t OpenCaptionPngEncoder::appendTransparentRows(QByteArray& out, int rows) const {
  for (size_t k = 0; k < pieces_.size(); ++k) {
    if (rows & (1 << k)) out.append(pieces_[k]);
  }
  return uint64_t(rows) * rowBytes_;
}

QByteArray OpenCaptionPngEncoder::encode(const QBOpenCaptionImage* image) const {
  if (!valid_) return {};
  if (!image || image->isNull()) return transparent_;
  const int h = frameSize_.height();
  // Frame rows count down from the top; the picture's origin counts up from the bottom.
  const int top = h - image->origin.y() - image->image.height();
  const int first = std::clamp(top, 0, h);
  const int last = std::clamp(top + image->image.height(), 0, h);
  const int left = std::max(0, image->origin.x());
  const int right = std::min(frameSize_.width(), image->origin.x() + image->image.width());
  if (first >= last || left >= right) return transparent_;
  if (image->image.format() != QImage::Format_ARGB32_Premultiplied) {
    const QBOpenCaptionImage converted{image->image.convertToFormat(QImage::Format_ARGB32_Premultiplied), image->origin};
    return converted.isNull() ? QByteArray() : encodeBand(&converted, first, last);
  }
  return encodeBand(image, first, last);
}

QByteArray OpenCaptionPngEncoder::encodeBand(const QBOpenCaptionImage* image, int first, int last) const {
  const int w = frameSize_.width();
  const int h = frameSize_.height();
  QByteArray out;
  out.reserve(qsizetype(64 + rowBytes_ * size_t(last - first) / 4));
  out.append(reinterpret_cast<const char*>(kSignature), 8);

  const qsizetype header = openChunk(out, "IHDR");
  appendBigEndian(out, uint32_t(w));
  appendBigEndian(out, uint32_t(h));
  const char format[5] = {8, 6, 0, 0, 0};  // 8 bits, RGBA, deflate, adaptive filtering, no interlace
  out.append(format, 5);
  closeChunk(out, header);

  const qsizetype data = openChunk(out, "IDAT");
  out.append(reinterpret_cast<const char*>(kZlibHeader), 2);
  uint32_t adler = 1;
  adler = adlerOverZeros(adler, appendTransparentRows(out, first));

  if (image && last > first) {
    // The band's rows, each a filter byte (none) and the row's straight RGBA pixels.
    thread_local std::vector<uint8_t> band;
    thread_local Deflater deflater;
    if (!deflater.ready || deflateReset(&deflater.stream) != Z_OK) return {};
    const size_t length = rowBytes_ * size_t(last - first);
    band.resize(length);
    const int top = h - image->origin.y() - image->image.height();
    const int left = std::max(0, image->origin.x());
    const int right = std::min(w, image->origin.x() + image->image.width());
    const auto& factors = unpremultiplyFactors();
    for (int y = first; y < last; ++y) {
      uint8_t* row = band.data() + size_t(y - first) * rowBytes_;
      row[0] = 0;
      std::memset(row + 1, 0, size_t(left) * 4);
      std::memset(row + 1 + size_t(right) * 4, 0, size_t(w - right) * 4);
      const auto* src = reinterpret_cast<const QRgb*>(image->image.constScanLine(y - top)) + (left - image->origin.x());
      uint8_t* dst = row + 1 + size_t(left) * 4;
      for (int x = left; x < right; ++x, ++src, dst += 4) {
        const QRgb p = *src;
        const uint32_t a = qAlpha(p);
        if (a == 255) {
          dst[0] = uint8_t(qRed(p));
          dst[1] = uint8_t(qGreen(p));
          dst[2] = uint8_t(qBlue(p));
          dst[3] = 255;
        } else if (a == 0) {
          std::memset(dst, 0, 4);
        } else {
          const uint32_t f = factors[a];
          dst[0] = uint8_t(std::min<uint32_t>(255, (uint32_t(qRed(p)) * f + 0x8000) >> 16));
          dst[1] = uint8_t(std::min<uint32_t>(255, (uint32_t(qGreen(p)) * f + 0x8000) >> 16));
          dst[2] = uint8_t(std::min<uint32_t>(255, (uint32_t(qBlue(p)) * f + 0x8000) >> 16));
          dst[3] = uint8_t(a);
        }
      }
    }
    adler = uint32_t(adler32_z(adler, band.data(), length));
    if (!deflateFlushed(deflater.stream, band.data(), length, out)) return {};
  }

  adler = adlerOverZeros(adler, appendTransparentRows(out, h - last));
  out.append(reinterpret_cast<const char*>(kLastEmptyBlock), 2);
  appendBigEndian(out, adler);
  closeChunk(out, data);

  closeChunk(out, openChunk(out, "IEND"));
  return out;
}
