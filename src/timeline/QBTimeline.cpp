#include "timeline/QBTimeline.h"

#include "state/AppState.h"
#include "timeline/QBTimelineCaptionView.h"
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
  paintScene(painter, QRectF(event->rect()), devicePixelRatioF());
}

void QBTimeline::paintScene(QPainter& painter, const QRectF& visible, double scale) {
  painter.fillRect(visible, Qt::black);
  // The timeline band sits at the bottom of the widget; scene y counts up from its bottom edge.
  const double bottom = QWidget::height();
  const auto toWidget = [&](double sceneX, const QRectF& frame) {
    return QRectF(origin_ + sceneX, bottom - frame.y() - frame.height(), frame.width(), frame.height());
  };
  if (manager_) {
    for (const auto& [index, layer] : manager_->timelineWaveformTileLayersVisible()) {
      const QRectF target = toWidget(layer->frame().x(), layer->frame());
      if (layer->image().isNull() || !target.intersects(visible)) continue;
      painter.drawImage(target, layer->image());
    }
    // The word boxes first, then the caption views over them, each from its cached picture. Every
    // item lies on whole points of the timeline, so with a fractional origin they all share one
    // fraction and move together.
    for (const bool captions : {false, true}) {
      for (const auto& [index, tile] : manager_->timelineTilesVisible()) {
        if (!tile->isLive()) continue;
        for (QBTimelineItemView* view : tile->views()) {
          if ((qobject_cast<QBTimelineCaptionView*>(view) != nullptr) != captions) continue;
          const QRectF target = toWidget(tile->frame().x() + view->frame().x(), view->frame());
          if (!target.intersects(visible)) continue;
          const QImage& image = view->image(scale);
          if (!image.isNull()) painter.drawImage(target.topLeft(), image);
        }
      }
    }
  }
  const AppState* ad = manager_ ? manager_->ad() : nullptr;
  timelineplayhead::draw(painter, playheadX(), bottom, ad ? ad->brandColor() : QBColor{0.18, 0.5, 0.92, 1});
}

#include "moc_QBTimeline.cpp"
