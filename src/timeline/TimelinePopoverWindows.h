#pragma once

#include "timeline/TimelineIndicators.h"

#include <QPointer>
#include <QWidget>

class BoundaryPopover;
class QBReadingSpeedGaugeView;
class QBTimeline;
class QLabel;
class ShotChangePopover;

// A small window floating above the main window over the timeline: frameless, never activated,
// transparent to the mouse and closed only by the program (a drag's own press must not close it,
// as it would close a popup). It paints the popover background with its arrow; the content follows a
// core model, and its place is worked out in timeline points and mapped to the screen through the
// timeline.
class TimelinePopoverWindow : public QWidget {
  Q_OBJECT

 public:
  // A child window of the timeline's window, stacked above it.
  explicit TimelinePopoverWindow(QBTimeline* timeline);

  // The arrow tip's x inside the window (kept 23 points from either side when drawn).
  double arrowX() const { return background_.arrowX(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  virtual void paintContent(QPainter& painter) = 0;
  // A timeline point (x from media time 0, y up) on the screen.
  QPointF globalPointForTimelinePoint(const QPointF& point) const;
  // The visible frame of the timeline window's screen; empty without a screen.
  QRectF screenVisibleFrame() const;
  // An image scaled proportionally, up or down, to fit the frame and centred in it.
  static void drawImageFitted(QPainter& painter, const QImage& image, const QRectF& frame);

  QPointer<QBTimeline> timeline_;
  QBBoundaryPopoverContentView background_;
};

// The shot-change popover: the frame before a cut and the frame at it, centred above the line and
// kept inside the screen, its arrow on the line.
class ShotChangePopoverWindow : public TimelinePopoverWindow {
  Q_OBJECT

 public:
  ShotChangePopoverWindow(ShotChangePopover* popover, QBTimeline* timeline);

 protected:
  void paintContent(QPainter& painter) override;

 private:
  void follow();

  QPointer<ShotChangePopover> popover_;
};

// The boundary popover of a caption boundary drag: the two thumbnails with their captions, the
// offset, the reading-speed gauges and the duration warnings, its arrow on the dragged edge.
class BoundaryPopoverWindow : public TimelinePopoverWindow {
  Q_OBJECT

 public:
  BoundaryPopoverWindow(BoundaryPopover* popover, QBTimeline* timeline);

  QLabel* offsetLabel() const { return offset_; }
  QBReadingSpeedGaugeView* leftGaugeView() const { return leftGauge_; }
  QBReadingSpeedGaugeView* rightGaugeView() const { return rightGauge_; }
  QLabel* leftDurationLabel() const { return leftDuration_; }
  QLabel* rightDurationLabel() const { return rightDuration_; }

 protected:
  void paintContent(QPainter& painter) override;

 private:
  void follow();

  QPointer<BoundaryPopover> popover_;
  QLabel* offset_;
  QBReadingSpeedGaugeView* leftGauge_;
  QBReadingSpeedGaugeView* rightGauge_;
  QLabel* leftDuration_;
  QLabel* rightDuration_;
};
