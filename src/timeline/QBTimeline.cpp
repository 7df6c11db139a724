/*
 * Shows the manager's scene in one widget and turns Qt's events into calls on the manager in
 * timeline coordinates. Painting goes from back to front: waveform, caption band, tile items,
 * exclusion zones, indicators, playhead. A left press asks the manager for a drag object, which
 * then receives the moves and one release, either from the mouse or from the widget when the grab
 * is lost. Hover, tool tips, scrolling and menus are passed on in the same way, and events the
 * manager does not use are ignored so that a parent can have them.
 */
#include "timeline/QBTimeline.h"

#include "state/AppState.h"
#include "timeline/QBTimelineCaptionView.h"
#include "timeline/QBTimelineManager.h"
#include "timeline/QBShotChangeLineView.h"
#include "timeline/QBTimelineWaveformTileLayer.h"
#include "widgets/Icons.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QToolTip>
#include <QWheelEvent>

namespace tg = timelinegeometry;

QBTimeline::QBTimeline(QWidget* parent) : QWidget(parent) {
  // Qt does not clear the background of an opaque widget, so paintScene() must cover the whole
  // area it is given; its black fill does that.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumHeight(static_cast<int>(tg::timelineHeightPts));
  // Moves without a button drive the hover.
  setMouseTracking(true);
}

QBTimelineManager* QBTimeline::manager() const { return manager_; }

void QBTimeline::setManager(QBTimelineManager* manager) {
  // Without this a replaced manager would go on repainting this widget and setting its cursor.
  if (manager_) disconnect(manager_, nullptr, this, nullptr);
  manager_ = manager;
  if (!manager) return;
  connect(manager, &QBTimelineManager::sceneChanged, this, qOverload<>(&QWidget::update));
  // The signal comes without a mouse event, so the pointer's place is read from the system cursor.
  connect(manager, &QBTimelineManager::hoverCursorChanged, this, [this] {
    updateCursor(timelinePointForWidgetPoint(mapFromGlobal(QCursor::pos())));
  });
}

void QBTimeline::setOrigin(double origin) {
  // Setting the same origin again costs no repaint.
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
  // Turns a scene rectangle, whose y is its lower edge, into a widget rectangle, whose y is its
  // upper edge. In a widget 200 high, a frame at y 30 with height 40 gets its top at 200 - 30 - 40
  // = 130.
  const auto toWidget = [&](double sceneX, const QRectF& frame) {
    return QRectF(origin_ + sceneX, bottom - frame.y() - frame.height(), frame.width(), frame.height());
  };
  if (manager_) {
    for (const auto& [index, layer] : manager_->timelineWaveformTileLayersVisible()) {
      const QRectF target = toWidget(layer->frame().x(), layer->frame());
      if (layer->image().isNull() || !target.intersects(visible)) continue;
      painter.drawImage(target, layer->image());
    }
    // A view standing on the timeline itself rather than in a tile.
    const auto paintLooseView = [&](QBTimelineItemView* view) {
      // Such a view's x is already on the timeline, so no tile offset is added as it is for the
      // tile items below.
      const QRectF target = toWidget(view->frame().x(), view->frame());
      if (!target.intersects(visible)) return;
      const QImage& image = view->image(scale);
      if (!image.isNull()) painter.drawImage(target.topLeft(), image);
    };
    // A new custom caption's band below every item: it marks an empty stretch.
    if (QBTimelineItemView* band = manager_->customCaptionBandView()) paintLooseView(band);
    // The shot-change lines under everything else, then the word boxes, then the caption views over
    // them, each from its cached picture. Every item lies on whole points of the timeline, so with
    // a fractional origin they all share one fraction and move together.
    const auto layerOf = [](QBTimelineItemView* view) {
      if (qobject_cast<QBShotChangeLineView*>(view)) return 0;
      return qobject_cast<QBTimelineCaptionView*>(view) ? 2 : 1;
    };
    // One pass over all the tiles for each layer, so the stacking also holds where an item of one
    // tile reaches over its neighbour.
    for (const int layer : {0, 1, 2}) {
      for (const auto& [index, tile] : manager_->timelineTilesVisible()) {
        if (!tile->isLive()) continue;
        for (QBTimelineItemView* view : tile->views()) {
          if (layerOf(view) != layer) continue;
          const QRectF target = toWidget(tile->frame().x() + view->frame().x(), view->frame());
          if (!target.intersects(visible)) continue;
          const QImage& image = view->image(scale);
          if (!image.isNull()) painter.drawImage(target.topLeft(), image);
        }
      }
    }
    // The exclusion zones over the items.
    const QColor zone = toQColor(QBTimelineManager::shotBoundaryBarColor());
    for (const QRectF& bar : manager_->shotBoundaryBars()) {
      const QRectF target = toWidget(bar.x(), bar);
      if (target.intersects(visible)) painter.fillRect(target, zone);
    }
    // The indicators over everything but the playhead.
    for (QBTimelineItemView* view : manager_->indicatorViews()) paintLooseView(view);
  }
  // The playhead is drawn even without a manager, then in a fixed colour.
  const AppState* ad = manager_ ? manager_->ad() : nullptr;
  timelineplayhead::draw(painter, playheadX(), bottom, ad ? ad->brandColor() : QBColor{0.18, 0.5, 0.92, 1});
}

