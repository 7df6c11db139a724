#include "Background.h"

#include "platform/system/OwnedThread.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace clouddb {

namespace {

// The thread runs while there are tasks and ends when it finds none, so that a program whose
// writes are done has no thread of it left; the next task starts a new one.
class Worker {
 public:
  // At exit: what was given still runs (a task may be freeing memory or finishing a cache save).
  ~Worker() {
    OwnedThread last;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      last = std::move(thread_);
    }
    last.join();
  }

  void post(std::function<void()> task) {
    OwnedThread ended;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
      if (running_) return;
      // The previous thread has found the queue empty and is returning: joined below, outside
      // the lock.
      ended = std::move(thread_);
      running_ = true;
      thread_ = OwnedThread(QStringLiteral("database background"), [this] { run(); });
    }
  }

 private:
  void run() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (tasks_.empty()) {
          running_ = false;
          return;
        }
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
      task = nullptr;  // what the task held is freed here, not on the thread that gave it
    }
  }

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool running_ = false;
  OwnedThread thread_;
};

}  // namespace

namespace {

Worker& worker() {
  static Worker w;
  return w;
}

}  // namespace

void Background::post(std::function<void()> task) { worker().post(std::move(task)); }

void Background::wait() {
  std::mutex mutex;
  std::condition_variable cv;
  bool ran = false;
  worker().post([&] {
    std::lock_guard<std::mutex> lock(mutex);
    ran = true;
    cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(mutex);
  cv.wait(lock, [&] { return ran; });
}

}  // namespace clouddb
