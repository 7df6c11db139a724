#include "SpeechAudio.h"

#include "internal/FFmpeg.h"

#include <algorithm>

namespace {

const char* const kUnreadable = "The uploaded audio could not be read.";
const char* const kNoAudio = "The uploaded file holds no audio.";
const char* const kUndecodable = "The uploaded audio could not be decoded.";

// The MPEG-4 demuxer by the full name FFmpeg's "format_whitelist" takes.
constexpr char kMpeg4Demuxer[] = "mov,mp4,m4a,3gp,3g2,mj2";

// Input samples converted at a time: with the sample rates allowed below (at least 1 kHz, so at
// most 16 output samples per input sample) no conversion makes more than about 64 Ki samples,
// whatever size of frame the file holds.
constexpr int kSliceSamples = 4096;
// Rates and channel counts outside these are no recording of speech, only a header made to cost
// memory or time.
constexpr int kLowestRate = 1000;
constexpr int kHighestRate = 768000;
constexpr int kMostChannels = 64;
// An MPEG-4 audio packet of speech is a few kilobytes; a larger one would cost its size again
// when decoded.
constexpr int kLargestPacketBytes = 1 << 20;

// The object at `path` opened by the MPEG-4 demuxer alone (whose references to other files stay
// off, as they are by default); null when it is not a regular file or not such a file.
ff::FormatPtr openUploadedObject(const QString& path) {
  MediaError ignored;
  return ff::openInput(path, &ignored, ff::InputRules{QByteArray(kMpeg4Demuxer)});
}

qint64 statedDuration(const AVFormatContext* format, const AVStream* stream) {
  qint64 ms = -1;
  if (format->duration != AV_NOPTS_VALUE && format->duration > 0) ms = format->duration / 1000;
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    ms = std::max<qint64>(ms, av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000}));
  }
  return ms;
}

}  // namespace

struct SpeechAudioReader::Impl {
  ff::FormatPtr format;
  ff::CodecPtr decoder;
  ff::SwrPtr resampler;
  ff::PacketPtr packet = ff::makePacket();
  ff::FramePtr frame = ff::makeFrame();
  int stream = -1;
  qint64 statedMs = -1;
  bool frameLoaded = false;
  int frameAt = 0;  // input samples of `frame` already converted
  bool decoderDrained = false;
  bool ended = false;
  std::vector<float> pending;  // converted samples not yet handed out
  size_t pendingAt = 0;
  std::vector<const uint8_t*> planes;
  QString error;

  bool fail(const char* message) {
    error = QString::fromLatin1(message);
    ended = true;
    return false;
  }

  // Converts `count` input samples (none: what the resampler still holds, at the end) to `pending`.
  bool convert(const uint8_t** input, int count) {
    const int room = swr_get_out_samples(resampler.get(), count);
    if (room < 0) return fail(kUndecodable);
    pending.resize(static_cast<size_t>(room));
    auto* target = reinterpret_cast<uint8_t*>(pending.data());
    const int made = ff::convertSamples(resampler.get(), &target, room, input, count);
    if (made < 0) return fail(kUndecodable);
    pending.resize(static_cast<size_t>(made));
    pendingAt = 0;
    return true;
  }

