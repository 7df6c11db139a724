/*
 * Passes the ticks of a DisplayRefreshSource to a callback, paced by the window's screen. The
 * source exists only between start and stop, so source_ doubles as the running flag, and a screen
 * change hands the running source a new rate.
 */
#include "playback/QBDisplayLink.h"

#include "platform/media/DisplayRefreshSource.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

QBDisplayLink::QBDisplayLink(QWindow* window, Callback callback, QObject* parent)
    : QObject(parent), window_(window), block_(std::move(callback)) {}

QBDisplayLink::~QBDisplayLink() { stop(); }

QScreen* QBDisplayLink::currentScreen() const {
  if (window_ && window_->screen()) return window_->screen();
  return QGuiApplication::primaryScreen();
}

void QBDisplayLink::start() {
  if (source_) return;
  source_ = std::make_unique<DisplayRefreshSource>([this](double t0, double t1) {
    if (block_) block_(t0, t1);
  });
  if (const QScreen* screen = currentScreen()) source_->setRefreshRate(screen->refreshRate());
  if (window_) screenChanged_ = connect(window_, &QWindow::screenChanged, this, &QBDisplayLink::windowChangedScreen);
  source_->start();
}

void QBDisplayLink::stop() {
  if (!source_) return;
  disconnect(screenChanged_);
  source_->stop();
  source_.reset();
}

// While running this is the source's own rate; while stopped it is the current screen's, or 60 Hz
// when there is no screen.
double QBDisplayLink::refreshRate() const {
  if (source_) return source_->refreshRate();
  const QScreen* screen = currentScreen();
  return screen ? screen->refreshRate() : 60.0;
}

void QBDisplayLink::windowChangedScreen() {
  if (!source_) return;
  if (const QScreen* screen = currentScreen()) source_->setRefreshRate(screen->refreshRate());
}

#include "moc_QBDisplayLink.cpp"
