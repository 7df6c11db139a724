/*
 * Computes where the caption area and its badge lie on the overlay and how a drag changes the
 * insets. A drag runs from picking an edge, through moving that edge's inset on the area, to
 * placing a badge that shows the result. No state is kept between calls: the caller passes the
 * edge, the area and the bounds each time.
 */
#include "opencaptions/OpenCaptionAreaOverlay.h"

#include "model/QBOpenCaptionArea.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace areaoverlay {

// With y growing upward, the rectangle's top() is its low side and bottom() its high side, the
// reverse of the names. In bounds of 1000 by 500, a left and bottom inset of 0.1 put the corner at
// (100, 50).
QRectF rectForArea(const QBOpenCaptionArea& area, QSizeF bounds) {
  return QRectF(bounds.width() * area.leftInset(), bounds.height() * area.bottomInset(),
                bounds.width() * area.widthFraction(), bounds.height() * area.heightFraction());
}

QRectF safeAreaRect(const openCaptionArea::EdgeInsets& safe, QSizeF bounds) {
  // Opposite insets that add up to more than 1 give an empty size instead of a negative one.
  return QRectF(bounds.width() * safe.left, bounds.height() * safe.bottom,
                bounds.width() * std::max(1 - safe.left - safe.right, 0.0),
                bounds.height() * std::max(1 - safe.top - safe.bottom, 0.0));
}

Edge edgeAtPoint(const QRectF& r, QPointF p) {
  // Stands for an edge the point is not beside; it exceeds the pick distance, so such an edge
  // cannot win.
  constexpr double kFar = std::numeric_limits<double>::max();
  const double minX = r.left(), maxX = r.right(), minY = r.top(), maxY = r.bottom();  // y-up: top() is the low y
  const bool besideHeight = minY - kEdgePickDistance <= p.y() && p.y() <= maxY + kEdgePickDistance;
  const bool besideWidth = minX - kEdgePickDistance <= p.x() && p.x() <= maxX + kEdgePickDistance;
  const std::pair<Edge, double> candidates[] = {
      {Edge::Left, besideHeight ? std::abs(p.x() - minX) : kFar},
      {Edge::Right, besideHeight ? std::abs(p.x() - maxX) : kFar},
      {Edge::Top, besideWidth ? std::abs(p.y() - maxY) : kFar},
      {Edge::Bottom, besideWidth ? std::abs(p.y() - minY) : kFar},
  };
  Edge best = Edge::None;
  double bestDistance = kEdgePickDistance;
  for (const auto& [edge, distance] : candidates) {
    // Starting at the pick distance and accepting equality lets a point exactly 6 away pick an
    // edge, and lets a later candidate win a tie.
    if (distance <= bestDistance) {
      best = edge;
      bestDistance = distance;
    }
  }
  return best;
}

// The limit comes after the snap, so a safe line beyond the maximum cannot push the area under its
// minimum size. For example, 0.137 rounds to 0.14, snaps to a safe inset of 0.13, and is then cut
// to 0.12 if the maximum is 0.125.
double snappedInset(double value, double maximum, std::optional<double> safeInset) {
  double v = std::round(value * 100) / 100;
  if (safeInset && std::abs(v - *safeInset) <= kSafeSnapDistance) v = *safeInset;
  const double limit = std::floor(maximum * 100) / 100;
  return std::max(std::min(v, limit), 0.0);
}

bool dragEdgeToPoint(QBOpenCaptionArea& area, Edge edge, QPointF p, QSizeF bounds,
                     const std::optional<openCaptionArea::EdgeInsets>& safe) {
  const double w = bounds.width(), h = bounds.height();
  // Written as negated tests so that NaN is refused along with zero and negative sizes, before the
  // divisions below.
  if (!(w > 0) || !(h > 0)) return false;
  auto safeOf = [&](double openCaptionArea::EdgeInsets::*side) -> std::optional<double> {
    if (!safe) return std::nullopt;
    return (*safe).*side;
  };
  using Insets = openCaptionArea::EdgeInsets;
  switch (edge) {
    case Edge::Left:
      // The maximum leaves room for the opposite inset and the minimum size: with a right inset of
      // 0.1, the left one can reach 1 - 0.1 - 0.1 = 0.8.
      area.setLeftInset(snappedInset(p.x() / w, 1 - area.rightInset() - kMinimumAreaFraction, safeOf(&Insets::left)));
      return true;
    case Edge::Right:
      area.setRightInset(snappedInset(1 - p.x() / w, 1 - area.leftInset() - kMinimumAreaFraction, safeOf(&Insets::right)));
      return true;
    case Edge::Top:
      // The top inset is measured down from the upper edge while y grows upward, hence the
      // subtraction from 1.
      area.setTopInset(snappedInset(1 - p.y() / h, 1 - area.bottomInset() - kMinimumAreaFraction, safeOf(&Insets::top)));
      return true;
    case Edge::Bottom:
      area.setBottomInset(snappedInset(p.y() / h, 1 - area.topInset() - kMinimumAreaFraction, safeOf(&Insets::bottom)));
      return true;
    case Edge::None:
      break;
  }
  return false;
}

QString badgeText(const QBOpenCaptionArea& area, Edge edge) {
  double inset = 0;
  switch (edge) {
    case Edge::Left: inset = area.leftInset(); break;
    case Edge::Right: inset = area.rightInset(); break;
    case Edge::Top: inset = area.topInset(); break;
    case Edge::Bottom: inset = area.bottomInset(); break;
    case Edge::None: return QString();
  }
  // Rounded, not cut: 0.29 * 100 comes out slightly under 29 in floating point and would show as
  // 28. The second percent sign is literal text.
  return QStringLiteral("%1%").arg(static_cast<long long>(std::round(inset * 100)));
}

QRectF badgeRect(Edge edge, QSizeF textSize, const QRectF& r, QPointF mouse, QSizeF bounds) {
  const double w = textSize.width() + 10, h = textSize.height() + 5;
  double x = 0, y = 0;
  switch (edge) {
    case Edge::Left: x = r.left() + 10; y = mouse.y() - h / 2; break;
    case Edge::Right: x = r.right() - 10 - w; y = mouse.y() - h / 2; break;
    case Edge::Top: x = mouse.x() - w / 2; y = r.bottom() - 10 - h; break;
    case Edge::Bottom: x = mouse.x() - w / 2; y = r.top() + 10; break;
    case Edge::None: return QRectF();
  }
  // In this order: inside the area, then inside the overlay.
  auto clamp = [](double v, double low, double size, double high, double extent) {
    // A later step overrides an earlier one. If the badge is larger than the area, its low side is
    // aligned: size 40 between 100 and 120 first gives 80, then 100. The overlay's limits come
    // last, with 0 winning over its far end.
    v = std::min(v, high - size);
    v = std::max(v, low);
    v = std::min(v, extent - size);
    return std::max(v, 0.0);
  };
  x = clamp(x, r.left(), w, r.right(), bounds.width());
  y = clamp(y, r.top(), h, r.bottom(), bounds.height());
  return QRectF(x, y, w, h);
}

bool isEditable(bool hidden, const QBOpenCaptionArea* area, bool fileIsEditable) {
  // The null test must stay ahead of isCustom().
  return !hidden && area && area->isCustom() && fileIsEditable;
}

}  // namespace areaoverlay
