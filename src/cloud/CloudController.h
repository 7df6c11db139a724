#pragma once

#include <QObject>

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

  // The synced-transcript cache, made with the controller.
  SyncedTranscripts& syncedTranscripts() { return *syncedTranscripts_; }

 signals:
  void viewingOnlyStatusChanged(bool isViewingOnly);
  // The pending files view tells the user when transcription is not available.
  void refreshPendingViewRequested();

 private:
  AppState& ad_;
  std::unique_ptr<SyncedTranscripts> syncedTranscripts_;
};
