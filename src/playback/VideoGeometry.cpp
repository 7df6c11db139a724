/*
 * Works out how large a transformed picture is and where it fits inside a widget.
 */
#include "playback/VideoGeometry.h"

#include <cmath>

namespace videogeometry {

QSizeF displaySize(QSizeF n, const MediaTransform& t) {
  // A quarter turn (a 0, b 1, c -1, d 0) makes 1920 x 1080 into -1080 x 1920; the absolute values
  // drop the sign.
  const double w = n.width() * t.a + n.height() * t.c;
  const double h = n.width() * t.b + n.height() * t.d;
  return QSizeF(std::abs(w), std::abs(h));
}

QRectF aspectFitRect(QSizeF content, const QRectF& bounds) {
  if (content.isEmpty() || bounds.isEmpty()) return {};
  const QSizeF fitted = content.scaled(bounds.size(), Qt::KeepAspectRatio);
  return QRectF(bounds.x() + (bounds.width() - fitted.width()) / 2, bounds.y() + (bounds.height() - fitted.height()) / 2,
                fitted.width(), fitted.height());
}

}  // namespace videogeometry
