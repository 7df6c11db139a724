/*
 * Decodes the audio stream FFmpeg picks from a file into one vector of mono float samples at 16
 * kHz. Packets go from the demuxer to the decoder, and each decoded frame goes through the
 * resampler, which appends to the result. At the end both decoder and resampler are flushed, in
 * that order, since each may still hold samples. A failing step returns nothing through `fail`,
 * and the owning pointers release what was opened so far.
 */
#include "AudioDecoding.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <memory>

namespace localservice {

namespace {

constexpr int kRate = 16000;

// FFmpeg's free functions take the address of the pointer and null it; here that is the deleter's
// own parameter.
struct FormatCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ResamplerFreer {
  void operator()(SwrContext* s) const { swr_free(&s); }
};

// Returns the empty result so that a caller can report and leave in one statement; `error` may be
// null.
std::optional<std::vector<float>> fail(QString* error, const char* message) {
  if (error) *error = QString::fromLatin1(message);
  return std::nullopt;
}

// Converts `frame` (or, with none, what the resampler still holds) and appends it.
bool convert(SwrContext* resampler, const AVFrame* frame, std::vector<float>* out) {
  const int inSamples = frame ? frame->nb_samples : 0;
  // An upper bound that includes samples buffered inside the resampler. The vector grows by it and
  // is then cut to what was made: with 1000 samples held, room 400 and 350 made, it ends at 1350.
  const int room = swr_get_out_samples(resampler, inSamples);
  if (room < 0) return false;
  const size_t at = out->size();
  out->resize(at + static_cast<size_t>(room));
  auto* target = reinterpret_cast<uint8_t*>(out->data() + at);
  const int made = swr_convert(resampler, &target, room, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                               inSamples);
  if (made < 0) return false;
  out->resize(at + static_cast<size_t>(made));
  return true;
}

}  // namespace

std::optional<std::vector<float>> decodeToMono16k(const QString& path, QString* error) {
  const char* unreadable = "The uploaded audio could not be read.";
  AVFormatContext* rawFormat = nullptr;
  if (avformat_open_input(&rawFormat, path.toUtf8().constData(), nullptr, nullptr) < 0) return fail(error, unreadable);
  // Owned only from here, because a failed open has already freed the context.
  std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
  if (avformat_find_stream_info(format.get(), nullptr) < 0) return fail(error, unreadable);
  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (stream < 0 || !codec) return fail(error, "The uploaded file holds no audio.");
  std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar) < 0 ||
      avcodec_open2(decoder.get(), codec, nullptr) < 0) {
    return fail(error, "The uploaded audio could not be decoded.");
  }
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  SwrContext* rawResampler = nullptr;
  if (swr_alloc_set_opts2(&rawResampler, &mono, AV_SAMPLE_FMT_FLT, kRate, &decoder->ch_layout, decoder->sample_fmt,
                          decoder->sample_rate, 0, nullptr) < 0 ||
      swr_init(rawResampler) < 0) {
    // No owner holds the resampler yet, so this path frees it by hand.
    swr_free(&rawResampler);
    return fail(error, "The uploaded audio could not be decoded.");
  }
  std::unique_ptr<SwrContext, ResamplerFreer> resampler(rawResampler);
  std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
  std::vector<float> samples;
  auto drain = [&]() -> bool {
    for (;;) {
      const int got = avcodec_receive_frame(decoder.get(), frame.get());
      // EAGAIN means the decoder wants another packet, EOF that it is fully flushed; neither is a
      // failure.
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
      if (got < 0 || !convert(resampler.get(), frame.get(), &samples)) return false;
    }
  };
  while (av_read_frame(format.get(), packet.get()) >= 0) {
    const bool ours = packet->stream_index == stream;
    const bool ok = !ours || (avcodec_send_packet(decoder.get(), packet.get()) >= 0 && drain());
    // Released before `ok` is tested, so skipped and failed packets are released too.
    av_packet_unref(packet.get());
    if (!ok) return fail(error, "The uploaded audio could not be decoded.");
  }
  // A null packet starts the flush, letting `drain` collect delayed frames.
  avcodec_send_packet(decoder.get(), nullptr);
  if (!drain() || !convert(resampler.get(), nullptr, &samples)) {
    return fail(error, "The uploaded audio could not be decoded.");
  }
  return samples;
}

}  // namespace localservice
