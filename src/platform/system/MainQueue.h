#pragma once

#include <QObject>
#include <QPointer>
#include <QtGlobal>
#include <functional>
#include <memory>

class VirtualClock;

// Work for the main thread: run on the next turn of the event loop, or after a delay.
// Each call returns a token; cancelling it before the block runs means it never runs.
// Delays and the time of day both come from one clock: real time, or a test's `VirtualClock`.
class MainQueue {
 public:
  class Token {
   public:
    Token() = default;
    void cancel() const;
    bool isCancelled() const;
    bool isPending() const;  // scheduled, not yet run and not cancelled

   private:
    friend class MainQueue;
    friend class VirtualClock;
    struct State {
      bool cancelled = false;
      bool done = false;
    };
    std::shared_ptr<State> state_;
  };

  // Runs `block` on the main thread's next event-loop turn. Safe to call from any thread.
  static Token post(std::function<void()> block);
  // Runs `block` on the main thread after `milliseconds`.
  static Token after(int milliseconds, std::function<void()> block);
  // As above, but nothing runs if `context` has been destroyed in the meantime. Call it on the
  // context's own thread, or where the context surely lives: on another thread, use the overload
  // below with a guard taken where the context was known to live.
  static Token post(QObject* context, std::function<void()> block);
  // Nothing runs unless the object `context` guarded is still there when the block's turn comes
  // (a guard that is already null runs nothing). Safe from any thread.
  static Token post(const QPointer<QObject>& context, std::function<void()> block);
  static Token after(int milliseconds, QObject* context, std::function<void()> block);
  static Token afterSeconds(double seconds, std::function<void()> block);

  static bool isMainThread();

  // The time of day in milliseconds since the epoch. Anything that decides by the time of day (an
  // expiry, a lock-out) reads it here, so a test moves it with the same clock as the delays.
  static qint64 now();

 private:
  friend class VirtualClock;
  static Token postGuarded(QPointer<QObject> guard, bool hasContext, std::function<void()> block);
};

// The main queue's clock for tests. While one exists, blocks given to `MainQueue::after` wait for
// it instead of for real time and `MainQueue::now()` reads it; nothing runs until the test calls
// `advance`, which moves the time forward and runs the blocks that fall due in the order of their
// due times (blocks due at the same time in the order they were scheduled). Work posted to the
// main thread runs before each delayed block, so a block posted by an earlier one runs before a
// later one, as in real time. Blocks still waiting when the clock is destroyed never run.
//
// Make one at a time, on the main thread. `MainQueue::after` may be called from any thread while
// it exists; the delay then counts from the moment of the call.
class VirtualClock {
 public:
  // Starts at `startMs` since the epoch; by default at the real time of day when it is made.
  VirtualClock();
  explicit VirtualClock(qint64 startMs);
  ~VirtualClock();
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  qint64 now() const;
  // Moves the time forward by `milliseconds` (0 runs what is due now and the posted work).
  void advance(qint64 milliseconds);
  // Moves to the next delayed block's due time and runs what is due then; false if none waits.
  bool advanceToNext();
  // Delayed blocks waiting, cancelled ones not counted.
  int pendingCount() const;
  // Milliseconds until the next waiting block is due, or -1 if none waits.
  qint64 nextDueIn() const;
  // From now on property animations run on this clock too: they move only when it advances. Until
  // the clock is destroyed.
  void driveAnimations();

  static VirtualClock* current();

 private:
  friend class MainQueue;
  struct Impl;
  void schedule(qint64 milliseconds, std::shared_ptr<MainQueue::Token::State> state, std::function<void()> run);
  void tickAnimations();
  std::unique_ptr<Impl> d_;
};
