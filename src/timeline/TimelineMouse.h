#pragma once

// The timeline's input as the core sees it: pointer positions in timeline coordinates (x from
// media time 0, y up from the bottom of the timeline), the drags a press starts, the menus and the
// scroll events. The widget turns Qt's events into these; everything that decides what a gesture
// does lives behind them and is tested with synthetic points.

#include <QList>
#include <QPointF>
#include <QString>

#include <functional>
#include <memory>

namespace timelinemouse {

// The pointer shapes of the hover, in the order the hover names them.
enum class HoverCursor { Arrow = 0, PointingHand = 1, ResizeLeftRight = 2, ResizeLeft = 3, ResizeRight = 4 };

// What follows a press: the moves of the held button and its release, at timeline points. A
// lost grab ends a drag as a release at the last point.
class Drag {
 public:
  virtual ~Drag() = default;
  virtual void move(const QPointF& point) { Q_UNUSED(point) }
  virtual void release(const QPointF& point) = 0;
};
using DragPtr = std::unique_ptr<Drag>;

// A drag made of two blocks (either may be empty).
class BlockDrag : public Drag {
 public:
  BlockDrag(std::function<void(const QPointF&)> onMove, std::function<void(const QPointF&)> onRelease)
      : onMove_(std::move(onMove)), onRelease_(std::move(onRelease)) {}
  void move(const QPointF& point) override {
    if (onMove_) onMove_(point);
  }
  void release(const QPointF& point) override {
    if (onRelease_) onRelease_(point);
  }

 private:
  std::function<void(const QPointF&)> onMove_;
  std::function<void(const QPointF&)> onRelease_;
};

// One item of a context menu: its title (already translated) and what choosing it does.
struct MenuItem {
  QString title;
  std::function<void()> action;
};
using Menu = QList<MenuItem>;

// A scroll event: precise deltas in points (a trackpad) or line deltas (a wheel), with the phase
// of the gesture and of its momentum.
struct ScrollEvent {
  enum class Phase { None, Began, Changed, Ended };
  bool hasPreciseDeltas = false;
  double deltaX = 0;
  double deltaY = 0;
  Phase phase = Phase::None;
  Phase momentumPhase = Phase::None;
};

}  // namespace timelinemouse
