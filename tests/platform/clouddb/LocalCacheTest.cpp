#include "SqlFaults.h"
#include "platform/clouddb/LocalCache.h"
#include "platform/system/MainQueue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <map>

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
  EXPECT_TRUE(cache.saveSynced({{oldest, text(4000)}}, {oldest}, 1000000).value().empty());
  clock.advance(5);
  EXPECT_TRUE(cache.saveSynced({{oldest, text(4000)}, {newer, text(4000)}}, {newer}, 1000000).value().empty());
  clock.advance(5);
  const auto dropped = cache.saveSynced({{oldest, text(4000)}, {newer, text(4000)}, {observed, text(4000)}}, {observed}, 5000).value();  // about 2000 bytes each
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped.front(), oldest);
  // Even over the limit, observed data and queued writes are kept.
  const auto more = cache.saveSynced({{newer, text(4000)}, {observed, text(4000)}}, {observed, newer}, 100).value();
  EXPECT_TRUE(more.empty());
  EXPECT_EQ(cache.loadSynced().size(), 2u);
  ASSERT_EQ(cache.loadQueue().size(), 1u);
  EXPECT_EQ(cache.loadQueue().front().batch.front().second, Value("queued"));

  LocalCache::removeFolder(folder);
  EXPECT_FALSE(QDir(folder).exists());
}

std::map<QString, Value> syncedData(LocalCache& cache) {
  std::map<QString, Value> out;
  for (const auto& node : cache.loadSynced()) out.emplace(pathText(node.path), node.value);
  return out;
}

// A save that fails at any step changes nothing: neither the nodes written before the failure nor
// the removal of nodes no longer held reach the cache, and the save can be made again later.
TEST(ClouddbLocalCache, AFailedSaveOfSyncedDataLeavesTheCacheAsItWas) {
  const Path a{"transcripts", "a"};
  const Path b{"transcripts", "b"};
  struct Case {
    const char* name;
    const char* operation;
    QByteArray when;
    std::vector<LocalCache::SyncedNode> save;
  };
  const std::vector<Case> cases{
      {"a later node cannot be written", "INSERT", "NEW.path = 'transcripts/b'", {{a, Value("a2")}, {b, Value("b2")}}},
      {"a node no longer held cannot be removed", "DELETE", QByteArray(), {{a, Value("a2")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString folder = dir.path() + "/cache";
    LocalCache cache(folder);
    ASSERT_TRUE(cache.saveSynced({{a, Value("a1")}, {b, Value("b1")}}, {a, b}, 1000000).has_value());
    const auto before = syncedData(cache);
    SqlFaults file(folder + "/cache.sqlite");
    ASSERT_TRUE(file.failEvery(c.operation, "synced", c.when));
    EXPECT_FALSE(cache.saveSynced(c.save, {a}, 1000000).has_value());
    EXPECT_EQ(syncedData(cache), before);
    ASSERT_TRUE(file.heal(c.operation, "synced"));
    ASSERT_TRUE(cache.saveSynced(c.save, {a}, 1000000).has_value());
    EXPECT_EQ(syncedData(cache).at("transcripts/a"), Value("a2"));
  }
}

}  // namespace
