#pragma once

#include "cloud/FileLibraryInterfaces.h"
#include "model/QBModelFwd.h"
#include "platform/clouddb/Database.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class AppState;

// The synced-transcript cache: the files whose transcripts/<uuid> node the database client keeps
// current in its local cache. A file stays while it is open, while it is being transcribed, and
// for 900 seconds after its last stamp; a tick every 120 seconds evicts the rest. For a file being
// transcribed the cache also watches its transcript and then its status, so the list shows it as
// transcribed as soon as the service sets status 30. Main thread only.
class SyncedTranscripts : public QObject, public SyncedTranscriptCache {
  Q_OBJECT

 public:
  // How often the cache is checked.
  static constexpr int kEvictionIntervalMs = 120 * 1000;

  explicit SyncedTranscripts(AppState& ad, QObject* parent = nullptr);

  // Eviction times are read on the main queue's clock, so a test moves them with its virtual clock.
  double nowSeconds() const override { return systemNowSeconds(); }

  // Nothing happens for a file already in the cache; its eviction time stays as the caller set it.
  void addFileToSyncedTranscripts(const QBFilePtr& file) override;
  // Nothing happens for a file without a transcript reference.
  void removeFileFromSyncedTranscripts(const QBFilePtr& file);
  // The tick: evicts every file whose time is up, never the open file.
  void evictExpiredSyncedTranscripts();
  void evictAllSyncedTranscripts();

 signals:
  // A listed file became transcribed: its row must be drawn again.
  void fileRowReloadRequested(const QBFilePtr& file);

 private:
  void transcriptChanged(const QBFilePtr& file, const clouddb::Snapshot& snapshot);
  void statusChanged(const QBFilePtr& file, const clouddb::Snapshot& snapshot);
  void stopWatchingStatus(const QString& uuid);

  AppState& ad_;
  // The status watchers started by the transcript watcher, by file uuid.
  QHash<QString, clouddb::Reference> statusWatches_;
};
