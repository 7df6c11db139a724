#pragma once

#include "timeline/TimelineItemViews.h"

#include "timeline/TimelineMouse.h"

#include <QPointer>
#include <QWidget>

class QBTimelineManager;

// The timeline's one widget: it fills the window's timeline container and paints the visible span
// of the manager's scene (waveform tiles, word boxes, caption views) with the playhead fixed in its
// middle. It is the surface the manager slides: the origin (the x of media time 0 from its left
// edge) and the width of the whole timeline are two doubles kept here, so no child widget ever has
// to be as wide as the file. The scene's y runs up from the bottom; only the painting flips it.
class QBTimeline : public QWidget, public TimelineSurface {
  Q_OBJECT

 public:
  explicit QBTimeline(QWidget* parent = nullptr);

  void setManager(QBTimelineManager* manager);
  QBTimelineManager* manager() const;

  double origin() const override { return origin_; }
  void setOrigin(double origin) override;
  double width() const override { return width_; }
  void setWidth(double width) override { width_ = width; }
  double visibleWidth() const override { return QWidget::width(); }
  double halfWindowWidth() const override { return QWidget::width() / 2.0; }

  // The playhead's x in the widget.
  double playheadX() const { return QWidget::width() / 2.0; }

  // Paints the part of the timeline within `visible` (widget points) at a pixel scale: the
  // waveform tiles, the shot-change lines, the word boxes, the caption views, the exclusion zones
  // and the playhead.
  void paintScene(QPainter& painter, const QRectF& visible, double scale);

  // A widget point in timeline coordinates (x from media time 0, y up from the bottom) and back.
  QPointF timelinePointForWidgetPoint(const QPointF& point) const;
  QPointF widgetPointForTimelinePoint(const QPointF& point) const;
  // The pointer's shape for a hover cursor type.
  static QCursor cursorForHover(timelinemouse::HoverCursor cursor);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void press(QMouseEvent* event, int clickCount);
  // A drag whose grab was lost ends as a release at its last point.
  void endDragAtLastPoint();
  void updateCursor(const QPointF& timelinePoint);

  QPointer<QBTimelineManager> manager_;
  timelinemouse::DragPtr drag_;
  QPointF dragLastPoint_;
  double origin_ = 0;
  double width_ = 0;
};
