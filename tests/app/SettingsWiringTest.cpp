// The editing panel, the settings window and the keyboard-shortcuts window in the launched
// application.
#include "app/QBKeyboardShortcutsWC.h"
#include "app/QBSettingsWC.h"
#include "state/AppState.h"
#include "model/QBFile.h"
#include "model/QBWord.h"
#include "transcript/EditingPanelRules.h"
#include "transcript/QBEditingViewController.h"

#include "AppOnTemporaryData.h"

#include <QAction>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>

namespace ep = editingpanel;

using SettingsWiring = AppOnTemporaryData;

TEST_F(SettingsWiring, TheEditingPanelFollowsTheStateFromLaunch) {
  auto app = launch();
  auto* panel = part<QBEditingViewController>(*app->mainWindow(), "editingView");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(app->state().editingVC(), panel);
  // Nothing open: every button off, each with its tool tip.
  for (int tag = 1; tag <= ep::kButtonCount; ++tag) EXPECT_FALSE(panel->button(tag)->isEnabled()) << tag;
  EXPECT_TRUE(panel->button(ep::kJoin)->toolTip().startsWith("Join words"));

  // A file with a transcript and a word at the play time.
  auto file = std::make_shared<QBFile>();
  file->setHasTranscript(true);
  file->setLanguage("en-US");
  auto word = std::make_shared<QBWord>();
  word->setName("harbour");
  app->state().setCurrentFile(file);
  app->state().setCurrentWord(word);
  app->refreshEditingOptions();
  EXPECT_TRUE(panel->button(ep::kEdit)->isEnabled());
  EXPECT_TRUE(panel->button(ep::kPeriod)->isEnabled());
  EXPECT_FALSE(panel->button(ep::kJoin)->isEnabled());

  // Opening a caption editor refreshes the panel by itself.
  app->state().setCaptionEditorPopoverOpen(true);
  EXPECT_FALSE(panel->button(ep::kEdit)->isEnabled());
}

TEST_F(SettingsWiring, TheMenusShowTheSettingsAndTheShortcutsWindows) {
  auto app = launch();
  // The shortcuts page is loaded at launch, in a tool window of the main window.
  QBKeyboardShortcutsWC* shortcuts = app->keyboardShortcutsWindow();
  ASSERT_NE(shortcuts, nullptr);
  EXPECT_EQ(shortcuts->parentWidget(), app->mainWindow());
  EXPECT_TRUE(shortcuts->webView()->toPlainText().contains("Keyboard Shortcuts"));
  EXPECT_FALSE(shortcuts->isVisible());

  app->performMenuAction(menus::Action::showKeyboardShortcuts, 0);
  EXPECT_TRUE(shortcuts->isVisible());
  EXPECT_EQ(app->keyboardShortcutsWindow(), shortcuts);

  ASSERT_NE(app->settingsAction(), nullptr);
  EXPECT_TRUE(app->settingsAction()->isVisible());
  app->performMenuAction(menus::Action::showPreferences, 0);
  QBSettingsWC* settings = app->settingsWindow();
  EXPECT_TRUE(settings->isVisible());
  EXPECT_EQ(settings->defaultLanguagePopUp()->count(), 11);
  settings->closeWindow();
  app->performMenuAction(menus::Action::showPreferences, 0);
  EXPECT_EQ(app->settingsWindow(), settings);
  EXPECT_TRUE(settings->isVisible());
}

TEST_F(SettingsWiring, ClosingTheAccountThereClosesTheWindowOnceTheAccountIsGone) {
  auto app = launchSignedIn(namedRecord());
  ASSERT_TRUE(app->state().currentUser());
  app->performMenuAction(menus::Action::showPreferences, 0);
  QBSettingsWC* settings = app->settingsWindow();
  ASSERT_TRUE(settings->isVisible());

  settings->closeAccountButton()->click();
  QMessageBox* question = settings->closeAccountAlert();
  ASSERT_NE(question, nullptr);
  // A password account is not asked to sign in again.
  EXPECT_TRUE(question->informativeText().startsWith("Your account and its data will be deleted"));
  question->defaultButton()->click();

  ASSERT_TRUE(visibleAlert(*app, "accountClosedAlert", 30000));
  EXPECT_FALSE(settings->isVisible());
  EXPECT_FALSE(app->state().currentUser());
}
