#pragma once

#include "Tree.h"

#include <QString>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace clouddb {

// The client's own offline cache: its queued writes and the data it keeps synced, in a folder of
// its own (never a store file). Synced data is bounded by a size; queued writes are never dropped.
class LocalCache {
 public:
  explicit LocalCache(const QString& folder);
  ~LocalCache();
  LocalCache(const LocalCache&) = delete;
  LocalCache& operator=(const LocalCache&) = delete;

  bool isOpen() const { return db_ != nullptr; }

  struct QueuedWrite {
    quint64 id = 0;
    WriteBatch batch;
  };
  std::vector<QueuedWrite> loadQueue();
  // Each returns whether it reached the disk; a failure (a full or busy disk) is logged.
  bool saveQueuedWrite(quint64 id, const WriteBatch& batch);
  bool removeQueuedWrite(quint64 id);

  struct SyncedNode {
    Path path;
    Value value;
  };
  std::vector<SyncedNode> loadSynced();
  // Stores the synced nodes (replacing what was there); nodes under `inUse` count as just used.
  // Then drops the least recently used nodes outside `inUse` until the total fits `limitBytes`,
  // and returns the paths it dropped. All of it is one transaction: when any step fails, the
  // cache stays as it was and nothing is returned.
  std::optional<std::vector<Path>> saveSynced(const std::vector<SyncedNode>& nodes, const std::vector<Path>& inUse,
                                              qint64 limitBytes);

  static void removeFolder(const QString& folder);

 private:
  // The statement in `slot`, prepared on first use and reset for the next.
  sqlite3_stmt* prepared(sqlite3_stmt*& slot, const char* sql);
  struct EncodedNode {
    QByteArray path;
    QByteArray data;
    bool used = false;
  };
  bool saveSyncedSteps(const std::vector<EncodedNode>& nodes, const std::vector<Path>& inUse, qint64 limitBytes,
                       std::vector<Path>* dropped);
  void warn(const char* what) const;

  sqlite3* db_ = nullptr;
  // The statements run for every write, kept for the life of the handle.
  sqlite3_stmt* saveQueued_ = nullptr;
  sqlite3_stmt* removeQueued_ = nullptr;
};

}  // namespace clouddb
