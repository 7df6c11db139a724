/*
 * Decodes a track's video into 8-bit 4:2:0 pictures turned upright, and encodes pictures together
 * with audio into an H.264 MP4 or a ProRes 4444 MOV. Pictures hold reference-counted frames, whose
 * memory may come from a shared pool and returns there when the last reference goes. The writer
 * needs its calls in order: audio tracks are added first, start makes the streams and the header,
 * pictures are then appended or repeated, and finish drains the encoders and writes the trailer.
 * Writing a picture also pulls the audio along to half a second beyond it.
 */
#include "platform/media/MovieWriter.h"

#include "platform/media/internal/FFmpeg.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// --- Pictures ---

struct MoviePicture::Impl {
  ff::FramePtr frame;
  std::shared_ptr<FrameBufferPool> pool;  // where its copies come from; none: allocated anew
};

namespace {

AVPixelFormat pixelFormat(MoviePicture::Layout layout) {
  return layout == MoviePicture::Layout::Yuv420p8 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUVA444P10LE;
}

// Where the planes of a picture lie in one pool buffer: rows and planes start on the pool's
// alignment, which is what FFmpeg's own frame buffers give the encoders and scalers.
struct PlaneLayout {
  // Bytes from one row to the next, rounded up to the alignment; 0 for planes the format lacks.
  int linesize[4] = {};
  size_t offset[4] = {};
  size_t bytes = 0;
};

// Fills `layout` for a picture, or returns false for a size below 1 or one FFmpeg rejects. Line
// sizes are rounded up before the plane sizes are computed, because a plane's size depends on its
// padded rows. If the alignment were 64, a 4:2:0 picture 1000 pixels wide would get lines of 1024,
// 512 and 512 bytes; the absent fourth plane keeps 0.
bool planeLayout(AVPixelFormat format, int width, int height, PlaneLayout* layout) {
  constexpr size_t kAlign = FrameBufferPool::kAlignment;
  if (width < 1 || height < 1 || av_image_fill_linesizes(layout->linesize, format, width) < 0) return false;
  ptrdiff_t linesizes[4] = {};
  for (int p = 0; p < 4; ++p) {
    layout->linesize[p] = int((size_t(layout->linesize[p]) + kAlign - 1) / kAlign * kAlign);
    linesizes[p] = layout->linesize[p];
  }
  size_t sizes[4] = {};
  if (av_image_fill_plane_sizes(sizes, format, height, linesizes) < 0) return false;
  size_t at = 0;
  for (int p = 0; p < 4; ++p) {
    layout->offset[p] = at;
    at += (sizes[p] + kAlign - 1) / kAlign * kAlign;
  }
  // Readers of the planes (scalers, encoders) may read a little past the last row.
  layout->bytes = at + AV_INPUT_BUFFER_PADDING_SIZE;
  return true;
}

// FFmpeg calls this when the last reference to the buffer goes, on whichever thread drops it. The
// buffer is returned before the keeper is deleted, because that keeper may hold the last reference
// to the pool itself.
void giveBackToPool(void* opaque, uint8_t* data) {
  auto* pool = static_cast<std::shared_ptr<FrameBufferPool>*>(opaque);
  (*pool)->giveBack(data);
  delete pool;
}

// Gives a frame (format, width and height set) a buffer of the pool; the buffer goes back when
// the frame's last reference is released, wherever that happens (an encoder may keep one).
bool attachPoolBuffer(AVFrame* frame, const std::shared_ptr<FrameBufferPool>& pool) {
  PlaneLayout layout;
  if (!planeLayout(AVPixelFormat(frame->format), frame->width, frame->height, &layout) ||
      layout.bytes > pool->bufferBytes())
    return false;
  uint8_t* data = pool->take();
  if (!data) return false;
  // A reference to the pool travels with the buffer, so the pool outlives the frames that still
  // use its memory. av_buffer_create takes over data and keeper only on success; on failure both
  // are released here by hand.
  auto* keeper = new std::shared_ptr<FrameBufferPool>(pool);
  AVBufferRef* ref = av_buffer_create(data, pool->bufferBytes(), giveBackToPool, keeper, 0);
  if (!ref) {
    delete keeper;
    pool->giveBack(data);
    return false;
  }
  frame->buf[0] = ref;
  for (int p = 0; p < 4; ++p) {
    frame->data[p] = layout.linesize[p] > 0 ? data + layout.offset[p] : nullptr;
    frame->linesize[p] = layout.linesize[p];
  }
  frame->extended_data = frame->data;
  return true;
}

// A buffer for a frame: from the pool when there is one, else FFmpeg's own.
bool allocateFrameBuffer(AVFrame* frame, const std::shared_ptr<FrameBufferPool>& pool) {
  return pool ? attachPoolBuffer(frame, pool) : av_frame_get_buffer(frame, 0) >= 0;
}

}  // namespace

