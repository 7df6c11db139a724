#pragma once

#include "platform/system/MainQueue.h"

#include <QObject>
#include <QPointF>

#include <functional>
#include <memory>

// An animated scroll from where a view stands to a point: 0.4 seconds, a cubic ease in and out of
// the linear progress. It runs on the main thread in frames of the main queue, so a test's virtual
// clock drives it. It starts on the next turn of the main loop and counts as animating from the
// moment it is made until it reaches the point or is stopped.
class QBScrollAnimation : public QObject {
  Q_OBJECT

 public:
  static constexpr int kDurationMs = 400;
  static constexpr int kFrameMs = 16;
  using ScrollTo = std::function<void(const QPointF&)>;

  // A new, started animation from `origin` (the view's visible origin now) to `target`; each frame
  // scrolls through `scrollTo`.
  static std::unique_ptr<QBScrollAnimation> animatedScrollToPoint(const QPointF& target, const QPointF& origin,
                                                                  ScrollTo scrollTo);

  QPointF originPoint() const { return origin_; }
  QPointF targetPoint() const { return target_; }
  bool isAnimating() const { return animating_; }
  void stop();

  // Scrolls to the point at linear progress p in [0, 1].
  void setCurrentProgress(double p);
  // The eased point at progress p: per axis, with c = target − origin (single precision) and u = 2p,
  // c/2 × u³ below the middle, c/2 × ((u − 2)³ + 2) from it on.
  static QPointF pointAtProgress(const QPointF& origin, const QPointF& target, double p);

 private:
  QBScrollAnimation(const QPointF& target, const QPointF& origin, ScrollTo scrollTo);
  void frame();

  QPointF origin_;
  QPointF target_;
  ScrollTo scrollTo_;
  qint64 startMs_ = 0;
  bool animating_ = true;
  MainQueue::Token next_;
};
