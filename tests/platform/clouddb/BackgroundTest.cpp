#include "platform/clouddb/Background.h"
#include "platform/system/OwnedThread.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using clouddb::Background;
using testsupport::waitUntil;

namespace {

bool backgroundRunning() { return runningOwnedThreads().contains(QStringLiteral("database background")); }

// The shared background thread runs the tasks in the order they were given and ends once none is
// left, so a program whose writes are done has no thread of it; the next task starts it again.
TEST(Background, RunsTasksInOrderAndEndsWhenIdle) {
  std::mutex mutex;
  std::vector<int> ran;
  const auto task = [&](int i) {
    return [&, i] {
      std::lock_guard lock(mutex);
      ran.push_back(i);
    };
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (int i = 0; i < 50; ++i) Background::post(task(round * 50 + i));
    Background::wait();
    EXPECT_TRUE(waitUntil([] { return !backgroundRunning(); })) << runningOwnedThreads().join(u", ").toStdString();
  }
  std::vector<int> expected(100);
  for (int i = 0; i < 100; ++i) expected[size_t(i)] = i;
  std::lock_guard lock(mutex);
  EXPECT_EQ(ran, expected);
}

}  // namespace
