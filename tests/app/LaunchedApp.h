#pragma once

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/shell/ViewingModeController.h"
#include "model/QBFile.h"
#include "platform/system/AppPaths.h"
#include "state/AppState.h"
#include "support/TestSupport.h"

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

// A loaded video file (its transcript and shot changes taken as read) opened in the transcript,
// with this computer editing it; returns once the window shows the transcript.
inline QBFilePtr openLoadedVideoInTranscript(AppDelegate& app, const QString& uuid) {
  auto file = std::make_shared<QBFile>();
  file->setUuid(uuid);
  file->setName(uuid + QStringLiteral(".mov"));
  file->setStatus(30);
  file->setFileType(1);
  file->setHasVideo(true);
  file->setHasTranscript(true);
  file->setHasLoadedTranscript(true);
  file->setHasLoadedShotChanges(true);
  app.state().setCurrentFile(file);
  app.state().setHasPreloadedRowsToLastMediaTime(true);
  app.state().setIsConnected(true);
  app.state().setHasFullAccess(true);
  app.viewingModes()->loadFileAttemptTransition();
  testsupport::waitUntil([&] { return app.state().currentMode() == QBViewingModeTranscript; });
  return file;
}
