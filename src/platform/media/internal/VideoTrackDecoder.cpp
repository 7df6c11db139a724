/*
 * Turns a track's segments into pictures timed on the track's timeline. A seek picks the segment,
 * opens or reuses its source, jumps back to a key frame and decodes forward, leaving at most two
 * converted pictures in the queue. next() hands those out first, then decodes on, and enters the
 * following segment by seeking to its start. The source, the segment index and the error are
 * shared by these steps, so next() gives nothing until a seek has chosen a segment.
 */
#include "platform/media/internal/VideoTrackDecoder.h"

#include "platform/media/internal/FailureInjection.h"

#include <algorithm>

namespace media_internal {

// What belongs to one opened stream, replaced as a whole when a segment names another file or
// stream.
struct VideoTrackDecoder::Source {
  QString path;
  int stream = -1;
  ff::FormatPtr fmt;
  ff::CodecPtr codec;
  ff::SwsPtr sws;
  ff::PacketPtr packet = ff::makePacket();
  ff::FramePtr frame = ff::makeFrame();
  ff::StreamDecodeState decoding;
};

VideoTrackDecoder::VideoTrackDecoder(const AssetTrack& track, QSize outputSize, int threads)
    : segments_(track.segments), frameDuration_(track.minFrameDuration), outputSize_(outputSize), threads_(threads) {
  // This stands in for frames that carry no duration, so it must be positive: a frame of zero
  // length would hold no time at all.
  if (!frameDuration_.isNumeric() || frameDuration_.value <= 0) frameDuration_ = MediaTime::make(1, 25);
}

VideoTrackDecoder::~VideoTrackDecoder() = default;

bool VideoTrackDecoder::openSegment(size_t index) {
  segment_ = static_cast<long>(index);
  queue_.clear();
  const MediaTrackSegment& seg = segments_[index];
  if (seg.isEmpty()) return true;
  // Segments cut from the same stream share the open source. It still stands where the last
  // segment left it, so the caller has to reposition it.
  if (src_ && src_->path == seg.sourcePath && src_->stream == seg.sourceStreamIndex) return true;
  auto src = std::make_unique<Source>();
  src->path = seg.sourcePath;
  src->stream = seg.sourceStreamIndex;
  MediaError err;
  if (!src->packet || !src->frame) {
    error_ = MediaError::make(MediaError::Unknown, QStringLiteral("Cannot allocate the video decoder's buffers"));
    src_.reset();
    return false;
  }
  // After a failure src_ is null and error_ is set, which makes next() stop here instead of
  // skipping to the following segment.
  if (!ff::openStream(seg.sourcePath, seg.sourceStreamIndex, &src->fmt, &src->codec, &err, threads_)) {
    error_ = err;
    src_.reset();
    return false;
  }
  // Damaged pictures count as failures rather than being patched over.
  src->codec->err_recognition |= AV_EF_EXPLODE;
  src_ = std::move(src);
  return true;
}

bool VideoTrackDecoder::receiveOne(MediaTime* time, MediaTime* duration) {
  if (!src_) return false;
  Source& s = *src_;
  AVStream* st = s.fmt->streams[s.stream];
  AVFrame* f = s.frame.get();
  // False means either the end of the stream or a failure; only error_ tells them apart.
  if (!ff::receiveVideoFrame(s.fmt.get(), s.stream, s.codec.get(), s.packet.get(), f, s.decoding, &error_)) return false;
  int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
  if (pts == AV_NOPTS_VALUE) pts = 0;
  // Times count from the stream's own start: with a start of 1000 and a time base of 1/1000, a pts
  // of 4000 is 3 s. seek() adds the same offset back.
  if (st->start_time != AV_NOPTS_VALUE) pts -= st->start_time;
  const MediaTime srcTime = ff::toMediaTime(pts, st->time_base);
  MediaTime srcDur = f->pkt_duration > 0 ? ff::toMediaTime(f->pkt_duration, st->time_base) : frameDuration_;
  // Both ends of the frame go through the segment's mapping and the duration is their difference,
  // so it follows any change of speed: where the mapping halves time, 40 ms become 20 ms.
  const MediaTrackSegment& seg = segments_[static_cast<size_t>(segment_)];
  *time = seg.targetTimeForSourceTime(srcTime);
  *duration = MediaTime::subtract(seg.targetTimeForSourceTime(MediaTime::add(srcTime, srcDur)), *time);
  return true;
}

std::optional<DecodedVideoFrame> VideoTrackDecoder::convert(AVFrame* f, MediaTime time, MediaTime duration) {
  Source& s = *src_;
  DecodedVideoFrame out;
  out.time = time;
  out.duration = duration;
  QSize size(f->width, f->height);
  if (outputSize_.isValid() && !outputSize_.isEmpty()) size = outputSize_;
  // sws_getCachedContext returns the context it is given or frees it and makes another, so
  // ownership is released to it first; keeping the old pointer as well would free it twice.
  s.sws.reset(sws_getCachedContext(s.sws.release(), f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                   size.width(), size.height(), AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!s.sws) {
    error_ = MediaError::make(MediaError::DecodeFailed, QStringLiteral("Cannot convert the picture"));
    av_frame_unref(f);
    return std::nullopt;
  }
  // A picture that cannot be allocated (a huge frame, no memory) is a null image: a failure of ours
  // (not a picture that does not decode), never a write through a null pointer.
  if (!media_internal::allocationFails(media_internal::Allocation::VideoFrameImage))
    out.image = QImage(size, QImage::Format_RGB32);
  if (out.image.isNull()) {
    error_ = MediaError::make(MediaError::Unknown, QStringLiteral("Cannot allocate a %1 x %2 picture")
                                                            .arg(size.width()).arg(size.height()));
    av_frame_unref(f);
    return std::nullopt;
  }
  // RGB32 is a packed format: one plane holds the whole picture and the other three stay unused.
  uint8_t* dst[4] = {out.image.bits(), nullptr, nullptr, nullptr};
  int dstStride[4] = {static_cast<int>(out.image.bytesPerLine()), 0, 0, 0};
  const int rows = sws_scale(s.sws.get(), f->data, f->linesize, 0, f->height, dst, dstStride);
  av_frame_unref(f);
  if (rows <= 0) {
    error_ = MediaError::make(MediaError::Unknown, QStringLiteral("Cannot convert the picture: %1").arg(ff::errorText(rows)));
    return std::nullopt;
  }
  return out;
}

std::optional<DecodedVideoFrame> VideoTrackDecoder::decodeOne() {
  MediaTime time;
  MediaTime duration;
  if (!receiveOne(&time, &duration)) return std::nullopt;
  return convert(src_->frame.get(), time, duration);
}

std::optional<DecodedVideoFrame> VideoTrackDecoder::nextInSegment() {
  if (!queue_.empty()) {
    DecodedVideoFrame f = std::move(queue_.front());
    queue_.pop_front();
    return f;
  }
  return decodeOne();
}

bool VideoTrackDecoder::seek(MediaTime t, MediaTime toleranceBefore) {
  error_ = {};
  if (segments_.empty()) return false;
  // A time past the last segment falls to that last one. Ends are exclusive: with segments ending
  // at 2 s and 5 s, a seek to 2 s picks the second.
  size_t index = segments_.size() - 1;
  for (size_t i = 0; i < segments_.size(); ++i) {
    if (MediaTime::compare(t, segments_[i].targetRange.end()) < 0) {
      index = i;
      break;
    }
  }
  if (!openSegment(index)) return false;
  const MediaTrackSegment& seg = segments_[index];
  // An empty segment has nothing to position; next() passes over it.
  if (seg.isEmpty() || !src_) return true;
  const MediaTime target = MediaTime::maximum(t, seg.targetRange.start);
  const MediaTime srcTarget = seg.sourceTimeForTargetTime(target);
  AVStream* st = src_->fmt->streams[src_->stream];
  int64_t ts = ff::toStreamTime(srcTarget, st->time_base);
  if (st->start_time != AV_NOPTS_VALUE) ts += st->start_time;
  // Frames buffered from the old position must go, and the drained mark too, or a source once read
  // to its end would give nothing more.
  avcodec_flush_buffers(src_->codec.get());
  src_->decoding.drained = false;
  // When the seek by timestamp fails, go back to the first byte and let the loop below decode up
  // to the target.
  if (av_seek_frame(src_->fmt.get(), src_->stream, ts, AVSEEK_FLAG_BACKWARD) < 0)
    av_seek_frame(src_->fmt.get(), src_->stream, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE);
  // Decode from the key frame; keep the last frame that starts at or before the target. The frames
  // passed on the way are only decoded: the picture conversion is the costly step, and only the
  // frames kept need it.
  struct Kept {
    ff::FramePtr frame = ff::makeFrame();
    MediaTime time;
    MediaTime duration;
    bool isSet = false;
    // Borrows the interval test of DecodedVideoFrame; its image stays null, as nothing is
    // converted yet.
    bool holds(MediaTime t) const { return DecodedVideoFrame{{}, time, duration}.holds(t); }
  };
  Kept held;
  Kept after;
  if (!held.frame || !after.frame) {
    error_ = MediaError::make(MediaError::Unknown, QStringLiteral("Cannot allocate the video decoder's buffers"));
    return false;
  }
  AVFrame* decoded = src_->frame.get();
  MediaTime time;
  MediaTime duration;
  const auto keep = [&](Kept& k) {
    // av_frame_move_ref overwrites its destination without freeing it, so the earlier picture is
    // released first. The move leaves the source's frame empty for the next decode.
    av_frame_unref(k.frame.get());
    av_frame_move_ref(k.frame.get(), decoded);
    k.time = time;
    k.duration = duration;
    k.isSet = true;
  };
  bool first = true;
  while (receiveOne(&time, &duration)) {
    // Only the first frame after the jump may use the tolerance. With 0.5 s and a target of 10 s,
    // a key frame at 9.7 s is taken at once, while one at 8 s starts decoding towards the target.
    if (first && MediaTime::compare(time, target) <= 0 && toleranceBefore.isValid() &&
        MediaTime::compare(MediaTime::subtract(target, time), toleranceBefore) <= 0) {
      keep(held);  // close enough: the key frame itself
      break;
    }
    first = false;
    // Reached with a held frame when there is a gap: one at 1.00 s lasting 0.04 s, the next at
    // 1.20 s, target 1.10 s. Both are kept, since the decoder will not give the later one again.
    if (MediaTime::compare(time, target) > 0) {
      keep(held.isSet ? after : held);  // without a held frame the track starts after the target
      break;
    }
    keep(held);
    if (held.holds(target)) break;
  }
  // Reaching the end without a frame is no failure: the queue stays empty and next() moves on.
  if (!held.isSet) return !error_.isError();
  // The held frame goes first, which keeps the queue in presentation order.
  for (Kept* k : {&held, &after}) {
    if (!k->isSet) continue;
    auto frame = convert(k->frame.get(), k->time, k->duration);
    if (!frame) {
      queue_.clear();
      return false;
    }
    queue_.push_back(std::move(*frame));
  }
  return true;
}

std::optional<DecodedVideoFrame> VideoTrackDecoder::next() {
  while (segment_ >= 0 && segment_ < static_cast<long>(segments_.size())) {
    const MediaTrackSegment& seg = segments_[static_cast<size_t>(segment_)];
    if (!seg.isEmpty()) {
      auto f = nextInSegment();
      // A frame starting at or after the segment's end is dropped and closes the segment, even if
      // the source has more.
      if (f && MediaTime::compare(f->time, seg.targetRange.end()) < 0) {
        // A frame never lasts past its segment's end.
        const MediaTime end = MediaTime::add(f->time, f->duration);
        // With an end at 5.00 s, a frame at 4.98 s lasting 0.04 s is cut to 0.02 s.
        if (MediaTime::compare(end, seg.targetRange.end()) > 0)
          f->duration = MediaTime::subtract(seg.targetRange.end(), f->time);
        return f;
      }
      if (!f && error_.isError()) return std::nullopt;
    }
    // On to the next segment, from its start.
    const size_t nextIndex = static_cast<size_t>(segment_) + 1;
    if (nextIndex >= segments_.size()) break;
    // Zero tolerance: an earlier key frame is only decoded through, not shown.
    if (!seek(segments_[nextIndex].targetRange.start, MediaTime::zero())) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace media_internal
