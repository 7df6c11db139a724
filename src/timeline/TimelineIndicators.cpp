/*
 * Computes and paints the overlays of the timeline: gap and duration indicators, the selection
 * band, authoring hints and the popover background. The functions in the namespace turn a size and
 * a few values into rectangles or paths, and most views ask for these afresh in draw(), so a
 * changed frame needs no stored shape brought up to date. Setters that change the look call
 * update() to ask for a redraw. The hint overlay differs in that it paints other views, each moved
 * to its own frame.
 */
#include "timeline/TimelineIndicators.h"

#include "captions/CaptionDisplayStyle.h"
#include "timeline/QBTimelineCaptionView.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace timelineindicators {

namespace {

// A rounded corner as a tangent arc: from the current point (on one side of `corner`) to `end`
// (on the other), with the radius the two distances share. The corners here are right angles, so
// the centre completes the square.
void cornerArc(QPainterPath& path, const QPointF& corner, const QPointF& end) {
  // The arc starts wherever the path stands, so the caller must first draw up to the tangent point
  // before the corner.
  const QPointF start = path.currentPosition();
  // For a corner at (10, 0) entered at (5, 0) and left at (10, 5), the centre is (5, 5) and the
  // radius 5.
  const QPointF centre = start + end - corner;
  const double r = std::max(std::abs(start.x() - end.x()), std::abs(start.y() - end.y()));
  // Qt's angles run counter-clockwise on the screen, with y down.
  auto angleOf = [&](const QPointF& p) {
    return std::atan2(-(p.y() - centre.y()), p.x() - centre.x()) * 180 / M_PI;
  };
  double sweep = angleOf(end) - angleOf(start);
  // atan2 jumps between 180 and -180, so the raw difference may describe the long way round. From
  // 90 to -180 it is -270, which becomes the quarter turn of 90.
  if (sweep > 180) sweep -= 360;
  if (sweep <= -180) sweep += 360;
  path.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), angleOf(start), sweep);
}

}  // namespace

MinGapShapes minGapShapes(const std::vector<std::vector<int64_t>>& groups, double pointsPerFrame,
                          const QSizeF& size) {
  MinGapShapes shapes;
  // The first group must have a frame because every x is measured from it. The negated comparison
  // also turns away a NaN scale.
  if (groups.empty() || groups.front().empty() || !(pointsPerFrame > 0)) return shapes;
  const double w = size.width();
  const double h = size.height();
  const int64_t f0 = groups.front().front();
  // Each x is rounded from the first frame, so rounding errors do not add up: at 2.5 points a
  // frame, frames 0 to 3 land on 0, 3, 5 and 8.
  auto x = [&](int64_t f) { return std::round(double(f - f0) * pointsPerFrame); };
  // Measured from the bottom as the shapes are laid out, then turned to y down.
  const double tickHeight = std::round(h / 2);
  // Rounding from the bottom decides where a half point goes. For a height of 75 the ticks are 38
  // high and 19 from the bottom, so their top is at 18.
  const double tickBottom = std::round((h - tickHeight) / 2);
  const double barBottom = std::round((h - 2) / 2);
  const double tickTop = h - tickBottom - tickHeight;
  const double barTop = h - barBottom - 2;
  for (const std::vector<int64_t>& group : groups) {
    if (group.size() < 2) continue;
    const int64_t a = group.front();
    const int64_t b = group.back();
    // A group that repeats one frame spans nothing and gets no caps either.
    if (a == b) continue;
    shapes.bars.append(QRectF(x(a), barTop, x(b) - x(a), 2));
    for (int64_t j = a + 1; j < b; ++j) {
      // Frames listed in the group get a full-height cap instead of a tick: 10, 12 and 15 leave
      // ticks at 11, 13 and 14. The binary search needs the group in ascending order.
      if (std::binary_search(group.begin(), group.end(), j)) continue;
      shapes.ticks.append(QRectF(x(j) - 1, tickTop, 2, tickHeight));
    }
    for (int64_t c : group) {
      // A cap is centred on its frame, so one at x 0 would start at -1 and be half cut off. The
      // inner max keeps the upper bound from dropping below 0 in a view narrower than 2, as
      // std::clamp requires.
      shapes.caps.append(QRectF(std::clamp(x(c) - 1, 0.0, std::max(0.0, w - 2)), 0, 2, h));
    }
  }
  return shapes;
}

