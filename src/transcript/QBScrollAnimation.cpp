/*
 * Moves a view to a point by handing eased positions to a callback. The factory queues a first
 * turn that stamps the start time and runs a frame; each frame then works out its progress from
 * the clock and queues the next, until progress reaches 1 or stop() ends it.
 */
#include "QBScrollAnimation.h"

#include <algorithm>

QBScrollAnimation::QBScrollAnimation(const QPointF& target, const QPointF& origin, ScrollTo scrollTo)
    : origin_(origin), target_(target), scrollTo_(std::move(scrollTo)) {}

std::unique_ptr<QBScrollAnimation> QBScrollAnimation::animatedScrollToPoint(const QPointF& target, const QPointF& origin,
                                                                            ScrollTo scrollTo) {
  std::unique_ptr<QBScrollAnimation> animation(new QBScrollAnimation(target, origin, std::move(scrollTo)));
  QBScrollAnimation* a = animation.get();
  a->next_ = MainQueue::post(a, [a] {
    a->startMs_ = MainQueue::now();
    a->frame();
  });
  return animation;
}

void QBScrollAnimation::stop() {
  next_.cancel();
  animating_ = false;
}

void QBScrollAnimation::frame() {
  // The scroll callback may call stop() during a frame, which still queues one more; that one ends
  // here.
  if (!animating_) return;
  const double p = std::clamp(static_cast<double>(MainQueue::now() - startMs_) / kDurationMs, 0.0, 1.0);
  setCurrentProgress(p);
  if (p >= 1.0) {
    animating_ = false;
    return;
  }
  next_ = MainQueue::after(kFrameMs, this, [this] { frame(); });
}

QPointF QBScrollAnimation::pointAtProgress(const QPointF& origin, const QPointF& target, double p) {
  const auto offset = [p](double from, double to) {
    const float c = static_cast<float>(to - from);
    const double u = 2 * p;
    // For c = 100, p = 0.25 gives 50 × 0.125 = 6.25 and p = 0.75 gives 50 × 1.875 = 93.75.
    return u < 1 ? c / 2 * u * u * u : c / 2 * ((u - 2) * (u - 2) * (u - 2) + 2);
  };
  return {origin.x() + offset(origin.x(), target.x()), origin.y() + offset(origin.y(), target.y())};
}

void QBScrollAnimation::setCurrentProgress(double p) {
  if (scrollTo_) scrollTo_(pointAtProgress(origin_, target_, p));
}

#include "moc_QBScrollAnimation.cpp"
