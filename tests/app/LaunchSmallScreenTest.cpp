// Launching on a display below the supported size (this program's screen is 800 by 600).

#include "app/AppDelegate.h"
#include "widgets/Appearance.h"
#include "app/MainWindow.h"
#include "state/LaunchRules.h"
#include "platform/system/AppPaths.h"
#include "platform/system/UserDefaults.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// The empty last option leaves the application without a service launcher, so nothing but the
// window and its warning is started here.
TEST(LaunchOnASmallScreen, WarnsHalfASecondLaterWithoutBlocking) {
  Appearance::apply(*qApp);
  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath(QStringLiteral("settings.ini")));
  AppDelegate appDelegate(defaults, AppDelegate::Options{QStringLiteral("/root"), AppPaths::resourceFolder(), {}});
  appDelegate.applicationWillFinishLaunching();
  appDelegate.applicationDidFinishLaunching();
  appDelegate.mainWindow()->show();

  ASSERT_TRUE(QGuiApplication::primaryScreen());
  // On a larger screen no warning would come and the wait below would run out, so a wrong test
  // display is reported here first.
  ASSERT_TRUE(LaunchRules::screenTooSmall(QGuiApplication::primaryScreen()->geometry().size()));
  // The launch has returned without a warning, which shows that it is put up later from the event
  // loop.
  EXPECT_FALSE(appDelegate.resolutionWarning());
  // The warning is window-modal: the event loop keeps running while it shows.
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(50);
  ASSERT_TRUE(testsupport::waitUntil([&] { return appDelegate.resolutionWarning() && appDelegate.resolutionWarning()->isVisible(); }));
  QMessageBox* warning = appDelegate.resolutionWarning();
  EXPECT_EQ(warning->text(), "Display resolution error");
  EXPECT_TRUE(warning->informativeText().startsWith("Nivora requires a minimum display resolution of 1440x900."));
  EXPECT_EQ(warning->windowModality(), Qt::WindowModal);
  // Ticks are counted from the moment the box is visible; further ones prove that timers still
  // fire behind it.
  const int ticksWhenShown = ticks;
  EXPECT_TRUE(testsupport::waitUntil([&] { return ticks > ticksWhenShown; }));
  testsupport::saveScreenshot(warning, "launch-resolution-warning");
  // Closes the box while the window it belongs to still exists.
  warning->accept();
}

}  // namespace
