#include "MainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <cmath>

void MainQueue::Token::cancel() const {
  if (state_) state_->cancelled = true;
}

bool MainQueue::Token::isCancelled() const { return state_ && state_->cancelled; }

bool MainQueue::Token::isPending() const { return state_ && !state_->cancelled && !state_->done; }

namespace {

QObject* mainContext() {
  return QCoreApplication::instance();
}

}  // namespace

MainQueue::Token MainQueue::post(std::function<void()> block) { return post(nullptr, std::move(block)); }

MainQueue::Token MainQueue::after(int milliseconds, std::function<void()> block) {
  return after(milliseconds, nullptr, std::move(block));
}

MainQueue::Token MainQueue::afterSeconds(double seconds, std::function<void()> block) {
  const double ms = std::max(0.0, std::round(seconds * 1000.0));
  return after(static_cast<int>(std::min(ms, 2147483647.0)), std::move(block));
}

MainQueue::Token MainQueue::post(QObject* context, std::function<void()> block) {
  Token token;
  token.state_ = std::make_shared<Token::State>();
  auto state = token.state_;
  const bool hasContext = context != nullptr;
  QPointer<QObject> guard(context);
  QObject* target = mainContext();
  if (!target) return token;
  QMetaObject::invokeMethod(
      target,
      [state, guard, hasContext, block = std::move(block)]() {
        if (state->cancelled || (hasContext && guard.isNull())) return;
        state->done = true;
        block();
      },
      Qt::QueuedConnection);
  return token;
}

MainQueue::Token MainQueue::after(int milliseconds, QObject* context, std::function<void()> block) {
  Token token;
  token.state_ = std::make_shared<Token::State>();
  auto state = token.state_;
  const bool hasContext = context != nullptr;
  QPointer<QObject> guard(context);
  auto run = [state, guard, hasContext, block = std::move(block)]() {
    if (state->cancelled || (hasContext && guard.isNull())) return;
    state->done = true;
    block();
  };
  QObject* target = mainContext();
  if (!target) return token;
  if (QThread::currentThread() == target->thread()) {
    QTimer::singleShot(std::max(0, milliseconds), Qt::PreciseTimer, target, std::move(run));
  } else {
    // Timers belong to a thread: start this one from the main thread.
    QMetaObject::invokeMethod(
        target,
        [target, milliseconds, run = std::move(run)]() mutable {
          QTimer::singleShot(std::max(0, milliseconds), Qt::PreciseTimer, target, std::move(run));
        },
        Qt::QueuedConnection);
  }
  return token;
}

bool MainQueue::isMainThread() {
  QObject* target = mainContext();
  return target && QThread::currentThread() == target->thread();
}