MoviePicture::MoviePicture(Layout layout, std::unique_ptr<Impl> impl) : layout_(layout), d_(std::move(impl)) {}
MoviePicture::~MoviePicture() = default;

std::unique_ptr<MoviePicture> MoviePicture::make(Layout layout, int width, int height) {
  return make(layout, width, height, nullptr);
}

// Returns null when the frame or its buffer can't be had: the pool has none left, its buffers are
// too small, or the size is invalid. The samples are not cleared here, so the caller must fill
// each plane.
std::unique_ptr<MoviePicture> MoviePicture::make(Layout layout, int width, int height,
                                                 const std::shared_ptr<FrameBufferPool>& pool) {
  auto impl = std::make_unique<Impl>();
  impl->frame = ff::makeFrame();
  if (!impl->frame) return nullptr;
  impl->frame->format = pixelFormat(layout);
  impl->frame->width = width;
  impl->frame->height = height;
  impl->pool = pool;
  if (!allocateFrameBuffer(impl->frame.get(), pool)) return nullptr;
  return std::unique_ptr<MoviePicture>(new MoviePicture(layout, std::move(impl)));
}

// Gives the size a pool's buffers need for pictures of this layout, by the same computation
// attachPoolBuffer checks against; 0 for an invalid size.
size_t MoviePicture::bufferBytes(Layout layout, int width, int height) {
  PlaneLayout planes;
  return planeLayout(pixelFormat(layout), width, height, &planes) ? planes.bytes : 0;
}

int MoviePicture::width() const { return d_->frame->width; }
int MoviePicture::height() const { return d_->frame->height; }
uint8_t* MoviePicture::plane(int index) { return d_->frame->data[index]; }
int MoviePicture::stride(int index) const { return d_->frame->linesize[index]; }
// Ensures that changing the samples can't alter a frame someone else still references, such as an
// encoder. With a pool the copy is taken from it too, where av_frame_make_writable would allocate
// memory of its own. On failure the old frame stays in place. After a copy the planes lie
// elsewhere, so pointers and strides fetched earlier must be fetched again.
bool MoviePicture::makeWritable() {
  AVFrame* frame = d_->frame.get();
  if (!d_->pool) return av_frame_make_writable(frame) >= 0;
  if (av_frame_is_writable(frame)) return true;
  ff::FramePtr copy = ff::makeFrame();
  if (!copy) return false;
  copy->format = frame->format;
  copy->width = frame->width;
  copy->height = frame->height;
  if (!attachPoolBuffer(copy.get(), d_->pool) || av_frame_copy(copy.get(), frame) < 0 ||
      av_frame_copy_props(copy.get(), frame) < 0)
    return false;
  d_->frame = std::move(copy);
  return true;
}
// Shrinks only the stated size and keeps the top left part; samples, pointers and strides stay.
// Cropping 1920x1088 to 1920x1080 hides the last 8 rows, while a size larger than the present one
// changes nothing.
void MoviePicture::cropTo(int width, int height) {
  d_->frame->width = std::min(d_->frame->width, width);
  d_->frame->height = std::min(d_->frame->height, height);
}

// --- Reading ---

namespace {

// The file and stream a track plays from: its first segment with a source.
const MediaTrackSegment* firstSource(const AssetTrack& track) {
  for (const MediaTrackSegment& segment : track.segments) {
    if (!segment.isEmpty()) return &segment;
  }
  return nullptr;
}

// Copies a plane turned clockwise by 90, 180 or 270 degrees; `bytes` per sample.
void turnPlane(const uint8_t* src, int srcStride, int w, int h, uint8_t* dst, int dstStride, int degrees) {
  // Handles one byte per sample. For quarter turns the target must be h wide and w high, and it
  // must not be the source itself. With w = 4 and h = 3, the top left sample lands at (2, 0) for
  // 90 degrees, (3, 2) for 180 and (0, 3) for 270.
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = src + size_t(y) * srcStride;
    for (int x = 0; x < w; ++x) {
      int dx = x, dy = y;
      if (degrees == 90) {
        dx = h - 1 - y;
        dy = x;
      } else if (degrees == 180) {
        dx = w - 1 - x;
        dy = h - 1 - y;
      } else if (degrees == 270) {
        dx = y;
        dy = w - 1 - x;
      }
      dst[size_t(dy) * dstStride + dx] = row[x];
    }
  }
}

}  // namespace

