/*
 * Drives a callback from a repeating timer set to the screen's refresh rate, passing the current
 * host time and an estimate of the next refresh.
 */
#include "platform/media/DisplayRefreshSource.h"

#include "platform/media/MediaTypes.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

DisplayRefreshSource::DisplayRefreshSource(Callback callback, QObject* parent)
    : QObject(parent), callback_(std::move(callback)) {
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &DisplayRefreshSource::tick);
  const QScreen* screen = QGuiApplication::primaryScreen();
  setRefreshRate(screen ? screen->refreshRate() : 60.0);
}

void DisplayRefreshSource::setRefreshRate(double hz) {
  // Rates outside 10 to 500 Hz, or not finite, fall back to 60.
  rate_ = (std::isfinite(hz) && hz >= 10 && hz <= 500) ? hz : 60.0;
  // Whole milliseconds only: 60 Hz gives 16.67, rounded to 17, while tick() predicts with the
  // exact rate.
  timer_.setInterval(std::max(1, static_cast<int>(std::lround(1000.0 / rate_))));
}

void DisplayRefreshSource::start() {
  if (!timer_.isActive()) timer_.start();
}

void DisplayRefreshSource::stop() { timer_.stop(); }

void DisplayRefreshSource::tick() {
  if (!callback_) return;
  const double now = HostClock::now();
  callback_(now, now + 1.0 / rate_);
}

#include "moc_DisplayRefreshSource.cpp"
