#include "TestSupport.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace testsupport {

QString saveScreenshot(QWidget* widget, const QString& name) {
  QDir().mkpath(QStringLiteral(NIVORA_SCREENSHOT_DIR));
  const QString path = QStringLiteral(NIVORA_SCREENSHOT_DIR) + "/" + name + ".png";
  const QPixmap pixmap = widget->grab();
  return pixmap.save(path, "PNG") ? path : QString();
}

}  // namespace testsupport
