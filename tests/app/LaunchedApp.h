#pragma once

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "platform/system/AppPaths.h"

#include <memory>

// The real application after its launch, on `defaults`, with its window shown: what the wiring
// tests start from (after the first sign-in report, which they wait for).
inline std::unique_ptr<AppDelegate> launchApplication(UserDefaults& defaults) {
  AppDelegate::Options options{QStringLiteral("/root"), AppPaths::resourceFolder()};
  // The wiring tests make and try many accounts: their passwords are hashed at the lowest cost.
  options.passwordHashCost = auth::crypto::PasswordHashCost::lowest();
  auto app = std::make_unique<AppDelegate>(defaults, std::move(options));
  app->applicationWillFinishLaunching();
  app->applicationDidFinishLaunching();
  app->mainWindow()->show();
  return app;
}
