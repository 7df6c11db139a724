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

QString saveScreenshot(QWidget* window, const QList<QWidget*>& above, const QString& name) {
  QPixmap pixmap = window->grab();
  QPainter painter(&pixmap);
  for (QWidget* w : above) painter.drawPixmap(window->mapFromGlobal(w->mapToGlobal(QPoint(0, 0))), w->grab());
  painter.end();
  return save(pixmap, name);
}

}  // namespace testsupport
