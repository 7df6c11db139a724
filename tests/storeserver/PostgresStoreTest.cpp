// The PostgreSQL store on its own: how its rows hold the tree, the bound parameters, and what
// several server processes sharing one database rely on (the change channel, the order of the
// change log, leases of dead processes). The client-level expectations it shares with the other
// stores run in storeserver_clientstore_tests.
#include "storeserver/PgSession.h"
#include "storeserver/PostgresStore.h"
#include "storeserver/PostgresTestDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

using namespace clouddb;
using storeserver::PgSession;
using storeserver::PostgresStore;
using storeserver::PostgresStoreOptions;
using testsupport::waitUntil;

namespace {

Value obj(std::initializer_list<std::pair<const QString, Value>> items) { return Value(Value::Object(items)); }
Path P(const QString& text) { return text.isEmpty() ? Path() : text.split('/'); }

// Hears one connection's reports.
struct Listener : StoreConnectionListener {
  bool connected = false;
  int connects = 0;
  int disconnects = 0;
  std::vector<WriteBatch> changes;
  void storeConnectionChanged(bool c) override {
    connected = c;
    (c ? connects : disconnects) += 1;
  }
  void storeDataChanged(const WriteBatch& batch) override { changes.push_back(batch); }
  void storeListenCancelled(const Path&, const Error&) override {}
  // Whether a change set `path` itself to `value`.
  bool reported(const Path& path, const Value& value) const {
    for (const WriteBatch& batch : changes) {
      for (const auto& [p, v] : batch) {
        if (p == path && v == value) return true;
      }
    }
    return false;
  }
  // The latest value reported for `path` itself.
  Value latest(const Path& path) const {
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
      for (const auto& [p, v] : *it) {
        if (p == path) return v;
      }
    }
    return Value();
  }
};

class PostgresStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(database_.isValid()) << database_.error().toStdString(); }

  std::shared_ptr<PostgresStore> store(int heartbeatMs = 100) {
    PostgresStoreOptions options;
    options.conninfo = database_.conninfo();
    options.heartbeatMs = heartbeatMs;
    options.leaseExpiryMs = 5000;
    return std::make_shared<PostgresStore>(options);
  }

  // An open connection acting as the service role.
  std::unique_ptr<StoreConnection> open(Store& store, Listener& listener) {
    auto connection = store.connect();
    connection->setPrincipal(Principal::service());
    connection->open(&listener);
    EXPECT_TRUE(waitUntil([&] { return listener.connected; }));
    return connection;
  }

  Error write(StoreConnection& connection, const WriteBatch& batch) {
    bool done = false;
    Error error;
    connection.write(batch, [&](const Error& e, const WriteBatch&) {
      error = e;
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return error;
  }

  // A session of the test's own, as another program on the database would have.
  PgSession& session() {
    if (!session_.isOpen()) {
      EXPECT_TRUE(session_.open(database_.conninfo(), false));
    }
    return session_;
  }
  qint64 number(const char* sql) {
    PgSession::Result r = session().exec(sql);
    return r ? QByteArray(PQgetvalue(r.get(), 0, 0)).toLongLong() : -1;
  }

  PostgresTestDatabase database_;  // first: dropped after every store that uses it
  PgSession session_;
};

// Batches apply entry by entry, as the in-memory tree applies them, also though the rows of the
// whole batch are worked out first and written in a few statements.
TEST_F(PostgresStoreTest, BatchesApplyInOrderAsTheTreeDoes) {
  const Value seed = obj({{"a", obj({{"x", 1}, {"y", "two"}})},
                          {"a-b", 3},  // '-' sorts before '/': a sibling, not a child, of "a"
                          {"a!", obj({{"z", true}})},
                          {"leaf", 2.5}});
  struct Case {
    const char* name;
    WriteBatch batch;
  };
  const std::vector<Case> cases = {
      {"remove a subtree, not its look-alike siblings", {{P("a"), Value()}}},
      {"replace a subtree, then write inside it", {{P("a"), obj({{"q", 1}})}, {P("a/r"), 2}}},
      {"write inside, then replace the parent by a leaf", {{P("a/x"), 9}, {P("a"), "flat"}}},
      {"a child below a plain value replaces the value", {{P("leaf/deeper/still"), 1}}},
      {"a later removal takes an earlier write", {{P("n/m"), 1}, {P("n"), Value()}, {P("n2"), 4}}},
      {"the root replaced, then a write", {{P(""), obj({{"only", 1}})}, {P("b"), 2}}},
      {"a write, then the root removed", {{P("b"), 2}, {P(""), Value()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PgSession& db = session();
    ASSERT_GE(db.beginWrite(), 0);
    ASSERT_TRUE(db.applyBatch({{Path(), seed}}));
    ASSERT_TRUE(db.applyBatch(c.batch));
    ASSERT_TRUE(db.commitWrite());
    EXPECT_EQ(db.read(Path()), tree::apply(seed, c.batch)) << db.read(Path()).debugText().toStdString();
    EXPECT_EQ(db.read(P("a")), tree::get(tree::apply(seed, c.batch), P("a")));
  }
}

// Several nodes read (or checked) in one statement answer as each read alone: subtrees apart from
// their look-alike siblings, leaves, missing nodes, the root, and the same node asked twice.
TEST_F(PostgresStoreTest, NodesReadTogetherMatchNodesReadOneByOne) {
  PgSession& db = session();
  ASSERT_GE(db.beginWrite(), 0);
  ASSERT_TRUE(db.applyBatch({{Path(), obj({{"a", obj({{"x", 1}, {"y", obj({{"z", "deep"}})}})},
                                            {"a-b", 3},
                                            {"a!", obj({{"q", true}})},
                                            {"leaf", 2.5}})}}));
  ASSERT_TRUE(db.commitWrite());
  const std::vector<Path> paths = {P("a"), P("a-b"), P("missing"), P("a/y"), P(""), P("a/x"), P("a"), P("a/x/under")};
  const std::vector<Value> together = db.readMany(paths);
  const std::vector<bool> present = db.existsMany(paths);
  ASSERT_EQ(together.size(), paths.size());
  ASSERT_EQ(present.size(), paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(pathText(paths[i]).toStdString());
    EXPECT_EQ(together[i], db.read(paths[i]));
    EXPECT_EQ(present[i], db.exists(paths[i]));
  }
  EXPECT_EQ(together[0], obj({{"x", 1}, {"y", obj({{"z", "deep"}})}}));
  EXPECT_TRUE(together[2].isNull());
}

// Paths and values reach SQL only as bound parameters (several as one array): text that means
// something to SQL or to an array literal is stored as it is and harms nothing.
TEST_F(PostgresStoreTest, AwkwardTextsAndNumbersRoundTripExactly) {
  auto s = store();
  const QStringList texts{"'; DROP TABLE nodes; --", "\"quoted\"", "back\\slash\\", "{brace,comma}", "NULL", "",
                          QString::fromUtf8("ünïcødé ✓ 😀"), "line\nbreak", QString(5000, 'v')};
  Value::Object values;
  int i = 0;
  for (const QString& text : texts) values.emplace(QStringLiteral("t%1").arg(i++), text);
  Value::Object keyed;
  for (const QString& key : {QString("'; DELETE FROM nodes; --"), QString("{a,b}"), QString("quo\"te"),
                             QString::fromUtf8("ключ"), QString(768, 'k')}) {
    keyed.emplace(key, key.size());
  }
  const Value numbers = obj({{"max", std::numeric_limits<qint64>::max()},
                             {"min", std::numeric_limits<qint64>::min()},
                             {"tenth", 0.1},
                             {"huge", 1e300},
                             {"tiny", -5e-324},
                             {"yes", true},
                             {"no", false}});
  const Value written = obj({{"texts", Value(values)}, {"keys", Value(keyed)}, {"numbers", numbers}});
  ASSERT_TRUE(s->setValueAt(P("users/u1"), written));
  QString problem;
  EXPECT_EQ(s->valueAt(P("users/u1")), tree::normalize(written, &problem));
  EXPECT_EQ(s->valueAt(P("users/u1/numbers/min")), Value(std::numeric_limits<qint64>::min()));
  EXPECT_EQ(number("SELECT count(*) FROM pg_tables WHERE tablename IN ('nodes', 'changes', 'leases', 'on_disconnect')"), 4);
}

// PostgreSQL's text holds no NUL character: a write with one is refused as a whole, not cut short.
TEST_F(PostgresStoreTest, ATextWithANulIsRefusedAndNothingOfItsBatchIsWritten) {
  auto s = store();
  Listener l;
  auto c = open(*s, l);
  const Error e = write(*c, {{P("users/u1/fine"), 1}, {P("users/u1/bad"), QString("a") + QChar(0) + "b"}});
  EXPECT_EQ(e.code, Error::Code::WriteFailed);
  EXPECT_TRUE(s->valueAt(P("users/u1")).isNull());
  EXPECT_FALSE(write(*c, {{P("users/u1/fine"), 1}}));  // the session is usable afterwards
  EXPECT_EQ(s->valueAt(P("users/u1/fine")), Value(1));
}

// Two server processes on one database: each has its own store. A commit through one reaches an
// observer of the other through the change channel, and writes of both, racing, are numbered in
// the log without gaps, so neither process skips a change.
TEST_F(PostgresStoreTest, TwoStoresOnOneDatabaseSeeEachOthersChangesInOrder) {
  auto first = store(60000);  // heartbeats far apart: only the channel can wake the observer
  auto second = store(60000);
  Listener writerA, writerB, observer;
  auto a = open(*first, writerA);
  auto b = open(*second, writerB);
  auto watch = open(*second, observer);
  bool listening = false;
  watch->listen(P("files/f1"), [&](const Error& e, const Value&) { listening = !e; });
  ASSERT_TRUE(waitUntil([&] { return listening; }));

  ASSERT_FALSE(write(*a, {{P("files/f1/name"), "from the first"}}));
  ASSERT_TRUE(waitUntil([&] { return observer.latest(P("files/f1/name")) == Value("from the first"); }, 5000));

  const qint64 before = number("SELECT max(seq) FROM changes");
  int done = 0;
  for (int i = 0; i < 40; ++i) {
    StoreConnection& via = i % 2 ? *a : *b;
    via.write({{P(QStringLiteral("files/f1/words/w%1").arg(i)), i}}, [&](const Error& e, const WriteBatch&) {
      EXPECT_FALSE(e);
      ++done;
    });
  }
  ASSERT_TRUE(waitUntil([&] { return done == 40; }));
  EXPECT_EQ(number("SELECT max(seq) FROM changes") - before, 40);
  EXPECT_EQ(number("SELECT count(DISTINCT seq) FROM changes") , number("SELECT max(seq) - min(seq) + 1 FROM changes"));
  ASSERT_TRUE(waitUntil([&] {
    for (int i = 0; i < 40; ++i) {
      if (second->valueAt(P(QStringLiteral("files/f1/words/w%1").arg(i))) != Value(i)) return false;
    }
    return true;
  }));
  // Every word reached the observer on the second store, whichever store wrote it.
  ASSERT_TRUE(waitUntil([&] {
    Value seen;
    for (const WriteBatch& batch : observer.changes) seen = tree::apply(seen, batch);
    return tree::get(seen, P("files/f1/words")).childCount() == 40;
  }, 5000));
}

// Writes that wait for the worker together share one transaction, yet each ends as it would
// alone: a rule sees what the writes before it in the group did, a refused or unstorable write
// changes nothing and holds up none of the others, and every write is logged.
TEST_F(PostgresStoreTest, WritesWaitingTogetherEndAsTheyWouldOneByOne) {
  auto s = store(60000);
  Listener l1, l2, lw;
  auto u1 = s->connect();
  u1->setPrincipal(Principal::user("u1"));
  u1->open(&l1);
  auto u2 = s->connect();
  u2->setPrincipal(Principal::user("u2"));
  u2->open(&l2);
  auto watch = open(*s, lw);
  ASSERT_TRUE(waitUntil([&] { return l1.connected && l2.connected; }));
  bool listening = false;
  watch->listen(P("transcripts/f1"), [&](const Error& e, const Value&) { listening = !e; });
  ASSERT_TRUE(waitUntil([&] { return listening; }));

  // The test holds the write lock: the store's worker waits in its first write while the others
  // queue up behind it, to be taken together once the lock is let go.
  PgSession& holder = session();
  ASSERT_TRUE(holder.command("BEGIN"));
  ASSERT_TRUE(holder.command("SELECT pg_advisory_xact_lock(1852405359)"));
  const qint64 before = number("SELECT COALESCE(max(seq), 0) FROM changes");
  std::vector<std::optional<Error>> outcomes(7);
  auto ask = [&](StoreConnection& c, const WriteBatch& batch, size_t i) {
    c.write(batch, [&outcomes, i](const Error& e, const WriteBatch&) { outcomes[i] = e; });
  };
  ask(*u1, {{P("users/u1/first"), 1}}, 0);
  PgSession other;
  ASSERT_TRUE(other.open(database_.conninfo(), false));
  auto waiting = [&] {
    PgSession::Result r = other.exec("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted");
    return r && QByteArray(PQgetvalue(r.get(), 0, 0)).toInt() == 1;
  };
  ASSERT_TRUE(waitUntil(waiting));
  ask(*u1, {{P("files/f1/owner"), "u1"}, {P("files/f1/name"), "one"}}, 1);
  ask(*u1, {{P("transcripts/f1/words/w1"), "hello"}}, 2);     // allowed by the owner written just before
  ask(*u2, {{P("transcripts/f1/words/w2"), "intruder"}}, 3);  // not u2's file
  ask(*u1, {{P("users/u1/bad"), QString("a") + QChar(0) + "b"}}, 4);
  ask(*u2, {{P("users/u2/name"), "two"}}, 5);
  ask(*u1, {{P("files/f1/name"), "renamed"}}, 6);
  ASSERT_TRUE(holder.command("COMMIT"));
  ASSERT_TRUE(waitUntil([&] {
    return std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o.has_value(); });
  }));

  const std::vector<Error::Code> expected = {Error::Code::None,     Error::Code::None,        Error::Code::None,
                                             Error::Code::PermissionDenied, Error::Code::WriteFailed,
                                             Error::Code::None,     Error::Code::None};
  for (size_t i = 0; i < outcomes.size(); ++i) EXPECT_EQ(outcomes[i]->code, expected[i]) << "write " << i;
  EXPECT_EQ(s->valueAt(P("files/f1")), obj({{"owner", "u1"}, {"name", "renamed"}}));
  EXPECT_EQ(s->valueAt(P("transcripts/f1")), obj({{"words", obj({{"w1", "hello"}})}}));
  EXPECT_EQ(s->valueAt(P("users")), obj({{"u1", obj({{"first", 1}})}, {"u2", obj({{"name", "two"}})}}));
  // One log entry a path written, numbered without gaps.
  EXPECT_EQ(number("SELECT max(seq) FROM changes") - before, 6);
  EXPECT_EQ(number("SELECT count(DISTINCT seq) FROM changes"), number("SELECT max(seq) - min(seq) + 1 FROM changes"));
  ASSERT_TRUE(waitUntil([&] { return lw.latest(P("transcripts/f1/words/w1")) == Value("hello"); }));
  EXPECT_FALSE(lw.reported(P("transcripts/f1/words/w2"), Value("intruder")));
}

// A compare-and-set holds the database's write lock from its read to its write: increments through
// two stores, racing, all count.
TEST_F(PostgresStoreTest, CompareAndSetThroughTwoStoresLosesNoIncrement) {
  auto first = store();
  auto second = store();
  Listener la, lb;
  auto a = open(*first, la);
  auto b = open(*second, lb);
  int finished = 0;
  std::function<void(StoreConnection&, const Value&, int)> increment = [&](StoreConnection& c, const Value& expected, int left) {
    c.compareAndSet(P("stats/count"), expected, Value(expected.toInt() + 1),
                    [&, left](const Error& e, bool committed, const Value& current) {
                      ASSERT_FALSE(e);
                      if (!committed) return increment(c, current, left);  // lost the race: again from what is there
                      if (left > 1) return increment(c, current, left - 1);
                      ++finished;
                    });
  };
  increment(*a, Value(), 25);
  increment(*b, Value(), 25);
  ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
  EXPECT_EQ(first->valueAt(P("stats/count")), Value(50));
}

// A process that died leaves its lease behind; when it expires, a live store ends it and runs the
// dead process's on-disconnect removals, and observers hear of them.
TEST_F(PostgresStoreTest, ADeadProcesssExpiredLeaseIsEndedByALiveStore) {
  auto live = store();
  Listener l;
  auto c = open(*live, l);
  ASSERT_FALSE(write(*c, {{P("users_online/u1/dead"), "gone soon"}, {P("users_online/u1/kept"), "stays"}}));
  bool listening = false;
  c->listen(P("users_online/u1"), [&](const Error& e, const Value&) { listening = !e; });
  ASSERT_TRUE(waitUntil([&] { return listening; }));
  ASSERT_TRUE(session().command("INSERT INTO leases(id, expires) VALUES('dead-process', 0)"));
  ASSERT_TRUE(session().command("INSERT INTO on_disconnect(lease, path) VALUES('dead-process', 'users_online/u1/dead')"));
  ASSERT_TRUE(waitUntil([&] { return number("SELECT count(*) FROM leases WHERE id = 'dead-process'") == 0; }));
  ASSERT_TRUE(waitUntil([&] { return l.reported(P("users_online/u1/dead"), Value()); }));
  EXPECT_EQ(live->valueAt(P("users_online/u1")), obj({{"kept", "stays"}}));
  EXPECT_EQ(number("SELECT count(*) FROM on_disconnect"), 0);
  EXPECT_EQ(number("SELECT count(*) FROM leases"), 1);  // the live connection's own
  EXPECT_EQ(l.disconnects, 0);
}

// A store whose own lease another process ended (it stalled past its expiry) tells its client it
// was disconnected and carries on with a new lease.
TEST_F(PostgresStoreTest, AStoreWhoseLeaseWasEndedReconnects) {
  auto s = store();
  Listener l;
  auto c = open(*s, l);
  ASSERT_TRUE(session().command("DELETE FROM leases"));
  ASSERT_TRUE(waitUntil([&] { return l.disconnects == 1 && l.connected; }));
  EXPECT_EQ(number("SELECT count(*) FROM leases"), 1);
  EXPECT_FALSE(write(*c, {{P("users/u1/after"), 1}}));
}

// The database session of a store is lost (the server restarted, the connection was cut): its
// connections report a disconnection, the store connects again, ends the old leases at once (their
// on-disconnect removals run before the clients write again) and the connections carry on.
TEST_F(PostgresStoreTest, ALostSessionDisconnectsItsConnectionsUntilItIsBack) {
  auto s = store();
  Listener l;
  auto c = open(*s, l);
  bool armed = false;
  c->addRemoveOnDisconnect(P("users_online/u1/here"), [&](const Error& e) { armed = !e; });
  ASSERT_FALSE(write(*c, {{P("users_online/u1/here"), true}}));
  ASSERT_TRUE(armed);
  ASSERT_TRUE(session().command("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
  ASSERT_TRUE(waitUntil([&] { return l.disconnects == 1 && l.connected; }));
  EXPECT_TRUE(s->valueAt(P("users_online/u1/here")).isNull());
  EXPECT_EQ(number("SELECT count(*) FROM leases"), 1);
  EXPECT_FALSE(write(*c, {{P("users_online/u1/here"), true}}));
  EXPECT_EQ(s->valueAt(P("users_online/u1/here")), Value(true));
}

// A read that fails is reported as a failure, never as a node that is not there.
TEST_F(PostgresStoreTest, AReadThatFailsIsAnErrorNotAnAbsentNode) {
  auto s = store();
  Listener l;
  auto c = open(*s, l);
  ASSERT_FALSE(write(*c, {{P("users/u1/name"), "here"}}));
  auto listen = [&] {
    std::optional<std::pair<Error, Value>> result;
    c->listen(P("users/u1/name"), [&](const Error& e, const Value& v) { result.emplace(e, v); });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    return result.value_or(std::make_pair(Error(), Value()));
  };
  ASSERT_TRUE(session().command("ALTER TABLE nodes RENAME TO nodes_away"));
  EXPECT_EQ(listen().first.code, Error::Code::ReadFailed);
  ASSERT_TRUE(session().command("ALTER TABLE nodes_away RENAME TO nodes"));
  const auto [error, value] = listen();
  EXPECT_FALSE(error);
  EXPECT_EQ(value, Value("here"));
}

}  // namespace
