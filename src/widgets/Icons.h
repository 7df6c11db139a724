#pragma once

#include <QColor>
#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

// Our own small drawn icons, named by the symbol and image names the window's code uses
// ("NSGoBackTemplate", "slider.horizontal.3", "previous_range_off", ...). Names ending in "_on" are
// the pressed forms. An unknown name gives a null icon.
namespace Icons {
QIcon named(const QString& name, const QColor& colour = QColor(0xe6, 0xe6, 0xe6));
// Our drawn badges, a rounded tag of two letters at the given size in points: "badge-captions-closed"
// (an outlined tag) and "badge-captions-open" (a filled one). An unknown name gives a null pixmap.
QPixmap badge(const QString& name, const QSize& size, qreal devicePixelRatio, const QColor& colour = QColor(0xd0, 0xd0, 0xd4));
// Our drawn cursors: "cursor-scrub", "cursor-resize-left" and "cursor-resize-right" (hot spot 16,
// 16). An unknown name gives the arrow cursor.
QCursor cursorNamed(const QString& name);
}  // namespace Icons
