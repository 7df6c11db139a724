#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class DisplayRefreshSource;
class QScreen;
class QWindow;

// Calls back on the main thread once per refresh of the screen that shows a window (the viewer's),
// with the host time of the refresh and of its target, in seconds. Made stopped; start and stop may
// be called any number of times; destruction stops it. It keeps pace with the window's screen and
// follows the window to another screen.
class QBDisplayLink : public QObject {
  Q_OBJECT
 public:
  using Callback = std::function<void(double t0, double t1)>;

  // The window is not owned; without one (or once it is gone) the primary screen paces the link.
  QBDisplayLink(QWindow* window, Callback callback, QObject* parent = nullptr);
  ~QBDisplayLink() override;

  void start();
  void stop();
  bool isRunning() const { return source_ != nullptr; }
  // The refresh rate the link runs at (Hz); that of the pacing screen, read again on a screen change.
  double refreshRate() const;

 private:
  QScreen* currentScreen() const;
  void windowChangedScreen();

  QPointer<QWindow> window_;
  Callback block_;
  std::unique_ptr<DisplayRefreshSource> source_;  // null while stopped
  QMetaObject::Connection screenChanged_;
};
