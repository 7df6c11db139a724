// The client against every store: one suite, run with the in-memory store and the SQLite file
// store here, with the PostgreSQL server store by storeserver_clientstore_tests (built from this
// file with CLOUDDB_TEST_POSTGRES, in a test run that starts a PostgreSQL cluster), and through a
// gateway over an in-memory store by the networked store's tests (CLOUDDB_REMOTE_STORE_TESTS and
// makeRemoteStore), and through a gateway over the PostgreSQL store (both).
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/clouddb/SqliteStore.h"
#ifdef CLOUDDB_TEST_POSTGRES
#include "storeserver/PostgresStore.h"
#include "storeserver/PostgresTestDatabase.h"
#endif
#include "SqlFaults.h"
#include "platform/clouddb/Background.h"
#include "platform/system/AppPaths.h"
#include "platform/system/MainQueue.h"
#include "support/FullDisk.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace clouddb;
using testsupport::waitUntil;

namespace {

struct Event {
  QString key;
  Value value;
};

// Collects the events of one observer.
struct Recorder {
  std::vector<Event> events;
  std::function<void(const Snapshot&)> block() {
    return [this](const Snapshot& s) { events.push_back({s.key(), s.value()}); };
  }
  QStringList keys() const {
    QStringList out;
    for (const auto& e : events) out << e.key;
    return out;
  }
  Value lastValue() const { return events.empty() ? Value() : events.back().value; }
};

struct WriteResult {
  bool done = false;
  Error error;
  Completion completion() {
    return [this](const Error& e, const Reference&) {
      done = true;
      error = e;
    };
  }
};

Value obj(std::initializer_list<std::pair<const QString, Value>> items) { return Value(Value::Object(items)); }

// Words "w000", "w001", ... named "word0", "word1", ..., as one update of a transcript's words.
std::map<QString, Value> numberedWords(int count) {
  std::map<QString, Value> words;
  for (int i = 0; i < count; ++i) {
    words.emplace(QString("w%1").arg(i, 3, 10, QChar('0')), obj({{"name", QString("word%1").arg(i)}, {"start", i * 400}}));
  }
  return words;
}

#ifdef CLOUDDB_REMOTE_STORE_TESTS
}  // namespace
namespace clouddb {
// A networked store whose gateway serves `backing`, with what keeps the gateway running.
struct RemoteStoreUnderTest {
  std::shared_ptr<Store> store;
  std::shared_ptr<void> keep;
};
RemoteStoreUnderTest makeRemoteStore(std::shared_ptr<Store> backing);
}  // namespace clouddb
namespace {
#endif

class ClientStoreTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
#ifdef CLOUDDB_REMOTE_STORE_TESTS
    if (GetParam() == "remote" || GetParam() == "remote_postgres") {
      std::shared_ptr<Store> backing;
#ifdef CLOUDDB_TEST_POSTGRES
      if (GetParam() == "remote_postgres") {
        ASSERT_NO_FATAL_FAILURE(openPostgres());
        backing = postgres_;
      }
#endif
      if (!backing) backing = memory_ = std::make_shared<MemoryStore>();
      RemoteStoreUnderTest remote = makeRemoteStore(backing);
      keep_ = remote.keep;
      store_ = remote.store;
      ASSERT_TRUE(store_);
      return;
    }
#endif
    if (GetParam() == "memory") {
      memory_ = std::make_shared<MemoryStore>();
      store_ = memory_;
#ifdef CLOUDDB_TEST_POSTGRES
    } else if (GetParam() == "postgres") {
      ASSERT_NO_FATAL_FAILURE(openPostgres());
      store_ = postgres_;
#endif
    } else {
      // A live process renews its lease every heartbeat; the lease is long enough that a test process
      // kept off the processor for a few seconds on a busy machine is not taken for dead.
      options_.heartbeatMs = 100;
      options_.leaseExpiryMs = 5000;
      options_.pollMs = 20;
      sqlite_ = std::make_shared<SqliteStore>(storeFile(), options_);
      store_ = sqlite_;
    }
  }

#ifdef CLOUDDB_TEST_POSTGRES
  // A store on a fresh database of the test run's cluster.
  void openPostgres() {
    postgresDatabase_ = std::make_unique<PostgresTestDatabase>();
    ASSERT_TRUE(postgresDatabase_->isValid()) << postgresDatabase_->error().toStdString();
    storeserver::PostgresStoreOptions options;
    options.conninfo = postgresDatabase_->conninfo();
    options.heartbeatMs = 100;
    options.leaseExpiryMs = 5000;
    postgres_ = std::make_shared<storeserver::PostgresStore>(options);
  }
#endif

  QString storeFile() const { return dir_.path() + "/store.sqlite"; }
  bool isMemory() const { return GetParam() == "memory"; }
  bool isSqlite() const { return GetParam() == "sqlite"; }
  // How another process (the presence helper) reaches the same store.
  QString storeArgument() const {
#ifdef CLOUDDB_TEST_POSTGRES
    if (postgres_) return "postgresql:" + postgresDatabase_->conninfo();
#endif
    return storeFile();
  }

  std::unique_ptr<Database> client(const Principal& principal = Principal::service()) {
    auto db = std::make_unique<Database>(store_, QStringLiteral("client%1").arg(++clients_));
    db->setPrincipal(principal);
    Reference root = db->rootReference();
    EXPECT_TRUE(waitUntil([&] { return db->isConnected(); }));
    return db;
  }

  // Writes as the service and waits until committed.
  void seed(const QString& path, const Value& value) {
    auto db = client();
    WriteResult w;
    db->reference(path).setValue(value, w.completion());
    ASSERT_TRUE(waitUntil([&] { return w.done; }));
    ASSERT_FALSE(w.error) << w.error.message.toStdString();
  }

  Value storeValue(const QString& path) {
    const Path p = path.isEmpty() ? Path() : path.split('/');
#ifdef CLOUDDB_TEST_POSTGRES
    if (postgres_) return postgres_->valueAt(p);
#endif
    return memory_ ? memory_->valueAt(p) : sqlite_->valueAt(p);
  }

  Value readOnce(Database& db, const QString& path, Error* error = nullptr) {
    bool done = false;
    Value out;
    db.reference(path).readOnce(
        [&](const Snapshot& s) {
          out = s.value();
          done = true;
        },
        [&](const Error& e) {
          if (error) *error = e;
          done = true;
        });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return out;
  }

  // Returns once every change the store committed before the call has reached `db`'s observers, so
  // a test can say that something did not happen. A connection hears of the changes committed
  // before a write of its own ahead of that write's acknowledgement, and the client delivers both
  // in that order; `path` is a node the client may write that no observer of the test follows.
  void catchUp(Database& db, const QString& path = QStringLiteral("barrier")) {
    WriteResult w;
    db.reference(path).setValue(++barriers_, w.completion());
    ASSERT_TRUE(waitUntil([&] { return w.done; }));
    ASSERT_FALSE(w.error) << w.error.message.toStdString();
  }

#ifdef CLOUDDB_TEST_POSTGRES
  std::unique_ptr<PostgresTestDatabase> postgresDatabase_;  // dropped after every store on it
  std::shared_ptr<storeserver::PostgresStore> postgres_;
#endif
  QTemporaryDir dir_;
  SqliteStoreOptions options_;
  std::shared_ptr<void> keep_;  // outlives the store
  std::shared_ptr<Store> store_;
  std::shared_ptr<MemoryStore> memory_;
  std::shared_ptr<SqliteStore> sqlite_;
  int clients_ = 0;
  int barriers_ = 0;
};

TEST_P(ClientStoreTest, ValueObserverFiresFirstWithCurrentValueThenOnChange) {
  seed("status", "normal");
  auto db = client();
  Recorder present;
  Recorder absent;
  db->reference("status").observeEvent(EventType::Value, present.block());
  db->reference("files/none").observeEvent(EventType::Value, absent.block());
  ASSERT_TRUE(waitUntil([&] { return present.events.size() == 1 && absent.events.size() == 1; }));
  EXPECT_EQ(present.lastValue(), Value("normal"));
  EXPECT_TRUE(absent.lastValue().isNull());

  db->reference("status").setValue("delayed");
  ASSERT_TRUE(waitUntil([&] { return present.events.size() == 2; }));
  EXPECT_EQ(present.lastValue(), Value("delayed"));
  // Writing the same value again changes nothing, so nothing fires.
  WriteResult w;
  db->reference("status").setValue("delayed", w.completion());
  ASSERT_TRUE(waitUntil([&] { return w.done; }));
  catchUp(*db);
  EXPECT_EQ(present.events.size(), 2u);
  EXPECT_EQ(absent.events.size(), 1u);
}

