#pragma once

#include <functional>
#include <memory>

namespace clouddb {

class LocalCache;

// The saves and removals of one client's queued writes in its local cache, run on the background
// thread (`Background`) so that a write costs the main thread no disk access. Steps run in the
// order given, after everything given to that thread before them (the large writes prepared there
// save their queued copy in the same order), so a process killed at any moment leaves a prefix of
// its writes in the cache. Each step's outcome comes back to the main thread in the same order: on
// a later turn of the event loop, or within `finish`.
class QueueSaves {
 public:
  // `cache` outlives this object; no step touches it once this object is gone.
  explicit QueueSaves(LocalCache& cache);
  // Lets the steps given end; their outcomes are not delivered.
  ~QueueSaves();
  QueueSaves(const QueueSaves&) = delete;
  QueueSaves& operator=(const QueueSaves&) = delete;

  // Runs `step` on the background thread (none: nothing to run, the outcome is true), then `then`
  // with its outcome (whether it reached the disk) on the main thread. Main thread.
  void run(std::function<bool(LocalCache&)> step, std::function<void(bool)> then);
  // Whether a step given has not delivered its outcome yet. Main thread.
  bool busy() const;
  // Waits for every step given and delivers the outcomes not delivered yet. Main thread.
  void finish();

  struct State;  // shared with the steps, which may outlive a posted delivery

 private:
  std::shared_ptr<State> state_;
};

}  // namespace clouddb
