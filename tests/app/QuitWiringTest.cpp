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
#include <QTimer>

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

// The desktop session as the application sees it at the session's end.
struct FakeSession : SessionCommitRequest {
  bool interaction = true;
  int released = 0;
  int cancelled = 0;
  bool allowsInteraction() override { return interaction; }
  void release() override { ++released; }
  void cancel() override {
    EXPECT_EQ(released, 1) << "the session is released before it is cancelled";
    ++cancelled;
  }
};

// Presses `button` of the sheet named `name` once it shows, from inside whatever loop is running.
class SheetPresser {
 public:
  SheetPresser(AppDelegate& app, const char* name, const char* button) {
    QObject::connect(&timer_, &QTimer::timeout, [&app, name, button, this] {
      auto* box = app.mainWindow()->findChild<QMessageBox*>(name);
      if (!box || !box->isVisible()) return;
      timer_.stop();
      for (QAbstractButton* b : box->buttons())
        if (b->text() == QString::fromUtf8(button)) b->click();
      pressed_ = true;
    });
    timer_.start(5);
  }
  bool pressed() const { return pressed_; }

 private:
  QTimer timer_;
  bool pressed_ = false;
};

// The session's request to save before it ends runs the quit request: without leave to ask the user
// nothing happens; with imported files the sheet's Cancel keeps the session, Quit lets it end; with
// nothing to ask the process ends at once. The session is released once the answer is known.
TEST_F(QuitWiring, TheSessionsEndAsksAsQuitDoesAndAnswersTheSession) {
  {
    // Nobody signed in, nothing to ask: the session is released and the process ends at once.
    auto idle = launch();
    ASSERT_TRUE(waitUntil([&] { return idle->state().hasCheckedAuthOnLaunch(); }));
    FakeSession session;
    idle->commitSessionData(session);
    EXPECT_EQ(session.released, 1);
    EXPECT_EQ(session.cancelled, 0);
    EXPECT_EQ(terminations_, 1);
  }
  terminations_ = 0;

  auto app = launchSignedIn(namedRecord());
  importedFiles(*app, 2);

  FakeSession silent;
  silent.interaction = false;
  app->commitSessionData(silent);
  EXPECT_EQ(silent.released, 0);
  EXPECT_EQ(silent.cancelled, 0);
  EXPECT_EQ(app->mainWindow()->findChild<QMessageBox*>("quitImportedFilesAlert"), nullptr);
  EXPECT_EQ(terminations_, 0);

  {
    FakeSession session;
    SheetPresser cancel(*app, "quitImportedFilesAlert", "Cancel");
    app->commitSessionData(session);  // returns once the sheet is answered
    EXPECT_TRUE(cancel.pressed());
    EXPECT_EQ(session.released, 1);
    EXPECT_EQ(session.cancelled, 1);
    EXPECT_EQ(terminations_, 0);
    EXPECT_EQ(app->state().filesPending().size(), 2u);
  }
  {
    FakeSession session;
    SheetPresser quit(*app, "quitImportedFilesAlert", "Quit");
    app->commitSessionData(session);
    EXPECT_TRUE(quit.pressed());
    EXPECT_EQ(session.released, 1);
    EXPECT_EQ(session.cancelled, 0);
    EXPECT_TRUE(app->state().filesPending().empty());
    EXPECT_TRUE(waitUntil([&] { return terminations_ == 1; }));
  }

}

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
