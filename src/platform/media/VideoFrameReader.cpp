/*
 * Reads video in two ways: as decoded frames shrunk to small RGB pictures, and as undecoded
 * packets that tell where key frames lie. For frames, startReading() sets the range and the
 * position, and next() pulls from receive() until a frame touches the range, then reduces it plane
 * by plane or, for layouts that path refuses, through libswscale. When one stretch of the timeline
 * runs out, next() enters the following one. Stream timestamps are shifted by the stream's start
 * time and mapped to the track's timeline through the current segment, so seeking and reading must
 * apply the same offset.
 */
#include "platform/media/VideoFrameReader.h"

#include "platform/media/internal/FFmpeg.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>

namespace {

// The first stretch of the track that comes from a file: what the readers open.
const MediaTrackSegment* sourceSegment(const AssetTrack& track) {
  for (const MediaTrackSegment& segment : track.segments)
    if (!segment.isEmpty()) return &segment;
  return nullptr;
}

// Every stretch of the track that comes from a file, in timeline order.
std::vector<MediaTrackSegment> sourceSegments(const AssetTrack& track) {
  std::vector<MediaTrackSegment> out;
  for (const MediaTrackSegment& segment : track.segments)
    if (!segment.isEmpty()) out.push_back(segment);
  // Stable, so stretches that start together keep the track's order. Reading steps through the
  // result by index and relies on it being sorted.
  std::stable_sort(out.begin(), out.end(), [](const MediaTrackSegment& a, const MediaTrackSegment& b) {
    return MediaTime::compare(a.targetRange.start, b.targetRange.start) < 0;
  });
  return out;
}

MediaError noSource() {
  return MediaError::make(MediaError::FileFormatNotRecognized, QStringLiteral("The track has no media to read"));
}

// How source pixels [0, sourceLength) fall into `outputLength` equal boxes: box i covers
// [i * s / n, (i + 1) * s / n), whole pixels inside it count fully and the pixels cut by its
// edges by the part inside. Averaging over those areas is what an area-scaling filter does.
struct AxisBoxes {
  // For 5 pixels in 2 boxes, box 0 covers [0, 2.5): whole pixels 0 and 1, and pixel 2 on the right
  // with weight 0.5. Box 1 covers [2.5, 5): pixel 2 on the left with weight 0.5, then whole pixels
  // 3 and 4. Each adds up to the area, 2.5.
  struct Box {
    int fullStart = 0;  // whole pixels [fullStart, fullEnd)
    int fullEnd = 0;
    int leftPixel = -1;  // partly covered pixels, -1 for none
    float leftWeight = 0;
    int rightPixel = -1;
    float rightWeight = 0;
  };
  std::vector<Box> boxes;
  float area = 1;  // source pixels per box

  void build(int sourceLength, int outputLength) {
    boxes.assign(size_t(outputLength), {});
    area = float(double(sourceLength) / outputLength);
    for (int i = 0; i < outputLength; ++i) {
      const double a = double(i) * sourceLength / outputLength;
      const double b = double(i + 1) * sourceLength / outputLength;
      Box& box = boxes[size_t(i)];
      // The tolerance absorbs rounding in the edges: one that should be 3 but comes out a hair
      // above would otherwise ceil to 4 and turn a whole pixel into a partial one.
      const int firstWhole = int(std::ceil(a - 1e-9));
      const int endWhole = int(std::floor(b + 1e-9));
      // Happens when enlarging: with 2 pixels in 5 boxes, box 1 covers [0.4, 0.8), so the first
      // whole pixel would be 1 and the end 0. Pixel 0 alone then counts, with weight 0.4.
      if (firstWhole > endWhole) {  // the box lies inside one source pixel
        box.leftPixel = int(std::floor(a));
        box.leftWeight = float(b - a);
        continue;
      }
      box.fullStart = firstWhole;
      box.fullEnd = endWhole;
      if (a < firstWhole - 1e-9) {
        box.leftPixel = firstWhole - 1;
        box.leftWeight = float(firstWhole - a);
      }
      // The second test keeps the last box from naming a pixel past the end of the row or column.
      if (b > endWhole + 1e-9 && endWhole < sourceLength) {
        box.rightPixel = endWhole;
        box.rightWeight = float(b - endWhole);
      }
    }
  }
};

// Y'CbCr to R'G'B' coefficients of the matrices a stream may signal.
struct Matrix {
  // Shares of red and blue in luma. Green has the rest, 1 - kr - kb, which is 0.7152 for BT.709.
  double kr;
  double kb;
};
Matrix matrixFor(AVColorSpace space) {
  switch (space) {
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return {0.299, 0.114};
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return {0.2627, 0.0593};
    case AVCOL_SPC_SMPTE240M: return {0.212, 0.087};
    case AVCOL_SPC_FCC: return {0.30, 0.11};
    default: return {0.2126, 0.0722};  // BT.709, also when nothing is signalled
  }
}

uint8_t toByte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

}  // namespace