  // The next slice of the current frame, converted.
  bool convertSlice() {
    const int count = std::min(frame->nb_samples - frameAt, kSliceSamples);
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const int bytes = av_get_bytes_per_sample(format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int channels = frame->ch_layout.nb_channels;
    planes.assign(static_cast<size_t>(planar ? channels : 1), nullptr);
    const size_t offset = static_cast<size_t>(frameAt) * static_cast<size_t>(bytes) * (planar ? 1u : size_t(channels));
    for (size_t i = 0; i < planes.size(); ++i) planes[i] = frame->extended_data[i] + offset;
    frameAt += count;
    return convert(planes.data(), count);
  }

  // Fills `pending` with the next converted samples; false at the end or on a failure.
  bool refill() {
    while (!ended) {
      if (frameLoaded && frameAt < frame->nb_samples) {
        if (!convertSlice()) return false;
        if (!pending.empty()) return true;
        continue;
      }
      frameLoaded = false;
      const int got = avcodec_receive_frame(decoder.get(), frame.get());
      if (got == 0) {
        if (frame->ch_layout.nb_channels != decoder->ch_layout.nb_channels || frame->format != decoder->sample_fmt ||
            frame->sample_rate != decoder->sample_rate) {
          return fail(kUndecodable);  // the resampler was made for the stream's first format
        }
        frameLoaded = true;
        frameAt = 0;
        continue;
      }
      if (got == AVERROR_EOF) {
        ended = true;
        if (!convert(nullptr, 0)) return false;
        return !pending.empty();
      }
      if (got != AVERROR(EAGAIN)) return fail(kUndecodable);
      if (!sendNextPacket()) return false;
    }
    return false;
  }

  // Hands the decoder the next packet of the stream, or tells it the file has ended.
  bool sendNextPacket() {
    if (decoderDrained) return fail(kUndecodable);  // a drained decoder that still asks for more
    for (;;) {
      if (av_read_frame(format.get(), packet.get()) < 0) {
        decoderDrained = true;
        avcodec_send_packet(decoder.get(), nullptr);
        return true;
      }
      if (packet->stream_index != stream) {
        av_packet_unref(packet.get());
        continue;
      }
      const bool tooLarge = packet->size > kLargestPacketBytes;
      const bool sent = !tooLarge && avcodec_send_packet(decoder.get(), packet.get()) >= 0;
      av_packet_unref(packet.get());
      return sent || fail(kUndecodable);
    }
  }
};

SpeechAudioReader::SpeechAudioReader(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}
SpeechAudioReader::~SpeechAudioReader() = default;

std::unique_ptr<SpeechAudioReader> SpeechAudioReader::openUpload(const QString& path, QString* error) {
  const auto fail = [error](const char* message) {
    if (error) *error = QString::fromLatin1(message);
    return nullptr;
  };
  auto d = std::make_unique<Impl>();
  d->format = openUploadedObject(path);
  if (!d->format) return fail(kUnreadable);
  d->stream = av_find_best_stream(d->format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (d->stream < 0) return fail(kNoAudio);
  for (unsigned i = 0; i < d->format->nb_streams; ++i)
    d->format->streams[i]->discard = static_cast<int>(i) == d->stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  const AVCodecParameters* parameters = d->format->streams[d->stream]->codecpar;
  if (parameters->sample_rate < kLowestRate || parameters->sample_rate > kHighestRate ||
      parameters->ch_layout.nb_channels < 1 || parameters->ch_layout.nb_channels > kMostChannels) {
    return fail(kUndecodable);
  }
  MediaError mediaError;
  d->decoder = ff::openDecoder(d->format.get(), d->stream, &mediaError, 1);
  if (!d->decoder || d->decoder->sample_rate < kLowestRate || d->decoder->sample_rate > kHighestRate ||
      d->decoder->ch_layout.nb_channels < 1 || d->decoder->ch_layout.nb_channels > kMostChannels) {
    return fail(kUndecodable);
  }
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  d->resampler = ff::makeResampler(mono, AV_SAMPLE_FMT_FLT, kSampleRate, d->decoder->ch_layout,
                                   d->decoder->sample_fmt, d->decoder->sample_rate);
  if (!d->resampler || !d->packet || !d->frame) return fail(kUndecodable);
  d->statedMs = statedDuration(d->format.get(), d->format->streams[d->stream]);
  return std::unique_ptr<SpeechAudioReader>(new SpeechAudioReader(std::move(d)));
}

qint64 SpeechAudioReader::statedDurationMs() const { return d_->statedMs; }

QString SpeechAudioReader::error() const { return d_->error; }

bool SpeechAudioReader::read(std::vector<float>& block) {
  block.clear();
  while (block.size() < size_t(kBlockSamples)) {
    if (d_->pendingAt >= d_->pending.size() && !d_->refill()) break;
    const size_t count = std::min(d_->pending.size() - d_->pendingAt, size_t(kBlockSamples) - block.size());
    const auto from = d_->pending.begin() + static_cast<std::ptrdiff_t>(d_->pendingAt);
    block.insert(block.end(), from, from + static_cast<std::ptrdiff_t>(count));
    d_->pendingAt += count;
  }
  if (!d_->error.isEmpty()) {
    block.clear();
    return false;
  }
  return !block.empty();
}
