#pragma once

#include "app/AppDelegate.h"
#include "app/Appearance.h"
#include "app/MainWindow.h"
#include "platform/auth/LocalAuthClient.h"
#include "platform/clouddb/Database.h"
#include "platform/service/ServiceLauncher.h"
#include "platform/system/AppPaths.h"
#include "platform/system/UserDefaults.h"

#include "WindowParts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <functional>
#include <memory>

// The real application on a data folder of its own: the accounts, the remembered session and the
// database all live there.
class AppOnTemporaryData : public ::testing::Test {
 protected:
  void SetUp() override {
    Appearance::apply(*qApp);
    previousDataFolder_ = qgetenv("NIVORA_DATA_DIR");
    qputenv("NIVORA_DATA_DIR", dataDir_.path().toUtf8());
    defaults_ = std::make_unique<UserDefaults>(dataDir_.filePath("settings.ini"));
  }
  void TearDown() override { qputenv("NIVORA_DATA_DIR", previousDataFolder_); }

  // The options launch() gives: this fixture's resources and way of quitting, no service.
  AppDelegate::Options options() const {
    AppDelegate::Options options{"/root", resourceFolder_};
    options.terminate = terminate_;
    return options;
  }
#ifdef NIVORA_SERVICE_PROGRAM
  // The same with the transcription service program started as the application starts it.
  AppDelegate::Options optionsWithService() const {
    AppDelegate::Options withService = options();
    withService.makeServiceLauncher = [](const QString& dataFolder, const QString& projectId) {
      return std::make_unique<service::ServiceLauncher>(
          service::ServiceLauncher::Options{dataFolder, QStringLiteral(NIVORA_SERVICE_PROGRAM), projectId});
    };
    return withService;
  }
#endif

  std::unique_ptr<AppDelegate> launch() { return launch(options()); }
  std::unique_ptr<AppDelegate> launch(AppDelegate::Options options) {
    auto appDelegate = std::make_unique<AppDelegate>(*defaults_, std::move(options));
    appDelegate->applicationWillFinishLaunching();
    appDelegate->applicationDidFinishLaunching();
    appDelegate->mainWindow()->show();
    return appDelegate;
  }

  // Launches, creates an account through the authentication client, signs in and writes the
  // user's record as the sign-up does; returns once the files list shows.
  std::unique_ptr<AppDelegate> launchSignedIn(const clouddb::Value& record) {
    return launchSignedIn(record, options());
  }
  std::unique_ptr<AppDelegate> launchSignedIn(const clouddb::Value& record, AppDelegate::Options options) {
    auto app = launch(std::move(options));
    EXPECT_TRUE(testsupport::waitUntil([&] { return app->state().hasCheckedAuthOnLaunch(); }));
    auth::LocalAuthClient* client = app->authClient();
    bool created = false;
    client->createUser(kEmail, kPassword, [&](const auth::AuthUserPtr& user, const auth::AuthError&) {
      created = user != nullptr;
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return created; }));
    client->signIn(kEmail, kPassword, {});
    EXPECT_TRUE(testsupport::waitUntil([&] { return showsFiles(*app); }));
    if (!app->state().currentUser()) return app;
    bool written = false;
    app->database()->reference("users/" + app->state().currentUser()->uid())
        .setValue(record, [&](const clouddb::Error& error, const clouddb::Reference&) {
          EXPECT_EQ(error.code, clouddb::Error::Code::None) << error.message.toStdString();
          written = true;
        });
    EXPECT_TRUE(testsupport::waitUntil([&] { return written; }));
    return app;
  }

  static clouddb::Value namedRecord() {
    return clouddb::Value(clouddb::Value::Object{{"status", clouddb::Value(10)},
                                                 {"first_name", clouddb::Value("Ann")},
                                                 {"last_name", clouddb::Value("Example")},
                                                 {"email", clouddb::Value("ann@example.com")}});
  }

  static constexpr const char* kEmail = "ann@example.com";
  static constexpr const char* kPassword = "correct horse battery";

  static QToolButton* accountButton(AppDelegate& app) { return part<QToolButton>(*app.mainWindow(), "accountButton"); }

  static bool showsFiles(AppDelegate& app) {
    return app.state().currentMode() == QBViewingModeFiles && app.state().currentUser() != nullptr;
  }

  // The alert of that name once it shows, or none.
  static QMessageBox* visibleAlert(AppDelegate& app, const char* name, int timeoutMs = 5000) {
    QMessageBox* box = nullptr;
    testsupport::waitUntil([&] {
      box = app.mainWindow()->findChild<QMessageBox*>(name);
      return box && box->isVisible();
    }, timeoutMs);
    return box && box->isVisible() ? box : nullptr;
  }

  QTemporaryDir dataDir_;
  QByteArray previousDataFolder_;
  // How launched applications end the process once quitting is agreed (by default they leave the
  // event loop).
  std::function<void()> terminate_;
  // Where launched applications read their shipped settings.
  QString resourceFolder_ = AppPaths::resourceFolder();
  std::unique_ptr<UserDefaults> defaults_;
};
