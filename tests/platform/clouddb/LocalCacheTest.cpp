#include "platform/clouddb/LocalCache.h"
#include "platform/system/MainQueue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace clouddb;

namespace {

Value text(int bytes) { return Value(QString(bytes / 2, 'x')); }

TEST(ClouddbLocalCache, LeastRecentlyUsedUnobservedDataGoesFirstAndQueuedWritesStay) {
  VirtualClock clock;  // the times of last use
  QTemporaryDir dir;
  const QString folder = dir.path() + "/cache";
  LocalCache cache(folder);
  ASSERT_TRUE(cache.isOpen());
  cache.saveQueuedWrite(7, WriteBatch{{Path{"users", "u1", "name"}, Value("queued")}});

  const Path oldest{"transcripts", "old"};
  const Path newer{"transcripts", "newer"};
  const Path observed{"transcripts", "open"};
  // Each node is used (observed) once, in this order; then nothing observes them but the open one.
  EXPECT_TRUE(cache.saveSynced({{oldest, text(4000)}}, {oldest}, 1000000).empty());
  clock.advance(5);
  EXPECT_TRUE(cache.saveSynced({{oldest, text(4000)}, {newer, text(4000)}}, {newer}, 1000000).empty());
  clock.advance(5);
  const auto dropped = cache.saveSynced({{oldest, text(4000)}, {newer, text(4000)}, {observed, text(4000)}}, {observed}, 5000);  // about 2000 bytes each
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped.front(), oldest);
  // Even over the limit, observed data and queued writes are kept.
  const auto more = cache.saveSynced({{newer, text(4000)}, {observed, text(4000)}}, {observed, newer}, 100);
  EXPECT_TRUE(more.empty());
  EXPECT_EQ(cache.loadSynced().size(), 2u);
  ASSERT_EQ(cache.loadQueue().size(), 1u);
  EXPECT_EQ(cache.loadQueue().front().batch.front().second, Value("queued"));

  LocalCache::removeFolder(folder);
  EXPECT_FALSE(QDir(folder).exists());
}

}  // namespace
