/*
 * Keeps an edit as per-track lists of segments, each tying a stretch of the track's own time to a
 * stretch of source time. An edit splits the segment under the edit point, shifts or rescales
 * whole segments, then recomputes the track ranges and the composition's duration. Helpers whose
 * names end in Locked expect the caller to hold mutex_. A track's segments must stay ordered by
 * target start, since its end is read from the last one.
 */
#include "platform/media/MediaComposition.h"

#include <algorithm>

namespace {

// Splits the segment that straddles `t` into two, so that `t` becomes a segment boundary.
void splitAt(std::vector<MediaTrackSegment>& segs, MediaTime t) {
  for (size_t i = 0; i < segs.size(); ++i) {
    MediaTrackSegment& s = segs[i];
    // Strict on both sides: a `t` that is already a boundary, lies in a gap or is past the end
    // splits nothing, so no empty segment arises.
    if (MediaTime::compare(s.targetRange.start, t) < 0 && MediaTime::compare(t, s.targetRange.end()) < 0) {
      MediaTrackSegment tail = s;
      // Taken while `s` still has its full ranges. For an unscaled segment with target 0-10 s and
      // source 20-30 s, splitting at 4 s gives 0-4 s from 20-24 s and 4-10 s from 24-30 s.
      const MediaTime srcSplit = s.sourceTimeForTargetTime(t);
      tail.targetRange = MediaTimeRange::fromStartToEnd(t, s.targetRange.end());
      tail.sourceRange = MediaTimeRange::fromStartToEnd(srcSplit, s.sourceRange.end());
      s.targetRange = MediaTimeRange::fromStartToEnd(s.targetRange.start, t);
      s.sourceRange = MediaTimeRange::fromStartToEnd(s.sourceRange.start, srcSplit);
      // The insert may move the vector's storage and leave `s` dangling, so it comes last and the
      // loop ends here.
      segs.insert(segs.begin() + static_cast<long>(i) + 1, tail);
      return;
    }
  }
}

MediaTime trackEnd(const AssetTrack& t) {
  return t.segments.empty() ? MediaTime::zero() : t.segments.back().targetRange.end();
}

bool sameFormat(const AssetTrack& a, const AssetTrack& b) {
  if (a.mediaType != b.mediaType) return false;
  if (a.mediaType == MediaType::Video) return a.codecName == b.codecName && a.naturalSize == b.naturalSize;
  return a.codecName == b.codecName && a.channelCount == b.channelCount && a.sampleRate == b.sampleRate;
}

// Leaves the ID, asset, time range and segments of `to` alone: those belong to the composition,
// not to the source.
void copyDescription(AssetTrack& to, const AssetTrack& from) {
  to.codecName = from.codecName;
  to.isDecodable = from.isDecodable;
  to.naturalSize = from.naturalSize;
  to.preferredTransform = from.preferredTransform;
  to.minFrameDuration = from.minFrameDuration;
  to.nominalFrameRate = from.nominalFrameRate;
  to.channelCount = from.channelCount;
  to.sampleRate = from.sampleRate;
  to.channelLayoutMask = from.channelLayoutMask;
  to.channelLayoutName = from.channelLayoutName;
}

}  // namespace

std::shared_ptr<MediaComposition> MediaComposition::composition() {
  // The constructor is private, so std::make_shared cannot reach it.
  auto c = std::shared_ptr<MediaComposition>(new MediaComposition());
  c->loaded_ = true;
  c->playable_ = true;
  return c;
}

std::shared_ptr<MediaComposition> MediaComposition::copy() const {
  auto c = composition();
  std::lock_guard lock(mutex_);
  for (const auto& t : tracks_) {
    // Copying the AssetTrack by value gives the new track its own segment list; its asset must
    // then be turned from this composition to the copy.
    auto nt = std::make_shared<AssetTrack>(*t);
    nt->asset = c;
    c->tracks_.push_back(nt);
  }
  c->duration_ = duration_;
  c->playable_ = playable_;
  return c;
}

int32_t MediaComposition::nextTrackIDLocked() const {
  // One past the highest ID in use, or 1 without tracks. IDs 1, 2 and 5 give 6; the gap at 3 is
  // not filled.
  int32_t id = 1;
  for (const auto& t : tracks_) id = std::max(id, t->trackID + 1);
  return id;
}

