#include "account/AccountController.h"
#include "app/AppDelegate.h"
#include "app/Appearance.h"
#include "app/MainWindow.h"
#include "app/state/AppState.h"
#include "platform/auth/LocalAuthClient.h"
#include "platform/system/AppPaths.h"
#include "platform/system/UserDefaults.h"

#include "WindowParts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The real application on a data folder of its own: the accounts, the remembered session and the
// database all live there.
class AccountWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    Appearance::apply(*qApp);
    previousDataFolder_ = qgetenv("NIVORA_DATA_DIR");
    qputenv("NIVORA_DATA_DIR", dataDir_.path().toUtf8());
    defaults_ = std::make_unique<UserDefaults>(dataDir_.filePath("settings.ini"));
  }
  void TearDown() override { qputenv("NIVORA_DATA_DIR", previousDataFolder_); }

  std::unique_ptr<AppDelegate> launch() {
    auto appDelegate =
        std::make_unique<AppDelegate>(*defaults_, AppDelegate::Options{"/root", AppPaths::resourceFolder()});
    appDelegate->applicationWillFinishLaunching();
    appDelegate->applicationDidFinishLaunching();
    appDelegate->mainWindow()->show();
    return appDelegate;
  }

  static QToolButton* accountButton(AppDelegate& app) { return part<QToolButton>(*app.mainWindow(), "accountButton"); }

  static bool showsFiles(AppDelegate& app) {
    return app.state().currentMode() == QBViewingModeFiles && app.state().currentUser() != nullptr;
  }

  QTemporaryDir dataDir_;
  QByteArray previousDataFolder_;
  std::unique_ptr<UserDefaults> defaults_;
};

TEST_F(AccountWiring, SignInShowsTheFilesARememberedSessionReturnsAndLogOutEndsAtSignIn) {
  QString uid;
  {
    auto app = launch();
    ASSERT_TRUE(testsupport::waitUntil([&] { return app->state().hasCheckedAuthOnLaunch(); }));
    EXPECT_EQ(app->state().currentMode(), QBViewingModeLogIn);
    EXPECT_FALSE(accountButton(*app)->isVisible());

    auth::LocalAuthClient* client = app->authClient();
    ASSERT_NE(client, nullptr);
    bool created = false;
    client->createUser(" Ann@Example.com ", "correct horse battery", [&](const auth::AuthUserPtr& user, const auth::AuthError& error) {
      EXPECT_TRUE(error.isNone()) << error.description.toStdString();
      created = user != nullptr;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return created; }));
    // Creating an account does not sign in.
    EXPECT_EQ(app->state().currentMode(), QBViewingModeLogIn);

    client->signIn("ann@example.com", "correct horse battery", {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return showsFiles(*app); }));
    uid = app->state().currentUser()->uid();
    EXPECT_TRUE(accountButton(*app)->isVisible());
    EXPECT_TRUE(QFile::exists(client->sessionFilePath()));

    // The database acts for the signed-in user: the sign-up's record can be written.
    bool written = false;
    app->database()->reference("users/" + uid + "/status").setValue(clouddb::Value(qint64(10)),
                                                                     [&](const clouddb::Error& error, const clouddb::Reference&) {
                                                                       EXPECT_EQ(error.code, clouddb::Error::Code::None) << error.message.toStdString();
                                                                       written = true;
                                                                     });
    ASSERT_TRUE(testsupport::waitUntil([&] { return written; }));
  }

  // A new start on the same folder finds the remembered session and goes straight to the files.
  auto app = launch();
  std::vector<int> modes;
  QObject::connect(&app->state(), &AppState::currentModeChanged, [&] { modes.push_back(app->state().currentMode()); });
  ASSERT_TRUE(testsupport::waitUntil([&] { return showsFiles(*app); }));
  EXPECT_EQ(app->state().currentUser()->uid(), uid);
  EXPECT_EQ(modes, std::vector<int>{QBViewingModeFiles});

  const QString sessionFile = app->authClient()->sessionFilePath();
  app->account()->logOut();
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return app->state().currentMode() == QBViewingModeLogIn && !app->state().currentUser(); }));
  EXPECT_FALSE(QFile::exists(sessionFile));
  EXPECT_FALSE(accountButton(*app)->isVisible());
  // Logging out is the user's own act: no "You have been logged out".
  EXPECT_EQ(app->mainWindow()->findChild<QMessageBox*>("loggedOutAlert"), nullptr);
}

}  // namespace
