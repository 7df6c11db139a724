/*
 * Runs each client's cache saves on a worker thread fed by a single waiting slot. A save fills the
 * slot; the worker empties it, writes through its own cache connection and queues the result, and
 * a block posted to the main queue hands that result to its callback. One mutex per state guards
 * the slot, the flags and the queued results. A registry of live states lets a caller wait for all
 * clients that write to one folder.
 */
#include "SyncedSaves.h"

#include "Background.h"
#include "platform/system/MainQueue.h"
#include "platform/system/OwnedThread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace clouddb {

namespace {

std::mutex hookMutex;
std::function<void()> startHook;

// Copies the hook under the lock and calls it after releasing it, so a hook that holds a save up
// does not block setStartHook.
void runStartHook() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(hookMutex);
    hook = startHook;
  }
  if (hook) hook();
}

}  // namespace

struct SyncedSaves::State {
  QString folder;
  std::mutex mutex;
  std::condition_variable cv;
  struct Waiting {
    Request request;
    std::function<void(Result)> done;
  };
  std::optional<Waiting> waiting;  // the next save (a newer one replaces it)
  bool running = false;
  bool stop = false;
  // Saves that ended, in order, for the main thread.
  std::deque<std::pair<std::function<void(Result)>, Result>> ended;
  OwnedThread thread;

  // The worker empties the slot and sets `running` under one lock, so a save it has taken never
  // looks idle.
  bool idle() const { return !waiting && !running; }

  void run() {
    std::unique_ptr<LocalCache> cache;  // this thread's own connection, opened at the first save
    for (;;) {
      Waiting next;
      {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [this] { return stop || waiting; });
        if (stop) return;
        next = std::move(*waiting);
        // A moved-from optional still holds a value: without the reset the loop would take an
        // emptied save next.
        waiting.reset();
        running = true;
      }
      runStartHook();
      if (!cache) cache = std::make_unique<LocalCache>(folder);
      Result result = cache->isOpen() ? cache->saveSynced(next.request.nodes, next.request.inUse, next.request.limitBytes)
                                      : std::nullopt;
      next.request = Request();  // the nodes are freed here, off the main thread
      {
        std::lock_guard<std::mutex> lock(mutex);
        // Queued under the same lock that clears `running`, so whoever sees the state idle also
        // finds this result in `ended`. flush relies on that.
        ended.emplace_back(std::move(next.done), std::move(result));
        running = false;
      }
      cv.notify_all();
      // Weak, so a delivery still queued when the client is gone does nothing and its callback is
      // dropped.
      std::weak_ptr<State> self = weakSelf;
      MainQueue::post([self] {
        if (auto state = self.lock()) state->deliver();
      });
    }
  }

  void deliver() {
    std::deque<std::pair<std::function<void(Result)>, Result>> ready;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Swapped out so that the callbacks run without the lock; one of them may call save, which
      // takes it.
      ready.swap(ended);
    }
    for (auto& [done, result] : ready) {
      if (done) done(std::move(result));
    }
  }

  void wait() {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [this] { return idle(); });
  }

  std::weak_ptr<State> weakSelf;
};

namespace {

// Every live client's saves, so that a read of one cache folder can wait for them.
std::mutex registryMutex;
std::set<std::shared_ptr<SyncedSaves::State>>& registry() {
  static std::set<std::shared_ptr<SyncedSaves::State>> states;
  return states;
}

}  // namespace

SyncedSaves::SyncedSaves(QString folder) : state_(std::make_shared<State>()) {
  state_->folder = std::move(folder);
  // Set before the thread starts, because run reads it without a lock.
  state_->weakSelf = state_;
  // The thread gets a raw pointer, which stays good because the destructor joins it before letting
  // go of the state.
  state_->thread = OwnedThread(QStringLiteral("cache saves"), [state = state_.get()] { state->run(); });
  std::lock_guard<std::mutex> lock(registryMutex);
  registry().insert(state_);
}

SyncedSaves::~SyncedSaves() {
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    registry().erase(state_);
  }
  std::optional<State::Waiting> dropped;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    dropped = std::move(state_->waiting);
    state_->waiting.reset();
    state_->stop = true;
  }
  state_->cv.notify_all();
  state_->thread.join();
  if (dropped) Background::post([dropped = std::move(dropped)] {});
}

void SyncedSaves::save(Request request, std::function<void(Result)> done) {
  std::optional<State::Waiting> replaced;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    replaced = std::move(state_->waiting);
    state_->waiting = State::Waiting{std::move(request), std::move(done)};
  }
  state_->cv.notify_all();
  // The replaced save's nodes may be a whole transcript: freed off the main thread.
  if (replaced) Background::post([replaced = std::move(replaced)] {});
}

void SyncedSaves::flush() {
  state_->wait();
  state_->deliver();
}

void SyncedSaves::deliver() { state_->deliver(); }

void SyncedSaves::flushFolder(const QString& folder) {
  std::vector<std::shared_ptr<State>> same;
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    for (const auto& state : registry()) {
      if (state->folder == folder) same.push_back(state);
    }
  }
  // Waits without the registry lock, so clients can come and go meanwhile; the shared pointers
  // keep each state alive. No callbacks run here.
  for (const auto& state : same) state->wait();
}

void SyncedSaves::setStartHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(hookMutex);
  startHook = std::move(hook);
}

}  // namespace clouddb
