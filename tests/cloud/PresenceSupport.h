/*
 * Drives the real cloud controller against a store that several computers can share, so tests can
 * watch who gets to edit a file. Constructing a computer signs it in, points its state at the
 * store's nodes and starts observing the connection; a test then waits for the connection before
 * opening a file. The controller's decisions land in the state's flags, and its calls to the
 * window pile up in the recording host, where tests read them back.
 */
#pragma once

// One computer of the user u1 for presence tests: its own database client on a shared store, its
// state, its cloud controller and a window stand-in that records what presence shows.

#include "state/AppState.h"
#include "cloud/CloudController.h"
#include "cloud/DatabaseReference.h"
#include "cloud/PresenceHost.h"
#include "model/QBFile.h"
#include "platform/auth/AuthClient.h"
#include "platform/clouddb/Database.h"
#include "platform/system/MainQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace presencetest {

struct RecordingPresenceHost : PresenceHost {
  struct Shown {
    bool buttonShown = false;
    bool captionSettingsEnabled = false;
    bool refreshEditingButtons = false;
  };
  struct Alert {
    QString message;
    QString informative;
    // Kept rather than run, so a test can check that the viewer still only views while the alert
    // is up, then call it to confirm.
    std::function<void()> ok;
  };

  void connectionStatusChanged() override { ++connectionChanges; }
  void viewingOnlyStatusShown(bool buttonShown, bool captionSettingsEnabled, bool refreshEditingButtons) override {
    shown.push_back({buttonShown, captionSettingsEnabled, refreshEditingButtons});
  }
  bool viewingOnlyPopoverShown() const override { return popoverShown; }
  void showViewingOnlyPopover(const QString& text, int wrapWidth) override {
    // The controller reads this flag back through viewingOnlyPopoverShown, so a second press
    // closes the popover: two presses leave popoversOpened at 1.
    popoverShown = true;
    popoverText = text;
    popoverWidth = wrapWidth;
    ++popoversOpened;
  }
  void closeViewingOnlyPopover() override { popoverShown = false; }
  void showFileAccessChangedAlert(const QString& message, const QString& informative, std::function<void()> ok) override {
    alerts.push_back({message, informative, std::move(ok)});
  }
  void reloadFile(const QBFilePtr& file) override { reloads.push_back(file); }

  int connectionChanges = 0;
  std::vector<Shown> shown;
  bool popoverShown = false;
  QString popoverText;
  int popoverWidth = 0;
  int popoversOpened = 0;
  std::vector<Alert> alerts;
  std::vector<QBFilePtr> reloads;
};

struct Computer {
  Computer(std::shared_ptr<clouddb::Store> store, const QString& systemId)
      : db(std::make_unique<clouddb::Database>(std::move(store), QStringLiteral("presence-") + systemId)) {
    db->setPrincipal(clouddb::Principal::user(QStringLiteral("u1")));
    ad.setFbRef(db->rootReference());
    ad.setFilesMetadataRef(ad.fbRef().child(QStringLiteral("files")));
    ad.setUsersOnlineMetadataRef(ad.fbRef().child(QStringLiteral("users_online")));
    ad.setFilesOpenMirrorMetadataRef(ad.fbRef().child(QStringLiteral("files_open_mirror")));
    ad.setSystemID(systemId);
    ad.setAppVersionString(QStringLiteral("9.9.9"));
    ad.setCurrentUser(std::make_shared<auth::AuthUser>(QStringLiteral("u1"), QStringLiteral("u1@example.com"),
                                                       QStringList{QStringLiteral("password")}));
    ad.setCurrentMode(QBViewingModeTranscript);
    // The host and the references above must be in place before observing starts, since connection
    // events use them.
    cloud.setHost(&host);
    cloud.setupConnectionObserver();
  }

  // Opens `uuid` as a switch does: the flags of the file left reset, the new file's presence
  // written while connected and the viewing-only state recomputed.
  void openFile(const QString& uuid) {
    file = std::make_shared<QBFile>();
    file->setUuid(uuid);
    ad.setHasFullAccess(false);
    // Cleared so that a test waiting for the first access decision cannot be satisfied by the
    // previous file's.
    ad.setHasSetInitialFileAccess(false);
    ad.setOtherSystemHeldFileAccess(false);
    ad.setCurrentFile(file);
    if (ad.isConnected()) cloud.currentFileUserOnlineAdd();
    cloud.updateViewingOnlyStatus();
  }

  std::unique_ptr<clouddb::Database> db;
  AppState ad;
  RecordingPresenceHost host;
  // Declared after the state and the host it points to, so it is destroyed before them.
  CloudController cloud{ad};
  QBFilePtr file;
};

}  // namespace presencetest