struct VideoFrameReader::Impl {
  QString path;
  int stream = -1;
  MediaTrackSegment segment;
  // A composition's track holds several stretches, each of a file's range at its place; a file's
  // own track holds one and is read to the stream's end.
  std::vector<MediaTrackSegment> segments;
  // Index in `segments` of the stretch being read; `segment`, `path` and `stream` are kept in step
  // with it by enterSegment().
  size_t current = 0;
  // Tells next() that a false from receive() means the end of this stretch, not a failure or the
  // end of a single-stretch track.
  bool segmentEnded = false;
  // Used for frames that state no duration of their own.
  MediaTime nominalDuration;
  QSize outputSize;
  int threads = 0;

  ff::FormatPtr fmt;
  ff::CodecPtr codec;
  ff::SwsPtr sws;
  ff::PacketPtr packet = ff::makePacket();
  ff::FramePtr frame = ff::makeFrame();
  ff::StreamDecodeState decoding;

  // Bounds on the track's timeline, not in source time; the defaults let everything through.
  MediaTime rangeStart = MediaTime::zero();
  MediaTime rangeEnd = MediaTime::positiveInfinity();

  // Reduction buffers, kept between frames.
  AxisBoxes columns[3];
  AxisBoxes rows[3];
  // Plane sizes the boxes were last built for. 0 forces a rebuild, since reducePlanar() refuses
  // empty planes.
  int builtWidth[3] = {0, 0, 0};
  int builtHeight[3] = {0, 0, 0};
  // Weighted sums of one source row, one for each output column; overwritten for every row.
  std::vector<float> rowSums;
  std::vector<float> planeMeans[3];

  bool open(MediaError* error) {
    // Both are allocated along with Impl, where no error can be reported, so a failure surfaces
    // here.
    if (!packet || !frame) {
      *error = MediaError::make(MediaError::Unknown, QStringLiteral("Cannot allocate the video reader's buffers"));
      return false;
    }
    if (!ff::openStream(path, stream, &fmt, &codec, error, threads, outputSize)) return false;
    // Damaged pictures count as failures rather than being patched over.
    codec->err_recognition |= AV_EF_EXPLODE;
    return true;
  }

  // Also decides whether source ranges are enforced: receive() ignores the range of a single
  // stretch and reads on to the stream's end.
  bool multiSegment() const { return segments.size() > 1; }

