#include "SpeechAudio.h"

#include "internal/FFmpeg.h"

namespace {

constexpr int kRate = 16000;

std::optional<std::vector<float>> fail(QString* error, const char* message) {
  if (error) *error = QString::fromLatin1(message);
  return std::nullopt;
}

// Converts `frame` (or, with none, what the resampler still holds) and appends it.
bool convert(SwrContext* resampler, const AVFrame* frame, std::vector<float>* out) {
  const int inSamples = frame ? frame->nb_samples : 0;
  const int room = swr_get_out_samples(resampler, inSamples);
  if (room < 0) return false;
  const size_t at = out->size();
  out->resize(at + static_cast<size_t>(room));
  auto* target = reinterpret_cast<uint8_t*>(out->data() + at);
  const int made = ff::convertSamples(resampler, &target, room,
                                      frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inSamples);
  if (made < 0) return false;
  out->resize(at + static_cast<size_t>(made));
  return true;
}

}  // namespace

std::optional<std::vector<float>> decodeSpeechAudio(const QString& path, QString* error) {
  const char* undecodable = "The uploaded audio could not be decoded.";
  MediaError mediaError;
  ff::FormatPtr format = ff::openInput(path, &mediaError);
  if (!format) return fail(error, "The uploaded audio could not be read.");
  const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (stream < 0) return fail(error, "The uploaded file holds no audio.");
  ff::CodecPtr decoder = ff::openDecoder(format.get(), stream, &mediaError);
  if (!decoder) return fail(error, undecodable);
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  ff::SwrPtr resampler = ff::makeResampler(mono, AV_SAMPLE_FMT_FLT, kRate, decoder->ch_layout, decoder->sample_fmt,
                                           decoder->sample_rate);
  if (!resampler) return fail(error, undecodable);
  ff::PacketPtr packet = ff::makePacket();
  ff::FramePtr frame = ff::makeFrame();
  std::vector<float> samples;
  auto drain = [&]() -> bool {
    for (;;) {
      const int got = avcodec_receive_frame(decoder.get(), frame.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
      if (got < 0 || !convert(resampler.get(), frame.get(), &samples)) return false;
    }
  };
  while (av_read_frame(format.get(), packet.get()) >= 0) {
    const bool ours = packet->stream_index == stream;
    const bool ok = !ours || (avcodec_send_packet(decoder.get(), packet.get()) >= 0 && drain());
    av_packet_unref(packet.get());
    if (!ok) return fail(error, undecodable);
  }
  avcodec_send_packet(decoder.get(), nullptr);
  if (!drain() || !convert(resampler.get(), nullptr, &samples)) return fail(error, undecodable);
  return samples;
}