struct MovieVideoReader::Impl {
  QString path;
  int stream = -1;
  int threads = 0;
  int degrees = 0;
  ff::FormatPtr fmt;
  ff::CodecPtr codec;
  ff::PacketPtr packet = ff::makePacket();
  ff::StreamDecodeState decoding;
  ff::SwsPtr sws;
  // Where converted and turned pictures get their buffers; pictures passed on as decoded keep the
  // decoder's memory.
  std::shared_ptr<FrameBufferPool> pool;
  AVRational timeBase{1, 1};
  int width = 0;
  int height = 0;
};

// Only notes where the video comes from; the file is opened in start. A track without a source
// leaves the path empty, which start reports as an error.
MovieVideoReader::MovieVideoReader(const AssetTrack& track, int threads) : d_(std::make_unique<Impl>()) {
  if (const MediaTrackSegment* segment = firstSource(track)) {
    d_->path = segment->sourcePath;
    d_->stream = segment->sourceStreamIndex;
  }
  d_->threads = threads;
  d_->degrees = track.preferredTransform.rotationDegreesClockwise();
}

MovieVideoReader::~MovieVideoReader() = default;

void MovieVideoReader::setPicturePool(std::shared_ptr<FrameBufferPool> pool) { d_->pool = std::move(pool); }

bool MovieVideoReader::start() {
  if (d_->path.isEmpty()) {
    error_ = MediaError::make(MediaError::FileNotFound, QStringLiteral("The video track has no source file"));
    return false;
  }
  if (!ff::openStream(d_->path, d_->stream, &d_->fmt, &d_->codec, &error_, d_->threads)) return false;
  d_->timeBase = d_->fmt->streams[d_->stream]->time_base;
  // A quarter turn swaps the sides: a 1920x1080 stream to be turned by 90 degrees reports
  // 1080x1920.
  const bool turned = d_->degrees == 90 || d_->degrees == 270;
  d_->width = turned ? d_->codec->height : d_->codec->width;
  d_->height = turned ? d_->codec->width : d_->codec->height;
  return true;
}

int32_t MovieVideoReader::timescale() const { return d_->timeBase.den; }
int MovieVideoReader::width() const { return d_->width; }
int MovieVideoReader::height() const { return d_->height; }

// Gives the next picture, converted to 4:2:0 and turned where needed, in that order because
// turnPlane works on one-byte planes. Null means that no picture came, whether at the end, on
// failure or without a successful start; error_ is set for failures such as a missing buffer.
MoviePicturePtr MovieVideoReader::next() {
  if (!d_->codec) return nullptr;
  ff::FramePtr frame = ff::makeFrame();
  if (!frame) {
    error_ = MediaError::make(MediaError::Unknown, QStringLiteral("Out of memory"));
    return nullptr;
  }
  if (!ff::receiveVideoFrame(d_->fmt.get(), d_->stream, d_->codec.get(), d_->packet.get(), frame.get(), d_->decoding,
                             &error_))
    return nullptr;
  // Prefers the timestamp FFmpeg estimated, then the frame's own; a frame with neither is placed
  // at 0.
  int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
  if (pts == AV_NOPTS_VALUE) pts = 0;
  const MediaTime time = ff::toMediaTime(pts, d_->timeBase);
  const auto noBuffer = [this] {
    error_ = MediaError::make(MediaError::Unknown, QStringLiteral("No frame buffer is free"));
    return nullptr;
  };

  // Decoded otherwise than as 8-bit 4:2:0 in video range: one conversion.
  if (frame->format != AV_PIX_FMT_YUV420P) {
    ff::FramePtr converted = ff::makeFrame();
    if (!converted) return nullptr;
    converted->format = AV_PIX_FMT_YUV420P;
    converted->width = frame->width;
    converted->height = frame->height;
    if (!allocateFrameBuffer(converted.get(), d_->pool)) return noBuffer();
    // The context is reused while size and format stay the same; otherwise sws_getCachedContext
    // frees it and makes another. It takes over the old pointer, hence release: with get, the
    // reset would free that pointer again.
    d_->sws.reset(sws_getCachedContext(d_->sws.release(), frame->width, frame->height, AVPixelFormat(frame->format),
                                       frame->width, frame->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                       nullptr, nullptr));
    if (!d_->sws) {
      error_ = MediaError::make(MediaError::DecodeFailed, QStringLiteral("The video's picture format cannot be converted"));
      return nullptr;
    }
    sws_scale(d_->sws.get(), frame->data, frame->linesize, 0, frame->height, converted->data, converted->linesize);
    frame = std::move(converted);
  }
  if (d_->degrees != 0) {
    ff::FramePtr turned = ff::makeFrame();
    if (!turned) return nullptr;
    turned->format = AV_PIX_FMT_YUV420P;
    const bool quarter = d_->degrees == 90 || d_->degrees == 270;
    turned->width = quarter ? frame->height : frame->width;
    turned->height = quarter ? frame->width : frame->height;
    if (!allocateFrameBuffer(turned.get(), d_->pool)) return noBuffer();
    for (int p = 0; p < 3; ++p) {
      // Chroma planes have half the size, rounded up: a luma width of 1279 goes with 640 chroma
      // samples.
      const int w = p == 0 ? frame->width : (frame->width + 1) / 2;
      const int h = p == 0 ? frame->height : (frame->height + 1) / 2;
      turnPlane(frame->data[p], frame->linesize[p], w, h, turned->data[p], turned->linesize[p], d_->degrees);
    }
    frame = std::move(turned);
  }
  auto impl = std::make_unique<MoviePicture::Impl>();
  impl->frame = std::move(frame);
  impl->pool = d_->pool;
  MoviePicturePtr picture(new MoviePicture(MoviePicture::Layout::Yuv420p8, std::move(impl)));
  picture->time = time;
  return picture;
}