TEST_P(ClientStoreTest, ChildEventsComeInKeyOrder) {
  seed("list", obj({{"b", 1}, {"10", 2}, {"A", 3}, {"2", 4}, {"a", 5}}));
  auto db = client();
  Recorder added;
  Recorder changed;
  Recorder removed;
  Reference list = db->reference("list");
  list.observeEvent(EventType::ChildAdded, added.block());
  list.observeEvent(EventType::ChildChanged, changed.block());
  list.observeEvent(EventType::ChildRemoved, removed.block());
  ASSERT_TRUE(waitUntil([&] { return added.events.size() == 5; }));
  EXPECT_EQ(added.keys(), (QStringList{"2", "10", "A", "a", "b"}));

  auto other = client();
  WriteResult w;
  other->reference("list").updateChildValues({{"c", 6}, {"A", Value()}, {"b/deep", true}}, w.completion());
  ASSERT_TRUE(waitUntil([&] { return w.done && added.events.size() == 6 && removed.events.size() == 1 && changed.events.size() == 1; }));
  EXPECT_EQ(added.keys().last(), "c");
  EXPECT_EQ(removed.keys(), QStringList{"A"});
  EXPECT_EQ(changed.keys(), QStringList{"b"});
  EXPECT_EQ(changed.lastValue(), obj({{"deep", true}}));
}

TEST_P(ClientStoreTest, OwnWritesShowAtOnceOthersAfterCommit) {
  auto writer = client();
  auto reader = client();
  Recorder mine;
  Recorder theirs;
  // The order is recorded by the callbacks themselves: the acknowledgement may arrive in the same
  // turn of the event loop as the own event.
  std::vector<QString> order;
  auto recordMine = mine.block();
  writer->reference("users/u1/name").observeEvent(EventType::Value, [&](const Snapshot& s) {
    recordMine(s);
    if (mine.events.size() == 2) order.push_back("event");
  });
  reader->reference("users/u1/name").observeEvent(EventType::Value, theirs.block());
  ASSERT_TRUE(waitUntil([&] { return mine.events.size() == 1 && theirs.events.size() == 1; }));

  if (isMemory()) memory_->holdWrites(true);
  writer->reference("users/u1/name").setValue("Ada", [&](const Error&, const Reference&) { order.push_back("ack"); });
  ASSERT_TRUE(waitUntil([&] { return mine.events.size() == 2; }));
  EXPECT_EQ(mine.lastValue(), Value("Ada"));
  if (isMemory()) {
    // Not committed yet: the other client sees nothing. The in-memory store answers on the main
    // thread, so once the clock has run what is posted, nothing else is on its way.
    {
      VirtualClock clock;
      clock.advance(50);
    }
    EXPECT_EQ(theirs.events.size(), 1u);
    EXPECT_TRUE(order.size() == 1);
    memory_->releaseWrites();
  }
  ASSERT_TRUE(waitUntil([&] { return theirs.events.size() == 2 && order.size() == 2; }));
  EXPECT_EQ(order.front(), "event");  // the own event came before the acknowledgement
  EXPECT_EQ(theirs.lastValue(), Value("Ada"));
  EXPECT_EQ(mine.events.size(), 2u);  // the acknowledgement itself fires nothing more
}

TEST_P(ClientStoreTest, MultiPathUpdateIsOneAtomicChange) {
  seed("transcripts/f1", obj({{"words", obj({{"w1", obj({{"name", "hello"}, {"start", 0}})}, {"w2", obj({{"name", "x"}})}})}}));
  auto writer = client();
  auto reader = client();
  Recorder seen;
  reader->reference("transcripts/f1").observeEvent(EventType::Value, seen.block());
  ASSERT_TRUE(waitUntil([&] { return seen.events.size() == 1; }));

  WriteResult w;
  writer->reference("transcripts/f1/words").updateChildValues(
      {{"w1/name", "Hello,"}, {"w1/group_id", "G"}, {"w2", Value()}, {"w3", obj({{"name", "new"}, {"start", 500}})}}, w.completion());
  ASSERT_TRUE(waitUntil([&] { return w.done && seen.events.size() >= 2; }));
  catchUp(*reader);
  ASSERT_EQ(seen.events.size(), 2u);  // one event, with all of it
  const Value words = seen.lastValue().child("words");
  EXPECT_EQ(words.child("w1"), obj({{"group_id", "G"}, {"name", "Hello,"}, {"start", 0}}));
  EXPECT_TRUE(words.child("w2").isNull());
  EXPECT_EQ(words.child("w3").child("start"), Value(500));
  // Removing the last child removes the emptied ancestors too.
  WriteResult r;
  writer->reference("transcripts/f1/words").updateChildValues({{"w1", Value()}, {"w3", Value()}}, r.completion());
  ASSERT_TRUE(waitUntil([&] { return r.done; }));
  EXPECT_TRUE(storeValue("transcripts/f1").isNull());
  EXPECT_TRUE(storeValue("transcripts").isNull());
}

TEST_P(ClientStoreTest, ALargeUpdateReachesObserversOfEveryDepthOnce) {
  auto writer = client();
  auto reader = client();
  Recorder whole;
  Recorder one;
  reader->reference("transcripts/f1").observeEvent(EventType::Value, whole.block());
  reader->reference("transcripts/f1/words/w050/name").observeEvent(EventType::Value, one.block());
  ASSERT_TRUE(waitUntil([&] { return whole.events.size() == 1 && one.events.size() == 1; }));
  const std::map<QString, Value> words = numberedWords(200);
  WriteResult w;
  writer->reference("transcripts/f1/words").updateChildValues(words, w.completion());
  ASSERT_TRUE(waitUntil([&] { return w.done && one.events.size() == 2; }));
  catchUp(*reader);
  EXPECT_EQ(one.lastValue(), Value("word50"));
  ASSERT_EQ(whole.events.size(), 2u);
  EXPECT_EQ(whole.lastValue().child("words").childCount(), 200);
}

// A large update of one node's children is checked and encoded off the main thread; its writer
// still sees it at once, before a write it makes next, and the store gets both in that order.
TEST_P(ClientStoreTest, ALargeUpdateKeepsTheOrderOfWritesAndEvents) {
  seed("transcripts/f1/words", obj({{"w000", obj({{"name", "old"}})}, {"w900", obj({{"name", "kept"}})}}));
  auto writer = client();
  Recorder whole;
  Recorder one;
  writer->reference("transcripts/f1").keepSynced(true);
  writer->reference("transcripts/f1/words").observeEvent(EventType::Value, whole.block());
  writer->reference("transcripts/f1/words/w050/name").observeEvent(EventType::Value, one.block());
  ASSERT_TRUE(waitUntil([&] { return whole.events.size() == 1 && one.events.size() == 1; }));
  std::map<QString, Value> words = numberedWords(200);
  words["w000"] = Value();  // removes the seeded word
  WriteResult big;
  WriteResult edit;
  writer->reference("transcripts/f1/words").updateChildValues(std::move(words), big.completion());
  writer->reference("transcripts/f1/words/w050/name").setValue("edited", edit.completion());
  ASSERT_TRUE(waitUntil([&] { return big.done && edit.done; }));
  catchUp(*writer);
  EXPECT_FALSE(big.error);
  // One event for each write and none when the store confirms them.
  ASSERT_EQ(one.events.size(), 3u);
  EXPECT_EQ(one.events[1].value, Value("word50"));
  EXPECT_EQ(one.events[2].value, Value("edited"));
  ASSERT_EQ(whole.events.size(), 3u);
  EXPECT_EQ(whole.events[1].value.childCount(), 200);
  EXPECT_TRUE(whole.events[1].value.child("w000").isNull());
  EXPECT_EQ(whole.events[1].value.child("w900").child("name"), Value("kept"));
  EXPECT_EQ(whole.events[2].value.child("w050").child("name"), Value("edited"));
  EXPECT_EQ(storeValue("transcripts/f1/words/w050/name"), Value("edited"));
  EXPECT_EQ(storeValue("transcripts/f1/words").childCount(), 200);
  EXPECT_EQ(writer->pendingWriteCount(), 0);

  // Refused as a whole, with nothing shown or written, and the next write goes on.
  const std::map<QString, QString> refusals{{"bad.key", "one of / . # $ [ ]"}, {"w001/name", "a path inside it"}};
  for (const auto& [key, why] : refusals) {
    SCOPED_TRACE(key.toStdString());
    std::map<QString, Value> bad;
    for (int i = 0; i < 40; ++i) bad.emplace(QString("w%1").arg(i, 3, 10, QChar('0')), obj({{"name", "never"}}));
    bad.emplace(key, Value(1));
    WriteResult refused;
    writer->reference("transcripts/f1/words").updateChildValues(bad, refused.completion());
    ASSERT_TRUE(waitUntil([&] { return refused.done; }));
    EXPECT_EQ(refused.error.code, Error::Code::InvalidKey);
    EXPECT_TRUE(refused.error.message.contains(why)) << refused.error.message.toStdString();
    catchUp(*writer);
    EXPECT_EQ(whole.events.size(), 3u);
    EXPECT_EQ(storeValue("transcripts/f1/words/w010/name"), Value("word10"));
  }
}

