#include "timeline/QBTimeline.h"

#include "timeline/QBTimelineManager.h"
#include "timeline/QBTimelineWaveformTileLayer.h"

#include <QPainter>
#include <QPaintEvent>

namespace tg = timelinegeometry;

QBTimeline::QBTimeline(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumHeight(static_cast<int>(tg::timelineHeightPts));
}

QBTimelineManager* QBTimeline::manager() const { return manager_; }

void QBTimeline::setManager(QBTimelineManager* manager) {
  if (manager_) disconnect(manager_, nullptr, this, nullptr);
  manager_ = manager;
  if (!manager) return;
  connect(manager, &QBTimelineManager::sceneChanged, this, qOverload<>(&QWidget::update));
}

void QBTimeline::setOrigin(double origin) {
  if (origin == origin_) return;
  origin_ = origin;
  update();
}

void QBTimeline::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), Qt::black);
  // The timeline band sits at the bottom of the widget; scene y counts up from its bottom edge.
  const double bottom = QWidget::height();
  const auto toWidget = [&](double sceneX, const QRectF& frame) {
    return QRectF(origin_ + sceneX, bottom - frame.y() - frame.height(), frame.width(), frame.height());
  };
  const QRectF visible = QRectF(event->rect());
  if (manager_) {
    for (const auto& [index, layer] : manager_->timelineWaveformTileLayersVisible()) {
      const QRectF target = toWidget(layer->frame().x(), layer->frame());
      if (layer->image().isNull() || !target.intersects(visible)) continue;
      painter.drawImage(target, layer->image());
    }
    for (const auto& [index, tile] : manager_->timelineTilesVisible()) {
      if (!tile->isLive()) continue;
      for (QBTimelineItemView* view : tile->views()) {
        const QRectF target = toWidget(tile->frame().x() + view->frame().x(), view->frame());
        if (!target.intersects(visible)) continue;
        painter.save();
        // Whole points when the origin is fractional would make items shimmer while playing:
        // keep the fraction, so everything moves together.
        painter.translate(target.topLeft());
        view->draw(painter);
        painter.restore();
        view->clearNeedsDisplay();
      }
    }
  }
  // The playhead.
  painter.setPen(QPen(QColor(255, 59, 48), 2));
  painter.drawLine(QPointF(playheadX(), 0), QPointF(playheadX(), bottom));
}

#include "moc_QBTimeline.cpp"
