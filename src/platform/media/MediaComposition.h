#pragma once

#include "platform/media/MediaAsset.h"

// An edit of other assets' tracks: each composition track is a list of segments that place stretches
// of source tracks at insert times. Players, readers and image generators take a composition
// wherever they take an asset.
class MediaComposition : public MediaAsset {
 public:
  static std::shared_ptr<MediaComposition> composition();
  bool isComposition() const override { return true; }

  // A deep copy: later edits of either do not reach the other.
  std::shared_ptr<MediaComposition> copy() const;

  // Adds an empty track. `preferredTrackID` 0 (or one already in use) lets the composition choose
  // the next free ID.
  AssetTrackPtr addMutableTrack(MediaType type, int32_t preferredTrackID = 0);
  void removeTrack(const AssetTrackPtr& track);
  // A track of the composition with the same media type whose format matches `track`, if any.
  AssetTrackPtr mutableTrackCompatibleWithTrack(const AssetTrackPtr& track) const;

  // Places `sourceRange` of `sourceTrack` at `atTime` of `track`, moving later segments back by the
  // inserted duration. Fails when the range lies outside the source track or the media types differ.
  bool insertTimeRange(const AssetTrackPtr& track, MediaTimeRange sourceRange,
                       const AssetTrackPtr& sourceTrack, MediaTime atTime, MediaError* error = nullptr);
  // Inserts `sourceRange` of every video and audio track of `asset` at `atTime`, each into a new
  // composition track. Fails when the asset has no such tracks.
  bool insertTimeRangeOfAsset(MediaTimeRange sourceRange, const MediaAssetPtr& asset, MediaTime atTime,
                              MediaError* error = nullptr);
  // Stretches or squeezes what lies in `range` of `track` to last `duration`; later segments move.
  // A scaled audio segment plays resampled to fit.
  void scaleTimeRange(const AssetTrackPtr& track, MediaTimeRange range, MediaTime duration);

  void setPreferredTransform(const AssetTrackPtr& track, MediaTransform transform);

 private:
  MediaComposition() = default;
  void recomputeLocked();
  int32_t nextTrackIDLocked() const;
};
using MediaCompositionPtr = std::shared_ptr<MediaComposition>;
