#pragma once

#include "model/MediaTime.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The boundary popover's geometry and texts, apart from any window: the thumbnails' size, where
// the two thumbnails, the offset, the gauges and the duration warnings sit for a separation, the
// frames fetched ahead around a boundary and the offset text. Coordinates are the popover's own,
// origin at the top-left, y down; the arrow stands below the content, 16 points high.
namespace boundarypopover {

// The thumbnails' size in points: 200 high (275 for a portrait video), as wide as the video's
// aspect makes it (whole points, halves away from zero); 356 x 200 without a video track. The
// video size is the upright one, after the track's rotation.
QSizeF thumbnailSize(std::optional<QSizeF> uprightVideoSize);

struct Layout {
  QSizeF content;  // 2W + s + 10 wide, H + 56 high
  QRectF leftThumbnail;
  QRectF rightThumbnail;
  QRectF offsetLabel;
  QRectF leftGauge;   // closed captions only; kept for open ones
  QRectF rightGauge;
};
// The content laid out for thumbnails `thumbnail` drawn `separation` points apart (the distance
// the drag has opened between the two sides of the boundary).
Layout layoutForSeparation(double separation, const QSizeF& thumbnail);

// A duration warning (73 x 30) centred over its thumbnail: near the thumbnail's bottom when the
// page's caption sits in the top row, else near its top, away from the caption.
QRectF durationLabelFrame(const QRectF& thumbnail, bool captionInTopRow);
constexpr QSizeF durationLabelSize{73, 30};
bool isTopRowPosition(int32_t position);

// The frames fetched ahead around a boundary frame f, in the order asked: f − 1, f, then
// f − 6 … f − 2 and f + 1 … f + 5, leaving out negative frames.
std::vector<int64_t> prefetchFrames(int64_t frame);

// The drag's offset in frames as seconds and frames: "+1:15" at 30 fps for 45, "-1:12" at 25 for
// −37, "0:00" for none. The rate is the frame duration's rounded inverse, 25 without one.
QString offsetText(int64_t frames, const MediaTime& frameDuration);

}  // namespace boundarypopover