QPainterPath minDurationCapPath(const QSizeF& size, bool isFrontCap) {
  const double r = QBTimelineCaptionView::cornerRadius;
  const double top = 1;
  const double bottom = size.height() - 1;
  const double xr = size.width() - 1;
  // The outline runs clockwise from the top left and is not closed, which leaves the left side
  // open.
  QPainterPath path(QPointF(0, top));
  path.lineTo(xr - r, top);
  cornerArc(path, QPointF(xr, top), QPointF(xr, top + r));
  path.lineTo(xr, bottom - r);
  cornerArc(path, QPointF(xr, bottom), QPointF(xr - r, bottom));
  path.lineTo(0, bottom);
  if (!isFrontCap) return path;
  // Maps x to width - x: in a view 14 wide, the vertical side moves from 13 to 1.
  return QTransform(-1, 0, 0, 1, size.width(), 0).map(path);
}

double popoverArrowTipX(double arrowX, double width) {
  // 23 is half the arrow's width, 16, plus the corner radius, 7, so the arrow's base stays clear
  // of the corners. The outer max wins in a narrow view: a width of 40 gives 23, not 17.
  return std::max(23.0, std::min(arrowX, width - 23));
}

QPainterPath popoverBackgroundPath(const QSizeF& size, double arrowX) {
  const double w = size.width();
  const double h = size.height();
  const double tip = popoverArrowTipX(arrowX, w);
  // Laid out from the bottom (the arrow's tip at y 0), then turned to y down.
  auto at = [h](double x, double yUp) { return QPointF(x, h - yUp); };
  const double a = popoverArrowHeight;
  // Runs along the bottom from the left corner, round the arrow, then up the right side, back
  // along the top and down the left.
  QPainterPath path(at(7, a));
  path.lineTo(at(tip - 16, a));
  path.lineTo(at(tip, 0));
  path.lineTo(at(tip + 16, a));
  path.lineTo(at(w - 7, a));
  cornerArc(path, at(w, a), at(w, a + 7));
  path.lineTo(at(w, h - 7));
  cornerArc(path, at(w, h), at(w - 7, h));
  path.lineTo(at(7, h));
  cornerArc(path, at(0, h), at(0, h - 7));
  path.lineTo(at(0, a + 7));
  cornerArc(path, at(0, a), at(7, a));
  path.closeSubpath();
  return path;
}

QPainterPath hintBracketPath(const QSizeF& size) {
  const double r = QBTimelineCaptionView::cornerRadius;
  const double h = size.height();
  QPainterPath path(QPointF(r + 1, 1));
  cornerArc(path, QPointF(1, 1), QPointF(1, r + 1));
  path.lineTo(1, h - r - 1);
  cornerArc(path, QPointF(1, h - 1), QPointF(r + 1, h - 1));
  return path;
}

QList<QRectF> hintFadeRects(const QSizeF& size) {
  const double r = QBTimelineCaptionView::cornerRadius;
  // The strips start at the x where the bracket's arcs end, and being 2 high at the very edge they
  // continue its 2-wide stroke, which is centred 1 point in.
  const double width = std::max(0.0, size.width() - r - 1);
  return {QRectF(r + 1, 0, width, 2), QRectF(r + 1, size.height() - 2, width, 2)};
}

QString hintLabelText(const QString& text, const QLocale& locale) {
  // The locale's own upper-casing matters for languages such as Turkish, where i becomes a dotted
  // capital.
  return locale.toUpper(text) + QStringLiteral(" \u2192");
}

}  // namespace timelineindicators

void QBTimelineMinGapIndicatorView::draw(QPainter& painter) const {
  const timelineindicators::MinGapShapes s = shapes();
  QColor colour = toQColor(QBTimelineCaptionView::issueTintColor());
  // This replaces the tint's own alpha rather than scaling it.
  colour.setAlphaF(0.6f);
  for (const QList<QRectF>* list : {&s.bars, &s.ticks, &s.caps}) {
    for (const QRectF& r : *list) painter.fillRect(r, colour);
  }
}

