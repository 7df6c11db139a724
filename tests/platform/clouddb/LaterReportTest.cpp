// A store that several processes share reads what is there when it reports a commit, so a writer
// can hear of another process's later change before the answer to its own write or transaction.
// The answer must not take that change back: the writer's view ends with the later value.

#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using namespace clouddb;
using testsupport::waitUntil;

// In front of a memory store: while `hold` is set, the answers to this store's writes and
// compare-and-sets wait until `release()`; everything else passes straight through.
class HeldAnswersStore final : public Store {
 public:
  // The memory store is shared, not owned alone, so a test can hand the same one to another
  // database and have both work on the same data.
  explicit HeldAnswersStore(std::shared_ptr<MemoryStore> inner) : inner_(std::move(inner)) {}

  std::unique_ptr<StoreConnection> connect() override { return std::make_unique<Connection>(*this, inner_->connect()); }

  // Read when an answer arrives, not when the write is sent, so an answer still under way when
  // this is set is held as well.
  bool hold = false;
  size_t heldCount() const { return held_.size(); }
  // Clearing `hold` first lets the answers to anything the callbacks start pass straight through
  // instead of joining the queue again. Each answer is moved out and popped before it runs, so the
  // queue is consistent if a callback touches it. Answers run oldest first, on the caller's
  // thread.
  void release() {
    hold = false;
    while (!held_.empty()) {
      auto answer = std::move(held_.front());
      held_.pop_front();
      answer();
    }
  }

 private:
  class Connection final : public StoreConnection {
   public:
    Connection(HeldAnswersStore& store, std::unique_ptr<StoreConnection> inner) : store_(store), inner_(std::move(inner)) {}
    // The caller's listener goes to the inner connection itself, so reports of changes reach it
    // even while answers are held.
    void open(StoreConnectionListener* listener) override { inner_->open(listener); }
    void close() override { inner_->close(); }
    bool isOpen() const override { return inner_->isOpen(); }
    void setPrincipal(const Principal& principal) override { inner_->setPrincipal(principal); }
    void listen(const Path& path, ReadCallback done) override { inner_->listen(path, std::move(done)); }
    void unlisten(const Path& path) override { inner_->unlisten(path); }
    void write(const WriteBatch& batch, WriteCallback done) override {
      // The inner store gets the batch at once; only the callback is wrapped. The error and
      // resolved batch are captured by value because the references passed in may be gone by the
      // time a held answer runs.
      inner_->write(batch, [this, done](const Error& e, const WriteBatch& resolved) {
        answer([done, e, resolved] { done(e, resolved); });
      });
    }
    void compareAndSet(const Path& path, const Value& expected, const Value& next, CompareCallback done) override {
      inner_->compareAndSet(path, expected, next, [this, done](const Error& e, bool committed, const Value& current) {
        answer([done, e, committed, current] { done(e, committed, current); });
      });
    }
    // Not held: this can complete while the answer to an earlier write is still waiting in the
    // queue.
    void afterEarlierWrites(std::function<void()> done) override { inner_->afterEarlierWrites(std::move(done)); }
    void addRemoveOnDisconnect(const Path& path, DoneCallback done) override { inner_->addRemoveOnDisconnect(path, std::move(done)); }
    void cancelOnDisconnect(const Path& path, DoneCallback done) override { inner_->cancelOnDisconnect(path, std::move(done)); }

   private:
    void answer(std::function<void()> block) {
      if (store_.hold) {
        store_.held_.push_back(std::move(block));
      } else {
        block();
      }
    }
    HeldAnswersStore& store_;
    std::unique_ptr<StoreConnection> inner_;
  };

  std::shared_ptr<MemoryStore> inner_;
  std::deque<std::function<void()>> held_;
};