// The writer of a large update holds only the children it wrote: a read of their parent still
// asks the store, which has the others too.
TEST_P(ClientStoreTest, AReadOfALargeUpdatesParentHasTheChildrenItDidNotWrite) {
  seed("transcripts/f2/words/w900/name", "kept");
  auto writer = client();
  const std::map<QString, Value> words = numberedWords(40);
  writer->reference("transcripts/f2/words").updateChildValues(words);
  const Value read = readOnce(*writer, "transcripts/f2/words");
  EXPECT_EQ(read.childCount(), 41);
  EXPECT_EQ(read.child("w900").child("name"), Value("kept"));
  EXPECT_EQ(readOnce(*writer, "transcripts/f2/words/w007/name"), Value("word7"));
}

TEST_P(ClientStoreTest, ArraysRoundTripAndSparseIntegerKeysStayAMap) {
  auto db = client();
  const Value runs(Value::Array{obj({{"text", "Hello"}, {"bold", true}}), obj({{"text", " world"}, {"italic", true}})});
  WriteResult w1;
  db->reference("transcripts/f1/captions/pages/P/lines/L/custom_text_runs").setValue(runs, w1.completion());
  WriteResult w2;
  db->reference("transcripts/f1/shot_changes").setValue(obj({{"12", true}, {"480", true}, {"77", true}}), w2.completion());
  WriteResult w3;
  db->reference("gappy").setValue(obj({{"0", "a"}, {"1", "b"}, {"3", "d"}}), w3.completion());
  ASSERT_TRUE(waitUntil([&] { return w1.done && w2.done && w3.done; }));

  auto reader = client();
  Value back = readOnce(*reader, "transcripts/f1/captions/pages/P/lines/L/custom_text_runs");
  ASSERT_TRUE(back.isArray());
  EXPECT_EQ(back, runs);
  Snapshot snap;
  reader->reference("transcripts/f1/captions/pages/P/lines/L/custom_text_runs").readOnce([&](const Snapshot& s) { snap = s; });
  ASSERT_TRUE(waitUntil([&] { return snap.exists(); }));
  ASSERT_EQ(snap.childrenCount(), 2);
  EXPECT_EQ(snap.children()[1].key(), "1");
  EXPECT_EQ(snap.childSnapshot("1/text").stringValue(), " world");
  EXPECT_TRUE(snap.hasChild("0/bold"));
  EXPECT_FALSE(snap.hasChild("1/bold"));
  EXPECT_EQ(snap.arrayValue().size(), 2u);

  const Value shots = readOnce(*reader, "transcripts/f1/shot_changes");
  ASSERT_TRUE(shots.isObject());
  EXPECT_EQ(shots.childCount(), 3);
  const Value gappy = readOnce(*reader, "gappy");
  ASSERT_TRUE(gappy.isArray());
  EXPECT_EQ(gappy, Value(Value::Array{"a", "b", Value(), "d"}));
  // An empty array or object removes the node.
  WriteResult w4;
  db->reference("gappy").setValue(Value(Value::Array{}), w4.completion());
  ASSERT_TRUE(waitUntil([&] { return w4.done; }));
  EXPECT_TRUE(storeValue("gappy").isNull());
}

TEST_P(ClientStoreTest, TransactionsCountFromAMissingNodeAndAddUpAcrossClients) {
  auto a = client();
  auto b = client();
  bool firstDone = false;
  Value firstSeen = Value("unset");
  a->reference("stats/export_count/srt").runTransaction(
      [&](const Value& current) -> std::optional<Value> {
        firstSeen = current;
        return Value(current.toInt(0) + 1);
      },
      [&](const Error& e, bool committed, const Snapshot& s) {
        EXPECT_FALSE(e);
        EXPECT_TRUE(committed);
        EXPECT_EQ(s.intValue(), 1);
        firstDone = true;
      });
  ASSERT_TRUE(waitUntil([&] { return firstDone; }));
  EXPECT_TRUE(firstSeen.isNull());

  int finished = 0;
  int failures = 0;
  // How often each transaction's update ran: a client whose attempt failed against the other's
  // commit must get its retry in before the other's next transaction, or it can lose every time.
  std::vector<std::shared_ptr<int>> runs;
  auto increment = [&](Database& db) {
    auto count = std::make_shared<int>(0);
    runs.push_back(count);
    db.reference("stats/export_count/vtt").runTransaction(
        [count](const Value& current) -> std::optional<Value> {
          ++*count;
          return Value(current.toInt(0) + 1);
        },
        [&](const Error& e, bool committed, const Snapshot&) {
          ++finished;
          if (e || !committed) ++failures;
        });
  };
  for (int i = 0; i < 100; ++i) {
    increment(*a);
    increment(*b);
  }
  ASSERT_TRUE(waitUntil([&] { return finished == 200; }, 60000));
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(storeValue("stats/export_count/vtt"), Value(200));
  int most = 0;
  for (const auto& count : runs) most = std::max(most, *count);
  EXPECT_LE(most, 3);
}

TEST_P(ClientStoreTest, TransactionsQueuedTogetherEachRunOnceWhateverTheFirstDoes) {
  // Queued offline, both start on reconnection: the first gives up or answers a value with a bad
  // key; the second, at another location or behind it at the same one, still runs, exactly once.
  struct Case {
    const char* name;
    bool badKey;
    bool sameLocation;
  } cases[] = {{"gives up, other location", false, false},
               {"gives up, same location", false, true},
               {"bad key, other location", true, false},
               {"bad key, same location", true, true}};
  auto db = client();
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString base = QString("counters/round%1/").arg(++round);
    const QString first = base + "first";
    const QString second = c.sameLocation ? first : base + "second";
    db->goOffline();
    ASSERT_TRUE(waitUntil([&] { return !db->isConnected(); }));
    int firstRuns = 0;
    int secondRuns = 0;
    bool firstDone = false;
    bool secondDone = false;
    Error firstError;
    Error secondError;
    bool secondCommitted = false;
    db->reference(first).runTransaction(
        [&](const Value&) -> std::optional<Value> {
          ++firstRuns;
          if (c.badKey) return obj({{"a.b", 1}});
          return std::nullopt;
        },
        [&](const Error& e, bool, const Snapshot&) {
          firstError = e;
          firstDone = true;
        });
    db->reference(second).runTransaction(
        [&](const Value& current) -> std::optional<Value> {
          ++secondRuns;
          return Value(current.toInt(0) + 1);
        },
        [&](const Error& e, bool committed, const Snapshot&) {
          secondError = e;
          secondCommitted = committed;
          secondDone = true;
        });
    db->goOnline();
    ASSERT_TRUE(waitUntil([&] { return firstDone && secondDone; }));
    EXPECT_EQ(firstRuns, 1);
    EXPECT_EQ(secondRuns, 1);
    EXPECT_EQ(firstError.code, c.badKey ? Error::Code::InvalidKey : Error::Code::None);
    EXPECT_FALSE(secondError) << secondError.message.toStdString();
    EXPECT_TRUE(secondCommitted);
    EXPECT_EQ(storeValue(second), Value(1));
  }
}

TEST_P(ClientStoreTest, RemovalOnDisconnectRunsWhenTheClientDrops) {
  auto watcher = client();
  Recorder presence;
  watcher->reference("users_online/u1/SYS").observeEvent(EventType::Value, presence.block());

  auto leaving = client();
  Reference entry = leaving->reference("users_online/u1/SYS").childByAutoId();
  Reference kept = leaving->reference("users_online/u1/SYS").childByAutoId();
  WriteResult w;
  entry.removeOnDisconnect();
  entry.setValue("Mac App (4.0)", w.completion());
  kept.removeOnDisconnect();
  kept.setValue(true);
  WriteResult c;
  kept.cancelOnDisconnect(c.completion());
  ASSERT_TRUE(waitUntil([&] { return w.done && c.done && presence.lastValue().childCount() == 2; }));

  if (isMemory()) {
    memory_->dropConnection(2);  // the leaving client connected second: its network goes away
  } else {
    leaving->goOffline();  // a clean close
  }
  ASSERT_TRUE(waitUntil([&] { return presence.lastValue().childCount() == 1; }));
  EXPECT_EQ(presence.lastValue().toObject().begin()->first, kept.key());
}

