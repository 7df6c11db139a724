#pragma once

#include "model/MediaTime.h"
#include "platform/media/MediaTypes.h"

#include <QSizeF>

class MediaAsset;

// Writes a file's open captions as a movie or as pictures. For now only its frame clock (the
// duration of one generated frame, which playback also takes as the frame grid of a file) and its
// frame size, at which the live viewer's pages are baked too.
class QBOpenCaptionVideoExporter {
 public:
  // The duration of one generated frame for the asset's first video track (25 a second without one).
  static MediaTime generatedFrameDurationForAsset(const MediaAsset& asset);
  // The same for a nominal frame rate: the broadcast rates a thousandth below a whole rate get their
  // exact 1001-based durations, other whole rates 1/N s, and any other rate whole milliseconds.
  static MediaTime generatedFrameDurationForRate(double nominalFrameRate);

  // The pixel size of the asset's pictures as they are shown: the first video track's natural size
  // through its transform, each side brought down to an even number. Zero without an asset or a
  // video track.
  static QSizeF frameSizeForAsset(const MediaAsset* asset);
  // The same for a track's natural size and transform.
  static QSizeF frameSizeForTrack(QSizeF naturalSize, const MediaTransform& transform);
};
