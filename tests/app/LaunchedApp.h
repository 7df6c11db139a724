#pragma once

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "platform/system/AppPaths.h"

#include <memory>

// The real application after its launch, on `defaults`, with its window shown: what the wiring
// tests start from (after the first sign-in report, which they wait for).
inline std::unique_ptr<AppDelegate> launchApplication(UserDefaults& defaults) {
  auto app = std::make_unique<AppDelegate>(defaults, AppDelegate::Options{QStringLiteral("/root"),
                                                                          AppPaths::resourceFolder()});
  app->applicationWillFinishLaunching();
  app->applicationDidFinishLaunching();
  app->mainWindow()->show();
  return app;
}
