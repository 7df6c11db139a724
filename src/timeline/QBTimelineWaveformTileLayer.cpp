#include "timeline/QBTimelineWaveformTileLayer.h"

#include "state/AppState.h"
#include "playback/WaveformTile.h"
#include "timeline/QBTimelineManager.h"

#include <QPainter>

QBTimelineWaveformTileLayer::QBTimelineWaveformTileLayer(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QBTimelineWaveformTileLayer::setFrame(const QRectF& frame) {
  frame_ = frame;
  setGeometry(frame.toAlignedRect());
}

void QBTimelineWaveformTileLayer::drawWaveform() {
  if (!ad_) return;
  const auto snapshot = WaveformTileSnapshot::fromState(*ad_);
  const auto plan = waveformtile::plan(*snapshot, frame_.x(), frame_.width(), QBTimelineManager::timelineHeightPts,
                                       QBTimelineManager::separatorY);
  if (plan) setImage(waveformtile::render(*plan));
}

void QBTimelineWaveformTileLayer::setImage(const QImage& image) {
  image_ = image;
  update();
}

void QBTimelineWaveformTileLayer::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect(), image_);
}

#include "moc_QBTimelineWaveformTileLayer.cpp"
