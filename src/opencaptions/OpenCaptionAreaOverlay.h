#pragma once

#include "model/QBModelFwd.h"
#include "opencaptions/OpenCaptionAreas.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

// The geometry of the caption area overlay, free of widgets. Coordinates are the overlay's own
// with y growing upward from its bottom edge (the widget turns them over at paint and for mouse
// events), so an area's bottom inset is measured from y = 0. Insets are fractions of the
// displayed picture.
namespace areaoverlay {

enum class Edge { None = 0, Left = 1, Right = 2, Top = 3, Bottom = 4 };

// How near an edge a point must be to pick it, and the width of the band that takes the mouse.
inline constexpr double kEdgePickDistance = 6;
inline constexpr double kEdgeBandWidth = 12;
// A dragged inset closer than this to the safe-area line lands on it.
inline constexpr double kSafeSnapDistance = 0.0201;
// The area stays at least this share of the picture wide and high.
inline constexpr double kMinimumAreaFraction = 0.1;

QRectF rectForArea(const QBOpenCaptionArea& area, QSizeF bounds);
QRectF safeAreaRect(const openCaptionArea::EdgeInsets& safe, QSizeF bounds);

// The nearest edge of `areaRect` within 6 points of the point, counting the left and right edges
// only beside the area's height and the top and bottom only beside its width (6 points of slack
// each way); of equal distances the later of left, right, top, bottom wins.
Edge edgeAtPoint(const QRectF& areaRect, QPointF point);

// The inset a drag produces: whole percents, snapped to the safe inset when one is given and it
// lies within about two percent, at most the maximum floored to a percent, never below 0.
double snappedInset(double value, double maximum, std::optional<double> safeInset);

// Moves the edge of the working copy to the point. Without `safe` (the snap key held) nothing
// snaps. False when the bounds are empty or no edge is dragged: the area stays as it was.
bool dragEdgeToPoint(QBOpenCaptionArea& area, Edge edge, QPointF point, QSizeF bounds,
                     const std::optional<openCaptionArea::EdgeInsets>& safe);

// The badge of a dragged edge: its inset in whole percent ("12%").
QString badgeText(const QBOpenCaptionArea& area, Edge edge);
// The badge's frame for a text of `textSize`: 10 points inside the area's side of that edge, at
// the mouse along it, kept inside the area rectangle `inside` and then the overlay.
QRectF badgeRect(Edge edge, QSizeF textSize, const QRectF& inside, QPointF mouse, QSizeF bounds);

// Edges may be dragged only on a shown overlay, over the custom area, of a file that may be edited.
bool isEditable(bool hidden, const QBOpenCaptionArea* area, bool fileIsEditable);

}  // namespace areaoverlay
