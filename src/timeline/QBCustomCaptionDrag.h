#pragma once

// A new custom caption marked out with the mouse in an empty stretch of the page-strip band. The
// press fixes the anchor inside the free stretch around it and shows the guides of that stretch (the
// minimum gap next to its pages and the shot-change zones of both edges); each move clamps the
// pointer's frame into the stretch, snaps the dragged edge around the cuts as the caption engine
// would, and draws the band from the anchor to it, the hint's words following the dragged edge and
// the minimum-duration cap showing while the span is shorter than the minimum. The release with a
// span keeps the band and opens the editor for it; without one everything the drag showed goes.
// Positions are timeline points (x from media time 0, y up). Main thread only.

#include "timeline/BoundarySnapping.h"
#include "timeline/TimelineMouse.h"

#include <QPointF>
#include <QPointer>

#include <memory>

class QBTimelineManager;

class QBCustomCaptionDrag : public timelinemouse::Drag {
 public:
  // The drag of a press at timeline x, or none when the pressed frame has no free stretch around it
  // (inside a page or a word, or between pages closer than twice the minimum gap): the press is
  // taken all the same and shows nothing. The stretch also ends at the media's end (a press past
  // it starts there; a stretch wholly past it is none).
  static std::unique_ptr<QBCustomCaptionDrag> begin(QBTimelineManager& manager, double x, double pointsPerFrame);

  void move(const QPointF& point) override;
  // Ends the drag with the span of the last move. A second release does nothing.
  void release(const QPointF& point) override;

  qint64 anchor() const { return anchor_; }
  qint64 gapStart() const { return gapStart_; }
  // The last frame the dragged edge may reach: the stretch's end, or the media's end before it.
  qint64 gapEnd() const { return gapEnd_; }
  // The span of the last move (both the anchor before the first).
  qint64 lowFrame() const { return std::min(anchor_, dragged_); }
  qint64 highFrame() const { return std::max(anchor_, dragged_); }
  qint64 minDurationFrames() const { return minDuration_; }

 private:
  QBCustomCaptionDrag(QBTimelineManager& manager, double pointsPerFrame) : manager_(&manager), pointsPerFrame_(pointsPerFrame) {}

  QPointer<QBTimelineManager> manager_;
  double pointsPerFrame_ = 0;
  boundarysnap::SnapContext context_;
  qint64 anchor_ = 0;
  qint64 gapStart_ = 0;
  qint64 gapEnd_ = 0;
  qint64 dragged_ = 0;
  qint64 minDuration_ = 0;
  bool finished_ = false;
};