TEST_P(ClientStoreTest, ConnectedPathFlipsWithTheConnection) {
  auto db = std::make_unique<Database>(store_, "flip");
  db->setPrincipal(Principal::user("u1"));
  Recorder connected;
  db->reference(".info/connected").observeEvent(EventType::Value, connected.block());
  ASSERT_TRUE(waitUntil([&] { return connected.events.size() >= 2; }));
  EXPECT_EQ(connected.events[0].value, Value(false));
  EXPECT_EQ(connected.events[1].value, Value(true));
  db->goOffline();
  ASSERT_TRUE(waitUntil([&] { return connected.lastValue() == Value(false); }));
  db->goOnline();
  ASSERT_TRUE(waitUntil([&] { return connected.lastValue() == Value(true); }));
  // The path is the client's own: writing to it is refused.
  WriteResult w;
  db->reference(".info/connected").setValue(false, w.completion());
  ASSERT_TRUE(waitUntil([&] { return w.done; }));
  EXPECT_EQ(w.error.code, Error::Code::InvalidKey);
}

TEST_P(ClientStoreTest, OfflineWritesQueueAndFlushInOrder) {
  auto writer = client();
  auto reader = client();
  Recorder added;
  Recorder counter;
  reader->reference("users/u1/log").observeEvent(EventType::ChildAdded, added.block());
  reader->reference("users/u1/counter").observeEvent(EventType::Value, counter.block());
  Recorder own;
  writer->reference("users/u1/counter").observeEvent(EventType::Value, own.block());
  ASSERT_TRUE(waitUntil([&] { return counter.events.size() == 1 && own.events.size() == 1; }));

  writer->goOffline();
  ASSERT_TRUE(waitUntil([&] { return !writer->isConnected(); }));
  QStringList keys;
  int acked = 0;
  for (int i = 1; i <= 5; ++i) {
    Reference r = writer->reference("users/u1/log").childByAutoId();
    keys << r.key();
    r.setValue(i, [&](const Error&, const Reference&) { ++acked; });
    writer->reference("users/u1/counter").setValue(i);
  }
  ASSERT_TRUE(waitUntil([&] { return own.lastValue() == Value(5); }));  // seen locally at once
  catchUp(*reader);
  EXPECT_EQ(acked, 0);
  EXPECT_EQ(writer->pendingWriteCount(), 10);
  EXPECT_TRUE(added.events.empty());

  writer->goOnline();
  ASSERT_TRUE(waitUntil([&] { return acked == 5 && added.events.size() == 5 && counter.lastValue() == Value(5); }));
  EXPECT_EQ(added.keys(), keys);
  EXPECT_TRUE(waitUntil([&] { return writer->pendingWriteCount() == 0; }));
}

TEST_P(ClientStoreTest, ServerTimestampShowsAnEstimateThenTheStoresValue) {
  auto db = client();
  Recorder updated;
  db->reference("files/f1/updated").observeEvent(EventType::Value, updated.block());
  ASSERT_TRUE(waitUntil([&] { return updated.events.size() == 1; }));
  if (isMemory()) {
    memory_->setClock([] { return qint64(1700000000000); });
    memory_->holdWrites(true);
  }
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  WriteResult w;
  db->reference("files/f1/updated").setValue(Value::serverTimestamp(), w.completion());
  // The store's answer may land in the same turn of the event loop as the estimate, so wait
  // for at least the estimate and look at it by position.
  ASSERT_TRUE(waitUntil([&] { return updated.events.size() >= 2; }));
  EXPECT_GE(updated.events[1].value.toInt(), before);  // this computer's estimate, at once
  if (isMemory()) memory_->releaseWrites();
  ASSERT_TRUE(waitUntil([&] { return w.done; }));
  const Value stored = storeValue("files/f1/updated");
  ASSERT_TRUE(stored.isInt());
  if (isMemory()) {
    ASSERT_TRUE(waitUntil([&] { return updated.lastValue() == Value(qint64(1700000000000)); }));
  } else {
    EXPECT_GE(stored.toInt(), before);
    ASSERT_TRUE(waitUntil([&] { return updated.lastValue() == stored; }));
  }
}

TEST_P(ClientStoreTest, BadKeysAreRefusedAndNothingIsWritten) {
  auto db = client();
  const QStringList badKeys{"", "a.b", "a#b", "a$b", "a[b", "a]b", QString("a") + QChar(0x01) + "b",
                            QString("tab\there"), QString(769, 'k')};
  for (const QString& key : badKeys) {
    SCOPED_TRACE(key.left(20).toStdString());
    WriteResult asPath;
    db->reference("users/u1").child(key).setValue(1, asPath.completion());
    WriteResult inValue;
    db->reference("users/u1/ok").setValue(obj({{key, 1}}), inValue.completion());
    WriteResult inUpdate;
    db->reference("users/u1").updateChildValues({{"fine", 1}, {"x/" + key, 2}}, inUpdate.completion());
    ASSERT_TRUE(waitUntil([&] { return asPath.done && inValue.done && inUpdate.done; }));
    EXPECT_EQ(asPath.error.code, Error::Code::InvalidKey);
    EXPECT_EQ(inValue.error.code, Error::Code::InvalidKey);
    EXPECT_EQ(inUpdate.error.code, Error::Code::InvalidKey);
  }
  // 768 bytes is still a key; a slash in a child path separates keys.
  WriteResult longest;
  db->reference("users/u1").child(QString(768, 'k')).setValue(1, longest.completion());
  ASSERT_TRUE(waitUntil([&] { return longest.done; }));
  EXPECT_FALSE(longest.error);
  EXPECT_EQ(storeValue("users/u1").childCount(), 1);
  EXPECT_EQ(db->pendingWriteCount(), 0);
}

TEST_P(ClientStoreTest, DeletingTheLocalCacheLeavesTheStoreAlone) {
  VirtualClock clock;  // the client writes its cache a while after a change
  auto db = std::make_unique<Database>(store_, "cached");
  db->setPersistenceEnabled(true);
  db->setPersistenceCacheSizeBytes(100000000);
  db->setPrincipal(Principal::service());
  Recorder words;
  db->reference("transcripts/f1").keepSynced(true);
  db->reference("transcripts/f1").observeEvent(EventType::Value, words.block());
  ASSERT_TRUE(waitUntil([&] { return db->isConnected() && words.events.size() == 1; }));
  WriteResult w;
  db->reference("transcripts/f1/words/w1/name").setValue("kept", w.completion());
  ASSERT_TRUE(waitUntil([&] { return w.done; }));
  clock.advance(1000);
  const QString folder = db->localCacheFolder();
  EXPECT_TRUE(QFileInfo::exists(folder + "/cache.sqlite"));
  db->deleteLocalCache();
  EXPECT_FALSE(QFileInfo::exists(folder + "/cache.sqlite"));
  EXPECT_EQ(storeValue("transcripts/f1/words/w1/name"), Value("kept"));
  if (isSqlite()) {
    EXPECT_TRUE(QFileInfo::exists(storeFile()));
  }
  auto fresh = client();
  EXPECT_EQ(readOnce(*fresh, "transcripts/f1/words/w1/name"), Value("kept"));
}

TEST_P(ClientStoreTest, DeletingTheLocalCacheDropsTheQueue) {
  Database db(store_, "dropping");
  db.setPersistenceEnabled(true);
  db.setPrincipal(Principal::service());
  db.goOffline();
  WriteResult w;
  db.reference("users/u1/lost").setValue("never sent", w.completion());
  EXPECT_EQ(db.pendingWriteCount(), 1);
  db.deleteLocalCache();
  ASSERT_TRUE(waitUntil([&] { return w.done; }));
  EXPECT_EQ(w.error.code, Error::Code::Aborted);  // the writer is told, so its bookkeeping stays right
  EXPECT_EQ(db.pendingWriteCount(), 0);
  db.goOnline();
  ASSERT_TRUE(waitUntil([&] { return db.isConnected(); }));
  catchUp(db);  // a write still queued would go ahead of this one
  EXPECT_TRUE(storeValue("users/u1/lost").isNull());
}

TEST_P(ClientStoreTest, DeletingTheLocalCacheLetsTheStoreAnswerWhatItAlreadyHas) {
  if (!isMemory()) GTEST_SKIP() << "the store is held through the in-memory store";
  Database db(store_, "inflight");
  db.setPersistenceEnabled(true);
  db.setPrincipal(Principal::service());
  db.rootReference();
  ASSERT_TRUE(waitUntil([&] { return db.isConnected(); }));
  memory_->holdWrites(true);
  WriteResult w;
  db.reference("users/u1/sent").setValue("committed anyway", w.completion());
  bool txDone = false;
  bool txCommitted = false;
  Error txError;
  db.reference("counters/sent").runTransaction(
      [](const Value& current) -> std::optional<Value> { return Value(current.toInt(0) + 1); },
      [&](const Error& e, bool committed, const Snapshot&) {
        txError = e;
        txCommitted = committed;
        txDone = true;
      });
  db.deleteLocalCache();
  EXPECT_EQ(db.pendingWriteCount(), 1);  // sent: the store still commits it
  memory_->releaseWrites();
  ASSERT_TRUE(waitUntil([&] { return w.done && txDone; }));
  // The writers hear the store's answer, not that the write was dropped.
  EXPECT_FALSE(w.error) << w.error.message.toStdString();
  EXPECT_FALSE(txError) << txError.message.toStdString();
  EXPECT_TRUE(txCommitted);
  EXPECT_EQ(db.pendingWriteCount(), 0);
  EXPECT_EQ(storeValue("users/u1/sent"), Value("committed anyway"));
  EXPECT_EQ(storeValue("counters/sent"), Value(1));
}

