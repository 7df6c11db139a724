/*
 * Decodes one picture of the first video track per call, with a decoder made for that call, so no
 * decoding state carries over between calls. The target size is worked out before the decoder is
 * made, and rotation is applied to the finished picture.
 */
#include "platform/media/MediaImageGenerator.h"

#include "platform/media/internal/VideoTrackDecoder.h"

#include <QTransform>

MediaImageGenerator::MediaImageGenerator(MediaAssetPtr asset) : asset_(std::move(asset)) {}

QImage MediaImageGenerator::copyImageAtTime(MediaTime time, MediaTime* actualTime, MediaError* error) {
  auto fail = [&](MediaError e) {
    if (error) *error = std::move(e);
    return QImage();
  };
  if (!asset_) return fail(MediaError::make(MediaError::Unknown, QStringLiteral("No asset")));
  if (asset_->loadError().isError()) return fail(asset_->loadError());
  const auto videos = asset_->tracksWithMediaType(MediaType::Video);
  if (videos.empty()) return fail(MediaError::make(MediaError::Unknown, QStringLiteral("The media has no video")));
  const AssetTrack& track = *videos.front();
  if (!track.isDecodable) return fail(MediaError::make(MediaError::DecodeFailed, QStringLiteral("No decoder for the video")));

  // The size after the transform must fit the maximum; scale while decoding.
  const int rotation = appliesTransform_ ? track.preferredTransform.rotationDegreesClockwise() : 0;
  const bool quarter = rotation == 90 || rotation == 270;
  QSize natural = track.naturalSize.toSize();
  // The maximum applies to the picture as shown, so a quarter turn swaps the sides and swaps them
  // back for the decoder. 1920x1080 turned by 90 with a 640x640 maximum shows as 360x640 and is
  // decoded at 640x360.
  QSize shown = quarter ? natural.transposed() : natural;
  QSize decodeSize;
  if (maximumSize_.isValid() && !maximumSize_.isEmpty() && !shown.isEmpty() &&
      (shown.width() > maximumSize_.width() || shown.height() > maximumSize_.height())) {
    QSize fitted = shown.scaled(maximumSize_, Qt::KeepAspectRatio);
    // A very long, thin picture could otherwise round to a side of 0.
    fitted = fitted.expandedTo(QSize(1, 1));
    decodeSize = quarter ? fitted.transposed() : fitted;
  }
  media_internal::VideoTrackDecoder decoder(track, decodeSize, decoderThreads_);
  // Both tolerances must be zero for an exact seek; otherwise the decoder gets just the tolerance
  // before.
  const bool exact = toleranceBefore_.isNumeric() && toleranceBefore_.value == 0 && toleranceAfter_.isNumeric() &&
                     toleranceAfter_.value == 0;
  // Negative and non-numeric times fall back to the start.
  MediaTime t = time.isNumeric() ? MediaTime::maximum(time, MediaTime::zero()) : MediaTime::zero();
  if (!decoder.seek(t, exact ? MediaTime::zero() : toleranceBefore_))
    return fail(decoder.error().isError() ? decoder.error()
                                          : MediaError::make(MediaError::Unknown, QStringLiteral("Cannot seek")));
  auto frame = decoder.next();
  if (!frame) {
    if (decoder.error().isError()) return fail(decoder.error());
    return fail(MediaError::make(MediaError::DecodeFailed, QStringLiteral("No picture at this time")));
  }
  if (actualTime) *actualTime = frame->time;
  QImage image = std::move(frame->image);
  if (rotation != 0) image = image.transformed(QTransform().rotate(rotation));
  if (error) *error = {};
  return image;
}