// --- Writing ---

namespace {

constexpr int64_t kConvertedAudioBitRate = 256000;
constexpr int kDefaultAudioRate = 48000;

// Sends a frame (or the end, with null) to an encoder and writes the packets that come out.
// Packets without a duration get `duration` (in the encoder's time base), so that the container
// knows how long the last frame lasts.
int encodeAndWrite(AVCodecContext* c, AVFormatContext* out, AVStream* st, AVFrame* frame, AVPacket* keep = nullptr,
                   int64_t duration = 0) {
  int err = avcodec_send_frame(c, frame);
  if (err < 0) return err;
  ff::PacketPtr pkt = ff::makePacket();
  if (!pkt) return AVERROR(ENOMEM);
  for (;;) {
    err = avcodec_receive_packet(c, pkt.get());
    // EAGAIN means the encoder wants another frame first, EOF that it is drained; both end the
    // loop as success. One frame may yield no packet at all, or several.
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return 0;
    if (err < 0) return err;
    if (pkt->duration <= 0 && duration > 0) pkt->duration = duration;
    // The copy is taken before the rescaling below, so it stays in the encoder's time base, from
    // which repeatLastPicture converts.
    if (keep) {
      av_packet_unref(keep);
      av_packet_ref(keep, pkt.get());
    }
    // The muxer may choose another time base for the stream when the header is written, so the
    // encoder's ticks can't be passed on as they are.
    av_packet_rescale_ts(pkt.get(), c->time_base, st->time_base);
    pkt->stream_index = st->index;
    err = av_interleaved_write_frame(out, pkt.get());
    if (err < 0) return err;
  }
}

}  // namespace

// One audio track on its way into the movie. When `copy` is set its packets pass through without
// re-encoding, and decoder, encoder, resampler and fifo stay null; otherwise samples go through
// decoder, resampler, fifo and encoder in that order. The fifo is needed because decoded frames
// need not have the length the encoder wants.
struct MovieWriter::AudioSource {
  QString path;
  int stream = -1;
  uint32_t channels = 0;
  double sampleRate = 0;
  bool copy = false;
  ff::FormatPtr fmt;
  ff::CodecPtr decoder;
  ff::CodecPtr encoder;
  ff::SwrPtr swr;
  AVAudioFifo* fifo = nullptr;
  AVStream* out = nullptr;
  AVRational inTimeBase{1, 1};
  // Timestamp of the next encoded frame, counted in samples because the encoder's time base is
  // 1/rate.
  int64_t nextPts = 0;
  double position = 0;  // seconds reached
  bool ended = false;
  ~AudioSource() {
    if (fifo) av_audio_fifo_free(fifo);
  }
};

struct MovieWriter::Impl {
  AVFormatContext* out = nullptr;
  ff::CodecPtr video;
  AVStream* videoStream = nullptr;
  MovieWriterSettings settings;
  std::vector<std::unique_ptr<AudioSource>> audio;
  ff::PacketPtr lastPacket = ff::makePacket();
  bool hasLastPacket = false;
  bool headerWritten = false;
  bool finished = false;
  // Closes the file in whatever state the writer is left. With a header but no finish or abandon,
  // the trailer is still written; the output must be closed before the context that holds it is
  // freed.
  ~Impl() {
    if (out) {
      if (headerWritten && !finished) av_write_trailer(out);
      if (out->pb) avio_closep(&out->pb);
      avformat_free_context(out);
    }
  }
};