TEST_P(ClientStoreTest, QueuedWritesSurviveARestartWithPersistence) {
  {
    Database db(store_, "restart");
    db.setPersistenceEnabled(true);
    db.setPrincipal(Principal::service());
    db.goOffline();
    db.reference("users/u1/first").setValue("one");
    db.reference("users/u1/second").setValue("two");
    EXPECT_EQ(db.pendingWriteCount(), 2);
  }
  Database again(store_, "restart");
  again.setPersistenceEnabled(true);
  again.setPrincipal(Principal::service());
  again.rootReference();
  ASSERT_TRUE(waitUntil([&] { return again.isConnected() && again.pendingWriteCount() == 0; }));
  EXPECT_EQ(storeValue("users/u1"), obj({{"first", "one"}, {"second", "two"}}));
}

// A queued write the local cache refuses (a full or busy disk) stays pending and is saved once
// the disk takes it, so it survives a restart; one never saved ends with an error at the close.
TEST_P(ClientStoreTest, AQueuedWriteTheCacheRefusesIsKeptAndSavedAgain) {
  const QString name = QStringLiteral("refused-%1-%2").arg(QString::fromStdString(GetParam())).arg(QCoreApplication::applicationPid());
  QString folder;
  WriteResult lost;
  {
    Database db(store_, name);
    db.setPersistenceEnabled(true);
    db.setPrincipal(Principal::service());
    db.goOffline();
    db.rootReference();
    folder = db.localCacheFolder();
    SqlFaults cache(folder + "/cache.sqlite");
    ASSERT_TRUE(cache.failEvery("INSERT", "queue"));
    Recorder own;
    db.reference("users/u1/first").observeEvent(EventType::Value, own.block());
    db.reference("users/u1/first").setValue("one");
    EXPECT_EQ(cache.attempts(), 1);
    EXPECT_EQ(db.pendingWriteCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return own.lastValue() == Value("one"); }));  // shown locally all the same
    ASSERT_TRUE(cache.heal("INSERT", "queue"));
    ASSERT_TRUE(waitUntil([&] { return cache.number("SELECT COUNT(*) FROM queue") == 1; }));

    ASSERT_TRUE(cache.failEvery("INSERT", "queue"));
    db.reference("users/u1/second").setValue("two", lost.completion());
    EXPECT_EQ(db.pendingWriteCount(), 2);
    EXPECT_FALSE(lost.done);
  }
  EXPECT_TRUE(lost.done);
  EXPECT_EQ(lost.error.code, Error::Code::WriteFailed);

  Database again(store_, name);
  again.setPersistenceEnabled(true);
  again.setPrincipal(Principal::service());
  again.rootReference();
  ASSERT_TRUE(waitUntil([&] { return again.isConnected() && again.pendingWriteCount() == 0; }));
  EXPECT_EQ(storeValue("users/u1"), obj({{"first", "one"}}));
  again.deleteLocalCache();
}

// A write's copy in the local cache is made on the background thread; its writer hears that it is
// done only once that copy is made, even when the store answers first.
TEST_P(ClientStoreTest, AWriteIsReportedDoneOnlyOnceTheLocalCacheHoldsIt) {
  if (!isMemory()) GTEST_SKIP() << "the store answers at once only in memory";
  Database db(store_, QStringLiteral("reported-%1").arg(QCoreApplication::applicationPid()));
  db.setPersistenceEnabled(true);
  db.setPrincipal(Principal::service());
  db.rootReference();
  ASSERT_TRUE(waitUntil([&] { return db.isConnected(); }));
  // The background thread held: the cache's copy of the write waits.
  std::mutex mutex;
  std::condition_variable cv;
  bool held = true;
  Background::post([&] {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return !held; });
  });
  WriteResult w;
  db.reference("users/u1/word").setValue("saved", w.completion());
  ASSERT_TRUE(waitUntil([&] { return db.pendingWriteCount() == 0; }));  // the store has answered
  QCoreApplication::processEvents();  // what was posted for the writer so far runs
  EXPECT_FALSE(w.done);
  {
    std::lock_guard<std::mutex> lock(mutex);
    held = false;
  }
  cv.notify_all();
  ASSERT_TRUE(waitUntil([&] { return w.done; }));
  EXPECT_FALSE(w.error);
  // The acknowledged write leaves the cache after its save: nothing is sent again after a restart.
  SqlFaults cache(db.localCacheFolder() + "/cache.sqlite");
  Background::wait();
  EXPECT_EQ(cache.number("SELECT COUNT(*) FROM queue"), 0);
  db.deleteLocalCache();
}

// Writes made offline land in the store in the order they were made after their process is killed
// and the next one starts on its local cache: all of them when the kill comes once the cache holds
// them, the first ones (never a later one without an earlier) when it comes during their saves.
TEST_P(ClientStoreTest, ABurstOfWritesLandsInOrderAcrossAKilledProcess) {
  if (!isSqlite()) GTEST_SKIP() << "several processes share only the file store";
  constexpr int kWrites = 60;
  struct Case {
    const char* name;
    bool waitForTheCache;
  };
  for (const Case c : {Case{"killed once saved", true}, Case{"killed at once", false}}) {
    SCOPED_TRACE(c.name);
    const QString name = QStringLiteral("burst-%1-%2").arg(QCoreApplication::applicationPid()).arg(c.waitForTheCache);
    QProcess helper;
    helper.start(CLOUDDB_PRESENCE_HELPER, {"--burst", storeFile(), name, QString::number(kWrites)});
    ASSERT_TRUE(helper.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return helper.canReadLine(); }, 60000));
    if (c.waitForTheCache) {
      SqlFaults cache(AppPaths::dataFolder() + "/DatabaseCache/" + name + "/cache.sqlite");
      ASSERT_TRUE(waitUntil([&] { return cache.number("SELECT COUNT(*) FROM queue") == kWrites; }));
    }
    helper.kill();
    helper.waitForFinished();
    ASSERT_TRUE(storeValue("burst").isNull());  // it was offline: only its cache has the writes

    auto watcher = client();
    std::vector<qint64> lastSeen;
    watcher->reference("burst/last").observeEvent(EventType::Value, [&](const Snapshot& s) {
      if (!s.value().isNull()) lastSeen.push_back(s.value().toInt(-1));
    });
    Database again(store_, name);
    again.setPersistenceEnabled(true);
    again.setPrincipal(Principal::service());
    again.rootReference();
    ASSERT_TRUE(waitUntil([&] { return again.isConnected() && again.pendingWriteCount() == 0; }));
    const Value burst = storeValue("burst");
    const int landed = burst.child("words").childCount();
    if (c.waitForTheCache) EXPECT_EQ(landed, kWrites);
    for (int n = 0; n < landed; ++n) {
      EXPECT_EQ(burst.child("words").child(QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'))), Value(n)) << n;
    }
    if (landed > 0) {
      EXPECT_EQ(burst.child("last"), Value(landed - 1));
      ASSERT_TRUE(waitUntil([&] { return !lastSeen.empty() && lastSeen.back() == landed - 1; }));
      EXPECT_TRUE(std::is_sorted(lastSeen.begin(), lastSeen.end()));
    }
    again.deleteLocalCache();
    seed("burst", Value());
  }
}

TEST_P(ClientStoreTest, RefusedReadsAndWritesChangeNothing) {
  seed("files/f1", obj({{"owner", "u1"}, {"name", "Interview"}}));
  auto other = client(Principal::user("u2"));
  Error readError;
  Recorder seen;
  other->reference("files/f1").observeEvent(EventType::Value, seen.block(), [&](const Error& e) { readError = e; });
  ASSERT_TRUE(waitUntil([&] { return bool(readError); }));
  EXPECT_EQ(readError.code, Error::Code::PermissionDenied);
  EXPECT_TRUE(seen.events.empty());

  Recorder own;
  other->reference("files/f1/name").observeEvent(EventType::Value, own.block());
  WriteResult w;
  other->reference("files/f1/name").setValue("Stolen", w.completion());
  ASSERT_TRUE(waitUntil([&] { return w.done; }));
  EXPECT_EQ(w.error.code, Error::Code::PermissionDenied);
  EXPECT_EQ(storeValue("files/f1/name"), Value("Interview"));
}

