#include "platform/system/MainQueue.h"
#include "platform/system/OwnedThread.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// A body that runs until told to end.
struct Gate {
  std::mutex lock;
  std::condition_variable wake;
  bool open = false;

  void wait() {
    std::unique_lock guard(lock);
    wake.wait(guard, [&] { return open; });
  }
  void release() {
    std::lock_guard guard(lock);
    open = true;
    wake.notify_all();
  }
};

TEST(OwnedThread, IsListedWhileItsBodyRunsAndEndsBeforeItsHolderLetsGo) {
  Gate first;
  Gate second;
  std::atomic<int> ended{0};
  {
    OwnedThread a(QStringLiteral("test worker"), [&] {
      first.wait();
      ++ended;
    });
    OwnedThread b(QStringLiteral("test worker"), [&] {
      second.wait();
      ++ended;
    });
    EXPECT_EQ(runningOwnedThreads(), (QStringList{"test worker", "test worker"}));
    EXPECT_FALSE(waitForOwnedThreadsToEnd(std::chrono::milliseconds(0)));
    first.release();
    a.join();
    EXPECT_EQ(ended.load(), 1);
    EXPECT_EQ(runningOwnedThreads(), QStringList{"test worker"});
    // Taking another thread joins the one held before.
    second.release();
    a = std::move(b);
    EXPECT_FALSE(b.joinable());
  }
  EXPECT_EQ(ended.load(), 2);
  EXPECT_EQ(runningOwnedThreads(), QStringList());
  EXPECT_TRUE(waitForOwnedThreadsToEnd(std::chrono::milliseconds(0)));
}

// A block posted from another thread with a guard taken on the main thread runs only while the
// guarded object lives, also when the object is destroyed after the post.
TEST(MainQueueGuard, BlocksPostedFromAnotherThreadRunOnlyWhileTheGuardedObjectLives) {
  struct Case {
    const char* name;
    bool destroyBeforePost;
    bool destroyAfterPost;
    bool runs;
  } cases[] = {
      {"alive", false, false, true},
      {"destroyed before the post", true, false, false},
      {"destroyed before the block's turn", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto receiver = std::make_unique<QObject>();
    const QPointer<QObject> guard(receiver.get());
    if (c.destroyBeforePost) receiver.reset();
    bool ran = false;
    OwnedThread poster(QStringLiteral("test poster"), [&] { MainQueue::post(guard, [&] { ran = true; }); });
    poster.join();
    if (c.destroyAfterPost) receiver.reset();
    bool barrier = false;
    MainQueue::post([&] { barrier = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return barrier; }));
    EXPECT_EQ(ran, c.runs);
  }
}

}  // namespace
