#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <thread>

// A thread that belongs to the object holding it. Its owner asks the body to end (a cancel flag,
// a closed socket, a stop request) and then joins it, at the latest in the destructor; it is never
// detached, so nothing it does outlives what it reports to.
//
// While a body runs, its name is listed by `runningOwnedThreads()`: a program checks at its end
// that none is left, and names what is when one is.
class OwnedThread {
 public:
  OwnedThread() = default;
  // Starts `body` on a new thread named `name` (a few words, as a person would read them).
  OwnedThread(QString name, std::function<void()> body);
  // Joins: the owner has asked the body to end before it lets go of the thread.
  ~OwnedThread();
  OwnedThread(OwnedThread&& other) noexcept;
  // Joins the thread this one held before it takes the other's.
  OwnedThread& operator=(OwnedThread&& other) noexcept;
  OwnedThread(const OwnedThread&) = delete;
  OwnedThread& operator=(const OwnedThread&) = delete;

  bool joinable() const { return thread_.joinable(); }
  // Waits for the body to return. Does nothing on the thread itself or when nothing runs.
  void join();
  // Whether the calling thread is this one.
  bool isCurrentThread() const { return thread_.joinable() && thread_.get_id() == std::this_thread::get_id(); }

 private:
  std::thread thread_;
};

// The names of the owned threads whose bodies have not yet returned, one entry per thread, sorted.
QStringList runningOwnedThreads();

// Waits up to `bound` for every owned thread's body to return; true when none is left.
bool waitForOwnedThreadsToEnd(std::chrono::milliseconds bound);
