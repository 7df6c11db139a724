/*
 * Drives one shot-change line from the pointer: a hover that appears after a delay, and a drag
 * that moves the cut. Entering the bottom strip starts a timer, and its end or a press shows the
 * zones and the popover through the shot changes controller. During a drag only the view and these
 * guides follow the pointer; the controller is asked to move the cut once, at the release. Two
 * flags carry the state: one for the pointer being in the strip, one for the guides being up.
 */
#include "timeline/QBShotChangeLineView.h"

#include "analysis/ShotChangesController.h"
#include "state/AppState.h"
#include "timeline/QBTimelineManager.h"
#include "timeline/TimelineNeighbours.h"

#include <QPainter>

#include <cmath>

namespace tg = timelinegeometry;

QBShotChangeLineView::QBShotChangeLineView(QBTimelineManager* manager, QObject* parent)
    : QBTimelineItemView(parent), manager_(manager) {}

// The waiting callback captures this view, so it is cancelled before the view goes.
QBShotChangeLineView::~QBShotChangeLineView() { dwell_.cancel(); }

double QBShotChangeLineView::interactionTopY() { return std::ceil(tg::separatorY); }

double QBShotChangeLineView::lineX() const {
  const QBTimelineTileView* t = tile();
  return (t ? t->frame().x() : 0) + frame().x() + viewWidth / 2;
}

bool QBShotChangeLineView::hitTest(const QPointF& local) const {
  return local.x() >= 0 && local.x() < frame().width() && local.y() >= 0 && local.y() < interactionTopY();
}

void QBShotChangeLineView::mouseMoved(const QPointF& local) {
  if (!manager_ || (manager_->neighbours() && manager_->neighbours()->isPlaying())) return;
  if (local.y() < interactionTopY()) {
    if (active_) return;
    active_ = true;
    // Later moves within the strip return above, so the 200 ms run from the entry and are not
    // restarted by movement.
    dwell_ = MainQueue::after(200, this, [this] { hoverDwellElapsed(); });
  } else if (active_) {
    endHover();
  }
}

void QBShotChangeLineView::mouseExited() { endHover(); }

void QBShotChangeLineView::showHover() {
  shown_ = true;
  if (ShotChangesController* shots = manager_ ? manager_->shotChangesController() : nullptr) {
    shots->showShotChangeExclusionZonesForFrame(frameNumber_);
    shots->showShotChangePopoverForFrame(frameNumber_, this);
  }
}

void QBShotChangeLineView::hoverDwellElapsed() {
  // A press may have shown the hover before the timer ran out, and leaving clears the active flag;
  // neither case may show it again.
  if (active_ && !shown_) showHover();
}

void QBShotChangeLineView::endHover() {
  dwell_.cancel();
  active_ = false;
  shown_ = false;
  if (ShotChangesController* shots = manager_ ? manager_->shotChangesController() : nullptr) {
    shots->hideShotChangeExclusionZones();
    shots->dismissShotChangePopover();
  }
}

void QBShotChangeLineView::moveToFrame(qint64 target) {
  const double pointsPerFrame = manager_ && manager_->ad() ? static_cast<double>(manager_->ad()->pointsPerFrame()) : 0;
  const QBTimelineTileView* t = tile();
  const double x = static_cast<double>(target) * pointsPerFrame;
  QRectF f = frame();
  // The frame is relative to the tile, so the tile's x and half the view's width come off. For
  // frame 100 at 2 points per frame in a tile at 150, the left edge is 200 - 150 - 10 = 40, and
  // lineX() gives 150 + 40 + 10 = 200 again.
  f.moveLeft(x - (t ? t->frame().x() : 0) - viewWidth / 2);
  setFrame(f);
  frameNumber_ = target;
  if (ShotChangesController* shots = manager_->shotChangesController()) {
    shots->showShotChangeExclusionZonesForFrame(target);
    shots->updateShotChangePopoverForFrame(target);
  }
  emit marked();
}

timelinemouse::DragPtr QBShotChangeLineView::mouseDown(const QPointF& timelinePoint) {
  if (!manager_ || !manager_->ad()) return nullptr;
  const AppState& ad = *manager_->ad();
  const QBTimelineTileView* t = tile();
  if ((manager_->neighbours() && manager_->neighbours()->isPlaying()) || ad.isViewingOnly() || !t || !t->isLive() ||
      ad.pointsPerFrame() <= 0 || timelinePoint.y() >= interactionTopY())
    return nullptr;
  // Each move overwrites frameNumber_, so the release needs the frame the cut started from.
  const qint64 startFrame = frameNumber_;
  dwell_.cancel();
  // A press does not wait for the dwell: the guides come up at once.
  if (!shown_) showHover();
  // The drag is held by its caller and may outlive the view or the manager, so its callbacks check
  // guarded pointers.
  const QPointer<QBShotChangeLineView> self(this);
  const QPointer<QBTimelineManager> manager(manager_);
  // The line follows the pointer's place, not its movement, by whole frames within the media.
  const auto follow = [self, manager](const QPointF& point) {
    if (!self || !manager) return;
    const qint64 frame = std::min(manager->frameForTimelineX(point.x()), manager->scrollScrubLastFrame());
    self->moveToFrame(frame);
  };
  return std::make_unique<timelinemouse::BlockDrag>(follow, [self, manager, follow, startFrame](const QPointF& point) {
    follow(point);
    if (!manager) return;
    // With the view gone the last frame is unknown; falling back to the start frame means no move
    // is requested.
    const qint64 finalFrame = self ? self->frameNumber_ : startFrame;
    if (ShotChangesController* shots = manager->shotChangesController()) {
      shots->hideShotChangeExclusionZones();
      shots->dismissShotChangePopover();
      // The hover stays shown, so the popover does not come back while the pointer rests here.
      if (finalFrame != startFrame) shots->moveShotChangeFromFrame(startFrame, finalFrame);
    }
  });
}

void QBShotChangeLineView::draw(QPainter& painter) const {
  const double x = frame().width() / 2;
  QPen pen(QColor::fromRgbF(0.7f, 0.7f, 0.7f, 1.0f), 2, Qt::CustomDashLine, Qt::SquareCap);
  pen.setDashPattern({1.5, 1.5});  // 3 on, 3 off at a width of 2
  painter.setPen(pen);
  painter.drawLine(QPointF(x, 0), QPointF(x, frame().height()));
}

#include "moc_QBShotChangeLineView.cpp"
