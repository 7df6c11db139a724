#pragma once

#include "platform/clouddb/Database.h"

#include <QObject>

#include <functional>
#include <memory>

class AppState;
class PresenceHost;
class SyncedTranscripts;

// The file library's side of the launch: the database connection state, the service status,
// presence-derived access and the synced-transcript eviction.
//
// Presence: each computer writes an entry for the signed-in user and one for the open file (with
// its mirror), each removed by the database when the connection drops. Of the user's entries under
// a file, the one whose key sorts first (the oldest) belongs to the computer that edits it; the
// others view it only, and so does a computer without a connection.
class CloudController : public QObject {
  Q_OBJECT

 public:
  // The texts presence shows.
  static constexpr const char* kNoConnectionText =
      "No internet connection was found.\nTranscripts and captions can be viewed but not edited.";
  static constexpr const char* kAnotherUserText =
      "Another user is editing this file.\nTranscripts and captions can be viewed but not edited.";
  static constexpr const char* kAccessChangedMessage = "File access has changed";
  static constexpr const char* kAccessChangedInformative = "After reloading you will be able to edit this file.";
  static constexpr int kViewingOnlyPopoverWidth = 300;
  // The delay before the open file's entry is written again after a reconnection, and before a
  // termination goes on while offline (so the client can still try to send the removal).
  static constexpr int kReconnectFileEntryDelayMs = 1000;
  static constexpr int kOfflineTerminationDelayMs = 1000;

  explicit CloudController(AppState& ad, QObject* parent = nullptr);
  ~CloudController() override;

  // The window and neighbours presence reports to; none leaves those calls undone.
  void setHost(PresenceHost* host) { host_ = host; }

  // Follows `.info/connected`, once per run: a connection writes the user's entry and, a second
  // later, the open file's; a loss forgets them (the database removes them) and the access
  // observer.
  void setupConnectionObserver();
  // Follows the root `status` node: "normal" 1, "delayed" 0, "unavailable" -1 in
  // externalServiceStatus; any other value leaves it. Each value asks for the pending view's refresh.
  void setupStatusObserver();
  // Decides isViewingOnly from the mode, the connection and the open file's access, and shows it.
  void updateViewingOnlyStatus();
  // The viewing-only button: opens the explanation popover, or closes it when it shows.
  void viewingOnlyPressed();
  // The popover's text for the present state.
  QString viewingOnlyText() const;
  // Stops keeping synced the transcripts whose time is up; runs every 120 seconds.
  void evictExpiredSyncedTranscripts();

  // The user's presence entry, "Linux App (<version>)" under users_online/<uid>/<system id>.
  void userOnlineAdd();
  // The open file's entry (the system id) with its mirror, and the access observer.
  void currentFileUserOnlineAdd();
  // Stops the access observer and removes the open file's entry and mirror, then runs the block:
  // online once the database has removed them, offline at once (the removals are queued). The
  // file, user and system id are taken now, so a late completion still removes the right nodes.
  void currentFileUserOnlineRemoveWithCallbackBlock(std::function<void()> callbackBlock = {});
  // Removes the user's entry. `done` runs, and with `terminate` the termination is answered, once
  // the removal is through: online when the database confirms it (at once without an entry),
  // offline a second after queuing it.
  void userOnlineRemoveAndTerminateApp(bool terminate, std::function<void()> done = {});

  // The synced-transcript cache, made with the controller.
  SyncedTranscripts& syncedTranscripts() { return *syncedTranscripts_; }

  // The label of the user's presence entry.
  QString userPresenceLabel() const;

 signals:
  void viewingOnlyStatusChanged(bool isViewingOnly);
  // The pending files view tells the user when transcription is not available.
  void refreshPendingViewRequested();
  // The answer to a termination that waited for the presence removal: the application may quit.
  void terminationReply(bool shouldTerminate);

 private:
  void connectionChanged(bool connected);
  void decideFileAccess(const clouddb::Snapshot& snapshot);
  void stopAccessObserver();

  AppState& ad_;
  PresenceHost* host_ = nullptr;
  std::unique_ptr<SyncedTranscripts> syncedTranscripts_;
  // Where the access observer listens (files/<uuid>/users_online/<uid>); its handle is the state's
  // currentFileUsersOnlineHandle.
  clouddb::Reference accessObserverRef_;
};
