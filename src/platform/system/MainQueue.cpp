/*
 * Runs blocks on the main thread, on a later turn or after a delay, and lets a test take over the
 * time behind the delays. Each call returns a token that shares a small state with its block; the
 * block reads that state when its turn comes, so cancelling takes nothing out of a queue. While a
 * VirtualClock is installed, delayed blocks wait in its list and now reads its time, whereas
 * posted blocks still go through Qt's event queue. Advancing the clock runs the due blocks one by
 * one on the calling thread, along with the work they post.
 */
#include "MainQueue.h"

#include <QAnimationDriver>
#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

void MainQueue::Token::cancel() const {
  // Only sets a flag: a block that has already started is not interrupted.
  if (state_) state_->cancelled = true;
}

bool MainQueue::Token::isCancelled() const { return state_ && state_->cancelled; }

// done is set just before the block runs, so a block that asks about its own token finds it no
// longer pending.
bool MainQueue::Token::isPending() const { return state_ && !state_->cancelled && !state_->done; }

namespace {

QObject* mainContext() {
  return QCoreApplication::instance();
}

std::atomic<VirtualClock*> installedClock{nullptr};

}  // namespace

MainQueue::Token MainQueue::post(std::function<void()> block) { return post(nullptr, std::move(block)); }

MainQueue::Token MainQueue::after(int milliseconds, std::function<void()> block) {
  return after(milliseconds, nullptr, std::move(block));
}

MainQueue::Token MainQueue::afterSeconds(double seconds, std::function<void()> block) {
  // Rounds to whole milliseconds, so 0.0126 s waits 13 ms, and a negative delay becomes 0. The cap
  // below is the largest int, about 24.8 days; converting a larger double to int would be
  // undefined.
  const double ms = std::max(0.0, std::round(seconds * 1000.0));
  return after(static_cast<int>(std::min(ms, 2147483647.0)), std::move(block));
}

// A null pointer here means the block has no context and runs unguarded. In the QPointer overload
// below, null means the object is already gone and the block is dropped.
MainQueue::Token MainQueue::post(QObject* context, std::function<void()> block) {
  return postGuarded(QPointer<QObject>(context), context != nullptr, std::move(block));
}

MainQueue::Token MainQueue::post(const QPointer<QObject>& context, std::function<void()> block) {
  return postGuarded(context, true, std::move(block));
}

