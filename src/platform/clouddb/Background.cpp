#include "Background.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace clouddb {

namespace {

class Worker {
 public:
  Worker() : thread_([this] { run(); }) {}
  // At exit: what was given still runs (a task may be freeing memory or finishing a cache save).
  ~Worker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }

  void post(std::function<void()> task) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    cv_.notify_one();
  }

 private:
  void run() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
      task = nullptr;  // what the task held is freed here, not on the thread that gave it
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  bool stop_ = false;
  std::thread thread_;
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
