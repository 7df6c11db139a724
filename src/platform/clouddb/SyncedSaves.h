#pragma once

#include "LocalCache.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace clouddb {

// The saves of one client's synced data, on a thread of their own with their own connection to
// the cache file, so that no call into the client waits while thousands of nodes are encoded and
// written. Each save holds every synced node: a save still waiting for its turn is replaced by a
// newer one (the latest wins), and saves run one at a time in the order given. The nodes a save
// holds stay alive until it is done, and are freed on the save thread.
class SyncedSaves {
 public:
  explicit SyncedSaves(QString folder);
  // Drops a save still waiting, lets the running one end, and stops the thread.
  ~SyncedSaves();
  SyncedSaves(const SyncedSaves&) = delete;
  SyncedSaves& operator=(const SyncedSaves&) = delete;

  struct Request {
    std::vector<LocalCache::SyncedNode> nodes;
    std::vector<Path> inUse;
    qint64 limitBytes = 0;
  };
  // What the cache dropped to stay within its size, or nothing when the save failed.
  using Result = std::optional<std::vector<Path>>;
  // `done` runs on the main thread once the save ended: on a later turn of the event loop, or
  // within `flush`. A save replaced before it started never calls its `done`.
  void save(Request request, std::function<void(Result)> done);
  // Waits until every save given has ended, then runs their `done` blocks. Main thread.
  void flush();
  // Runs the `done` blocks of the saves that ended so far. Main thread.
  void deliver();
  // Waits for the saves of every client whose cache is in `folder`, so that a read of that cache
  // sees the last of them.
  static void flushFolder(const QString& folder);

  // Called on the save thread as each save starts, before anything is encoded or written: tests
  // and benchmarks hold a save there to make calls while it runs. Empty for none.
  static void setStartHook(std::function<void()> hook);

  struct State;  // shared with the save thread, which may outlive a posted delivery

 private:
  std::shared_ptr<State> state_;
};

}  // namespace clouddb
