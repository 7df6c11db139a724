#pragma once

#include "platform/media/MediaAsset.h"

#include <QImage>
#include <QSize>

// Pictures of an asset's (or a composition's) first video track at given times.
class MediaImageGenerator {
 public:
  explicit MediaImageGenerator(MediaAssetPtr asset);

  // The picture is scaled down, keeping its aspect ratio, to fit; an empty size leaves it as is.
  void setMaximumSize(QSize size) { maximumSize_ = size; }
  // Turn the picture as the track's preferred transform says (rotated video comes out upright).
  void setAppliesPreferredTrackTransform(bool on) { appliesTransform_ = on; }
  // How far from the requested time the picture may be. By default both are positive infinity: the
  // key frame at or before the time. Both zero: the frame whose interval holds the time.
  void setRequestedTimeToleranceBefore(MediaTime t) { toleranceBefore_ = t; }
  void setRequestedTimeToleranceAfter(MediaTime t) { toleranceAfter_ = t; }
  // Decoder threads for one picture; 0 (the default) lets the decoder choose. Grabs that run many
  // at a time in the background take 1, so they never crowd the cores.
  void setDecoderThreads(int threads) { decoderThreads_ = threads; }

  // The picture at `time`, or a null image with `error` set: MediaError::DecodeFailed when the video
  // could not be decoded, another code for any other failure (no such file, not media, no video).
  QImage copyImageAtTime(MediaTime time, MediaTime* actualTime, MediaError* error);

 private:
  MediaAssetPtr asset_;
  QSize maximumSize_;
  bool appliesTransform_ = false;
  MediaTime toleranceBefore_ = MediaTime::positiveInfinity();
  MediaTime toleranceAfter_ = MediaTime::positiveInfinity();
  int decoderThreads_ = 0;
};
