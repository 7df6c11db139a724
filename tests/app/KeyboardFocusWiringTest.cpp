#include "app/AppDelegate.h"
#include "widgets/Appearance.h"
#include "app/MainWindow.h"
#include "state/DefaultsKeys.h"
#include "state/LaunchRules.h"
#include "platform/system/UserDefaults.h"
#include "support/TestSupport.h"
#include "transcript/KeyHandler.h"
#include "transcript/QBKeyHandler.h"

#include "LaunchedApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Giving the keyboard back to the window gives it to the key handler, which takes typed keys.
TEST(KeyboardFocusWiring, TheWindowsContentHandsItsKeysToTheKeyHandler) {
  Appearance::apply(*qApp);
  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath("settings.ini"));
  auto app = launchApplication(defaults);
  MainWindow* window = app->mainWindow();
  auto* keys = window->findChild<QBKeyHandler*>(QStringLiteral("keyHandler"));
  ASSERT_TRUE(keys);
  EXPECT_EQ(window->centralWidget()->focusProxy(), keys);
  // On a small screen a window-modal warning comes up half a second after launch and would take
  // the focus: it is dealt with first.
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (LaunchRules::screenTooSmall(screen ? std::optional<QSize>(screen->geometry().size()) : std::nullopt)) {
    ASSERT_TRUE(testsupport::waitUntil([&] { return app->resolutionWarning() != nullptr; }));
    app->resolutionWarning()->accept();
  }
  window->activateWindow();
  QApplication::setActiveWindow(window);
  window->resetFocus();
  ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::focusWidget() == keys; }));

  // Command+] reaches the command table through the widget.
  const qint64 rate = defaults.integerForKey(DefaultsKeys::QBPlaybackRate);
  QTest::keyClick(keys, Qt::Key_BracketRight, Qt::ControlModifier);
  EXPECT_EQ(defaults.integerForKey(DefaultsKeys::QBPlaybackRate), rate + 50);
}

}  // namespace
