// Quitting the running application: the Quit item and the close button, the two sheets, the wait
// for the presence removal, and what the next launch finds.

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/WindowMenus.h"
#include "app/shell/Termination.h"
#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "model/QBFilePending.h"
#include "platform/auth/LocalAuthClient.h"

#include "AppOnTemporaryData.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QMessageBox>
#include <optional>
#include <QPushButton>

namespace {

using testsupport::waitUntil;

class QuitWiring : public AppOnTemporaryData {
 protected:
  void SetUp() override {
    AppOnTemporaryData::SetUp();
    terminate_ = [this] { ++terminations_; };
  }
  static void quit(AppDelegate& app) { app.windowMenus()->action(menus::Action::terminate)->trigger(); }
  static void press(QMessageBox* box, const char* text) {
    for (QAbstractButton* button : box->buttons())
      if (button->text() == QString::fromUtf8(text)) button->click();
  }
  static void importedFiles(AppDelegate& app, int count) {
    std::vector<QBFilePendingPtr> pending;
    for (int i = 0; i < count; ++i) pending.push_back(std::make_shared<QBFilePending>());
    app.state().setFilesPending(pending);
  }

  int terminations_ = 0;
};

TEST_F(QuitWiring, NobodySignedInEndsAtOnce) {
  auto app = launch();
  ASSERT_TRUE(waitUntil([&] { return app->state().hasCheckedAuthOnLaunch(); }));
  quit(*app);
  EXPECT_EQ(terminations_, 1);
  EXPECT_EQ(app->mainWindow()->findChild<QMessageBox*>(), nullptr);
}

TEST_F(QuitWiring, TheNextLaunchFindsTheFrameAndTheUserOnlyWhenRemembered) {
  struct Case {
    bool rememberMe;
  };
  for (const Case c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.rememberMe ? "remembered" : "not remembered");
    QTemporaryDir folder;
    qputenv("NIVORA_DATA_DIR", folder.path().toUtf8());
    defaults_ = std::make_unique<UserDefaults>(folder.filePath("settings.ini"));
    terminations_ = 0;
    const QRect frame(40, 60, 1300, 820);
    {
      auto app = launchSignedIn(namedRecord());
      ASSERT_NE(app->state().currentUser(), nullptr);
      defaults_->setBool(DefaultsKeys::QBRememberMe, c.rememberMe);
      for (const char* key : {"QBUserEmail", "QBUserID", "QBUserName"}) defaults_->setString(key, "kept");
      app->mainWindow()->setGeometry(frame);
      const QString presence = "users_online/" + app->state().currentUser()->uid();
      ASSERT_TRUE(waitUntil([&] { return app->state().currentUserOnlineRef().isValid(); }));
      quit(*app);
      // The reply waits for the presence removal: the entry is gone when it comes.
      ASSERT_TRUE(waitUntil([&] { return terminations_ == 1; }));
      EXPECT_FALSE(app->termination()->awaitingReply());
      std::optional<bool> present;
      app->database()->reference(presence).readOnce([&](const clouddb::Snapshot& s) { present = s.exists(); });
      ASSERT_TRUE(waitUntil([&] { return present.has_value(); }));
      EXPECT_FALSE(*present);
      app->applicationWillTerminate();
      EXPECT_EQ(app->authClient()->currentUser() != nullptr, c.rememberMe);
    }
    auto next = launch();
    ASSERT_TRUE(waitUntil([&] { return next->state().hasCheckedAuthOnLaunch(); }));
    if (c.rememberMe) ASSERT_TRUE(waitUntil([&] { return showsFiles(*next); }));
    EXPECT_EQ(next->state().currentUser() != nullptr, c.rememberMe);
    for (const char* key : {"QBUserEmail", "QBUserID", "QBUserName"})
      EXPECT_EQ(defaults_->objectForKey(key).isValid(), c.rememberMe) << key;
    EXPECT_EQ(next->mainWindow()->geometry(), frame);
  }
}

TEST_F(QuitWiring, TheFirstFilesLoadRefusesQuittingWithTheLoadingSheet) {
  auto app = launchSignedIn(namedRecord());
  defaults_->setBool(DefaultsKeys::QBBetaLegacyFilesMigrationComplete, false);
  app->state().setUserFilesStillToLoad(4);
  quit(*app);
  QMessageBox* sheet = visibleAlert(*app, "quitLoadingAlert");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->icon(), QMessageBox::Critical);
  EXPECT_EQ(sheet->text(), Termination::loadingAlertMessage());
  EXPECT_FALSE(testsupport::saveScreenshot(app->mainWindow(), {sheet}, "quit-loading-sheet").isEmpty());
  sheet->accept();
  EXPECT_EQ(terminations_, 0);

  app->state().setUserFilesStillToLoad(0);
  quit(*app);
  ASSERT_TRUE(waitUntil([&] { return terminations_ == 1; }));
}

TEST_F(QuitWiring, TheCloseButtonWithImportedFilesAsksCancelKeepsThemQuitEnds) {
  auto app = launchSignedIn(namedRecord());
  importedFiles(*app, 2);
  app->mainWindow()->close();
  QMessageBox* sheet = visibleAlert(*app, "quitImportedFilesAlert");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->text(), "You have 2 imported files.\nAre you sure you want to quit?");
  EXPECT_EQ(sheet->informativeText(), "Imported files are removed when Nivora quits.");
  EXPECT_EQ(sheet->defaultButton()->text(), "Quit");
  EXPECT_FALSE(testsupport::saveScreenshot(app->mainWindow(), {sheet}, "quit-imported-files-sheet").isEmpty());
  press(sheet, "Cancel");
  EXPECT_EQ(app->state().filesPending().size(), 2u);
  EXPECT_TRUE(app->mainWindow()->isVisible());

  // The Quit item asks the same; "Quit" empties the list and ends.
  quit(*app);
  sheet = visibleAlert(*app, "quitImportedFilesAlert");
  ASSERT_NE(sheet, nullptr);
  press(sheet, "Quit");
  EXPECT_TRUE(app->state().filesPending().empty());
  ASSERT_TRUE(waitUntil([&] { return terminations_ == 1; }));

  // Without imported files the close button quits straight away (on the next turn).
  auto again = launch();
  ASSERT_TRUE(waitUntil([&] { return showsFiles(*again); }));
  again->mainWindow()->close();
  ASSERT_TRUE(waitUntil([&] { return terminations_ == 2; }));
}

}  // namespace