QPointF QBTimeline::timelinePointForWidgetPoint(const QPointF& point) const {
  // The inverse of the painting's mapping, for a point. With an origin of -300 and a height of
  // 200, the widget point (50, 20) is the timeline point (350, 180).
  return QPointF(point.x() - origin_, QWidget::height() - point.y());
}

QPointF QBTimeline::widgetPointForTimelinePoint(const QPointF& point) const {
  return QPointF(point.x() + origin_, QWidget::height() - point.y());
}

QCursor QBTimeline::cursorForHover(timelinemouse::HoverCursor cursor) {
  switch (cursor) {
    case timelinemouse::HoverCursor::PointingHand: return Qt::PointingHandCursor;
    case timelinemouse::HoverCursor::ResizeLeftRight: return Qt::SizeHorCursor;
    case timelinemouse::HoverCursor::ResizeLeft: return Icons::cursorNamed(QStringLiteral("cursor-resize-left"));
    case timelinemouse::HoverCursor::ResizeRight: return Icons::cursorNamed(QStringLiteral("cursor-resize-right"));
    case timelinemouse::HoverCursor::Arrow: break;
  }
  return Qt::ArrowCursor;
}

void QBTimeline::updateCursor(const QPointF& timelinePoint) {
  if (!manager_) return;
  // The ruler part of a shot-change line shows resize whatever the hover says.
  if (manager_->shotChangeLineTakesPoint(timelinePoint)) setCursor(Qt::SizeHorCursor);
  else setCursor(cursorForHover(manager_->hoverCursorType()));
}

bool QBTimeline::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ToolTip: {
      auto* help = static_cast<QHelpEvent*>(event);
      const QString text = manager_ ? manager_->toolTipAtTimelinePoint(timelinePointForWidgetPoint(help->pos())) : QString();
      // An empty text also takes down a tip left from another item.
      if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
      } else {
        QToolTip::showText(help->globalPos(), text, this);
      }
      return true;
    }
    case QEvent::UngrabMouse:
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
      // After these events the button's release may never arrive, so the drag is ended here. The
      // event still goes on to QWidget below.
      endDragAtLastPoint();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

