/*
 * Tests delayed work without real waiting. While a VirtualClock exists it is the current clock:
 * MainQueue takes its time from it and leaves delayed blocks with it, and advance() moves time
 * forward and runs what falls due. Destroying the clock drops the blocks still waiting and returns
 * MainQueue to real time, so each test keeps its clock in a local scope.
 */
#include "platform/system/MainQueue.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QObject>
#include <QThread>
#include <QVariantAnimation>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Milliseconds since the epoch; a fixed start lets expected times be written as offsets from it.
constexpr qint64 kStart = 1'700'000'000'000;

TEST(VirtualClock, DelayedBlocksRunWhenTheirTimeComesInOrder) {
  VirtualClock clock(kStart);
  EXPECT_EQ(VirtualClock::current(), &clock);
  std::vector<int> order;
  MainQueue::after(30, [&] { order.push_back(30); });
  MainQueue::after(5, [&] { order.push_back(5); });
  MainQueue::after(5, [&] { order.push_back(6); });  // same due time: scheduling order
  MainQueue::afterSeconds(0.01, [&] { order.push_back(10); });
  MainQueue::post([&] { order.push_back(0); });
  // Five blocks were scheduled but four are counted: the posted one has no delay and does not wait
  // on the clock.
  EXPECT_EQ(clock.pendingCount(), 4);
  EXPECT_EQ(clock.nextDueIn(), 5);

  clock.advance(4);
  EXPECT_EQ(order, (std::vector<int>{0}));
  EXPECT_EQ(clock.now(), kStart + 4);
  EXPECT_EQ(MainQueue::now(), kStart + 4);

  clock.advance(1);
  EXPECT_EQ(order, (std::vector<int>{0, 5, 6}));
  // Time is now 4 + 1 + 24 = 29, past the 0.01 s block at 10 and one short of the block at 30.
  clock.advance(24);
  EXPECT_EQ(order, (std::vector<int>{0, 5, 6, 10}));
  EXPECT_EQ(clock.nextDueIn(), 1);
  EXPECT_TRUE(clock.advanceToNext());
  EXPECT_EQ(order, (std::vector<int>{0, 5, 6, 10, 30}));
  EXPECT_EQ(clock.now(), kStart + 30);
  EXPECT_FALSE(clock.advanceToNext());
  // With nothing waiting there is no next time, which is reported as -1.
  EXPECT_EQ(clock.nextDueIn(), -1);
}

TEST(VirtualClock, BlocksScheduledWhileAdvancingKeepTimeOrder) {
  VirtualClock clock(kStart);
  std::vector<std::pair<QString, qint64>> ran;
  auto note = [&](const QString& name) { ran.push_back({name, MainQueue::now() - kStart}); };
  MainQueue::after(5, [&] {
    note("5");
    MainQueue::post([&] { note("posted by 5"); });
    MainQueue::after(10, [&] { note("10 after 5"); });
    MainQueue::after(0, [&] { note("0 after 5"); });
  });
  MainQueue::after(12, [&] { note("12"); });
  // One long step still stops at each due time. The first block sees the time as 5, so its 10 ms
  // delay ends at 15, behind the block at 12, and its posted block runs before its zero delay.
  clock.advance(100);
  const std::vector<std::pair<QString, qint64>> expected{
      {"5", 5}, {"posted by 5", 5}, {"0 after 5", 5}, {"12", 12}, {"10 after 5", 15}};
  EXPECT_EQ(ran, expected);
  EXPECT_EQ(clock.now(), kStart + 100);
}

TEST(VirtualClock, CancelledAndOrphanedBlocksNeverRun) {
  VirtualClock clock(kStart);
  int runs = 0;
  auto cancelled = MainQueue::after(10, [&] { ++runs; });
  auto kept = MainQueue::after(10, [&] { ++runs; });
  {
    QObject gone;
    // Adds 100 rather than 1, so a run of the orphan could not pass for a run of either other
    // block.
    MainQueue::after(10, &gone, [&] { runs += 100; });
  }
  cancelled.cancel();
  EXPECT_EQ(clock.pendingCount(), 2);  // the orphan is only found out when it falls due
  EXPECT_TRUE(kept.isPending());
  clock.advance(10);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(kept.isPending());
  EXPECT_FALSE(cancelled.isPending());
  EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(VirtualClock, DelaysFromOtherThreadsCountFromTheCallAndRunOnTheMainThread) {
  VirtualClock clock(kStart);
  QThread* ranOn = nullptr;
  std::thread worker([&] { MainQueue::after(20, [&] { ranOn = QThread::currentThread(); }); });
  worker.join();
  EXPECT_EQ(clock.pendingCount(), 1);
  // The delay counts from the call, made at the start time, so the block is due at 20: not yet at
  // 19, but one step later.
  clock.advance(19);
  EXPECT_EQ(ranOn, nullptr);
  clock.advance(1);
  EXPECT_EQ(ranOn, QThread::currentThread());
}

TEST(VirtualClock, GoingAwayDropsWaitingBlocksAndGivesBackRealTime) {
  auto ran = std::make_shared<bool>(false);
  {
    VirtualClock clock(kStart);
    MainQueue::after(1, [ran] { *ran = true; });
  }
  EXPECT_EQ(VirtualClock::current(), nullptr);
  // The waiting block held a second reference through its captured copy; a count of 1 shows the
  // block itself was destroyed, not just skipped.
  EXPECT_EQ(ran.use_count(), 1);  // the block went with the clock
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  // Read between two readings of the system clock, so it must lie within them if real time is
  // back.
  const qint64 now = MainQueue::now();
  EXPECT_GE(now, before);
  EXPECT_LE(now, QDateTime::currentMSecsSinceEpoch());
  // Without a start time it starts at the time of day.
  VirtualClock fromToday;
  EXPECT_GE(fromToday.now(), before);
}

TEST(VirtualClock, DrivesPropertyAnimationsWhenAskedTo) {
  VirtualClock clock(kStart);
  clock.driveAnimations();
  QVariantAnimation animation;
  animation.setStartValue(0.0);
  animation.setEndValue(100.0);
  animation.setDuration(200);
  animation.start();
  // Moves no time, so the steps below count from the animation's start: 100 of 200 ms gives about
  // 50, 199 is still running, and 200 ends it at exactly 100.
  clock.advance(0);
  EXPECT_EQ(animation.state(), QAbstractAnimation::Running);
  clock.advance(100);
  EXPECT_NEAR(animation.currentValue().toDouble(), 50.0, 0.5);
  clock.advance(99);
  EXPECT_EQ(animation.state(), QAbstractAnimation::Running);
  clock.advance(1);
  EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
  EXPECT_DOUBLE_EQ(animation.currentValue().toDouble(), 100.0);
}

}  // namespace
