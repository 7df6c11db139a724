#include "OwnedThread.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>

namespace {

// Counts of running bodies by name. Made on first use and never destroyed, so that a thread still
// ending while the program's statics are destroyed finds it whole.
struct Registry {
  std::mutex lock;
  std::condition_variable changed;
  std::map<QString, int> running;
};

Registry& registry() {
  static Registry* instance = new Registry;
  return *instance;
}

void noteStarted(const QString& name) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  ++r.running[name];
}

void noteEnded(const QString& name) {
  Registry& r = registry();
  {
    std::lock_guard guard(r.lock);
    auto it = r.running.find(name);
    if (it != r.running.end() && --it->second <= 0) r.running.erase(it);
  }
  r.changed.notify_all();
}

}  // namespace

OwnedThread::OwnedThread(QString name, std::function<void()> body) {
  // Listed from the start, so that a thread not yet scheduled counts as running too.
  noteStarted(name);
  try {
    thread_ = std::thread([name, body = std::move(body)] {
      // Ends the listing however the body ends.
      struct Ended {
        const QString& name;
        ~Ended() { noteEnded(name); }
      } ended{name};
      body();
    });
  } catch (...) {
    noteEnded(name);
    throw;
  }
}

OwnedThread::~OwnedThread() { join(); }

OwnedThread::OwnedThread(OwnedThread&& other) noexcept : thread_(std::move(other.thread_)) {}

OwnedThread& OwnedThread::operator=(OwnedThread&& other) noexcept {
  if (this != &other) {
    join();
    thread_ = std::move(other.thread_);
  }
  return *this;
}

void OwnedThread::join() {
  if (!thread_.joinable() || isCurrentThread()) return;
  thread_.join();
}

QStringList runningOwnedThreads() {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  QStringList names;
  for (const auto& [name, count] : r.running) {
    for (int i = 0; i < count; ++i) names << name;
  }
  return names;
}

bool waitForOwnedThreadsToEnd(std::chrono::milliseconds bound) {
  Registry& r = registry();
  std::unique_lock guard(r.lock);
  return r.changed.wait_for(guard, bound, [&] { return r.running.empty(); });
}
