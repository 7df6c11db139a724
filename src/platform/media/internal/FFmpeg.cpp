#include "platform/media/internal/FFmpeg.h"

#include "platform/media/internal/FailureInjection.h"

#include <QFile>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace ff {

QString errorText(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, buf, sizeof buf);
  return QString::fromUtf8(buf);
}

namespace {

// Every demuxer except those that read other files or sources named inside the one opened
// (playlists, manifests, concatenation lists, picture sequences, the subtitle file beside an index,
// session descriptions), as FFmpeg's "format_whitelist" option takes it (comma-separated, each
// demuxer by its full name).
const QByteArray& selfContainedDemuxers() {
  static const QByteArray list = [] {
    static const char* const kIndirect[] = {"hls",    "dash", "concat", "image2", "imf", "webm_dash_manifest",
                                            "hds",    "vobsub", "sdp",  "rtsp",   "rtp", "sap"};
    QByteArray names;
    void* opaque = nullptr;
    while (const AVInputFormat* f = av_demuxer_iterate(&opaque)) {
      bool indirect = false;
      for (const QByteArray& name : QByteArray(f->name).split(','))
        for (const char* refused : kIndirect) indirect = indirect || name == refused;
      if (indirect) continue;
      if (!names.isEmpty()) names += ',';
      names += f->name;
    }
    return names;
  }();
  return list;
}

// The input's own reading of the descriptor openInput opened: FFmpeg reads the file through it
// rather than opening the path again. The descriptor travels as the I/O context's opaque value.
constexpr int kInputBufferSize = 32768;  // FFmpeg's own buffer size for files

int descriptorOf(void* opaque) { return static_cast<int>(reinterpret_cast<intptr_t>(opaque)); }

int readInput(void* opaque, uint8_t* buffer, int size) {
  for (;;) {
    const ssize_t n = ::read(descriptorOf(opaque), buffer, static_cast<size_t>(size));
    if (n > 0) return static_cast<int>(n);
    if (n == 0) return AVERROR_EOF;
    if (errno != EINTR) return AVERROR(errno);
  }
}

int64_t seekInput(void* opaque, int64_t offset, int whence) {
  const int fd = descriptorOf(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
  }
  const off_t at = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : int64_t(at);
}

void freeInputIO(AVIOContext* io) {
  if (!io) return;
  ::close(descriptorOf(io->opaque));
  av_freep(&io->buffer);
  avio_context_free(&io);
}

MediaError openFailure(const QString& path, int err) {
  return MediaError::make(err == AVERROR(ENOENT) ? MediaError::FileNotFound : MediaError::FileFormatNotRecognized,
                          QStringLiteral("Cannot open %1: %2").arg(path, errorText(err)));
}

// Opens `path` for reading without ever waiting on it (O_NONBLOCK: opening a FIFO with no writer
// returns at once) and keeps it only when its descriptor is a regular file. Returns the descriptor,
// or -1 with `error` filled.
int openRegularFile(const QString& path, const QByteArray& native, MediaError* error) {
  const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = openFailure(path, AVERROR(errno));
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *error = MediaError::make(MediaError::FileFormatNotRecognized,
                              QStringLiteral("Cannot open %1: not a regular file").arg(path));
    return -1;
  }
  // Reads of a regular file never wait for data; the flag goes all the same, so no read can ever
  // be refused for it.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

void closeInput(AVFormatContext* c) {
  if (!c) return;
  AVIOContext* own = (c->flags & AVFMT_FLAG_CUSTOM_IO) ? c->pb : nullptr;
  avformat_close_input(&c);
  freeInputIO(own);
}

int inputDescriptor(const AVFormatContext* fmt) {
  if (!fmt || !(fmt->flags & AVFMT_FLAG_CUSTOM_IO) || !fmt->pb || fmt->pb->read_packet != readInput) return -1;
  return descriptorOf(fmt->pb->opaque);
}

FormatPtr openInput(const QString& path, MediaError* error, const InputRules& rules) {
  // Damaged media is reported through our own errors; FFmpeg's console lines would only repeat them.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
  MediaError ignored;
  MediaError& failure = error ? *error : ignored;
  const QByteArray local = path.toUtf8();
  // Only local files: a stored path can never make us fetch from the network or join files.
  const char* protocol = avio_find_protocol_name(local.constData());
  if (!protocol || qstrcmp(protocol, "file") != 0) {
    failure = MediaError::make(MediaError::FileFormatNotRecognized,
                               QStringLiteral("Cannot open %1: only local files can be opened").arg(path));
    return nullptr;
  }
  // FFmpeg's file protocol takes "file:" before a path; what follows is the path itself.
  const QString filePath = path.startsWith(QLatin1String("file:")) ? path.mid(5) : path;
  const int fd = openRegularFile(path, QFile::encodeName(filePath), &failure);
  if (fd < 0) return nullptr;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kInputBufferSize));
  AVIOContext* io = buffer ? avio_alloc_context(buffer, kInputBufferSize, 0, reinterpret_cast<void*>(intptr_t(fd)),
                                                readInput, nullptr, seekInput)
                           : nullptr;
  AVFormatContext* raw = io ? avformat_alloc_context() : nullptr;
  if (!raw) {
    if (io) {
      freeInputIO(io);
    } else {
      av_free(buffer);
      ::close(fd);
    }
    failure = openFailure(path, AVERROR(ENOMEM));
    return nullptr;
  }
  raw->pb = io;
  // Set before the open too: a failure before FFmpeg marks it itself would close `io` as its own.
  raw->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "format_whitelist",
              rules.formats.isEmpty() ? selfContainedDemuxers().constData() : rules.formats.constData(), 0);
  // The path goes along for what FFmpeg learns from a name (the extension, when probing); the file
  // itself is read through `io` alone. A failed open frees the context but leaves `io` to us.
  int err = avformat_open_input(&raw, local.constData(), nullptr, &options);
  av_dict_free(&options);
  if (err < 0) {
    freeInputIO(io);
    failure = openFailure(path, err);
    return nullptr;
  }
  FormatPtr fmt(raw);
  err = avformat_find_stream_info(fmt.get(), nullptr);
  if (err < 0) {
    failure = MediaError::make(MediaError::FileFormatNotRecognized,
                               QStringLiteral("Cannot read the streams of %1: %2").arg(path, errorText(err)));
    return nullptr;
  }
  return fmt;
}