// Builds an object with zero-padded keys, all holding the same value: `children(2, 30)` gives k00
// and k01, both 30. The keys must match those of `childValues`, so that the later whole-node set
// replaces exactly the children the update wrote.
Value children(int count, int value) {
  Value::Object object;
  for (int i = 0; i < count; ++i) object.emplace(QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')), Value(value));
  return Value(object);
}

std::map<QString, Value> childValues(int count, int value) {
  std::map<QString, Value> values;
  for (int i = 0; i < count; ++i) values.emplace(QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')), Value(value));
  return values;
}

TEST(LaterReportTest, TheAnswerToAWriteDoesNotTakeBackALaterChangeReportedBeforeIt) {
  enum class Kind { Set, SetAbove, Update, LargeUpdate, Transaction };
  struct Case {
    const char* name;
    Kind kind;
    const char* observed;  // what the writer follows, at or above what it writes
    const char* written;
  };
  const Case cases[] = {
      {"a value the writer follows", Kind::Set, "users/u/status", "users/u/status"},
      {"a value under a node the writer follows", Kind::Set, "users/u", "users/u/status"},
      {"a node above the value the writer follows", Kind::SetAbove, "users/u/status", "users/u"},
      {"children of a followed node", Kind::Update, "files/f", "files/f"},
      // A large update of one node's children is merged on the background thread.
      {"a large update of a followed node's children", Kind::LargeUpdate, "files/f", "files/f"},
      {"a transaction's commit", Kind::Transaction, "users/u/status", "users/u/status"},
  };
  constexpr int kLarge = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto memory = std::make_shared<MemoryStore>();
    // The writer goes through the holding store while the other database uses the memory store
    // directly, so both see the same data but only the writer's answers can be held.
    auto held = std::make_shared<HeldAnswersStore>(memory);
    Database writer(held, QStringLiteral("writer"));
    writer.setPrincipal(Principal::service());
    Database other(memory, QStringLiteral("other"));
    other.setPrincipal(Principal::service());
    other.rootReference();  // connects
    const bool update = c.kind == Kind::Update || c.kind == Kind::LargeUpdate;
    const int count = c.kind == Kind::LargeUpdate ? kLarge : 2;
    // Gives a value the shape the case writes. For 10 that is k00 and k01 each 10 for the small
    // update, an object with `status` 10 for the set above, and plain 10 otherwise.
    const auto shaped = [&](int v) {
      if (update) return children(count, v);
      return c.kind == Kind::SetAbove ? Value(Value::Object{{"status", Value(v)}}) : Value(v);
    };

    Value seen;
    bool primed = false;
    // A separate flag is needed because the first event may carry an empty value, which looks the
    // same as `seen` before any event.
    writer.reference(c.observed).observeEvent(EventType::Value, [&](const Snapshot& s) {
      seen = s.value();
      primed = true;
    });
    ASSERT_TRUE(waitUntil([&] { return primed && writer.isConnected() && other.isConnected(); }));
    // The transaction needs a number to start from. Waiting until the writer has seen 10 means its
    // function adds 1 to a known value and commits 11.
    if (c.kind == Kind::Transaction) {
      bool seeded = false;
      other.reference(c.written).setValue(Value(10), [&](const Error&, const Reference&) { seeded = true; });
      ASSERT_TRUE(waitUntil([&] { return seeded && seen == Value(10); }));
    }

    // The writer's write is committed and reported, its answer held back.
    held->hold = true;
    bool answered = false;
    bool committed = false;
    const Reference target = writer.reference(c.written);
    if (c.kind == Kind::Transaction) {
      target.runTransaction([](const Value& current) -> std::optional<Value> { return Value(current.toInt() + 1); },
                            [&](const Error& e, bool done, const Snapshot&) {
                              EXPECT_FALSE(e);
                              committed = done;
                              answered = true;
                            });
    } else {
      const auto completion = [&](const Error& e, const Reference&) {
        EXPECT_FALSE(e);
        answered = true;
      };
      if (update) {
        target.updateChildValues(childValues(count, 10), completion);
      } else {
        target.setValue(shaped(10), completion);
      }
    }
    // An answer is queued only once the memory store has given it, so a count of 1 shows that the
    // store has already dealt with the write.
    ASSERT_TRUE(waitUntil([&] { return held->heldCount() == 1; }));

    // Another process changes it again; the writer hears of that first, then gets its answer.
    bool changed = false;
    // 30 differs from both the 10 that is written and the 11 the transaction commits, so a view
    // that fell back to the writer's own value would fail the checks below.
    const Value later = shaped(30);
    // This completion does not pass through the holding store, so it can arrive while the writer's
    // answer is still queued.
    other.reference(c.written).setValue(later, [&](const Error&, const Reference&) { changed = true; });
    ASSERT_TRUE(waitUntil([&] { return changed; }));
    held->release();
    ASSERT_TRUE(waitUntil([&] { return answered && writer.pendingWriteCount() == 0; }));
    // The transaction still counts as committed although the value has since moved on to 30, since
    // its compare-and-set took effect before that change.
    if (c.kind == Kind::Transaction) {
      EXPECT_TRUE(committed);
    }

    const QString observed = QString::fromLatin1(c.observed);
    const QString written = QString::fromLatin1(c.written);
    // Expresses the later value as seen from the observed path. Observing `users/u/status` when
    // `users/u` was written takes the `status` child, 30; observing `users/u` when
    // `users/u/status` was written wraps 30 in an object. The added slash makes the prefix match
    // whole path segments only.
    const Value expected = observed == written                 ? later
                           : observed.startsWith(written + '/') ? later.child(QStringLiteral("status"))
                                                                : Value(Value::Object{{"status", later}});
    // The events of the answer were handed over before its completion ran.
    EXPECT_TRUE(seen == expected) << seen.debugText().toStdString();
    // Asks the memory store directly, so a writer that sent its old value again would be caught
    // even if its own view looked right.
    EXPECT_TRUE(memory->valueAt(QString::fromLatin1(c.written).split('/')) == later);
    Value read;
    bool done = false;
    // Reads at the written path, which in two of the cases is not the path being observed, so the
    // writer's answer is checked there too.
    writer.reference(c.written).readOnce([&](const Snapshot& s) {
      read = s.value();
      done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(read == later) << read.debugText().toStdString();
  }
}

}  // namespace