  // Makes segment `index` the one read: its file opened (the open one kept when it is the same
  // stream) and positioned before the frame that plays at `targetTime`.
  bool enterSegment(size_t index, MediaTime targetTime, MediaError* error) {
    const MediaTrackSegment& next = segments[index];
    // Must be worked out before `path` and `stream` are overwritten below. Two cuts from one file
    // then share the open decoder and only need a seek.
    const bool sameStream = fmt && next.sourcePath == path && next.sourceStreamIndex == stream;
    current = index;
    segment = next;
    segmentEnded = false;
    if (!sameStream) {
      sws.reset();
      codec.reset();
      fmt.reset();
      // The drain state belongs to the decoder just closed; kept, it would describe the wrong one.
      decoding = {};
      path = next.sourcePath;
      stream = next.sourceStreamIndex;
      // Clearing the widths is enough, because averagePlane() rebuilds both axes when either size
      // differs.
      for (int& w : builtWidth) w = 0;
      if (!open(error)) return false;
    }
    // next() passes the start of the whole range, which may lie before this stretch: with a range
    // from 2 s and a stretch from 5 s, reading starts at 5 s.
    seek(MediaTime::maximum(targetTime, segment.targetRange.start));
    return true;
  }

  // Decoding starts again from the key frame at or before the source time of `targetTime`.
  void seek(MediaTime targetTime) {
    AVStream* st = fmt->streams[stream];
    int64_t ts = ff::toStreamTime(segment.sourceTimeForTargetTime(targetTime), st->time_base);
    // Source times count from 0 while stream timestamps may not: with a start time of 1000 in
    // milliseconds, source time 2 s is timestamp 3000. receive() subtracts the same offset.
    if (st->start_time != AV_NOPTS_VALUE) ts += st->start_time;
    // Drops pictures still buffered from the old position and lets a decoder that was drained take
    // packets again; the flag below has to follow it.
    avcodec_flush_buffers(codec.get());
    decoding.drained = false;
    // If seeking by time fails, byte 0 is tried instead, and next() passes over the frames before
    // the range.
    if (av_seek_frame(fmt.get(), stream, ts, AVSEEK_FLAG_BACKWARD) < 0)
      av_seek_frame(fmt.get(), stream, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE);
  }

  // Decodes the next picture into `frame`; false at the end or on a failure (`error` set). In a
  // track of several stretches, the end of the current one's source range (or of its file) sets
  // `segmentEnded`, and pictures before its source range are passed over.
  bool receive(MediaTime* time, MediaTime* duration, MediaError* error) {
    AVStream* st = fmt->streams[stream];
    AVFrame* f = frame.get();
    MediaTime sourceTime;
    MediaTime sourceDuration;
    for (;;) {
      if (!ff::receiveVideoFrame(fmt.get(), stream, codec.get(), packet.get(), f, decoding, error)) {
        // A plain end lets next() go on to the following stretch; an error leaves the flag false,
        // so reading stops there.
        segmentEnded = multiSegment() && !error->isError();
        return false;
      }
      int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
      if (pts == AV_NOPTS_VALUE) pts = 0;
      if (st->start_time != AV_NOPTS_VALUE) pts -= st->start_time;
      sourceTime = ff::toMediaTime(pts, st->time_base);
      sourceDuration = f->pkt_duration > 0 ? ff::toMediaTime(f->pkt_duration, st->time_base) : nominalDuration;
      if (!multiSegment()) break;
      // Pictures arrive in presentation order, so the first one at or past the end closes the
      // stretch.
      if (MediaTime::compare(sourceTime, segment.sourceRange.end()) >= 0) {
        av_frame_unref(f);
        segmentEnded = true;
        return false;
      }
      // Kept when any part reaches into the range. With a range from 1.00 s and frames of 0.04 s,
      // the one at 0.96 s ends exactly at the start and is passed over, while the one at 0.98 s is
      // kept.
      if (MediaTime::compare(MediaTime::add(sourceTime, sourceDuration), segment.sourceRange.start) > 0) break;
      av_frame_unref(f);
    }
    *time = segment.targetTimeForSourceTime(sourceTime);
    *duration = MediaTime::subtract(segment.targetTimeForSourceTime(MediaTime::add(sourceTime, sourceDuration)), *time);
    return true;
  }

