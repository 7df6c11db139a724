#include "TestSupport.h"

#include "platform/system/MainQueue.h"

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

bool advanceUntil(VirtualClock& clock, const std::function<bool()>& done, qint64 limitMs) {
  const qint64 limit = clock.now() + limitMs;
  clock.advance(0);
  while (!done()) {
    const qint64 next = clock.nextDueIn();
    if (next < 0 || clock.now() + next > limit) return false;
    clock.advance(next);
  }
  return true;
}

}  // namespace testsupport
