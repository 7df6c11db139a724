#pragma once

#include "timeline/TimelineItemViews.h"

#include <QColor>
#include <QList>
#include <QLocale>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <vector>

class QPainter;

// What the timeline draws over its items while an edge is hovered or dragged: how far the edge may
// go (the minimum gap to a neighbour, a tick per frame of it), where a page reaches its minimum
// duration, the container of an authoring hint, and the background of the boundary and
// shot-change popovers. None of them takes the mouse: the pointer acts on what lies beneath. The
// shapes are computed here in the view's own coordinates (origin at the top-left, y down), so
// they are checked as rectangle and path lists; the views only fill and stroke them.
namespace timelineindicators {

// The minimum-gap indicator's shapes for groups of frames (each ascending, the groups ascending by
// their first frame), measured from the first frame of the first group at `pointsPerFrame`, in a
// view of `size`. Every x is a whole point (halves away from zero).
struct MinGapShapes {
  QList<QRectF> bars;   // 2 points high, across each group
  QList<QRectF> ticks;  // 2 points wide, half the height, at each frame strictly inside a group
  QList<QRectF> caps;   // 2 points wide, full height, at each frame of a group, within 0…W − 2
  bool isEmpty() const { return bars.isEmpty() && ticks.isEmpty() && caps.isEmpty(); }
};
MinGapShapes minGapShapes(const std::vector<std::vector<int64_t>>& groups, double pointsPerFrame,
                          const QSizeF& size);

// The dashed outline of a page's edge at its minimum duration: the right end of a rounded
// rectangle (radius 5) open to the left, 1 point in from the top and bottom; a front cap is its
// mirror image, open to the right.
QPainterPath minDurationCapPath(const QSizeF& size, bool isFrontCap);

// The popovers' arrow tip: `arrowX` kept within 23…W − 23, and at least 23 in a narrow view.
double popoverArrowTipX(double arrowX, double width);
// The popovers' background: a rounded box (radius 7) standing on a downward arrow 16 points high
// and 32 wide whose tip touches the bottom edge at `popoverArrowTipX`.
QPainterPath popoverBackgroundPath(const QSizeF& size, double arrowX);
constexpr double popoverArrowHeight = 16;

// The authoring hints: 280 points wide, a bracket over their band (24 high) and a label in it.
constexpr double hintWidth = 280;
constexpr double hintLabelX = 10;
// The bracket: a left bracket with rounded corners (radius 5), 1 point in from the view's edges,
// stroked 2 wide...
QPainterPath hintBracketPath(const QSizeF& size);
// ...and the view's top and bottom edges beside it, 2 points high from the bracket's corners to the
// right edge, each fading from the bracket's colour on the left to nothing on the right.
QList<QRectF> hintFadeRects(const QSizeF& size);
// A hint's words as shown: upper-cased for the user's locale, then a space and a rightwards arrow.
QString hintLabelText(const QString& text, const QLocale& locale = QLocale());

}  // namespace timelineindicators

// The minimum gap a hovered or dragged edge must keep from its neighbour. The manager places it
// on the timeline from the earliest to the latest frame of its groups.
class QBTimelineMinGapIndicatorView : public QBTimelineItemView {
 public:
  using QBTimelineItemView::QBTimelineItemView;

  const std::vector<std::vector<int64_t>>& capFrameGroups() const { return groups_; }
  double pointsPerFrame() const { return pointsPerFrame_; }
  void setCapFrameGroups(std::vector<std::vector<int64_t>> groups, double pointsPerFrame) {
    groups_ = std::move(groups);
    pointsPerFrame_ = pointsPerFrame;
    update();
  }
  timelineindicators::MinGapShapes shapes() const {
    return timelineindicators::minGapShapes(groups_, pointsPerFrame_, frame().size());
  }
  // Every shape in the issue tint at 60 % opacity.
  void draw(QPainter& painter) const override;

 private:
  std::vector<std::vector<int64_t>> groups_;
  double pointsPerFrame_ = 0;
};

// The bracket where a page would reach its minimum duration.
class QBTimelineMinDurationCapView : public QBTimelineItemView {
 public:
  using QBTimelineItemView::QBTimelineItemView;

  // The width the manager gives the view: the corner radius, 8 and 1.
  static constexpr double capWidth = 14;
  // True at a page's start (the bracket opens to the right).
  bool isFrontCap() const { return front_; }
  void setFrontCap(bool front) {
    front_ = front;
    update();
  }
  QPainterPath path() const { return timelineindicators::minDurationCapPath(frame().size(), front_); }
  // Stroked in the neutral border colour, 2 points wide, dashed 2 on and 2 off.
  void draw(QPainter& painter) const override;

 private:
  bool front_ = false;
};

// The span a drag selects on the timeline: a fill with rounded corners (radius 5), in the colour
// it is given.
class QBTimelineSelectionBandView : public QBTimelineItemView {
 public:
  using QBTimelineItemView::QBTimelineItemView;
  static constexpr double cornerRadius = 5;
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  void draw(QPainter& painter) const override;

 private:
  QColor color_;
};

// The container of an authoring hint: it draws only the views it holds that are not hidden, at
// their frames (in its own coordinates, y down).
class QBTimelineHintOverlayView : public QBTimelineItemView {
 public:
  using QBTimelineItemView::QBTimelineItemView;

  void addView(QBTimelineItemView* view);
  const QList<QBTimelineItemView*>& views() const { return views_; }
  void setViewHidden(QBTimelineItemView* view, bool hidden);
  bool isViewHidden(QBTimelineItemView* view) const { return hidden_.contains(view); }
  void draw(QPainter& painter) const override;

 private:
  QList<QBTimelineItemView*> views_;
  QList<QBTimelineItemView*> hidden_;
};

// The bracket of an authoring hint, white at 40 %: where a dragged selection would begin.
class QBTimelineHintShapeView : public QBTimelineItemView {
 public:
  using QBTimelineItemView::QBTimelineItemView;
  QPainterPath path() const { return timelineindicators::hintBracketPath(frame().size()); }
  QList<QRectF> fadeRects() const { return timelineindicators::hintFadeRects(frame().size()); }
  void draw(QPainter& painter) const override;
};

// The words of an authoring hint: the UI font at 11 points, medium, white at 70 %, left-aligned in
// a frame sized to fit them.
class QBTimelineHintLabelView : public QBTimelineItemView {
 public:
  using QBTimelineItemView::QBTimelineItemView;
  static QFont font();
  QString text() const { return text_; }
  // Sets the text and sizes the frame to fit it, keeping the origin.
  void setText(const QString& text);
  void draw(QPainter& painter) const override;

 private:
  QString text_;
};

// The background of the boundary and shot-change popovers, with its arrow at `arrowX`.
class QBBoundaryPopoverContentView {
 public:
  double arrowX() const { return arrowX_; }
  void setArrowX(double x) { arrowX_ = x; }
  QSizeF size() const { return size_; }
  void setSize(const QSizeF& size) { size_ = size; }
  QPainterPath path() const { return timelineindicators::popoverBackgroundPath(size_, arrowX_); }
  // Filled in white 0.28 at 96 %, stroked in white 0.5 at 60 %, 1 point wide.
  void draw(QPainter& painter) const;

 private:
  double arrowX_ = 0;
  QSizeF size_;
};