AssetTrackPtr MediaComposition::addMutableTrack(MediaType type, int32_t preferredTrackID) {
  std::lock_guard lock(mutex_);
  auto t = std::make_shared<AssetTrack>();
  const bool taken = std::any_of(tracks_.begin(), tracks_.end(),
                                 [&](const AssetTrackPtr& x) { return x->trackID == preferredTrackID; });
  t->trackID = preferredTrackID > 0 && !taken ? preferredTrackID : nextTrackIDLocked();
  t->mediaType = type;
  t->isDecodable = true;
  t->timeRange = MediaTimeRange::make(MediaTime::zero(), MediaTime::zero());
  t->asset = std::static_pointer_cast<MediaComposition>(std::const_pointer_cast<MediaAsset>(shared_from_this()));
  tracks_.push_back(t);
  return t;
}

void MediaComposition::removeTrack(const AssetTrackPtr& track) {
  std::lock_guard lock(mutex_);
  // Matches by pointer, so a track of another composition removes nothing.
  tracks_.erase(std::remove(tracks_.begin(), tracks_.end(), track), tracks_.end());
  recomputeLocked();
}

AssetTrackPtr MediaComposition::mutableTrackCompatibleWithTrack(const AssetTrackPtr& track) const {
  if (!track) return nullptr;
  std::lock_guard lock(mutex_);
  // The first match in track order wins. A track without segments takes any format of its media
  // type, because its first insert copies the source's description.
  for (const auto& t : tracks_)
    if (t->mediaType == track->mediaType && (t->segments.empty() || sameFormat(*t, *track))) return t;
  return nullptr;
}

bool MediaComposition::insertTimeRange(const AssetTrackPtr& track, MediaTimeRange sourceRange,
                                       const AssetTrackPtr& sourceTrack, MediaTime atTime, MediaError* error) {
  auto fail = [&](QString why) {
    if (error) *error = MediaError::make(MediaError::Unknown, std::move(why));
    return false;
  };
  if (!track || !sourceTrack) return fail(QStringLiteral("No track"));
  if (track->mediaType != sourceTrack->mediaType) return fail(QStringLiteral("The media types differ"));
  if (!sourceRange.isValid() || !atTime.isNumeric() || atTime.value < 0)
    return fail(QStringLiteral("Invalid time range"));
  // Read the source's segments before taking our lock: the source may be another composition.
  const std::vector<MediaTrackSegment> sourceSegments = sourceTrack->segments;
  // A range that runs past the source's end is shortened, not refused: 8-15 s of a 10 s track
  // inserts 8-10 s, and later segments move by 2 s.
  const MediaTime srcEnd = MediaTime::minimum(sourceRange.end(), sourceTrack->timeRange.end());
  // Also refuses an empty range, whose start is not before its end.
  if (MediaTime::compare(sourceRange.start, srcEnd) >= 0 || sourceRange.start.value < 0)
    return fail(QStringLiteral("The time range lies outside the source track"));
  const MediaTimeRange clipped = MediaTimeRange::fromStartToEnd(sourceRange.start, srcEnd);

  std::lock_guard lock(mutex_);
  if (std::find(tracks_.begin(), tracks_.end(), track) == tracks_.end())
    return fail(QStringLiteral("The track is not part of this composition"));
  if (track->segments.empty()) copyDescription(*track, *sourceTrack);

  // The source's segments that fall inside the range, placed at the insert time.
  std::vector<MediaTrackSegment> inserted;
  for (MediaTrackSegment s : sourceSegments) {
    // The overlap of this segment with the range, in the source track's time. With range 5-10 s,
    // insert time 20 s and a segment at 0-8 s, the overlap 5-8 s lands at 20-23 s.
    const MediaTime a = MediaTime::maximum(s.targetRange.start, clipped.start);
    const MediaTime b = MediaTime::minimum(s.targetRange.end(), clipped.end());
    if (MediaTime::compare(a, b) >= 0) continue;
    MediaTrackSegment piece = s;
    piece.sourceRange = MediaTimeRange::fromStartToEnd(s.sourceTimeForTargetTime(a), s.sourceTimeForTargetTime(b));
    piece.targetRange = MediaTimeRange::fromStartToEnd(MediaTime::add(atTime, MediaTime::subtract(a, clipped.start)),
                                                       MediaTime::add(atTime, MediaTime::subtract(b, clipped.start)));
    inserted.push_back(piece);
  }
  auto& segs = track->segments;
  // Makes `atTime` a boundary so that the shift below moves whole segments. The shift is the full
  // clipped duration even where the source has gaps, which thus stay gaps here.
  splitAt(segs, atTime);
  for (auto& s : segs)
    if (MediaTime::compare(s.targetRange.start, atTime) >= 0)
      s.targetRange.start = MediaTime::add(s.targetRange.start, clipped.duration);
  // Appended out of order, then sorted into place by target start.
  segs.insert(segs.end(), inserted.begin(), inserted.end());
  std::stable_sort(segs.begin(), segs.end(), [](const MediaTrackSegment& x, const MediaTrackSegment& y) {
    return MediaTime::compare(x.targetRange.start, y.targetRange.start) < 0;
  });
  recomputeLocked();
  return true;
}

