#include "TestSupport.h"

#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace testsupport {

namespace {

QString save(const QPixmap& pixmap, const QString& name) {
  QDir().mkpath(QStringLiteral(NIVORA_SCREENSHOT_DIR));
  const QString path = QStringLiteral(NIVORA_SCREENSHOT_DIR) + "/" + name + ".png";
  return pixmap.save(path, "PNG") ? path : QString();
}

}  // namespace

QString saveScreenshot(QWidget* widget, const QString& name) { return save(widget->grab(), name); }

QString saveScreenshot(const QImage& image, const QString& name) { return save(QPixmap::fromImage(image), name); }

QString saveScreenshot(QWidget* window, const QList<QWidget*>& above, const QString& name) {
  // A window over the edge of the one below (a popover next to a button at the window's edge) is
  // shown whole: the picture grows to hold it, on a neutral grey.
  QRect canvas = window->rect();
  for (QWidget* w : above) canvas |= QRect(window->mapFromGlobal(w->mapToGlobal(QPoint(0, 0))), w->size());
  const QPixmap base = window->grab();
  QPixmap pixmap(canvas.size() * base.devicePixelRatio());
  pixmap.setDevicePixelRatio(base.devicePixelRatio());
  pixmap.fill(QColor(128, 128, 128));
  QPainter painter(&pixmap);
  painter.translate(-canvas.topLeft());
  painter.drawPixmap(QPoint(0, 0), base);
  for (QWidget* w : above) painter.drawPixmap(window->mapFromGlobal(w->mapToGlobal(QPoint(0, 0))), w->grab());
  painter.end();
  return save(pixmap, name);
}

}  // namespace testsupport