// How fast is measured by bench/clouddb; here only that it arrives.
TEST_P(ClientStoreTest, AChangeFromAnotherProcessReachesObservers) {
  if (!isSqlite()) GTEST_SKIP() << "one process only";
  auto db = client();
  Recorder seen;
  db->reference("status").observeEvent(EventType::Value, seen.block());
  ASSERT_TRUE(waitUntil([&] { return seen.events.size() == 1; }));
  QProcess helper;
  helper.start(CLOUDDB_PRESENCE_HELPER, {storeArgument(), "status", "5000"});
  ASSERT_TRUE(helper.waitForStarted());
  ASSERT_TRUE(waitUntil([&] { return helper.canReadLine(); }, 60000));
  ASSERT_TRUE(waitUntil([&] { return seen.lastValue() == Value("helper"); }));
  helper.terminate();
  helper.waitForFinished();
}

TEST_P(ClientStoreTest, AKilledProcessLosesItsPresenceWhenItsLeaseExpires) {
  if (!isSqlite()) GTEST_SKIP() << "one process only";
  auto db = client();
  Recorder presence;
  db->reference("users_online/u1").observeEvent(EventType::Value, presence.block());
  ASSERT_TRUE(waitUntil([&] { return presence.events.size() == 1; }));
  QProcess helper;
  helper.start(CLOUDDB_PRESENCE_HELPER, {storeArgument(), "users_online/u1/HELPER/entry", "3000", "users/u1/durable"});
  ASSERT_TRUE(helper.waitForStarted());
  ASSERT_TRUE(waitUntil([&] { return helper.canReadLine(); }, 60000));
  ASSERT_TRUE(waitUntil([&] { return presence.lastValue().child("HELPER").child("entry") == Value("helper"); }));
  helper.kill();  // no clean close: only the lease can end it
  helper.waitForFinished();
  ASSERT_TRUE(waitUntil([&] { return presence.lastValue().isNull(); }));
  EXPECT_TRUE(storeValue("users_online").isNull());
  // What the killed process had committed is still there.
  EXPECT_EQ(storeValue("users/u1/durable"), Value("kept"));
}

// A renewal that fails (a full or busy file) is neither a lost lease nor a reason for the
// connection to end its own lease: its presence stays, and the lease is renewed once writes work.
TEST_P(ClientStoreTest, AFailingLeaseRenewalKeepsTheConnectionAndItsPresence) {
  if (!isSqlite()) GTEST_SKIP() << "faults are injected into the file store";
  SqliteStoreOptions quick = options_;
  quick.heartbeatMs = 20;
  quick.leaseExpiryMs = 300;
  Database db(std::make_shared<SqliteStore>(storeFile(), quick), "renewing");
  db.setPrincipal(Principal::service());
  Recorder connected;
  db.reference(".info/connected").observeEvent(EventType::Value, connected.block());
  ASSERT_TRUE(waitUntil([&] { return connected.lastValue() == Value(true); }));
  Reference presence = db.reference("users_online/u1/SYS");
  WriteResult armed;
  WriteResult written;
  presence.removeOnDisconnect(armed.completion());
  presence.setValue("here", written.completion());
  ASSERT_TRUE(waitUntil([&] { return armed.done && written.done; }));

  SqlFaults file(storeFile());
  ASSERT_TRUE(file.failEvery("UPDATE", "leases"));
  auto leaseExpired = [&] { return file.number("SELECT MAX(expires) FROM leases") < QDateTime::currentMSecsSinceEpoch(); };
  ASSERT_TRUE(waitUntil(leaseExpired));
  // A few more failed renewals, each followed by a sweep, once the lease looks expired.
  const qint64 failed = file.attempts();
  ASSERT_TRUE(waitUntil([&] { return file.attempts() >= failed + 3; }));
  EXPECT_EQ(connected.events.size(), 2u);  // false, then true: no disconnection reported
  EXPECT_EQ(storeValue("users_online/u1/SYS"), Value("here"));

  ASSERT_TRUE(file.heal("UPDATE", "leases"));
  ASSERT_TRUE(waitUntil([&] { return !leaseExpired(); }));
  EXPECT_EQ(connected.lastValue(), Value(true));
  EXPECT_EQ(storeValue("users_online/u1/SYS"), Value("here"));
}

TEST_P(ClientStoreTest, AnObserverLosesAReadTheRulesNoLongerAllow) {
  auto u1 = client(Principal::user("u1"));
  Recorder seen;
  Error cancelled;
  u1->reference("files/f9").observeEvent(EventType::Value, seen.block(), [&](const Error& e) { cancelled = e; });
  ASSERT_TRUE(waitUntil([&] { return seen.events.size() == 1; }));  // absent: reads as null
  EXPECT_TRUE(seen.lastValue().isNull());
  seed("files/f9", obj({{"owner", "u2"}, {"name", "Someone else's"}}));
  ASSERT_TRUE(waitUntil([&] { return bool(cancelled); }));
  EXPECT_EQ(cancelled.code, Error::Code::PermissionDenied);
  catchUp(*u1, QStringLiteral("users/u1/barrier"));
  EXPECT_EQ(seen.events.size(), 1u);  // the other user's record never reached the observer
}

TEST_P(ClientStoreTest, RemovedObserversHearNothingMore) {
  auto db = client();
  Recorder one;
  Recorder two;
  Recorder children;
  Reference node = db->reference("users/u1/name");
  const ObserverHandle h = node.observeEvent(EventType::Value, one.block());
  node.observeEvent(EventType::Value, two.block());
  db->reference("users/u1").observeEvent(EventType::ChildAdded, children.block());
  ASSERT_TRUE(waitUntil([&] { return one.events.size() == 1 && two.events.size() == 1; }));
  node.removeObserver(h);
  node.setValue("a");
  ASSERT_TRUE(waitUntil([&] { return two.events.size() == 2 && children.events.size() == 1; }));
  node.removeAllObservers();
  node.setValue("b");
  db->reference("users/u1/other").setValue(1);
  ASSERT_TRUE(waitUntil([&] { return children.events.size() == 2; }));  // other locations still observed
  catchUp(*db);
  EXPECT_EQ(one.events.size(), 1u);
  EXPECT_EQ(two.events.size(), 2u);
}