MainQueue::Token MainQueue::postGuarded(QPointer<QObject> guard, bool hasContext, std::function<void()> block) {
  Token token;
  token.state_ = std::make_shared<Token::State>();
  auto state = token.state_;
  if (hasContext && guard.isNull()) return token;
  QObject* target = mainContext();
  if (!target) return token;
  QMetaObject::invokeMethod(
      target,
      [state, guard, hasContext, block = std::move(block)]() {
        // Looked at when the block's turn comes, because the token may be cancelled or the context
        // destroyed after posting.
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
  // Decided when the delay is requested: a block already given to a Qt timer stays with it if a
  // clock is installed later.
  if (VirtualClock* clock = installedClock.load()) {
    clock->schedule(std::max(0, milliseconds), state, std::move(run));
    return token;
  }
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

qint64 MainQueue::now() {
  if (VirtualClock* clock = installedClock.load()) return clock->now();
  return QDateTime::currentMSecsSinceEpoch();
}

// ---- VirtualClock ----

struct VirtualClock::Impl {
  struct Entry {
    qint64 due = 0;
    // Breaks ties, so entries due at the same millisecond run in the order they were scheduled.
    quint64 order = 0;
    std::shared_ptr<MainQueue::Token::State> state;
    std::function<void()> run;
  };
  std::atomic<qint64> now{0};
  mutable std::mutex mutex;
  std::vector<Entry> waiting;  // unsorted; a test holds a handful at a time
  quint64 nextOrder = 0;
  std::unique_ptr<QAnimationDriver> animations;

  // The earliest waiting entry due at or before `limit`, taken out of the list.
  std::optional<Entry> takeDue(qint64 limit) {
    std::lock_guard<std::mutex> lock(mutex);
    auto earliest = waiting.end();
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
      if (it->due > limit) continue;
      // With a limit of 100 and entries due at 120, 50 and 50, the one due at 120 is passed over
      // and the earlier scheduled of the other two is taken.
      if (earliest == waiting.end() || std::tie(it->due, it->order) < std::tie(earliest->due, earliest->order)) earliest = it;
    }
    if (earliest == waiting.end()) return std::nullopt;
    // Moved out under the lock but run by advance after the lock is released, since the block may
    // schedule more and would otherwise deadlock.
    Entry entry = std::move(*earliest);
    waiting.erase(earliest);
    return entry;
  }
};

namespace {

// Animation time is the virtual clock's time since the driver was installed; the clock ticks the
// animations whenever it moves.
class VirtualAnimationDriver final : public QAnimationDriver {
 public:
  explicit VirtualAnimationDriver(const VirtualClock& clock) : clock_(clock), start_(clock.now()) {}
  qint64 elapsed() const override { return clock_.now() - start_; }
  // Qt's animation timer counts from 0 again each time the driver starts (after every pause with
  // no animation running), as the default driver's own clock does; without this an animation
  // started later would take the whole idle time as its first step.
  void start() override {
    start_ = clock_.now();
    QAnimationDriver::start();
  }
  void tick() {
    if (isRunning()) advance();
  }

 private:
  const VirtualClock& clock_;
  qint64 start_;
};

// Work posted to the main thread, and what that work posts in turn, up to a bound so that a block
// that keeps posting itself cannot hold the clock forever.
void runPostedWork() {
  for (int round = 0; round < 16; ++round) QCoreApplication::sendPostedEvents();
}

}  // namespace

VirtualClock::VirtualClock() : VirtualClock(QDateTime::currentMSecsSinceEpoch()) {}

VirtualClock::VirtualClock(qint64 startMs) : d_(std::make_unique<Impl>()) {
  // advance runs blocks on the thread that calls it, and they expect to be on the main one.
  Q_ASSERT(MainQueue::isMainThread());
  d_->now = startMs;
  VirtualClock* expected = nullptr;
  const bool installed = installedClock.compare_exchange_strong(expected, this);
  Q_ASSERT_X(installed, "VirtualClock", "only one virtual clock at a time");
  Q_UNUSED(installed);
}

VirtualClock::~VirtualClock() {
  // Qt must let go of the driver before it is destroyed along with d_.
  if (d_->animations) d_->animations->uninstall();
  VirtualClock* expected = this;
  // Clears the slot only if this clock holds it, so a clock that was not installed leaves the
  // other in place.
  installedClock.compare_exchange_strong(expected, nullptr);
}

VirtualClock* VirtualClock::current() { return installedClock.load(); }

qint64 VirtualClock::now() const { return d_->now.load(); }

void VirtualClock::schedule(qint64 milliseconds, std::shared_ptr<MainQueue::Token::State> state, std::function<void()> run) {
  std::lock_guard<std::mutex> lock(d_->mutex);
  d_->waiting.push_back({d_->now.load() + milliseconds, d_->nextOrder++, std::move(state), std::move(run)});
}

void VirtualClock::advance(qint64 milliseconds) {
  const qint64 target = d_->now.load() + std::max<qint64>(0, milliseconds);
  // Work already posted runs first, so the delays it asks for count from the present time and can
  // fall due within this advance.
  runPostedWork();
  // From 0, advance(250) with an entry due at 100 runs it at 100; if that block asks for another
  // 100 ms, the new entry runs at 200 in the same call, and the clock ends at 250.
  while (auto entry = d_->takeDue(target)) {
    // The clock shows the entry's due time while its block runs, so delays the block asks for are
    // measured from there; max keeps this step from turning time back.
    d_->now = std::max(d_->now.load(), entry->due);
    tickAnimations();
    // Cancelled entries come this way too; their wrapper sees the flag and returns without calling
    // the block.
    entry->run();
    runPostedWork();
  }
  d_->now = target;
  tickAnimations();
  runPostedWork();
}

void VirtualClock::driveAnimations() {
  if (d_->animations) return;
  d_->animations = std::make_unique<VirtualAnimationDriver>(*this);
  d_->animations->install();
}

void VirtualClock::tickAnimations() {
  if (d_->animations) static_cast<VirtualAnimationDriver*>(d_->animations.get())->tick();
}

bool VirtualClock::advanceToNext() {
  const qint64 next = nextDueIn();
  if (next < 0) return false;
  // Runs everything due at that moment, not just one entry; a distance of 0 still runs entries
  // that are already due.
  advance(next);
  return true;
}

int VirtualClock::pendingCount() const {
  std::lock_guard<std::mutex> lock(d_->mutex);
  // Cancelled entries stay in the list until their time comes, so they are left out here and in
  // nextDueIn.
  return static_cast<int>(std::count_if(d_->waiting.begin(), d_->waiting.end(),
                                         [](const Impl::Entry& e) { return !e.state->cancelled; }));
}

qint64 VirtualClock::nextDueIn() const {
  std::lock_guard<std::mutex> lock(d_->mutex);
  qint64 earliest = -1;
  for (const auto& e : d_->waiting) {
    if (e.state->cancelled) continue;
    if (earliest < 0 || e.due < earliest) earliest = e.due;
  }
  // -1 means nothing is waiting, which callers must tell from 0, meaning an entry is due already.
  return earliest < 0 ? -1 : std::max<qint64>(0, earliest - d_->now.load());
}
