#pragma once

#include "model/MediaTime.h"
#include "model/QBTimeConversions.h"

#include <QByteArray>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class AppState;

// What one timeline waveform tile draws from: the combined waveform and the open file's time
// fields, copied on the main thread. A tile may render from it on any thread; a later build of the
// combined waveform makes a new snapshot and never touches this one.
struct WaveformTileSnapshot {
  QByteArray values;  // the combined values; null before the first build
  float max = 0.0f;
  int64_t count = 0;
  QBTimecodeFields timecode;
  MediaTime videoFrameDuration = MediaTime::invalid();
  int64_t durationMs = 0;

  static std::shared_ptr<const WaveformTileSnapshot> fromState(const AppState& ad);
  double pointsPerSecond() const;
  int64_t pointsPerFrame() const;
};

// A tile's picture, worked out before it is painted. Coordinates are pixels of the tile's bitmap
// (twice its points) with y pointing up from the bottom edge.
struct WaveformTilePlan {
  struct Tick {
    double x = 0;
    int64_t frame = 0;  // of the media, from its start
    QString label;      // "HH:MM:SS"
  };
  int width = 0;   // trunc(2 x the points of one second)
  int height = 0;  // trunc(2 x the timeline's height)
  double baseline = 0;    // the top of the band
  double tickHeight = 0;  // also the separator's height
  double barWidth = 0;
  QList<QLineF> bars;  // vertical, from the baseline up; in-between bars included
  QList<Tick> ticks;
};

namespace waveformtile {

// The plan of the tile whose left edge lies `x0` points into the timeline. Nothing when one second
// has no width or there is no combined waveform yet.
std::optional<WaveformTilePlan> plan(const WaveformTileSnapshot& snapshot, double x0, double widthPts,
                                     double timelineHeightPts, double separatorY);
// The picture: ARGB32 premultiplied, transparent where nothing is drawn, labels in DejaVu Sans Mono.
QImage render(const WaveformTilePlan& plan);
// The rectangle (y down, as QImage) a tick's label may cover; tests compare pixels outside them.
QRectF labelBounds(const WaveformTilePlan& plan, const WaveformTilePlan::Tick& tick);

}  // namespace waveformtile