CodecPtr openDecoder(AVFormatContext* fmt, int streamIndex, MediaError* error, int threads, QSize reducedSize) {
  if (!fmt || streamIndex < 0 || streamIndex >= static_cast<int>(fmt->nb_streams)) {
    if (error) *error = MediaError::make(MediaError::Unknown, QStringLiteral("No such stream"));
    return nullptr;
  }
  AVStream* st = fmt->streams[streamIndex];
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) {
    if (error) *error = MediaError::make(MediaError::DecodeFailed, QStringLiteral("No decoder for this stream"));
    return nullptr;
  }
  CodecPtr ctx = allocCodecContext(codec);
  if (!ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) {
    if (error) *error = MediaError::make(MediaError::DecodeFailed, QStringLiteral("Bad codec parameters"));
    return nullptr;
  }
  ctx->pkt_timebase = st->time_base;
  ctx->thread_count = threads;
  if (reducedSize.isValid() && !reducedSize.isEmpty()) {
    int level = 0;
    while (level < codec->max_lowres && AV_CEIL_RSHIFT(ctx->width, level + 1) >= reducedSize.width() &&
           AV_CEIL_RSHIFT(ctx->height, level + 1) >= reducedSize.height())
      ++level;
    ctx->lowres = level;
  }
  const int err = avcodec_open2(ctx.get(), codec, nullptr);
  if (err < 0) {
    if (error)
      *error = MediaError::make(MediaError::DecodeFailed, QStringLiteral("Cannot open the decoder: %1").arg(errorText(err)));
    return nullptr;
  }
  return ctx;
}

