#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QThread>
#include <QWidget>

namespace testsupport {

QString saveScreenshot(QWidget* widget, const QString& name) {
  QDir().mkpath(QStringLiteral(NIVORA_SCREENSHOT_DIR));
  const QString path = QStringLiteral(NIVORA_SCREENSHOT_DIR) + "/" + name + ".png";
  const QPixmap pixmap = widget->grab();
  return pixmap.save(path, "PNG") ? path : QString();
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

void spin(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
}

}  // namespace testsupport