  // Averages one plane into planeMeans[index], still on the plane's own sample scale. Each source
  // row is summed across into rowSums and then added to the output row with its vertical weight; a
  // row cut by two boxes is summed once for each. Dividing by the box area at the end turns sums
  // into means.
  template <typename Sample>
  void averagePlane(int index, const uint8_t* data, int linesize, int width, int height) {
    const int outW = outputSize.width();
    const int outH = outputSize.height();
    if (builtWidth[index] != width || builtHeight[index] != height) {
      columns[index].build(width, outW);
      rows[index].build(height, outH);
      builtWidth[index] = width;
      builtHeight[index] = height;
    }
    const AxisBoxes& cols = columns[index];
    const AxisBoxes& rws = rows[index];
    std::vector<float>& means = planeMeans[index];
    means.assign(size_t(outW) * size_t(outH), 0.0f);
    rowSums.resize(size_t(outW));
    // linesize counts bytes, so the offset is applied before the cast to Sample; the signed type
    // also allows a negative stride.
    auto rowAt = [&](int y) { return reinterpret_cast<const Sample*>(data + ptrdiff_t(y) * linesize); };
    auto sumRow = [&](const Sample* row) {
      for (int x = 0; x < outW; ++x) {
        const AxisBoxes::Box& box = cols.boxes[size_t(x)];
        // Integer addition keeps the whole pixels exact until the conversion to float. 32 bits
        // hold 65537 samples of the largest 16-bit value in one box.
        uint32_t whole = 0;
        for (int i = box.fullStart; i < box.fullEnd; ++i) whole += row[i];
        float sum = float(whole);
        if (box.leftPixel >= 0) sum += box.leftWeight * float(row[box.leftPixel]);
        if (box.rightPixel >= 0) sum += box.rightWeight * float(row[box.rightPixel]);
        rowSums[size_t(x)] = sum;
      }
    };
    auto addRow = [&](int outRow, float weight) {
      float* out = means.data() + size_t(outRow) * size_t(outW);
      for (int x = 0; x < outW; ++x) out[x] += weight * rowSums[size_t(x)];
    };
    for (int j = 0; j < outH; ++j) {
      const AxisBoxes::Box& box = rws.boxes[size_t(j)];
      for (int y = box.fullStart; y < box.fullEnd; ++y) {
        sumRow(rowAt(y));
        addRow(j, 1.0f);
      }
      if (box.leftPixel >= 0) {
        sumRow(rowAt(box.leftPixel));
        addRow(j, box.leftWeight);
      }
      if (box.rightPixel >= 0) {
        sumRow(rowAt(box.rightPixel));
        addRow(j, box.rightWeight);
      }
    }
    // Shrinking 1920x1080 to 64x36 gives 30 * 30 = 900 pixels a box; a 4:2:0 chroma plane of
    // 960x540 gives 15 * 15 = 225.
    const float area = cols.area * rws.area;
    for (float& m : means) m /= area;
  }