TEST_P(ClientStoreTest, SingleReadsAnswerInOrder) {
  seed("users/u1", obj({{"a", 1}, {"b", 2}}));
  auto db = client();
  Recorder held;
  db->reference("users/u1/b").observeEvent(EventType::Value, held.block());  // b is known locally
  ASSERT_TRUE(waitUntil([&] { return held.events.size() == 1; }));
  QStringList order;
  db->reference("users/u1/a").readOnce([&](const Snapshot& s) { order << s.key(); });  // must ask the store
  db->reference("users/u1/b").readOnce([&](const Snapshot& s) { order << s.key(); });
  ASSERT_TRUE(waitUntil([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (QStringList{"a", "b"}));
}

TEST_P(ClientStoreTest, SyncedNodesStayReadableOffline) {
  seed("transcripts/f1/words/w1/name", "before");
  auto db = client();
  db->reference("transcripts/f1").keepSynced(true);
  db->reference("transcripts/f1").keepSynced(true);  // a switch: turning it on twice is turning it on
  Recorder watcher;
  db->reference("transcripts/f1").observeEvent(EventType::Value, watcher.block());
  ASSERT_TRUE(waitUntil([&] { return watcher.events.size() == 1; }));
  db->reference("transcripts/f1").removeAllObservers();  // observers go; keeping it synced stays
  auto writer = client();
  WriteResult w;
  writer->reference("transcripts/f1/words/w1/name").setValue("after", w.completion());
  ASSERT_TRUE(waitUntil([&] { return w.done; }));
  catchUp(*db);  // the synced node hears of the change without an observer
  db->goOffline();
  ASSERT_TRUE(waitUntil([&] { return !db->isConnected(); }));
  EXPECT_EQ(readOnce(*db, "transcripts/f1/words/w1/name"), Value("after"));
}

// Two followers of one location, an observer and keeping it synced: either may go while the other
// stays, and changes from elsewhere still arrive.
TEST_P(ClientStoreTest, ALocationStaysFollowedWhileOneOfItsFollowersRemains) {
  seed("files/f1/name", "one");
  auto db = client();
  auto writer = client();
  Reference name = db->reference("files/f1/name");
  name.keepSynced(true);
  Recorder seen;
  name.observeEvent(EventType::Value, seen.block());
  ASSERT_TRUE(waitUntil([&] { return seen.events.size() == 1; }));
  name.keepSynced(false);  // the observer still follows it
  WriteResult w;
  writer->reference("files/f1/name").setValue("two", w.completion());
  ASSERT_TRUE(waitUntil([&] { return w.done && seen.events.size() == 2; }));
  EXPECT_EQ(seen.lastValue(), Value("two"));
  name.keepSynced(true);
  name.removeAllObservers();  // keeping it synced still follows it
  WriteResult again;
  writer->reference("files/f1/name").setValue("three", again.completion());
  ASSERT_TRUE(waitUntil([&] { return again.done; }));
  catchUp(*db);
  db->goOffline();
  ASSERT_TRUE(waitUntil([&] { return !db->isConnected(); }));
  EXPECT_EQ(readOnce(*db, "files/f1/name"), Value("three"));
}

TEST_P(ClientStoreTest, InjectedFailuresRevertTheWriteAndCancelTheRead) {
  if (!isMemory()) GTEST_SKIP() << "failures are injected through the in-memory store";
  seed("users/u1/name", "Ada");
  auto db = client();
  Recorder seen;
  db->reference("users/u1/name").observeEvent(EventType::Value, seen.block());
  ASSERT_TRUE(waitUntil([&] { return seen.events.size() == 1; }));
  memory_->failNextWrite();
  WriteResult w;
  db->reference("users/u1/name").setValue("Eve", w.completion());
  ASSERT_TRUE(waitUntil([&] { return w.done; }));
  EXPECT_EQ(w.error.code, Error::Code::WriteFailed);
  ASSERT_TRUE(waitUntil([&] { return seen.events.size() == 3; }));
  EXPECT_EQ(seen.events[1].value, Value("Eve"));  // shown at once...
  EXPECT_EQ(seen.events[2].value, Value("Ada"));  // ...and taken back when the store refused it
  EXPECT_EQ(memory_->valueAt({"users", "u1", "name"}), Value("Ada"));

  memory_->failNextRead();
  Error readError;
  Recorder never;
  db->reference("users/u2").observeEvent(EventType::Value, never.block(), [&](const Error& e) { readError = e; });
  ASSERT_TRUE(waitUntil([&] { return bool(readError); }));
  EXPECT_EQ(readError.code, Error::Code::ReadFailed);
  catchUp(*db);
  EXPECT_TRUE(never.events.empty());
}

// What a full disk does to a write, for the stores where the test can make one: the file store's
// writes to its file fail as on a full disk, the in-memory store refuses the next write as the file
// store then does.
class DiskFullForNextWrite {
 public:
  DiskFullForNextWrite(MemoryStore* memory, const QString& file) {
    if (memory) {
      memory->failNextWrite(Error(Error::Code::WriteFailed, "The store could not be written", Error::Cause::DiskFull));
    } else {
      full_ = std::make_unique<testsupport::FullDiskScope>(file);
    }
  }

 private:
  std::unique_ptr<testsupport::FullDiskScope> full_;
};

// Every event of one or more observers of one node, applied to a picture of its children as a
// client that follows them keeps one.
struct ChildrenMirror {
  Value::Object children;
  std::function<void(const Snapshot&)> added() {
    return [this](const Snapshot& s) { children.insert_or_assign(s.key(), s.value()); };
  }
  std::function<void(const Snapshot&)> removed() {
    return [this](const Snapshot& s) { children.erase(s.key()); };
  }
  Value value() const { return children.empty() ? Value() : Value(children); }
};

// A refused write leaves the client's view as the store has it: every observer of the places it
// wrote hears the stored value again (value observers at, above and below them, and children
// followed through added, changed and removed events), and the writer hears why.
TEST_P(ClientStoreTest, ARefusedWriteTellsWhyAndEveryObserverHearsTheStoredValueAgain) {
  if (!isMemory() && !isSqlite()) GTEST_SKIP() << "a full disk is made for the in-memory and file stores";
  testsupport::FullDisk::install();  // before the file store's connections open
  seed("files/f1", obj({{"owner", "u1"}, {"name", "Interview"}, {"words", obj({{"w1", obj({{"name", "one"}})}, {"w2", obj({{"name", "two"}})}})}}));
  auto db = client();
  Recorder name, file, words;
  db->reference("files/f1/name").observeEvent(EventType::Value, name.block());
  db->reference("files/f1").observeEvent(EventType::Value, file.block());
  db->reference("files/f1/words").observeEvent(EventType::Value, words.block());
  ChildrenMirror mirror;
  Reference wordsRef = db->reference("files/f1/words");
  wordsRef.observeEvent(EventType::ChildAdded, mirror.added());
  wordsRef.observeEvent(EventType::ChildChanged, mirror.added());
  wordsRef.observeEvent(EventType::ChildRemoved, mirror.removed());
  catchUp(*db);
  ASSERT_EQ(mirror.value(), storeValue("files/f1/words"));

  std::map<QString, Value> manyWords;
  for (int i = 0; i < 40; ++i) manyWords.emplace(QString("w%1").arg(i + 10), obj({{"name", QString("word%1").arg(i)}}));
  manyWords.emplace("w1", Value());
  struct Case {
    const char* what;
    std::function<void(Completion)> write;
  };
  const std::vector<Case> cases = {
      {"one value", [&](Completion c) { db->reference("files/f1/name").setValue("Renamed", std::move(c)); }},
      {"a child changed, one added, one removed",
       [&](Completion c) {
         db->reference("files/f1").updateChildValues(
             {{"name", Value("Renamed")}, {"words/w1/name", Value("uno")}, {"words/w3", obj({{"name", "three"}})}, {"words/w2", Value()}},
             std::move(c));
       }},
      {"the node above removed", [&](Completion c) { db->reference("files/f1").removeValue(std::move(c)); }},
      {"a large update of the children", [&](Completion c) { wordsRef.updateChildValues(manyWords, std::move(c)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteResult w;
    {
      DiskFullForNextWrite full(memory_.get(), storeFile());
      c.write(w.completion());
      ASSERT_TRUE(waitUntil([&] { return w.done; }));
    }
    EXPECT_EQ(w.error.code, Error::Code::WriteFailed);
    EXPECT_EQ(w.error.cause, Error::Cause::DiskFull);
    catchUp(*db);
    EXPECT_EQ(name.lastValue(), Value("Interview"));
    EXPECT_EQ(file.lastValue(), storeValue("files/f1"));
    EXPECT_EQ(words.lastValue(), storeValue("files/f1/words"));
    EXPECT_EQ(mirror.value(), storeValue("files/f1/words"));
  }
  EXPECT_EQ(storeValue("files/f1/words"), obj({{"w1", obj({{"name", "one"}})}, {"w2", obj({{"name", "two"}})}}));
}

// A store that cannot be opened (its file on a full disk) keeps trying. Meanwhile the client is
// not connected, observers wait, and what waits for an answer (a write, a single read) fails after
// Database::kUnavailableWaitMs with the reason; once the disk has room the store opens and the
// writes made since are written in the order they were made.
TEST_P(ClientStoreTest, AStoreThatCannotOpenFailsWhatWaitsAndWritesTheRestInOrderOnceItOpens) {
  if (!isMemory() && !isSqlite()) GTEST_SKIP() << "a full disk is made for the in-memory and file stores";
  const Error diskFull(Error::Code::Unavailable, "The database could not be opened", Error::Cause::DiskFull);
  std::shared_ptr<Store> store = store_;
  const QString file = dir_.path() + "/unopened.sqlite";
  std::unique_ptr<testsupport::FullDiskScope> full;
  if (isSqlite()) {
    full = std::make_unique<testsupport::FullDiskScope>(file);
    SqliteStoreOptions quick = options_;
    quick.openRetryMs = 5;
    quick.openRetryMaxMs = 40;
    store = std::make_shared<SqliteStore>(file, quick);
  } else {
    memory_->failOpening(diskFull);
  }
  VirtualClock clock;
  Database db(store, "unopened");
  db.setPrincipal(Principal::service());
  Recorder connected, first, log;
  db.reference(".info/connected").observeEvent(EventType::Value, connected.block());
  db.reference("users/u1/first").observeEvent(EventType::Value, first.block());
  db.reference("users/u1/log").observeEvent(EventType::ChildAdded, log.block());
  WriteResult early;
  db.reference("users/u1/first").setValue("one", early.completion());
  Error readError;
  bool read = false;
  db.reference("users/u2").readOnce([&](const Snapshot&) { read = true; }, [&](const Error& e) { readError = e; });
  ASSERT_TRUE(waitUntil([&] { return first.lastValue() == Value("one"); }));  // shown at once, as always
  // The client knows the store is unavailable once it waits to fail what waits for it.
  ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() > 0; }, 10000));
  clock.advance(Database::kUnavailableWaitMs - 1);
  EXPECT_FALSE(early.done);
  clock.advance(1);
  ASSERT_TRUE(waitUntil([&] { return early.done && bool(readError); }));
  EXPECT_EQ(early.error.code, Error::Code::Unavailable);
  EXPECT_EQ(early.error.cause, Error::Cause::DiskFull);
  EXPECT_EQ(readError.code, Error::Code::Unavailable);
  EXPECT_EQ(readError.cause, Error::Cause::DiskFull);
  EXPECT_FALSE(read);
  ASSERT_TRUE(waitUntil([&] { return first.lastValue().isNull(); }));  // taken back
  EXPECT_EQ(connected.lastValue(), Value(false));
  EXPECT_EQ(db.pendingWriteCount(), 0);

  // Written in order once the store opens, within the wait.
  QStringList keys;
  QStringList acknowledged;
  for (int i = 1; i <= 3; ++i) {
    Reference entry = db.reference("users/u1/log").childByAutoId();
    keys << entry.key();
    entry.setValue(i, [&acknowledged, key = entry.key()](const Error& e, const Reference&) {
      acknowledged << (e ? "failed: " + e.message : key);
    });
  }
  EXPECT_EQ(db.pendingWriteCount(), 3);
  if (isSqlite()) {
    full.reset();
  } else {
    memory_->failOpening(std::nullopt);
  }
  ASSERT_TRUE(waitUntil([&] { return acknowledged.size() == 3; }));
  EXPECT_EQ(acknowledged, keys);
  EXPECT_EQ(connected.lastValue(), Value(true));
  EXPECT_EQ(log.keys(), keys);
  const Value stored = isSqlite() ? std::static_pointer_cast<SqliteStore>(store)->valueAt({"users", "u1"}) : storeValue("users/u1");
  EXPECT_EQ(stored, obj({{"log", obj({{keys[0], 1}, {keys[1], 2}, {keys[2], 3}})}}));
}

TEST_P(ClientStoreTest, AccessRulesTable) {
  seed("", obj({{"status", "normal"},
                {"files", obj({{"f1", obj({{"owner", "u1"}, {"name", "One"}})}, {"f2", obj({{"owner", "u2"}})}})},
                {"transcripts", obj({{"f1", obj({{"words", obj({{"w1", obj({{"name", "hi"}})}})}})}})},
                {"users", obj({{"u1", obj({{"email", "a@x"}})}, {"u2", obj({{"email", "b@x"}})}})},
                {"stats", obj({{"export_count", obj({{"srt", 5}})}})}}));
  auto nobody = client(Principal::noUser());
  auto u1 = client(Principal::user("u1"));
  auto u2 = client(Principal::user("u2"));
  auto service = client(Principal::service());
  auto as = [&](const QString& who) -> Database& {
    return who == "none" ? *nobody : who == "u1" ? *u1 : who == "u2" ? *u2 : *service;
  };

  struct ReadCase {
    const char* who;
    const char* path;
    bool allowed;
  } reads[] = {
      {"none", "status", true},          {"none", "users/u1", false},
      {"u1", "users/u1", true},          {"u1", "users/u2", false},
      {"u1", "files/f1", true},          {"u2", "files/f1", false},
      {"u1", "files/absent", true},      {"u1", "transcripts/f1/words", true},
      {"u2", "transcripts/f1", false},   {"u1", "files_new/f1", true},
      {"u1", "", false},                 {"u1", "users", false},
      {"u1", "stats/os_version/14_0_0/u1", true}, {"u1", "stats/os_version/14_0_0/u2", false},
      {"u1", "users_online/u1", true},   {"u1", "files_open_mirror/u2", false},
      {"service", "", true},
  };
  for (const auto& c : reads) {
    SCOPED_TRACE(std::string(c.who) + " reads /" + c.path);
    Error error;
    const Value v = readOnce(as(c.who), c.path, &error);
    EXPECT_EQ(!error, c.allowed);
    if (!c.allowed) {
      EXPECT_EQ(error.code, Error::Code::PermissionDenied);
      EXPECT_TRUE(v.isNull());
    }
  }
  EXPECT_TRUE(readOnce(*u1, "files/absent").isNull());

  struct WriteCase {
    const char* who;
    const char* path;
    Value value;
    bool allowed;
  } writes[] = {
      {"u1", "users/u1/first_name", "Ada", true},
      {"u1", "users/u2/first_name", "Eve", false},
      {"u1", "users_online/u1/SYS/a1", "Mac App", true},
      {"u1", "users_online/u2/SYS/a1", "Mac App", false},
      {"u1", "files_open_mirror/u1/SYS/f1/a1", true, true},
      {"u1", "files_open_mirror/u2/SYS/f1/a1", true, false},
      {"u1", "debug_character_editing/u1/a1", "log", true},
      {"u1", "debug_character_editing/u2/a1", "log", false},
      {"u1", "stats/os_version/14_0_0/u1/SYS", obj({{"app_type", "Direct"}}), true},
      {"u1", "stats/os_version/14_0_0/u2/SYS", obj({{"app_type", "Direct"}}), false},
      {"u1", "stats/export_count/srt", 6, true},
      {"u1", "stats/export_count/srt", 3, false},  // counters only grow
      {"u1", "stats/export_count/srt", "seven", false},
      {"u1", "status", "unavailable", false},
      {"none", "users/u1/first_name", "Mallory", false},
      {"u1", "files/f1/name", "Renamed", true},
      {"u2", "files/f1/name", "Stolen", false},
      {"u1", "files_new/f1", true, true},
      {"u1", "files_new/f2", true, false},
      {"u1", "files_new/f9", true, false},  // no such file: nobody owns it
      {"u1", "transcripts/f1/words/w2/name", "there", true},
      {"u2", "transcripts/f1/words/w2/name", "there", false},
      {"u1", "files/f2/owner", "u1", false},  // taking over someone else's file
  };
  for (const auto& c : writes) {
    SCOPED_TRACE(std::string(c.who) + " writes /" + c.path);
    const Value before = storeValue(c.path);
    WriteResult w;
    as(c.who).reference(c.path).setValue(c.value, w.completion());
    ASSERT_TRUE(waitUntil([&] { return w.done; }));
    EXPECT_EQ(!w.error, c.allowed) << w.error.message.toStdString();
    if (!c.allowed) {
      EXPECT_EQ(w.error.code, Error::Code::PermissionDenied);
      EXPECT_EQ(storeValue(c.path), before);
    }
  }

  // The update that creates a file record: allowed when the file is absent and the owner is the writer.
  struct CreateCase {
    const char* who;
    const char* file;
    const char* owner;
    bool allowed;
  } creates[] = {{"u1", "f3", "u1", true}, {"u2", "f4", "u1", false}, {"u1", "f2", "u1", false}};
  for (const auto& c : creates) {
    SCOPED_TRACE(std::string(c.who) + " creates " + c.file);
    WriteResult w;
    as(c.who).reference(QString("files/") + c.file).updateChildValues({{"owner", c.owner}, {"name", "New"}, {"status", 10}, {"created", Value::serverTimestamp()}}, w.completion());
    ASSERT_TRUE(waitUntil([&] { return w.done; }));
    EXPECT_EQ(!w.error, c.allowed);
  }
  EXPECT_EQ(storeValue("files/f3/owner"), Value("u1"));
  EXPECT_TRUE(storeValue("files/f4").isNull());
  EXPECT_EQ(storeValue("files/f2"), obj({{"owner", "u2"}}));
  // The marker follows the created record.
  WriteResult marker;
  u1->reference("files_new/f3").setValue(true, marker.completion());
  ASSERT_TRUE(waitUntil([&] { return marker.done; }));
  EXPECT_FALSE(marker.error);
}

#if defined(CLOUDDB_TEST_POSTGRES) && defined(CLOUDDB_REMOTE_STORE_TESTS)
INSTANTIATE_TEST_SUITE_P(Stores, ClientStoreTest, ::testing::Values(std::string("remote_postgres")),
                         [](const auto& info) { return info.param; });
#elif defined(CLOUDDB_TEST_POSTGRES)
INSTANTIATE_TEST_SUITE_P(Stores, ClientStoreTest, ::testing::Values(std::string("postgres")),
                         [](const auto& info) { return info.param; });
#elif defined(CLOUDDB_REMOTE_STORE_TESTS)
INSTANTIATE_TEST_SUITE_P(Stores, ClientStoreTest, ::testing::Values(std::string("remote")),
                         [](const auto& info) { return info.param; });
#else
INSTANTIATE_TEST_SUITE_P(Stores, ClientStoreTest, ::testing::Values(std::string("memory"), std::string("sqlite")),
                         [](const auto& info) { return info.param; });
#endif

}  // namespace
