#pragma once

#include <QObject>

class AppState;

// The file library's side of the launch: the database connection state, the service status,
// presence-derived access and the synced-transcript eviction.
class CloudController : public QObject {
  Q_OBJECT

 public:
  explicit CloudController(AppState& ad, QObject* parent = nullptr);

  void setupConnectionObserver();
  void setupStatusObserver();
  // Decides isViewingOnly from the mode, the connection and the open file's access.
  void updateViewingOnlyStatus();
  // Stops keeping synced the transcripts whose time is up; runs every 120 seconds.
  void evictExpiredSyncedTranscripts();

 signals:
  void viewingOnlyStatusChanged(bool isViewingOnly);
  void connectionStateChanged(bool isConnected);

 private:
  AppState& ad_;
};