bool openStream(const QString& path, int streamIndex, FormatPtr* fmt, CodecPtr* codec, MediaError* error,
                int threads, QSize reducedSize) {
  FormatPtr f = openInput(path, error);
  CodecPtr c = f ? openDecoder(f.get(), streamIndex, error, threads, reducedSize) : nullptr;
  if (!c) return false;
  for (unsigned i = 0; i < f->nb_streams; ++i)
    f->streams[i]->discard = static_cast<int>(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  *fmt = std::move(f);
  *codec = std::move(c);
  return true;
}

bool receiveVideoFrame(AVFormatContext* fmt, int stream, AVCodecContext* codec, AVPacket* packet, AVFrame* frame,
                       StreamDecodeState& state, MediaError* error) {
  const auto undecodable = [&] {
    *error = MediaError::make(MediaError::DecodeFailed, QStringLiteral("The video could not be decoded"));
    return false;
  };
  for (;;) {
    int err = avcodec_receive_frame(codec, frame);
    if (err == 0) {
      if (frame->flags & AV_FRAME_FLAG_CORRUPT || frame->decode_error_flags) {
        ++state.errors;
        av_frame_unref(frame);
        continue;
      }
      ++state.frames;
      return true;
    }
    if (err == AVERROR_EOF) return state.frames == 0 && state.errors > 0 ? undecodable() : false;
    if (err != AVERROR(EAGAIN)) {
      ++state.errors;
      if (state.frames == 0 && state.errors > 8) return undecodable();
      continue;
    }
    err = av_read_frame(fmt, packet);
    if (err < 0) {
      if (!state.drained) avcodec_send_packet(codec, nullptr);
      state.drained = true;
      continue;
    }
    if (packet->stream_index == stream && avcodec_send_packet(codec, packet) < 0) {
      ++state.errors;
      if (state.frames == 0 && state.errors > 8) {
        av_packet_unref(packet);
        return undecodable();
      }
    }
    av_packet_unref(packet);
  }
}

CodecPtr allocCodecContext(const AVCodec* codec) {
  if (media_internal::allocationFails(media_internal::Allocation::CodecContext)) return nullptr;
  return CodecPtr(avcodec_alloc_context3(codec));
}

SwrPtr makeResampler(AVChannelLayout& outLayout, AVSampleFormat outFormat, int outRate,
                     AVChannelLayout& inLayout, AVSampleFormat inFormat, int inRate) {
  if (media_internal::allocationFails(media_internal::Allocation::Resampler)) return nullptr;
  SwrContext* raw = nullptr;
  if (swr_alloc_set_opts2(&raw, &outLayout, outFormat, outRate, &inLayout, inFormat, inRate, 0, nullptr) < 0) return nullptr;
  SwrPtr swr(raw);
  if (swr_init(swr.get()) < 0) return nullptr;
  return swr;
}

int convertSamples(SwrContext* swr, uint8_t** out, int outCount, const uint8_t** in, int inCount) {
  if (media_internal::allocationFails(media_internal::Allocation::Conversion)) return AVERROR(ENOMEM);
  return swr_convert(swr, out, outCount, in, inCount);
}

MediaTime toMediaTime(int64_t ts, AVRational tb) {
  if (ts == AV_NOPTS_VALUE || tb.den <= 0 || tb.num <= 0) return MediaTime::invalid();
  if (tb.num == 1 && tb.den <= std::numeric_limits<int32_t>::max()) return MediaTime::make(ts, tb.den);
  const int64_t us = av_rescale_q(ts, tb, AVRational{1, 1000000});
  return MediaTime::make(us, 1000000);
}

int64_t toStreamTime(MediaTime t, AVRational tb) {
  if (!t.isNumeric()) return AV_NOPTS_VALUE;
  // value/timescale seconds -> value * tb.den / (timescale * tb.num), rounded down.
  return av_rescale_rnd(t.value, tb.den, static_cast<int64_t>(t.timescale) * tb.num,
                        static_cast<AVRounding>(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX));
}

}  // namespace ff
