#include "platform/media/internal/AudioTrackDecoder.h"

#include <algorithm>
#include <cstring>

namespace media_internal {

struct AudioTrackDecoder::Source {
  ff::FormatPtr fmt;
  ff::CodecPtr codec;
  int stream = -1;
  ff::PacketPtr packet = ff::makePacket();
  ff::FramePtr frame = ff::makeFrame();
};

AudioTrackDecoder::AudioTrackDecoder(const AssetTrack& track, int outputRate)
    : segments_(track.segments), channels_(static_cast<int>(std::max<uint32_t>(1, track.channelCount))), rate_(outputRate) {
  endFrame_ = frameForTime(track.timeRange.end());
}

AudioTrackDecoder::~AudioTrackDecoder() { av_channel_layout_uninit(&swrInLayout_); }

int64_t AudioTrackDecoder::frameAtRate(MediaTime t, int rate) {
  if (!t.isNumeric()) return 0;
  return av_rescale_rnd(t.value, rate, t.timescale, AV_ROUND_NEAR_INF);
}

AudioTrackDecoder::Source* AudioTrackDecoder::sourceFor(const QString& path, int stream) {
  auto key = std::make_pair(path, stream);
  auto it = sources_.find(key);
  if (it != sources_.end()) return it->second.get();  // null: it failed before, and error_ says why
  auto src = std::make_unique<Source>();
  MediaError err;
  if (!src->packet || !src->frame) {
    fail(QStringLiteral("Cannot allocate the audio decoder's buffers"));
    return nullptr;
  }
  if (!ff::openStream(path, stream, &src->fmt, &src->codec, &err, 1)) {
    error_ = err;
    // Remembered, so that playback does not open the file again for every block it reads.
    sources_.emplace(key, nullptr);
    return nullptr;
  }
  src->stream = stream;
  Source* raw = src.get();
  sources_.emplace(key, std::move(src));
  return raw;
}

void AudioTrackDecoder::clearPending() {
  pending_.clear();
  if (pendingFrame_) av_frame_unref(pendingFrame_.get());
  pendingData_ = nullptr;
  pendingFrames_ = 0;
  pendingOffset_ = 0;
}

void AudioTrackDecoder::copyPending(float* out, int64_t frames) {
  const int64_t first = pendingOffset_ * channels_;
  const int64_t count = frames * channels_;
  if (!pendingData_) {
    std::memcpy(out, pending_.data() + first, static_cast<size_t>(count) * sizeof(float));
  } else if (pendingIsInt16_) {
    // The scale of FFmpeg's own conversion, so both ways give the same samples.
    const int16_t* in = reinterpret_cast<const int16_t*>(pendingData_) + first;
    for (int64_t i = 0; i < count; ++i) out[i] = static_cast<float>(in[i]) * (1.0f / 32768.0f);
  } else {
    std::memcpy(out, reinterpret_cast<const float*>(pendingData_) + first, static_cast<size_t>(count) * sizeof(float));
  }
  pendingOffset_ += frames;
}

namespace {
// Rounds half away from zero like lround, in a form the compiler turns into vector code.
inline int16_t floatToInt16(float v) {
  float s = v * 32768.0f;
  s = s > -32768.0f ? (s < 32767.0f ? s : 32767.0f) : -32768.0f;  // NaN gives -32768, never a bad cast
  return static_cast<int16_t>(static_cast<int32_t>(s + (s >= 0.0f ? 0.5f : -0.5f)));
}
void floatsToInt16(const float* in, int16_t* out, int64_t count) {
  for (int64_t i = 0; i < count; ++i) out[i] = floatToInt16(in[i]);
}
}  // namespace

void AudioTrackDecoder::copyPending(int16_t* out, int64_t frames) {
  const int64_t first = pendingOffset_ * channels_;
  const int64_t count = frames * channels_;
  if (!pendingData_) {
    floatsToInt16(pending_.data() + first, out, count);
  } else if (pendingIsInt16_) {
    std::memcpy(out, reinterpret_cast<const int16_t*>(pendingData_) + first, static_cast<size_t>(count) * sizeof(int16_t));
  } else {
    floatsToInt16(reinterpret_cast<const float*>(pendingData_) + first, out, count);
  }
  pendingOffset_ += frames;
}

void AudioTrackDecoder::seekToFrame(int64_t frame) {
  position_ = std::max<int64_t>(0, frame);
  current_ = -1;
  clearPending();
}

bool AudioTrackDecoder::startSegment(size_t index) {
  const MediaTrackSegment& seg = segments_[index];
  current_ = static_cast<long>(index);
  segStartFrame_ = frameForTime(seg.targetRange.start);
  segEndFrame_ = frameForTime(seg.targetRange.end());
  clearPending();
  pendingStartFrame_ = segStartFrame_;
  continuous_ = false;
  sourceAtEnd_ = false;
  swr_.reset();
  direct_ = false;
  Source* src = sourceFor(seg.sourcePath, seg.sourceStreamIndex);
  if (!src) return false;
  // Seek a little before the source time that plays at the position, then trim to the sample.
  const MediaTime targetTime = MediaTime::make(position_ > segStartFrame_ ? position_ : segStartFrame_, rate_);
  const MediaTime srcTime = seg.sourceTimeForTargetTime(targetTime);
  AVStream* st = src->fmt->streams[src->stream];
  int64_t ts = ff::toStreamTime(srcTime, st->time_base);
  if (st->start_time != AV_NOPTS_VALUE) ts += st->start_time;
  const int64_t margin = av_rescale_q(100000, AVRational{1, 1000000}, st->time_base);  // 100 ms
  avcodec_flush_buffers(src->codec.get());
  int err = avformat_seek_file(src->fmt.get(), src->stream, INT64_MIN, std::max<int64_t>(0, ts - margin), ts - margin > 0 ? ts - margin : 0, 0);
  if (err < 0) err = av_seek_frame(src->fmt.get(), src->stream, std::max<int64_t>(0, ts - margin), AVSEEK_FLAG_BACKWARD);
  if (err < 0) av_seek_frame(src->fmt.get(), src->stream, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE);
  return true;
}

// Decodes the next frame of the current segment's source into what is pending (which read() has
// emptied).
// Returns false at the source's end.
bool AudioTrackDecoder::fillPending() {
  const MediaTrackSegment& seg = segments_[static_cast<size_t>(current_)];
  Source* src = sourceFor(seg.sourcePath, seg.sourceStreamIndex);
  if (!src || sourceAtEnd_) return false;
  AVStream* st = src->fmt->streams[src->stream];
  AVCodecContext* cc = src->codec.get();
  AVFrame* frame = src->frame.get();
  for (;;) {
    int err = avcodec_receive_frame(cc, frame);
    if (err == 0) break;
    if (err == AVERROR_EOF) {
      sourceAtEnd_ = true;
      return false;
    }
    if (err != AVERROR(EAGAIN)) {
      ++decodeErrors_;
      continue;
    }
    err = av_read_frame(src->fmt.get(), src->packet.get());
    if (err < 0) {
      if (err != AVERROR_EOF && !readFailed_) {
        readFailed_ = true;
        readFailureText_ = ff::errorText(err);
      }
      avcodec_send_packet(cc, nullptr);  // drain
      continue;
    }
    if (src->packet->stream_index == src->stream) {
      if (avcodec_send_packet(cc, src->packet.get()) < 0) ++decodeErrors_;
    }
    av_packet_unref(src->packet.get());
  }
  decodedAnything_ = true;
  // Scaled segments play resampled so that the source's stretch fills the target's.
  double scale = 1.0;
  if (seg.sourceRange.duration.isNumeric() && seg.sourceRange.duration.value > 0 && seg.targetRange.duration.isNumeric())
    scale = seg.targetRange.duration.seconds() / seg.sourceRange.duration.seconds();
  const int inRate = frame->sample_rate > 0 ? frame->sample_rate : rate_;
  // Resampling ratio: inRate source samples per second become rate_*scale output samples.
  const int swrOut = std::max(1, static_cast<int>(std::lround(rate_ * scale)));
  // Interleaved int16 or float at the output rate with the track's channels needs no resampler:
  // the samples are read from the frame itself, converted to float as they are copied out.
  const bool oneChannel = channels_ == 1;  // planar and interleaved are then the same
  const bool direct = swrOut == inRate && frame->ch_layout.nb_channels == channels_ &&
                      (frame->format == AV_SAMPLE_FMT_S16 || frame->format == AV_SAMPLE_FMT_FLT ||
                       (oneChannel && (frame->format == AV_SAMPLE_FMT_S16P || frame->format == AV_SAMPLE_FMT_FLTP)));
  if (direct != direct_) {
    // A change of path starts afresh, as a new resampler does.
    continuous_ = false;
    swr_.reset();
    direct_ = direct;
  }
  if (!direct && (!swr_ || swrInRate_ != inRate || swrOutRate_ != swrOut || swrInFormat_ != frame->format ||
                  av_channel_layout_compare(&swrInLayout_, &frame->ch_layout) != 0)) {
    // A new resampler starts empty: the next frame is placed by its time stamp.
    continuous_ = false;
    AVChannelLayout outLayout{};
    if (frame->ch_layout.nb_channels == channels_) av_channel_layout_copy(&outLayout, &frame->ch_layout);
    else av_channel_layout_default(&outLayout, channels_);
    // Keep the input's channels as they are when the counts agree: no remix, only conversion.
    swr_ = ff::makeResampler(outLayout, AV_SAMPLE_FMT_FLT, swrOut, frame->ch_layout,
                             static_cast<AVSampleFormat>(frame->format), inRate);
    av_channel_layout_uninit(&outLayout);
    if (!swr_) {
      fail(QStringLiteral("Cannot convert the audio format"), MediaError::DecodeFailed);
      av_frame_unref(frame);
      return false;
    }
    swrInRate_ = inRate;
    swrOutRate_ = swrOut;
    swrInFormat_ = static_cast<AVSampleFormat>(frame->format);
    av_channel_layout_uninit(&swrInLayout_);
    av_channel_layout_copy(&swrInLayout_, &frame->ch_layout);
  }
  // Where this frame's first sample plays, in output frames. Decoded audio is one continuous stream:
  // a frame follows on from the previous one, since its time stamp rounded to the output rate (or
  // to Matroska's milliseconds) is off by a little, and the resampler holds back some samples of
  // each frame for the next. Only a time stamp that is off by more than a real gap moves it.
  const int64_t running = pendingStartFrame_ + pendingFrames_;
  int64_t placeFrame = running;
  int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
  if (pts != AV_NOPTS_VALUE) {
    if (st->start_time != AV_NOPTS_VALUE) pts -= st->start_time;
    const int64_t stamped = frameForTime(seg.targetTimeForSourceTime(ff::toMediaTime(pts, st->time_base)));
    const int64_t gapThreshold = rate_ / 25;  // 40 ms
    if (!continuous_ || std::abs(stamped - running) > gapThreshold) placeFrame = stamped;
  }
  continuous_ = true;
  // read() asks for more only when everything pending has been read.
  clearPending();
  pendingStartFrame_ = placeFrame;
  if (direct) {
    if (!pendingFrame_) pendingFrame_ = ff::makeFrame();
    if (!pendingFrame_) {
      av_frame_unref(frame);
      fail(QStringLiteral("Cannot allocate the audio decoder's buffers"));
      return false;
    }
    av_frame_move_ref(pendingFrame_.get(), frame);
    pendingData_ = pendingFrame_->data[0];
    pendingIsInt16_ = pendingFrame_->format == AV_SAMPLE_FMT_S16 || pendingFrame_->format == AV_SAMPLE_FMT_S16P;
    pendingFrames_ = pendingFrame_->nb_samples;
    return true;
  }
  const int maxOut = swr_get_out_samples(swr_.get(), frame->nb_samples) + 16;
  pending_.resize(static_cast<size_t>(maxOut) * channels_);
  uint8_t* outPtr = reinterpret_cast<uint8_t*>(pending_.data());
  const int got = ff::convertSamples(swr_.get(), &outPtr, maxOut, const_cast<const uint8_t**>(frame->extended_data),
                                     frame->nb_samples);
  av_frame_unref(frame);
  if (got < 0) {
    pending_.clear();
    fail(QStringLiteral("Cannot convert the audio: %1").arg(ff::errorText(got)));
    return false;
  }
  pending_.resize(static_cast<size_t>(got) * channels_);
  pendingFrames_ = got;
  return true;
}

void AudioTrackDecoder::fail(QString why, MediaError::Code code) {
  error_ = MediaError::make(code, std::move(why));
  failed_ = true;
}

int64_t AudioTrackDecoder::read(float* out, int64_t maxFrames) { return readInto(out, maxFrames); }
int64_t AudioTrackDecoder::read(int16_t* out, int64_t maxFrames) { return readInto(out, maxFrames); }

template <typename Sample>
int64_t AudioTrackDecoder::readInto(Sample* out, int64_t maxFrames) {
  int64_t written = 0;
  while (written < maxFrames && position_ < endFrame_ && !failed_) {
    // Which segment plays at the position?
    long seg = -1;
    int64_t nextStart = endFrame_;
    for (size_t i = 0; i < segments_.size(); ++i) {
      const int64_t a = frameForTime(segments_[i].targetRange.start);
      const int64_t b = frameForTime(segments_[i].targetRange.end());
      if (position_ >= a && position_ < b) {
        seg = static_cast<long>(i);
        break;
      }
      if (a > position_) nextStart = std::min(nextStart, a);
    }
    const int64_t want = maxFrames - written;
    if (seg < 0 || segments_[static_cast<size_t>(seg)].isEmpty()) {
      int64_t silence = std::min(want, (seg < 0 ? nextStart : frameForTime(segments_[static_cast<size_t>(seg)].targetRange.end())) - position_);
      silence = std::max<int64_t>(1, std::min(silence, endFrame_ - position_));
      std::memset(out + written * channels_, 0, static_cast<size_t>(silence * channels_) * sizeof(Sample));
      written += silence;
      position_ += silence;
      current_ = -1;
      continue;
    }
    if (seg != current_) {
      if (!startSegment(static_cast<size_t>(seg))) {
        if (failed_) return written;
        // The file cannot be read: the rest of the track is silence and the error is kept.
        const int64_t n = std::min(want, segEndFrame_ - position_);
        std::memset(out + written * channels_, 0, static_cast<size_t>(std::max<int64_t>(1, n) * channels_) * sizeof(Sample));
        written += std::max<int64_t>(1, n);
        position_ += std::max<int64_t>(1, n);
        return written;
      }
    }
    const int64_t limit = std::min(segEndFrame_, endFrame_);
    // Drop what lies before the position; fill from what is pending.
    const int64_t pendingFrames = pendingFrames_ - pendingOffset_;
    const int64_t pendingPos = pendingStartFrame_ + pendingOffset_;
    if (pendingFrames > 0 && pendingPos < position_) {
      pendingOffset_ += std::min(pendingFrames, position_ - pendingPos);
      continue;
    }
    if (pendingFrames > 0 && pendingPos > position_) {
      // A gap in the source's time stamps: silence up to where the samples belong.
      const int64_t n = std::min({want, pendingPos - position_, limit - position_});
      std::memset(out + written * channels_, 0, static_cast<size_t>(n * channels_) * sizeof(Sample));
      written += n;
      position_ += n;
      continue;
    }
    if (pendingFrames > 0) {
      const int64_t n = std::min({want, pendingFrames, limit - position_});
      copyPending(out + written * channels_, n);
      written += n;
      position_ += n;
      continue;
    }
    if (!fillPending()) {
      if (failed_ || (error_.isError() && !decodedAnything_)) return written;
      endedShortBy_ = std::max(endedShortBy_, limit - position_);
      // The source ended early: silence to the segment's end.
      const int64_t n = std::max<int64_t>(1, std::min(want, limit - position_));
      std::memset(out + written * channels_, 0, static_cast<size_t>(n * channels_) * sizeof(Sample));
      written += n;
      position_ += n;
    }
  }
  if (!decodedAnything_ && decodeErrors_ > 0 && !error_.isError())
    error_ = MediaError::make(MediaError::DecodeFailed, QStringLiteral("The audio could not be decoded"));
  return written;
}

}  // namespace media_internal