MovieWriter::MovieWriter() : d_(std::make_unique<Impl>()) {}
MovieWriter::~MovieWriter() = default;

// Keeps the first error and ignores later ones, and returns false so that callers can return its
// result directly.
bool MovieWriter::fail(const QString& why, MediaError::Code code) {
  if (!error_.isError()) error_ = MediaError::make(code, why);
  return false;
}

// Must run before start, which makes the output streams from the sources gathered here. Only the
// MP4 format takes audio. A problem with the source gives LeftOut without touching error_, so the
// movie can still be written without that track.
MovieWriter::AudioHandling MovieWriter::addAudioTrack(const AssetTrack& track, MovieWriterSettings::Format format) {
  if (format != MovieWriterSettings::Format::H264Mp4) return AudioHandling::LeftOut;
  auto source = std::make_unique<AudioSource>();
  if (const MediaTrackSegment* segment = firstSource(track)) {
    source->path = segment->sourcePath;
    source->stream = segment->sourceStreamIndex;
  }
  if (source->path.isEmpty()) return AudioHandling::LeftOut;
  MediaError error;
  source->fmt = ff::openInput(source->path, &error);
  if (!source->fmt || source->stream < 0 || unsigned(source->stream) >= source->fmt->nb_streams)
    return AudioHandling::LeftOut;
  for (unsigned i = 0; i < source->fmt->nb_streams; ++i)
    source->fmt->streams[i]->discard = int(i) == source->stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  const AVStream* in = source->fmt->streams[source->stream];
  source->inTimeBase = in->time_base;
  source->channels = track.channelCount;
  source->sampleRate = track.sampleRate;
  const AVOutputFormat* mp4 = av_guess_format("mp4", nullptr, nullptr);
  source->copy = mp4 && avformat_query_codec(mp4, in->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 1;
  if (!source->copy) {
    source->decoder = ff::openDecoder(source->fmt.get(), source->stream, &error);
    if (!source->decoder || !avcodec_find_encoder(AV_CODEC_ID_AAC)) return AudioHandling::LeftOut;
  }
  const AudioHandling handling = source->copy ? AudioHandling::Copied : AudioHandling::Converted;
  d_->audio.push_back(std::move(source));
  return handling;
}

bool MovieWriter::start(const QString& path, const MovieWriterSettings& settings) {
  d_->settings = settings;
  const bool prores = settings.format == MovieWriterSettings::Format::ProRes4444Mov;
  const QByteArray local = path.toUtf8();
  if (avformat_alloc_output_context2(&d_->out, nullptr, prores ? "mov" : "mp4", local.constData()) < 0 || !d_->out)
    return fail(QStringLiteral("Cannot make the movie file"));
  const AVCodec* codec = avcodec_find_encoder_by_name(prores ? "prores_ks" : "libx264");
  if (!codec) return fail(prores ? QStringLiteral("No ProRes encoder") : QStringLiteral("No H.264 encoder"));
  d_->video = ff::allocCodecContext(codec);
  if (!d_->video) return fail(QStringLiteral("Cannot allocate the video encoder"));
  AVCodecContext* c = d_->video.get();
  c->width = settings.width;
  c->height = settings.height;
  c->time_base = AVRational{1, settings.timescale > 0 ? settings.timescale : 25};
  c->framerate = av_d2q(settings.frameRate > 0 ? settings.frameRate : 25, 1 << 20);
  c->color_primaries = AVCOL_PRI_BT709;
  c->color_trc = AVCOL_TRC_BT709;
  c->colorspace = AVCOL_SPC_BT709;
  c->color_range = AVCOL_RANGE_MPEG;
  // As many threads as the encoder sees fit. ProRes frames are split into slices, never handed to
  // frame threads: each packet must come out with its own frame, so that a repeated picture can
  // reuse the last one.
  c->thread_count = 0;
  if (prores) c->thread_type = FF_THREAD_SLICE;
  AVDictionary* options = nullptr;
  if (prores) {
    c->pix_fmt = AV_PIX_FMT_YUVA444P10LE;
    av_dict_set(&options, "profile", "4444", 0);
    av_dict_set(&options, "alpha_bits", "16", 0);
  } else {
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->bit_rate = settings.bitRate;
    c->gop_size = std::max(1, settings.keyFrameInterval);
    av_dict_set(&options, "profile", "high", 0);
  }
  // MP4 and MOV keep the codec headers in the container rather than in the packets. The flag must
  // be set before the encoder is opened, as that is when it makes them.
  if (d_->out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int err = avcodec_open2(c, codec, &options);
  av_dict_free(&options);
  if (err < 0) return fail(QStringLiteral("Cannot open the video encoder: %1").arg(ff::errorText(err)));
  d_->videoStream = avformat_new_stream(d_->out, nullptr);
  if (!d_->videoStream) return fail(QStringLiteral("Cannot add the video stream"));
  d_->videoStream->time_base = c->time_base;
  err = avcodec_parameters_from_context(d_->videoStream->codecpar, c);
  if (err < 0) return fail(QStringLiteral("Cannot describe the video stream: %1").arg(ff::errorText(err)));

  for (auto& source : d_->audio) {
    const AVStream* in = source->fmt->streams[source->stream];
    source->out = avformat_new_stream(d_->out, nullptr);
    if (!source->out) return fail(QStringLiteral("Cannot add an audio stream"));
    if (source->copy) {
      err = avcodec_parameters_copy(source->out->codecpar, in->codecpar);
      if (err < 0) return fail(QStringLiteral("Cannot describe an audio stream: %1").arg(ff::errorText(err)));
      // The tag belongs to the source's container; 0 lets the muxer choose its own.
      source->out->codecpar->codec_tag = 0;
      source->out->time_base = in->time_base;
      continue;
    }
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    source->encoder = ff::allocCodecContext(aac);
    if (!source->encoder) return fail(QStringLiteral("Cannot allocate the AAC encoder"));
    AVCodecContext* a = source->encoder.get();
    const int rate = source->sampleRate > 0 ? int(std::lround(source->sampleRate)) : kDefaultAudioRate;
    a->sample_rate = rate;
    a->bit_rate = kConvertedAudioBitRate;
    a->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // Mono stays mono; everything else becomes stereo, so 6 channels are mixed down to 2.
    av_channel_layout_default(&a->ch_layout, source->channels == 1 ? 1 : 2);
    a->time_base = AVRational{1, rate};
    if (d_->out->oformat->flags & AVFMT_GLOBALHEADER) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    err = avcodec_open2(a, aac, nullptr);
    if (err < 0) return fail(QStringLiteral("Cannot open the AAC encoder: %1").arg(ff::errorText(err)));
    source->out->time_base = a->time_base;
    err = avcodec_parameters_from_context(source->out->codecpar, a);
    if (err < 0) return fail(QStringLiteral("Cannot describe an audio stream: %1").arg(ff::errorText(err)));
    AVCodecContext* dec = source->decoder.get();
    AVChannelLayout inLayout{};
    if (dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || dec->ch_layout.nb_channels == 0)
      av_channel_layout_default(&inLayout, std::max(1, dec->ch_layout.nb_channels));
    else
      av_channel_layout_copy(&inLayout, &dec->ch_layout);
    source->swr = ff::makeResampler(a->ch_layout, a->sample_fmt, a->sample_rate, inLayout, dec->sample_fmt,
                                    dec->sample_rate > 0 ? dec->sample_rate : rate);
    av_channel_layout_uninit(&inLayout);
    source->fifo = av_audio_fifo_alloc(a->sample_fmt, a->ch_layout.nb_channels, std::max(1, a->frame_size) * 4);
    if (!source->swr || !source->fifo) return fail(QStringLiteral("Cannot set up the audio conversion"));
  }

  // The file is created only now, so an encoder that can't be opened neither leaves an empty file
  // nor overwrites an existing one.
  err = avio_open(&d_->out->pb, local.constData(), AVIO_FLAG_WRITE);
  if (err < 0) return fail(QStringLiteral("Cannot create %1: %2").arg(path, ff::errorText(err)), MediaError::Unknown);
  AVDictionary* muxOptions = nullptr;
  av_dict_set(&muxOptions, "movflags", "+write_colr", 0);
  err = avformat_write_header(d_->out, &muxOptions);
  av_dict_free(&muxOptions);
  if (err < 0) return fail(QStringLiteral("Cannot write the movie header: %1").arg(ff::errorText(err)));
  d_->headerWritten = true;
  return true;
}

bool MovieWriter::appendPicture(MoviePicture& picture) {
  if (!d_->headerWritten) return fail(QStringLiteral("The movie was not started"));
  AVFrame* frame = picture.d_->frame.get();
  const MediaTime t = picture.time.convertScale(d_->video->time_base.den, MediaTime::Rounding::HalfAwayFromZero);
  frame->pts = t.value;
  // A decoded picture still carries the frame type it had in its source; clearing it lets the
  // encoder decide where key frames go.
  frame->pict_type = AV_PICTURE_TYPE_NONE;
  // ProRes stores the colour description of each frame in the frame's own header.
  frame->color_primaries = AVCOL_PRI_BT709;
  frame->color_trc = AVCOL_TRC_BT709;
  frame->colorspace = AVCOL_SPC_BT709;
  frame->color_range = AVCOL_RANGE_MPEG;
  const bool keep = d_->settings.format == MovieWriterSettings::Format::ProRes4444Mov;
  const int err = encodeAndWrite(d_->video.get(), d_->out, d_->videoStream, frame, keep ? d_->lastPacket.get() : nullptr,
                                 frameTicks());
  if (err < 0) return fail(QStringLiteral("Cannot encode a video frame: %1").arg(ff::errorText(err)));
  d_->hasLastPacket = keep;
  // Audio runs half a second ahead of the picture, so the muxer can interleave without holding
  // back many packets.
  return writeAudioUntil(picture.time.seconds() + 0.5, nullptr);
}

int64_t MovieWriter::frameTicks() const {
  const double rate = d_->settings.frameRate > 0 ? d_->settings.frameRate : 25;
  // Length of one frame in encoder ticks: 600 / 29.97 = 20.02 gives 20. The lower limit of 1
  // matters with a timescale of 25 and 60 frames per second, where 0.42 would round to 0.
  return std::max<int64_t>(1, std::llround(d_->video->time_base.den / rate));
}

bool MovieWriter::repeatLastPicture(MediaTime time) {
  // Without a stored packet this returns false and sets no error, so the caller can append the
  // picture instead. That is the case before the first picture, and throughout for H.264, whose
  // packets can depend on others.
  if (!d_->hasLastPacket) return false;
  ff::PacketPtr pkt = ff::makePacket();
  if (!pkt || av_packet_ref(pkt.get(), d_->lastPacket.get()) < 0) return fail(QStringLiteral("Out of memory"));
  const MediaTime t = time.convertScale(d_->video->time_base.den, MediaTime::Rounding::HalfAwayFromZero);
  // ProRes frames stand alone and come out in order, so the same data can be shown again, with
  // decode time equal to display time.
  pkt->pts = pkt->dts = t.value;
  pkt->duration = frameTicks();
  av_packet_rescale_ts(pkt.get(), d_->video->time_base, d_->videoStream->time_base);
  pkt->stream_index = d_->videoStream->index;
  const int err = av_interleaved_write_frame(d_->out, pkt.get());
  if (err < 0) return fail(QStringLiteral("Cannot write a video frame: %1").arg(ff::errorText(err)));
  return writeAudioUntil(time.seconds() + 0.5, nullptr);
}

// Brings each source up to `seconds`, one after the other; a source already there is left alone,
// and infinity runs them all to their end. Returns false without setting an error when `cancelled`
// is set, which tells a cancel from a failure.
bool MovieWriter::writeAudioUntil(double seconds, const std::atomic<bool>* cancelled) {
  ff::PacketPtr packet = ff::makePacket();
  ff::FramePtr decoded = ff::makeFrame();
  if (!packet || !decoded) return fail(QStringLiteral("Out of memory"));
  for (auto& source : d_->audio) {
    AudioSource& s = *source;
    AVCodecContext* enc = s.encoder.get();
    while (!s.ended && s.position < seconds) {
      if (cancelled && cancelled->load()) return false;
      const int read = av_read_frame(s.fmt.get(), packet.get());
      if (read < 0) {
        s.ended = true;
        if (!s.copy) avcodec_send_packet(s.decoder.get(), nullptr);
      } else if (packet->stream_index != s.stream) {
        av_packet_unref(packet.get());
        continue;
      }
      if (!s.ended && packet->pts != AV_NOPTS_VALUE)
        s.position = double(packet->pts) * av_q2d(s.inTimeBase);
      if (s.copy) {
        if (s.ended) break;
        av_packet_rescale_ts(packet.get(), s.inTimeBase, s.out->time_base);
        packet->stream_index = s.out->index;
        packet->pos = -1;
        const int err = av_interleaved_write_frame(d_->out, packet.get());
        if (err < 0) return fail(QStringLiteral("Cannot write the audio: %1").arg(ff::errorText(err)));
        continue;
      }
      if (!s.ended) {
        avcodec_send_packet(s.decoder.get(), packet.get());
        av_packet_unref(packet.get());
      }
      // Decode what is ready, convert it and queue it for the encoder.
      for (;;) {
        const int got = avcodec_receive_frame(s.decoder.get(), decoded.get());
        // EOF comes once the decoder has been drained; the resampler is then emptied too, as it
        // can hold back samples for its filter.
        const bool flushResampler = got == AVERROR_EOF;
        if (got < 0 && !flushResampler) break;
        const int maxOut = swr_get_out_samples(s.swr.get(), flushResampler ? 0 : decoded->nb_samples) + 32;
        std::vector<std::vector<float>> planes(size_t(enc->ch_layout.nb_channels), std::vector<float>(size_t(maxOut)));
        std::vector<uint8_t*> out(planes.size());
        for (size_t c = 0; c < planes.size(); ++c) out[c] = reinterpret_cast<uint8_t*>(planes[c].data());
        const int converted =
            flushResampler ? ff::convertSamples(s.swr.get(), out.data(), maxOut, nullptr, 0)
                           : ff::convertSamples(s.swr.get(), out.data(), maxOut,
                                                const_cast<const uint8_t**>(decoded->extended_data), decoded->nb_samples);
        av_frame_unref(decoded.get());
        if (converted > 0 && av_audio_fifo_write(s.fifo, reinterpret_cast<void**>(out.data()), converted) < converted)
          return fail(QStringLiteral("Out of memory"));
        if (flushResampler) break;
      }
      // Encode whole frames (and, at the end, the rest).
      while (av_audio_fifo_size(s.fifo) >= enc->frame_size || (s.ended && av_audio_fifo_size(s.fifo) > 0)) {
        // With 1024-sample frames, 2500 queued samples make two frames and leave 452 for the next
        // round; once the source has ended, those 452 go out as a short last frame.
        const int n = std::min(av_audio_fifo_size(s.fifo), enc->frame_size);
        ff::FramePtr frame = ff::makeFrame();
        if (!frame) return fail(QStringLiteral("Out of memory"));
        frame->nb_samples = n;
        frame->format = enc->sample_fmt;
        frame->sample_rate = enc->sample_rate;
        if (av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout) < 0 || av_frame_get_buffer(frame.get(), 0) < 0)
          return fail(QStringLiteral("Out of memory"));
        av_audio_fifo_read(s.fifo, reinterpret_cast<void**>(frame->data), n);
        frame->pts = s.nextPts;
        s.nextPts += n;
        const int err = encodeAndWrite(enc, d_->out, s.out, frame.get());
        if (err < 0) return fail(QStringLiteral("Cannot encode the audio: %1").arg(ff::errorText(err)));
      }
      if (s.ended) {
        // Drains the encoder, once only: `ended` is set, so no later call enters this loop for the
        // source.
        const int err = encodeAndWrite(enc, d_->out, s.out, nullptr);
        if (err < 0) return fail(QStringLiteral("Cannot encode the audio: %1").arg(ff::errorText(err)));
      }
    }
  }
  return true;
}

bool MovieWriter::finish(const std::atomic<bool>* cancelled) {
  if (!d_->headerWritten) return fail(QStringLiteral("The movie was not started"));
  // The encoder may still hold frames, which must be written before the trailer; no picture can be
  // appended after this.
  int err = encodeAndWrite(d_->video.get(), d_->out, d_->videoStream, nullptr, nullptr, frameTicks());
  if (err < 0) return fail(QStringLiteral("Cannot encode a video frame: %1").arg(ff::errorText(err)));
  if (!writeAudioUntil(std::numeric_limits<double>::infinity(), cancelled)) return false;
  err = av_write_trailer(d_->out);
  // Set even if the trailer failed, so that the destructor won't write it a second time.
  d_->finished = true;
  if (err < 0) return fail(QStringLiteral("Cannot finish the movie: %1").arg(ff::errorText(err)));
  // Closing writes out buffered data, so a failure here can mean an incomplete file.
  err = avio_closep(&d_->out->pb);
  if (err < 0) return fail(QStringLiteral("Cannot close the movie: %1").arg(ff::errorText(err)));
  return true;
}

// Closes the file without a trailer, leaving it incomplete; marking it finished keeps the
// destructor from adding one. The file itself is not deleted here.
void MovieWriter::abandon() {
  d_->finished = true;
  if (d_->out && d_->out->pb) avio_closep(&d_->out->pb);
}