  // Planar Y'CbCr (or grey) in native byte order, 8 to 16 bits: averaged plane by plane, then
  // converted. Anything else goes through the general converter.
  bool reducePlanar(const AVFrame* f, ReducedVideoFrame* out) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(f->format));
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                                 AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_FLOAT)))
      return false;
    // Grey formats have one component and no planar flag, so they are let through.
    if (!(desc->flags & AV_PIX_FMT_FLAG_PLANAR) && desc->nb_components != 1) return false;
    // A fourth component, alpha, is ignored.
    const int components = desc->nb_components >= 3 ? 3 : 1;
    const int depth = desc->comp[0].depth;
    if (depth < 8 || depth > 16) return false;
    const int bytes = depth > 8 ? 2 : 1;
    for (int c = 0; c < components; ++c) {
      const AVComponentDescriptor& comp = desc->comp[c];
      // Samples must be tightly packed and unshifted. NV12 fails here at its interleaved chroma,
      // after luma was averaged; that is harmless, as only scratch buffers were written and
      // reduceGeneral() starts from the frame.
      if (comp.step != bytes || comp.shift != 0 || comp.offset != 0 || comp.depth != depth) return false;
      // Chroma sizes round up: a 1919-pixel-wide 4:2:0 picture has 960 chroma columns.
      const int w = c == 0 ? f->width : AV_CEIL_RSHIFT(f->width, desc->log2_chroma_w);
      const int h = c == 0 ? f->height : AV_CEIL_RSHIFT(f->height, desc->log2_chroma_h);
      if (w <= 0 || h <= 0) return false;
      const uint8_t* data = f->data[comp.plane];
      if (bytes == 1)
        averagePlane<uint8_t>(c, data, f->linesize[comp.plane], w, h);
      else
        averagePlane<uint16_t>(c, data, f->linesize[comp.plane], w, h);
    }
    // The yuvj formats mean full range by their name, even where the frame's range field does not
    // say so.
    const bool fullRange = f->color_range == AVCOL_RANGE_JPEG || QByteArray(desc->name).startsWith("yuvj");
    // Range limits are defined for 8 bits and scaled up: at 10 bits the scale is 4, so black is
    // 64, white 940, the chroma centre 512 and the largest value 1023.
    const double scale = double(1 << (depth - 8));
    const double maxValue = double((1 << depth) - 1);
    const double center = double(1 << (depth - 1));
    const Matrix m = matrixFor(f->colorspace);
    const double kg = 1.0 - m.kr - m.kb;
    const size_t count = size_t(outputSize.width()) * size_t(outputSize.height());
    for (size_t i = 0; i < count; ++i) {
      double y = planeMeans[0][i];
      // Grey takes the centre value, which makes both colour differences 0 and red, green and blue
      // equal to luma.
      double cb = components == 3 ? planeMeans[1][i] : center;
      double cr = components == 3 ? planeMeans[2][i] : center;
      if (fullRange) {
        y /= maxValue;
        cb = (cb - center) / maxValue;
        cr = (cr - center) / maxValue;
      } else {
        y = (y - 16.0 * scale) / (219.0 * scale);
        cb = (cb - center) / (224.0 * scale);
        cr = (cr - center) / (224.0 * scale);
      }
      // Undoes the definition of the colour differences; for BT.709 the factors are 1.5748 for Cr
      // and 1.8556 for Cb. Green then follows by solving y = kr * r + kg * g + kb * b.
      const double r = y + 2.0 * (1.0 - m.kr) * cr;
      const double b = y + 2.0 * (1.0 - m.kb) * cb;
      const double g = (y - m.kr * r - m.kb * b) / kg;
      uint8_t* pixel = out->pixels.data() + i * 4;
      pixel[0] = 255;
      pixel[1] = toByte(r);
      pixel[2] = toByte(g);
      pixel[3] = toByte(b);
    }
    return true;
  }

  bool reduceGeneral(const AVFrame* f, ReducedVideoFrame* out, MediaError* error) {
    // The old context is released, not lent, because sws_getCachedContext() either reuses it or
    // frees it. The 0RGB output matches the byte order that reducePlanar() writes.
    sws.reset(sws_getCachedContext(sws.release(), f->width, f->height, AVPixelFormat(f->format), outputSize.width(),
                                   outputSize.height(), AV_PIX_FMT_0RGB, SWS_AREA, nullptr, nullptr, nullptr));
    if (!sws) {
      *error = MediaError::make(MediaError::DecodeFailed, QStringLiteral("Cannot convert the picture"));
      return false;
    }
    uint8_t* dst[4] = {out->pixels.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {int(out->bytesPerRow()), 0, 0, 0};
    const int rowsWritten = sws_scale(sws.get(), f->data, f->linesize, 0, f->height, dst, dstStride);
    if (rowsWritten <= 0) {
      *error = MediaError::make(MediaError::Unknown,
                                QStringLiteral("Cannot convert the picture: %1").arg(ff::errorText(rowsWritten)));
      return false;
    }
    return true;
  }
};

