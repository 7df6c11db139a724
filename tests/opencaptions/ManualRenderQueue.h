#pragma once

// A render queue for the live layer that runs only when the test says so, on the test's thread.
#include <QCoreApplication>

#include <deque>
#include <functional>

#include "opencaptions/QBOpenCaptionMetalLayer.h"

class ManualRenderQueue {
 public:
  QBOpenCaptionRenderQueue queue() {
    return [this](std::function<void()> task) { tasks_.push_back(std::move(task)); };
  }
  // Runs the queued work, then the results it posted to the main thread.
  void run() {
    while (!tasks_.empty()) {
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      task();
    }
    QCoreApplication::sendPostedEvents();
  }
  size_t size() const { return tasks_.size(); }
  bool empty() const { return tasks_.empty(); }

 private:
  std::deque<std::function<void()>> tasks_;
};
