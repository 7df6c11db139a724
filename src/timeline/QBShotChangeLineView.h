#pragma once

#include "platform/system/MainQueue.h"
#include "timeline/TimelineItemViews.h"
#include "timeline/TimelineMouse.h"

class QBTimelineManager;

// One shot change on an item tile: a dashed line over the timeline's whole height, drawn below
// the words and captions. Only its bottom 20 points (the ruler strip) take the mouse, so it never
// blocks a word or a caption. Resting on that part for 0.2 seconds while paused shows the
// exclusion zones around the cut and the before-and-after popover; a press on it drags the cut by
// whole frames on an editable file.
class QBShotChangeLineView : public QBTimelineItemView {
  Q_OBJECT

 public:
  explicit QBShotChangeLineView(QBTimelineManager* manager, QObject* parent = nullptr);
  ~QBShotChangeLineView() override;

  // The width of the view, centred on its line.
  static constexpr double viewWidth = 20;
  // The part of the view that takes the mouse: below this y.
  static double interactionTopY();

  qint64 frameNumber() const { return frameNumber_; }
  void setFrameNumber(qint64 frame) { frameNumber_ = frame; }
  // The line's x on the timeline.
  double lineX() const;

  // The point (in the view's coordinates, y up) takes the mouse.
  bool hitTest(const QPointF& local) const;

  // The hover, with the pointer in the view's coordinates. Entering and moving are ignored while
  // the player plays; leaving always ends the hover.
  void mouseMoved(const QPointF& local);
  void mouseExited();
  void hoverDwellElapsed();
  void endHover();
  bool interactionActive() const { return active_; }
  bool hoverShown() const { return shown_; }

  // A press at a timeline point: the drag of the line, or none when the press does not take it.
  timelinemouse::DragPtr mouseDown(const QPointF& timelinePoint);

  // The line: calibrated white 0.7, 2 wide, dashes of 3 on and 3 off with square caps.
  void draw(QPainter& painter) const override;

 private:
  void showHover();
  void moveToFrame(qint64 target);

  QPointer<QBTimelineManager> manager_;
  qint64 frameNumber_ = 0;
  bool active_ = false;
  bool shown_ = false;
  MainQueue::Token dwell_;
};
