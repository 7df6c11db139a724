#pragma once

#include <QObject>

#include <functional>
#include <memory>

class AppState;
class SyncedTranscripts;

// The file library's side of the launch: the database connection state, the service status,
// presence-derived access and the synced-transcript eviction.
class CloudController : public QObject {
  Q_OBJECT

 public:
  explicit CloudController(AppState& ad, QObject* parent = nullptr);
  ~CloudController() override;

  void setupConnectionObserver();
  // Follows the root `status` node: "normal" 1, "delayed" 0, "unavailable" -1 in
  // externalServiceStatus; any other value leaves it. Each value asks for the pending view's refresh.
  void setupStatusObserver();
  // Decides isViewingOnly from the mode, the connection and the open file's access.
  void updateViewingOnlyStatus();
  // Stops keeping synced the transcripts whose time is up; runs every 120 seconds.
  void evictExpiredSyncedTranscripts();

  // Presence: this computer's entry for the signed-in user and the open file's entry with its
  // mirror. Opening a file and signing in and out call them already; until presence is written
  // they add nothing, a removal is through at once (its block runs before the call returns) and a
  // termination waiting for the removal is answered at once.
  void userOnlineAdd();
  void currentFileUserOnlineAdd();
  void currentFileUserOnlineRemoveWithCallbackBlock(std::function<void()> callbackBlock = {});
  void userOnlineRemoveAndTerminateApp(bool terminate);

  // The synced-transcript cache, made with the controller.
  SyncedTranscripts& syncedTranscripts() { return *syncedTranscripts_; }

 signals:
  void viewingOnlyStatusChanged(bool isViewingOnly);
  // The pending files view tells the user when transcription is not available.
  void refreshPendingViewRequested();
  // The answer to a termination that waited for the presence removal: the application may quit.
  void terminationReply(bool shouldTerminate);

 private:
  AppState& ad_;
  std::unique_ptr<SyncedTranscripts> syncedTranscripts_;
};
