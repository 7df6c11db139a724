#include "QueueSaves.h"

#include "Background.h"
#include "LocalCache.h"
#include "platform/system/MainQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace clouddb {

struct QueueSaves::State {
  // Its owner closes it only once every step has ended, on the main thread: a cache deleted and
  // made again in the same folder never meets a connection still closing on this thread.
  LocalCache* cache = nullptr;
  std::mutex mutex;
  std::condition_variable cv;
  int running = 0;  // steps given whose work has not ended
  // Steps whose work ended, in order, for the main thread.
  std::deque<std::pair<std::function<void(bool)>, bool>> ended;
  // Main thread only.
  quint64 given = 0;
  quint64 delivered = 0;

  void deliver() {
    // One at a time: an outcome may give another step, whose own outcome waits its turn.
    for (;;) {
      std::pair<std::function<void(bool)>, bool> next;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (ended.empty()) return;
        next = std::move(ended.front());
        ended.pop_front();
      }
      delivered += 1;
      if (next.first) next.first(next.second);
    }
  }

  void wait() {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [this] { return running == 0; });
  }
};

QueueSaves::QueueSaves(LocalCache& cache) : state_(std::make_shared<State>()) { state_->cache = &cache; }

QueueSaves::~QueueSaves() {
  state_->wait();
  // A delivery posted before may still find the state: it then finds nothing to deliver.
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->ended.clear();
}

void QueueSaves::run(std::function<bool(LocalCache&)> step, std::function<void(bool)> then) {
  state_->given += 1;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->running += 1;
  }
  Background::post([state = state_, step = std::move(step), then = std::move(then)]() mutable {
    const bool ok = step ? step(*state->cache) : true;
    step = nullptr;
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->ended.emplace_back(std::move(then), ok);
      state->running -= 1;
    }
    state->cv.notify_all();
    std::weak_ptr<State> weak = state;
    MainQueue::post([weak] {
      if (auto s = weak.lock()) s->deliver();
    });
  });
}

bool QueueSaves::busy() const { return state_->given != state_->delivered; }

void QueueSaves::finish() {
  state_->wait();
  state_->deliver();
}

}  // namespace clouddb
