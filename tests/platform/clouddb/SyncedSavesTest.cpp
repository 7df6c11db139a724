// The client's synced data is saved on a thread of its own: calls go on while a save runs, saves
// land in order with the latest winning, and closing the client waits for the last one.
#include "platform/clouddb/Database.h"
#include "platform/clouddb/LocalCache.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/clouddb/SyncedSaves.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace clouddb;
using testsupport::waitUntil;

namespace {

// Holds every synced-data save at its start until released. A held save gives up after a while
// so that a client that wrongly waits for it fails its test instead of hanging.
class SaveLatch {
 public:
  SaveLatch() {
    SyncedSaves::setStartHook([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      ++started_;
      holding_ = true;
      cv_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; });
      holding_ = false;
    });
  }
  ~SaveLatch() {
    release();
    SyncedSaves::setStartHook({});
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    cv_.notify_all();
  }
  int started() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
  }
  bool holding() {
    std::lock_guard<std::mutex> lock(mutex_);
    return holding_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int started_ = 0;
  bool holding_ = false;
  bool released_ = false;
};

Value words(const QString& name) {
  Value::Object w1;
  w1.emplace("name", Value(name));
  w1.emplace("start", Value(qint64(0)));
  Value::Object all;
  all.emplace("w1", Value(std::move(w1)));
  return Value(std::move(all));
}

QString uniqueName(const char* what) {
  static int count = 0;
  return QStringLiteral("%1-%2-%3").arg(what).arg(QCoreApplication::applicationPid()).arg(++count);
}

std::unique_ptr<Database> persisted(const std::shared_ptr<Store>& store, const QString& name) {
  auto db = std::make_unique<Database>(store, name);
  db->setPersistenceEnabled(true);
  db->setPrincipal(Principal::service());
  db->rootReference();
  return db;
}

// Writes and waits for the store's acknowledgement (which marks the synced data for saving).
void writeAndWait(Database& db, const QString& path, const Value& value) {
  bool done = false;
  db.reference(path).setValue(value, [&](const Error& e, const Reference&) {
    EXPECT_FALSE(e) << e.message.toStdString();
    done = true;
  });
  ASSERT_TRUE(waitUntil([&] { return done; }));
}

TEST(ClouddbSyncedSaves, CallsAndAnswersGoOnWhileASaveRuns) {
  auto store = std::make_shared<MemoryStore>();
  SaveLatch latch;
  auto db = persisted(store, uniqueName("busy"));
  ASSERT_TRUE(waitUntil([&] { return db->isConnected(); }));
  Reference transcript = db->reference("transcripts/f1");
  transcript.keepSynced(true);
  writeAndWait(*db, "transcripts/f1/words", words("one"));
  ASSERT_TRUE(waitUntil([&] { return latch.started() == 1; }));  // the save after the write

  // While it is held: a write with its local event and acknowledgement, a single read and a
  // change reported by the store all answer.
  QString seen;
  db->reference("transcripts/f1/words/w1/name").observeEvent(EventType::Value, [&](const Snapshot& s) { seen = s.stringValue(); });
  writeAndWait(*db, "transcripts/f1/words/w1/name", Value("two"));
  EXPECT_EQ(seen, "two");
  bool read = false;
  transcript.readOnce([&](const Snapshot& s) { read = s.childSnapshot("words/w1/name").stringValue() == "two"; });
  ASSERT_TRUE(waitUntil([&] { return read; }));
  store->setValueAt({"transcripts", "f1", "words", "w1", "name"}, Value("three"));
  ASSERT_TRUE(waitUntil([&] { return seen == "three"; }));
  EXPECT_EQ(db->pendingWriteCount(), 0);
  EXPECT_TRUE(latch.holding()) << "a call waited for the save";
  latch.release();
}

// Each save holds every synced node, so one still waiting is replaced by a newer one; the saves
// that run do so in the order given and the cache ends with the latest.
TEST(ClouddbSyncedSaves, SavesLandInOrderAndTheLatestWins) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/cache";
  const Path node{"transcripts", "f1"};
  std::vector<int> ended;
  {
    SaveLatch latch;
    SyncedSaves saves(folder);
    auto save = [&](int n) {
      saves.save({{{node, words(QString::number(n))}}, {node}, 1000000}, [&ended, n](const SyncedSaves::Result& r) {
        EXPECT_TRUE(r.has_value());
        ended.push_back(n);
      });
    };
    save(1);
    ASSERT_TRUE(waitUntil([&] { return latch.started() == 1; }));
    for (int n = 2; n <= 4; ++n) save(n);
    latch.release();
    saves.flush();
    EXPECT_EQ(ended, (std::vector<int>{1, 4}));
    EXPECT_EQ(latch.started(), 2);
  }
  LocalCache reopened(folder);
  const auto synced = reopened.loadSynced();
  ASSERT_EQ(synced.size(), 1u);
  EXPECT_EQ(synced.front().value, words("4"));
}

// The last synced data reaches the cache before the client closes, also when an earlier save is
// still running then; a client opened on that cache afterwards reads it while offline.
TEST(ClouddbSyncedSaves, ClosingWaitsForTheLastSaveAndAReopenedCacheHasIt) {
  const struct {
    const char* name;
    bool earlierSaveRunning;
  } cases[] = {{"nothing saved before the close", false}, {"an earlier save still running at the close", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = std::make_shared<MemoryStore>();
    const QString name = uniqueName("close");
    {
      SaveLatch latch;
      auto db = persisted(store, name);
      ASSERT_TRUE(waitUntil([&] { return db->isConnected(); }));
      db->reference("transcripts/f1").keepSynced(true);
      writeAndWait(*db, "transcripts/f1/words", words("first"));
      if (c.earlierSaveRunning) {
        ASSERT_TRUE(waitUntil([&] { return latch.started() == 1; }));
      } else {
        latch.release();
      }
      writeAndWait(*db, "transcripts/f1/words/w1/name", Value("last"));
      latch.release();
      db.reset();
    }
    store->setValueAt({"transcripts", "f1"}, Value());  // only the cache has it now
    auto again = std::make_unique<Database>(store, name);
    again->setPersistenceEnabled(true);
    again->setPrincipal(Principal::service());
    again->goOffline();
    QString seen;
    again->reference("transcripts/f1/words/w1/name").observeEvent(EventType::Value, [&](const Snapshot& s) { seen = s.stringValue(); });
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen, "last");
    again->deleteLocalCache();
  }
}

}  // namespace
