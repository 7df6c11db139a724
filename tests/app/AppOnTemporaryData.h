#pragma once

#include "app/AppDelegate.h"
#include "app/Appearance.h"
#include "app/MainWindow.h"
#include "platform/system/AppPaths.h"
#include "platform/system/UserDefaults.h"

#include "WindowParts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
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
  std::unique_ptr<UserDefaults> defaults_;
};
