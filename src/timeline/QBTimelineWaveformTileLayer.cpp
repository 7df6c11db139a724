/*
 * Turns one tile's stretch of the combined waveform into a QImage, either at once on the calling
 * thread or on a thread pool. Both routes take a snapshot, plan it for the tile's x and width,
 * render the plan and finish in setImage, which emits imageChanged.
 */
#include "timeline/QBTimelineWaveformTileLayer.h"

#include "playback/WaveformTile.h"
#include "platform/system/MainQueue.h"
#include "state/AppState.h"
#include "timeline/TimelineGeometry.h"

#include <QPointer>
#include <QThreadPool>

QBTimelineWaveformTileLayer::QBTimelineWaveformTileLayer(QObject* parent) : QObject(parent) {}

void QBTimelineWaveformTileLayer::drawWaveform() {
  if (!ad_) return;
  const auto snapshot = WaveformTileSnapshot::fromState(*ad_);
  const auto plan = waveformtile::plan(*snapshot, frame_.x(), frame_.width(), timelinegeometry::timelineHeightPts,
                                       timelinegeometry::separatorY);
  if (plan) setImage(waveformtile::render(*plan));
}

void QBTimelineWaveformTileLayer::drawWaveformInBackground() {
  if (!ad_) return;
  if (!renderQueue_) return drawWaveform();
  auto snapshot = WaveformTileSnapshot::fromState(*ad_);
  // The frame is copied here because setFrame may move the tile while the worker runs.
  const double x0 = frame_.x();
  const double width = frame_.width();
  ++pendingRenders_;
  QPointer<QBTimelineWaveformTileLayer> self(this);
  renderQueue_->start([self, snapshot = std::move(snapshot), x0, width] {
    const auto plan =
        waveformtile::plan(*snapshot, x0, width, timelinegeometry::timelineHeightPts, timelinegeometry::separatorY);
    QImage image = plan ? waveformtile::render(*plan) : QImage();
    MainQueue::post([self, image = std::move(image)] {
      if (!self) return;
      // The count drops even when the plan gave no picture, so it still returns to 0; the old
      // picture then stays.
      --self->pendingRenders_;
      if (!image.isNull()) self->setImage(image);
    });
  });
}

void QBTimelineWaveformTileLayer::setImage(const QImage& image) {
  image_ = image;
  emit imageChanged();
}

#include "moc_QBTimelineWaveformTileLayer.cpp"