// Opens nothing: it only notes what to read, so a missing file is first reported by
// startReading().
VideoFrameReader::VideoFrameReader(const AssetTrack& track, QSize outputSize, int threads)
    : d_(std::make_unique<Impl>()) {
  d_->segments = sourceSegments(track);
  if (!d_->segments.empty()) {
    d_->path = d_->segments.front().sourcePath;
    d_->stream = d_->segments.front().sourceStreamIndex;
    d_->segment = d_->segments.front();
  }
  d_->nominalDuration = track.minFrameDuration.isNumeric() && track.minFrameDuration.value > 0
                            ? track.minFrameDuration
                            : MediaTime::make(1, 25);
  // An empty size would make the box areas divide by zero, so a small default replaces it.
  d_->outputSize = outputSize.isValid() && !outputSize.isEmpty() ? outputSize : QSize(64, 36);
  d_->threads = threads;
}

VideoFrameReader::~VideoFrameReader() = default;

int VideoFrameReader::reducedDecodeLevel() const { return d_->codec ? d_->codec->lowres : 0; }

bool VideoFrameReader::startReading(const MediaTimeRange& range) {
  error_ = {};
  Impl& d = *d_;
  if (d.path.isEmpty()) {
    error_ = noSource();
    return false;
  }
  const bool usable = range.start.isNumeric() && range.duration.isNumeric() && range.duration.value >= 0;
  // Only the start is raised to zero; the end still comes from the range as given, so -1 s for 3 s
  // reads from 0 to 2 s.
  d.rangeStart = usable ? MediaTime::maximum(range.start, MediaTime::zero()) : MediaTime::zero();
  d.rangeEnd = usable ? range.end() : MediaTime::positiveInfinity();
  if (d.multiSegment()) {
    // The stretch that holds the start, or the first one after it.
    size_t index = d.segments.size() - 1;
    // If no stretch ends after the start, the last one stays chosen.
    for (size_t i = 0; i < d.segments.size(); ++i) {
      if (MediaTime::compare(d.segments[i].targetRange.end(), d.rangeStart) > 0) {
        index = i;
        break;
      }
    }
    return d.enterSegment(index, d.rangeStart, &error_);
  }
  const bool hadFile = bool(d.fmt);
  if (!hadFile && !d.open(&error_)) return false;
  // A file just opened already stands at its beginning. One that was open may have been read
  // further, so it is repositioned even for a start of zero.
  if (!hadFile && MediaTime::compare(d.rangeStart, MediaTime::zero()) == 0) return true;
  // Decode from the key frame at or before the start.
  d.seek(d.rangeStart);
  return true;
}

bool VideoFrameReader::next(ReducedVideoFrame* out) {
  Impl& d = *d_;
  if (!d.fmt || error_.isError()) return false;
  MediaTime time;
  MediaTime duration;
  while (!isCancelled()) {
    if (!d.receive(&time, &duration, &error_)) {
      // The next stretch of the timeline, while it starts inside the range.
      if (!d.segmentEnded || d.current + 1 >= d.segments.size()) return false;
      const MediaTrackSegment& following = d.segments[d.current + 1];
      if (MediaTime::compare(following.targetRange.start, d.rangeEnd) >= 0) return false;
      if (!d.enterSegment(d.current + 1, d.rangeStart, &error_)) return false;
      continue;
    }
    AVFrame* f = d.frame.get();
    // Frames that end before the range are only decoded, never reduced.
    if (MediaTime::compare(MediaTime::add(time, duration), d.rangeStart) <= 0) {
      av_frame_unref(f);
      continue;
    }
    // The second test keeps an empty range useful: for 5 s to 5 s, a frame at exactly 5 s is still
    // returned, and the one after it ends the reading.
    if (MediaTime::compare(time, d.rangeEnd) >= 0 && MediaTime::compare(time, d.rangeStart) > 0) {
      av_frame_unref(f);
      return false;
    }
    out->time = time;
    out->duration = duration;
    out->width = d.outputSize.width();
    out->height = d.outputSize.height();
    // A caller that passes the same picture again reuses its storage.
    out->pixels.resize(out->bytesPerRow() * size_t(out->height));
    const bool reduced = d.reducePlanar(f, out) || d.reduceGeneral(f, out, &error_);
    av_frame_unref(f);
    return reduced;
  }
  return false;
}

