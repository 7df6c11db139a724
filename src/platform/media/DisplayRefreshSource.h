#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

// Calls back on the main thread once per refresh of the screen, with the host time of the refresh
// and the host time of the next one (seconds of HostClock). A precise timer at the screen's refresh
// rate (60 Hz when the screen does not say).
class DisplayRefreshSource : public QObject {
  Q_OBJECT
 public:
  using Callback = std::function<void(double now, double next)>;
  explicit DisplayRefreshSource(Callback callback, QObject* parent = nullptr);
  void start();
  void stop();
  bool isRunning() const { return timer_.isActive(); }
  double refreshRate() const { return rate_; }
  // Follows a screen change (the window moved to another screen).
  void setRefreshRate(double hz);

 private:
  void tick();
  Callback callback_;
  QTimer timer_;
  double rate_ = 60.0;
};