void QBTimeline::press(QMouseEvent* event, int clickCount) {
  if (!manager_ || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // A drag still running gets its release first, so its closing work is done before another
  // starts.
  endDragAtLastPoint();
  const QPointF point = timelinePointForWidgetPoint(event->position());
  drag_ = manager_->mouseDownAtTimelinePoint(point, clickCount);
  // No drag means the press was not taken, and the ignored event can go on to the parent widget.
  if (!drag_) {
    event->ignore();
    return;
  }
  dragLastPoint_ = point;
  event->accept();
}

void QBTimeline::mousePressEvent(QMouseEvent* event) { press(event, 1); }

// Qt sends the first click's press and release before this event, so the manager has already seen
// a press with a count of 1 when the count of 2 comes.
void QBTimeline::mouseDoubleClickEvent(QMouseEvent* event) { press(event, 2); }

void QBTimeline::mouseMoveEvent(QMouseEvent* event) {
  const QPointF point = timelinePointForWidgetPoint(event->position());
  if (drag_) {
    // Kept because a lost grab brings no position of its own; endDragAtLastPoint() releases here.
    dragLastPoint_ = point;
    drag_->move(point);
    // While a drag runs, neither the hover nor the cursor is updated.
    return;
  }
  if (!manager_) return;
  manager_->timelineMouseMovedToPoint(point);
  updateCursor(point);
}

void QBTimeline::mouseReleaseEvent(QMouseEvent* event) {
  if (!drag_ || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // The drag may reload the timeline from its release: take it off first.
  timelinemouse::DragPtr drag = std::move(drag_);
  drag->release(timelinePointForWidgetPoint(event->position()));
}

void QBTimeline::endDragAtLastPoint() {
  if (!drag_) return;
  // Emptying the member first, as in the mouse release, means an event raised during release()
  // finds no drag and cannot release it twice.
  timelinemouse::DragPtr drag = std::move(drag_);
  drag->release(dragLastPoint_);
}

void QBTimeline::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // Leaving during a drag is part of the drag and does not count as the end of the hover.
  if (manager_ && !drag_) manager_->timelineMouseExited();
  unsetCursor();
}

void QBTimeline::wheelEvent(QWheelEvent* event) {
  const AppState* ad = manager_ ? manager_->ad() : nullptr;
  if (!manager_ || !ad) {
    event->ignore();
    return;
  }
  // While an editor popover is open the timeline takes no scrolls at all.
  if (ad->captionEditorPopoverOpen()) {
    // Accepting the event also keeps the scroll from reaching a parent widget.
    event->accept();
    return;
  }
  timelinemouse::ScrollEvent scroll;
  // Devices that report pixels are marked precise and their deltas used as they are; the others
  // give angles.
  if (!event->pixelDelta().isNull()) {
    scroll.hasPreciseDeltas = true;
    scroll.deltaX = event->pixelDelta().x();
    scroll.deltaY = event->pixelDelta().y();
  } else {
    // Lines of a wheel: 120 eighths of a degree each.
    scroll.deltaX = event->angleDelta().x() / 120.0;
    // One notch of a common wheel reports 120, which becomes 1; a finer wheel's 30 becomes 0.25.
    scroll.deltaY = event->angleDelta().y() / 120.0;
  }
  using Phase = timelinemouse::ScrollEvent::Phase;
  // Momentum has a field of its own, so the manager can tell coasting from fingers on the pad. A
  // plain wheel has no phase and leaves both fields at their defaults.
  switch (event->phase()) {
    case Qt::ScrollBegin: scroll.phase = Phase::Began; break;
    case Qt::ScrollUpdate: scroll.phase = Phase::Changed; break;
    case Qt::ScrollMomentum: scroll.momentumPhase = Phase::Changed; break;
    case Qt::ScrollEnd: scroll.phase = Phase::Ended; break;
    case Qt::NoScrollPhase: break;
  }
  if (manager_->timelineScrollWheel(scroll)) event->accept();
  else event->ignore();
}

void QBTimeline::contextMenuEvent(QContextMenuEvent* event) {
  const timelinemouse::Menu items =
      manager_ ? manager_->menuAtTimelinePoint(timelinePointForWidgetPoint(event->pos())) : timelinemouse::Menu();
  if (items.isEmpty()) {
    event->ignore();
    return;
  }
  // popup() returns at once, so the menu must outlive this call: it lives on the heap and deletes
  // itself when closed.
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("timelineContextMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (const timelinemouse::MenuItem& item : items) menu->addAction(item.title, this, item.action);
  menu->popup(event->globalPos());
  event->accept();
}

#include "moc_QBTimeline.cpp"
