#include "playback/QBDisplayLink.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

TEST(QBDisplayLink, StartAndStopAreIdempotentAndTicksCarryTheRefreshTimes) {
  QWindow window;
  int ticks = 0;
  double lastT0 = 0;
  bool ordered = true;
  QBDisplayLink link(&window, [&](double t0, double t1) {
    ordered = ordered && t1 > t0 && t0 >= lastT0;
    lastT0 = t0;
    ++ticks;
  });
  EXPECT_FALSE(link.isRunning());  // made stopped
  link.stop();                      // stopping a stopped link does nothing
  link.start();
  link.start();  // a second start changes nothing
  EXPECT_TRUE(link.isRunning());
  ASSERT_TRUE(testsupport::waitUntil([&] { return ticks >= 3; }));
  EXPECT_TRUE(ordered);
  link.stop();
  link.stop();
  EXPECT_FALSE(link.isRunning());
  // Once stopped no tick is delivered, even of a refresh that was already due.
  const int stoppedAt = ticks;
  QCoreApplication::processEvents();
  EXPECT_EQ(ticks, stoppedAt);
  // It starts again after a stop.
  link.start();
  ASSERT_TRUE(testsupport::waitUntil([&] { return ticks > stoppedAt; }));
}

TEST(QBDisplayLink, FollowsTheWindowsScreenAndOutlivesTheWindow) {
  auto window = std::make_unique<QWindow>();
  QBDisplayLink link(window.get(), [](double, double) {});
  link.start();
  QScreen* screen = window->screen();
  ASSERT_NE(screen, nullptr);
  EXPECT_DOUBLE_EQ(link.refreshRate(), screen->refreshRate());
  // The window moves to another screen: the link reads that screen's rate again and keeps running.
  emit window->screenChanged(screen);
  EXPECT_TRUE(link.isRunning());
  EXPECT_DOUBLE_EQ(link.refreshRate(), screen->refreshRate());
  // The window goes first: the primary screen paces the link, and stopping is still safe.
  window.reset();
  EXPECT_TRUE(link.isRunning());
  link.stop();
  link.start();
  EXPECT_DOUBLE_EQ(link.refreshRate(), QGuiApplication::primaryScreen()->refreshRate());
}