struct VideoPacketReader::Impl {
  QString path;
  int stream = -1;
  MediaTrackSegment segment;
  ff::FormatPtr fmt;
  ff::PacketPtr packet = ff::makePacket();
};

// Takes the first stretch that has a source; later ones of a composition are not read.
VideoPacketReader::VideoPacketReader(const AssetTrack& track) : d_(std::make_unique<Impl>()) {
  if (const MediaTrackSegment* segment = sourceSegment(track)) {
    d_->path = segment->sourcePath;
    d_->stream = segment->sourceStreamIndex;
    d_->segment = *segment;
  }
}

VideoPacketReader::~VideoPacketReader() = default;

bool VideoPacketReader::start() {
  error_ = {};
  if (d_->path.isEmpty()) {
    error_ = noSource();
    return false;
  }
  d_->fmt = ff::openInput(d_->path, &error_);
  if (!d_->fmt || !d_->packet || d_->stream < 0 || d_->stream >= int(d_->fmt->nb_streams)) {
    // Keeps the more precise error from opening the file, if there is one.
    if (!error_.isError()) error_ = MediaError::make(MediaError::Unknown, QStringLiteral("No such stream"));
    d_->fmt.reset();
    return false;
  }
  for (unsigned i = 0; i < d_->fmt->nb_streams; ++i)
    d_->fmt->streams[i]->discard = int(i) == d_->stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  return true;
}

bool VideoPacketReader::next(bool* isKeyFrame) {
  if (!d_->fmt) return false;
  for (;;) {
    if (av_read_frame(d_->fmt.get(), d_->packet.get()) < 0) return false;
    const bool ours = d_->packet->stream_index == d_->stream;
    // Read before the unref, which resets the packet's fields.
    const bool key = (d_->packet->flags & AV_PKT_FLAG_KEY) != 0;
    av_packet_unref(d_->packet.get());
    if (!ours) continue;
    if (isKeyFrame) *isKeyFrame = key;
    return true;
  }
}

// Seeks to a key frame at or before the time, then reads forward: each key frame up to the target
// replaces the last, and the first beyond it ends the search. With key frames at 0, 2 and 4 s,
// asking for 3 s gives 2 and 4. This moves the position next() reads from; start() reopens the
// file at its beginning.
VideoPacketReader::KeyFrames VideoPacketReader::keyFramesAround(const MediaTime& time, int maxPackets) {
  KeyFrames found;
  if (!d_->fmt || !time.isNumeric()) return found;
  AVStream* st = d_->fmt->streams[d_->stream];
  const int64_t offset = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  const int64_t target = ff::toStreamTime(d_->segment.sourceTimeForTargetTime(time), st->time_base) + offset;
  if (av_seek_frame(d_->fmt.get(), d_->stream, target, AVSEEK_FLAG_BACKWARD) < 0) return found;
  // Only this stream's packets count towards the limit; if it is reached first, `after` stays
  // empty.
  for (int read = 0; read < maxPackets;) {
    if (av_read_frame(d_->fmt.get(), d_->packet.get()) < 0) break;
    const bool ours = d_->packet->stream_index == d_->stream;
    const bool key = (d_->packet->flags & AV_PKT_FLAG_KEY) != 0;
    const int64_t pts = d_->packet->pts;
    av_packet_unref(d_->packet.get());
    if (!ours) continue;
    ++read;
    // A key frame without a timestamp cannot be placed on either side.
    if (!key || pts == AV_NOPTS_VALUE) continue;
    const MediaTime at = d_->segment.targetTimeForSourceTime(ff::toMediaTime(pts - offset, st->time_base));
    if (pts <= target) {
      found.atOrBefore = at;
      continue;
    }
    found.after = at;
    break;
  }
  return found;
}