bool MediaComposition::insertTimeRangeOfAsset(MediaTimeRange sourceRange, const MediaAssetPtr& asset, MediaTime atTime,
                                              MediaError* error) {
  if (!asset) return false;
  bool any = false;
  for (const auto& src : asset->tracks()) {
    if (src->mediaType != MediaType::Video && src->mediaType != MediaType::Audio) continue;
    // Reuses the first track that can take this format and adds one when none can. No lock is held
    // here, because the methods called lock mutex_ themselves.
    auto t = mutableTrackCompatibleWithTrack(src);
    if (!t) t = addMutableTrack(src->mediaType);
    if (insertTimeRange(t, sourceRange, src, atTime, error)) any = true;
  }
  // One inserted track is enough for success. An error that insertTimeRange() has set is kept, as
  // it says more.
  if (!any && error && !error->isError())
    *error = MediaError::make(MediaError::Unknown, QStringLiteral("The asset has no audio or video track"));
  return any;
}

void MediaComposition::scaleTimeRange(const AssetTrackPtr& track, MediaTimeRange range, MediaTime duration) {
  if (!track || !range.isValid() || !duration.isNumeric() || range.duration.value <= 0 || duration.value < 0) return;
  std::lock_guard lock(mutex_);
  auto& segs = track->segments;
  // Splitting at both ends leaves each segment wholly inside or outside the range, so the loop can
  // go by its start alone.
  splitAt(segs, range.start);
  splitAt(segs, range.end());
  // Scaling 4-8 s to last 2 s gives factor 0.5 and delta -2 s: a segment at 6-8 s moves to 5-6 s,
  // and one starting at 10 s moves to 8 s.
  const double factor = duration.seconds() / range.duration.seconds();
  const MediaTime delta = MediaTime::subtract(duration, range.duration);
  for (auto& s : segs) {
    if (MediaTime::compare(s.targetRange.start, range.end()) >= 0) {
      s.targetRange.start = MediaTime::add(s.targetRange.start, delta);
    } else if (MediaTime::compare(s.targetRange.start, range.start) >= 0) {
      const MediaTime offset = MediaTime::subtract(s.targetRange.start, range.start);
      s.targetRange.start = MediaTime::add(range.start, MediaTime::multiplyByFloat64(offset, factor));
      // The source range stays as it is, so the ratio of the two durations becomes the segment's
      // speed.
      s.targetRange.duration = MediaTime::multiplyByFloat64(s.targetRange.duration, factor);
    }
  }
  recomputeLocked();
}

void MediaComposition::setPreferredTransform(const AssetTrackPtr& track, MediaTransform transform) {
  std::lock_guard lock(mutex_);
  if (track) track->preferredTransform = transform;
}

void MediaComposition::recomputeLocked() {
  MediaTime longest = MediaTime::zero();
  for (auto& t : tracks_) {
    // Ranges start at zero even when the first segment starts later. The longest track sets the
    // duration: tracks ending at 5 s and 8 s give 8 s.
    t->timeRange = MediaTimeRange::make(MediaTime::zero(), trackEnd(*t));
    longest = MediaTime::maximum(longest, t->timeRange.duration);
  }
  duration_ = longest;
}