void QBTimelineMinDurationCapView::draw(QPainter& painter) const {
  QPen pen(toQColor(QBTimelineCaptionView::neutralBorderColor), 2);
  pen.setDashPattern({1, 1});  // in pen widths: 2 on, 2 off
  pen.setDashOffset(0);
  // Qt's default square cap would lengthen each dash by 1 point at both ends and close the 2-point
  // gaps.
  pen.setCapStyle(Qt::FlatCap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.strokePath(path(), pen);
}

void QBTimelineSelectionBandView::setColor(const QColor& color) {
  if (color_ == color) return;
  color_ = color;
  update();
}

void QBTimelineSelectionBandView::draw(QPainter& painter) const {
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(QPointF(0, 0), frame().size()), cornerRadius, cornerRadius);
  painter.fillPath(path, color_);
}

void QBTimelineHintOverlayView::addView(QBTimelineItemView* view) {
  // A view added again keeps its place in the drawing order. Only the pointer is stored and the
  // view's parent is left alone, so the view must outlive its use here.
  if (!views_.contains(view)) views_.append(view);
  update();
}

void QBTimelineHintOverlayView::setViewHidden(QBTimelineItemView* view, bool hidden) {
  // Returning when nothing changes also keeps each view in hidden_ at most once. A view may be
  // hidden before it is added.
  if (hidden == hidden_.contains(view)) return;
  if (hidden) hidden_.append(view);
  else hidden_.removeAll(view);
  update();
}

void QBTimelineHintOverlayView::draw(QPainter& painter) const {
  for (QBTimelineItemView* view : views_) {
    if (hidden_.contains(view)) continue;
    painter.save();
    // Held views draw from their own origin, so the painter is moved to each one's corner. The
    // save and restore around it keep that shift, and a view's pen or font, from reaching the next
    // view.
    painter.translate(view->frame().topLeft());
    view->draw(painter);
    painter.restore();
  }
}

void QBBoundaryPopoverContentView::draw(QPainter& painter) const {
  painter.setRenderHint(QPainter::Antialiasing);
  const QPainterPath p = path();
  QColor fill = QColor::fromRgbF(0.28f, 0.28f, 0.28f, 0.96f);
  painter.fillPath(p, fill);
  QPen pen(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.6f), 1);
  // Stroked after the fill, which would otherwise cover the inner half of the line.
  painter.strokePath(p, pen);
}

namespace {

// The hints' colour: white at `opacity`.
QColor hintWhite(double opacity) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }

}  // namespace

void QBTimelineHintShapeView::draw(QPainter& painter) const {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.strokePath(path(), QPen(hintWhite(0.4), 2));
  for (const QRectF& edge : fadeRects()) {
    // The gradient spans each strip's own width and starts at the bracket's opacity, so the line
    // seems to run on from the bracket.
    QLinearGradient fade(edge.topLeft(), edge.topRight());
    fade.setColorAt(0, hintWhite(0.4));
    fade.setColorAt(1, hintWhite(0));
    painter.fillRect(edge, fade);
  }
}

// Shared by setText and draw, so the text is painted in the font it was measured in.
QFont QBTimelineHintLabelView::font() {
  QFont f = captionstyle::systemFont(11);
  f.setWeight(QFont::Medium);
  return f;
}

void QBTimelineHintLabelView::setText(const QString& text) {
  text_ = text;
  const QFontMetricsF metrics(font());
  setFrame(QRectF(frame().topLeft(), QSizeF(std::ceil(metrics.horizontalAdvance(text)), std::ceil(metrics.height()))));
  // setFrame asks for a redraw only when the size changes, so a new text of equal size needs this
  // call to appear.
  update();
}

void QBTimelineHintLabelView::draw(QPainter& painter) const {
  painter.setFont(font());
  painter.setPen(hintWhite(0.7));
  painter.drawText(QRectF(QPointF(0, 0), frame().size()), Qt::AlignLeft | Qt::AlignVCenter, text_);
}
