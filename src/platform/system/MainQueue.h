#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

// Work for the main thread: run on the next turn of the event loop, or after a delay.
// Each call returns a token; cancelling it before the block runs means it never runs.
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
  // As above, but nothing runs if `context` has been destroyed in the meantime.
  static Token post(QObject* context, std::function<void()> block);
  static Token after(int milliseconds, QObject* context, std::function<void()> block);
  static Token afterSeconds(double seconds, std::function<void()> block);

  static bool isMainThread();
};
