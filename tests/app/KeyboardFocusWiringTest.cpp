#include "app/AppDelegate.h"
#include "widgets/Appearance.h"
#include "app/MainWindow.h"
#include "state/DefaultsKeys.h"
#include "state/LaunchRules.h"
#include "platform/system/UserDefaults.h"
#include "support/TestSupport.h"
#include "transcript/KeyHandler.h"
#include "transcript/QBKeyHandler.h"
#include "transcript/QBSearchViewController.h"

#include "LaunchedApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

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

// A click on the Search tab puts the keyboard in its field: what the user types next is the search,
// not a word edit of the transcript. Clicking it again collapses the tab view and leaves the focus.
TEST(KeyboardFocusWiring, ClickingTheSearchTabPutsTheFocusInItsField) {
  Appearance::apply(*qApp);
  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath("settings.ini"));
  defaults.setInteger(DefaultsKeys::QBRightPanelTabViewV4, 0);
  auto app = launchApplication(defaults);
  MainWindow* window = app->mainWindow();
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (LaunchRules::screenTooSmall(screen ? std::optional<QSize>(screen->geometry().size()) : std::nullopt)) {
    ASSERT_TRUE(testsupport::waitUntil([&] { return app->resolutionWarning() != nullptr; }));
    app->resolutionWarning()->accept();
  }
  ASSERT_TRUE(testsupport::waitUntil([&] { return app->state().hasCheckedAuthOnLaunch(); }));
  openLoadedVideoInTranscript(*app, QStringLiteral("SEARCHED"));
  ASSERT_EQ(app->state().currentMode(), QBViewingModeTranscript);
  window->activateWindow();
  QApplication::setActiveWindow(window);
  window->resetFocus();
  auto* keys = window->findChild<QBKeyHandler*>(QStringLiteral("keyHandler"));
  ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::focusWidget() == keys; }));

  QToolButton* searchTab = nullptr;
  for (auto* button : window->findChild<QWidget*>(QStringLiteral("wordsSearchMediaButton"))->findChildren<QToolButton*>())
    if (button->text() == QStringLiteral("Search")) searchTab = button;
  ASSERT_TRUE(searchTab);
  auto* search = window->findChild<QBSearchViewController*>();
  ASSERT_TRUE(search);
  QTest::mouseClick(searchTab, Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::focusWidget() == search->searchField(); }));
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("harbour"));
  EXPECT_EQ(search->searchField()->text(), QStringLiteral("harbour"));
  EXPECT_FALSE(app->state().isEditing());

  // Another tab gives the focus nowhere new; the Search tab again takes it back.
  for (auto* button : window->findChild<QWidget*>(QStringLiteral("wordsSearchMediaButton"))->findChildren<QToolButton*>())
    if (button->text() == QStringLiteral("Media")) QTest::mouseClick(button, Qt::LeftButton);
  window->resetFocus();
  ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::focusWidget() == keys; }));
  QTest::mouseClick(searchTab, Qt::LeftButton);
  EXPECT_TRUE(testsupport::waitUntil([&] { return QApplication::focusWidget() == search->searchField(); }));
  EXPECT_EQ(search->searchField()->selectedText(), QStringLiteral("harbour"));  // typing replaces it
}

}  // namespace
