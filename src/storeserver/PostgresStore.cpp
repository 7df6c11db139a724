#include "PostgresStore.h"

#include "PgSession.h"
#include "platform/clouddb/AccessRules.h"
#include "platform/clouddb/ListenIndex.h"
#include "platform/system/MainQueue.h"
#include "platform/system/OwnedThread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QDebug>
#include <QRandomGenerator>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace storeserver {

using namespace clouddb;

namespace {

using Clock = std::chrono::steady_clock;

Error writeFailed() { return Error(Error::Code::WriteFailed, QStringLiteral("The store could not be written")); }
Error readFailed() { return Error(Error::Code::ReadFailed, QStringLiteral("The store could not be read")); }

// Whether one path is the other or lies under it.
bool onOnePath(const Path& a, const Path& b) {
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

QByteArray newLeaseId() {
  return QByteArray::number(QRandomGenerator::system()->generate64(), 16) + '-' +
         QByteArray::number(QRandomGenerator::system()->generate64(), 16);
}

}  // namespace

// What the worker knows of one connection. The worker alone touches it, except `listener` and
// `alive`, which only the main thread reads (in what the worker posts there).
struct ConnectionState {
  bool wantOpen = false;
  bool open = false;
  QByteArray lease;
  Principal principal;
  std::map<QString, std::pair<Path, int>> listens;  // by pathText, with how many listens
  StoreConnectionListener* const* listener = nullptr;
  std::weak_ptr<bool> alive;
};

// A client's write waiting for the worker.
struct PendingWrite {
  std::shared_ptr<ConnectionState> state;
  StoreConnection::SharedBatch batch;
  StoreConnection::SharedWriteCallback done;
};

// One request for the worker: a write, or anything else as a function.
struct Task {
  std::function<void()> run;
  std::optional<PendingWrite> write;
};

// The worker thread of one store, with its database session.
class PostgresStore::Core {
 public:
  explicit Core(PostgresStoreOptions options) : options_(std::move(options)) {
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    worker_ = OwnedThread(QStringLiteral("database server session"), [this] { run(); });
  }

  ~Core() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake();
    worker_.join();
    ::close(wakeFd_);
  }

  const PostgresStoreOptions& options() const { return options_; }

  void enqueue(std::function<void()> task) { enqueueTask(Task{std::move(task), std::nullopt}); }
  void enqueueWrite(PendingWrite write) { enqueueTask(Task{{}, std::move(write)}); }

  // Runs on the main thread while the connection that asked is alive.
  void deliver(const ConnectionState& state, std::function<void()> block) {
    MainQueue::post([alive = state.alive, block = std::move(block)] {
      auto a = alive.lock();
      if (!a || !*a) return;
      block();
    });
  }
  void tellListener(const ConnectionState& state, std::function<void(StoreConnectionListener*)> block) {
    StoreConnectionListener* const* listener = state.listener;
    deliver(state, [listener, block = std::move(block)] {
      if (*listener) block(*listener);
    });
  }

  // Worker thread only, from here on.
  PgSession& db() { return db_; }

  void openState(const std::shared_ptr<ConnectionState>& state) {
    state->wantOpen = true;
    states_.insert(state);
    // A session that comes up now starts every connection waiting for it, this one included.
    if (!ensureSession() || state->open) return;
    startState(*state);
  }

  void closeState(const std::shared_ptr<ConnectionState>& state) {
    state->wantOpen = false;
    states_.erase(state);
    if (!state->open) return;
    state->open = false;
    state->listens.clear();
    if (db_.beginWrite() >= 0) {
      if (db_.endLease(state->lease) && db_.commitWrite()) {
        pollChanges();
      } else {
        db_.rollback();
      }
    }
    tellListener(*state, [](StoreConnectionListener* l) { l->storeConnectionChanged(false); });
  }

  // After a commit of this store's own: the changes go out before the answer to the write.
  void committed() { pollChanges(); }

 private:
  void enqueueTask(Task task) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake();
  }

  // Runs what was asked in order. Writes asked one after another (by any connections) share one
  // transaction, one commit and one read of the log: under load, writes wait for the worker and
  // then cost a few statements each instead of a whole round of them.
  void runTasks(std::deque<Task>& tasks) {
    std::vector<PendingWrite*> writes;
    for (auto& task : tasks) {
      if (task.write) {
        if (task.write->state->open) writes.push_back(&*task.write);  // a closed connection's write is dropped
        continue;
      }
      runWrites(writes);
      writes.clear();
      task.run();
    }
    runWrites(writes);
  }

  static StoreConnection::SharedBatch resolved(const StoreConnection::SharedBatch& batch, qint64 now) {
    for (const auto& entry : *batch) {
      if (tree::containsServerTimestamp(entry.second)) {
        return std::make_shared<const WriteBatch>(tree::resolveServerTimestamps(*batch, now));
      }
    }
    return batch;
  }

  void refuse(const PendingWrite& w, const Error& e) {
    deliver(*w.state, [done = w.done, e] { done(e, std::make_shared<const WriteBatch>()); });
  }

  // One write in its own transaction: its rules refusal, its failure or its commit.
  void runWrite(const PendingWrite& w) {
    const qint64 now = db_.beginWrite();
    if (now < 0) {
      refuse(w, writeFailed());
      return;
    }
    StoreConnection::SharedBatch batch = resolved(w.batch, now);
    Error e = rules::checkWrite(w.state->principal, *batch, db_.lookup());
    QString why;
    if (!e && !db_.applyBatch(*batch, &why)) e = why.isEmpty() ? writeFailed() : Error(Error::Code::WriteFailed, why);
    if (e || !db_.commitWrite()) {
      db_.rollback();
      refuse(w, e ? e : writeFailed());
      return;
    }
    committed();
    deliver(*w.state, [done = w.done, batch]() mutable { done(Error(), std::move(batch)); });
  }

  // Writes in one transaction, each checked against the rules as the earlier ones left the
  // tree, and their rows written together at the end in a few statements (a rule that looks at
  // a node an earlier write of the group changes has those writes applied first). A refused
  // write changes nothing and does not hold up the others. A statement that failed spoils the
  // transaction: it is rolled back and each write runs alone, so only the one at fault fails.
  void runWrites(const std::vector<PendingWrite*>& writes) {
    if (writes.empty()) return;
    if (writes.size() == 1) {
      runWrite(*writes.front());
      return;
    }
    auto oneByOne = [&] {
      for (const PendingWrite* w : writes) runWrite(*w);
    };
    const qint64 now = db_.beginWrite();
    if (now < 0) {
      oneByOne();
      return;
    }
    const int failures = db_.failures();
    std::vector<const WriteBatch*> unwritten;
    auto writeRows = [&] {
      if (!unwritten.empty()) db_.applyBatches(unwritten);
      unwritten.clear();
    };
    auto changedByUnwritten = [&](const Path& p) {
      for (const WriteBatch* batch : unwritten) {
        for (const auto& entry : *batch) {
          if (onOnePath(entry.first, p)) return true;
        }
      }
      return false;
    };
    const rules::Lookup lookup{[&](const Path& p) {
                                 if (changedByUnwritten(p)) writeRows();
                                 return db_.read(p);
                               },
                               [&](const Path& p) {
                                 if (changedByUnwritten(p)) writeRows();
                                 return db_.exists(p);
                               }};
    std::vector<std::pair<Error, StoreConnection::SharedBatch>> outcomes;
    outcomes.reserve(writes.size());
    for (const PendingWrite* w : writes) {
      StoreConnection::SharedBatch batch = resolved(w->batch, now);
      Error e = rules::checkWrite(w->state->principal, *batch, lookup);
      // A value that cannot be stored fails that write alone.
      QString why;
      if (!e && !PgSession::storable(*batch, &why)) e = Error(Error::Code::WriteFailed, why);
      if (!e) unwritten.push_back(batch.get());
      outcomes.emplace_back(e, std::move(batch));
    }
    writeRows();
    if (db_.failures() != failures) {
      db_.rollback();
      oneByOne();
      return;
    }
    if (!db_.commitWrite()) {
      db_.rollback();
      oneByOne();
      return;
    }
    committed();
    for (size_t i = 0; i < writes.size(); ++i) {
      auto& [e, batch] = outcomes[i];
      if (e) {
        refuse(*writes[i], e);
      } else {
        deliver(*writes[i]->state, [done = writes[i]->done, batch = std::move(batch)]() mutable { done(Error(), std::move(batch)); });
      }
    }
  }

  void wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
  }

  bool ensureSession() {
    if (db_.isOpen()) return true;
    const bool wasUp = sessionUp_;
    sessionUp_ = false;
    if (wasUp) {
      // The session was lost: every connection is down until it is back. Their leases are ended
      // then (their on-disconnect removals run) before they start again, so that a removal cannot
      // come after what a client writes again once reconnected; a process that never comes back
      // leaves them to expire.
      for (const auto& state : states_) {
        if (!state->open) continue;
        staleLeases_.push_back(state->lease);
        state->open = false;
        state->listens.clear();
        tellListener(*state, [](StoreConnectionListener* l) { l->storeConnectionChanged(false); });
      }
    }
    const auto now = Clock::now();
    if (now < nextConnectAttempt_) return false;
    nextConnectAttempt_ = now + std::chrono::milliseconds(options_.heartbeatMs);
    if (!db_.open(options_.conninfo, true)) return false;
    sessionUp_ = true;
    db_.sweepExpired({});  // what processes that died left behind
    if (!staleLeases_.empty() && db_.beginWrite() >= 0) {
      bool ended = true;
      for (const QByteArray& lease : staleLeases_) ended = ended && db_.endLease(lease);
      if (ended && db_.commitWrite()) {
        staleLeases_.clear();
      } else {
        db_.rollback();
      }
    }
    lastSeq_ = db_.maxSeq();
    for (const auto& state : states_) {
      if (state->wantOpen && !state->open) startState(*state);
    }
    return true;
  }

  void startState(ConnectionState& state) {
    state.lease = newLeaseId();
    if (!db_.startLease(state.lease, options_.leaseExpiryMs)) {
      qWarning() << "storeserver: a connection lease could not be started";
      return;
    }
    state.open = true;
    tellListener(state, [](StoreConnectionListener* l) { l->storeConnectionChanged(true); });
  }

  std::vector<QByteArray> ownLeases() const {
    std::vector<QByteArray> leases;
    for (const auto& state : states_) {
      if (state->open) leases.push_back(state->lease);
    }
    return leases;
  }

  // Renews this store's leases and ends expired ones of others; false when the renewal failed.
  bool heartbeat() {
    const std::vector<QByteArray> own = ownLeases();
    bool ok = true;
    std::set<QByteArray> lost;
    if (!own.empty()) {
      const std::vector<QByteArray> gone = db_.renewLeases(own, options_.leaseExpiryMs, &ok);
      lost.insert(gone.begin(), gone.end());
    }
    if (!ok) {
      if (!renewalFailing_) qWarning() << "storeserver: the connection leases could not be renewed; trying again";
      renewalFailing_ = true;
      return false;
    }
    renewalFailing_ = false;
    if (db_.sweepExpired(own)) pollChanges();
    for (const auto& state : states_) {
      if (!state->open || !lost.count(state->lease)) continue;
      // This process stalled past its lease and another ended it (its on-disconnect removals
      // ran): tell the client it was disconnected and start a new lease.
      state->open = false;
      state->listens.clear();
      tellListener(*state, [](StoreConnectionListener* l) { l->storeConnectionChanged(false); });
      startState(*state);
    }
    // Keep the change log short; stores that fell further behind read everything again.
    if (lastSeq_ > 20000) db_.pruneChanges(lastSeq_ - 20000);
    return true;
  }

  // Reads what changed since the last look and tells each connection of the changes under its
  // listens, as one event per connection. A node several connections follow is read once.
  // A read that fails leaves the log where it was, to be read again on the next turn.
  void pollChanges() {
    const int failures = db_.failures();
    if (!db_.beginRead()) return;
    qint64 last = lastSeq_;
    bool gap = false;
    const std::vector<Path> changed = db_.changesSince(lastSeq_, &last, &gap);
    if (changed.empty()) {
      db_.commit();
      return;
    }
    // Everything is read in one snapshot, so a node read for one connection (or looked up by the
    // rules for it) holds for the others too. The connections are gone through with what is known
    // so far, noting what is missing; the missing nodes are then read together in one statement,
    // and again until nothing is missing: a few round trips, however many nodes the changes touch.
    std::map<QString, Value> readCache;
    std::map<QString, bool> existsCache;
    std::map<QString, Path> missingReads, missingExists;
    bool noting = true;
    const Value absent;
    auto readOnce = [&](const Path& p) -> const Value& {
      const QString key = pathText(p);
      auto it = readCache.find(key);
      if (it != readCache.end()) return it->second;
      if (noting) {
        missingReads.emplace(key, p);
        return absent;
      }
      return readCache.emplace(key, db_.read(p)).first->second;
    };
    const rules::Lookup lookup{[&](const Path& p) { return readOnce(p); },
                               [&](const Path& p) {
                                 const QString key = pathText(p);
                                 auto it = existsCache.find(key);
                                 if (it != existsCache.end()) return it->second;
                                 if (noting) {
                                   missingExists.emplace(key, p);
                                   return false;
                                 }
                                 return existsCache.emplace(key, db_.exists(p)).first->second;
                               }};
    struct Report {
      std::shared_ptr<ConnectionState> state;
      WriteBatch changes;
      std::vector<Path> refused;
    };
    std::vector<Report> reports;
    auto work = [&] {
      reports.clear();
      for (const auto& state : states_) {
        if (!state->open || state->listens.empty()) continue;
        Report report{state, {}, {}};
        changesForListens(
            state->listens, changed, gap, [&](const Path& l) { return !rules::checkRead(state->principal, l, lookup); },
            readOnce, report.changes, report.refused);
        reports.push_back(std::move(report));
      }
    };
    for (int round = 0; round < 4; ++round) {
      missingReads.clear();
      missingExists.clear();
      work();
      if (missingReads.empty() && missingExists.empty()) break;
      // Values first: a question of existence often goes away once the rules have a value.
      std::vector<Path> paths;
      if (!missingReads.empty()) {
        for (const auto& entry : missingReads) paths.push_back(entry.second);
        std::vector<Value> values = db_.readMany(paths);
        for (size_t i = 0; i < paths.size(); ++i) readCache.emplace(pathText(paths[i]), std::move(values[i]));
      } else {
        for (const auto& entry : missingExists) paths.push_back(entry.second);
        const std::vector<bool> found = db_.existsMany(paths);
        for (size_t i = 0; i < paths.size(); ++i) existsCache.emplace(pathText(paths[i]), found[i]);
      }
    }
    if (!missingReads.empty() || !missingExists.empty()) {
      // Still asking for more after a few rounds: the last go reads what it needs one by one.
      noting = false;
      work();
    }
    if (!db_.commit() || db_.failures() != failures) {
      db_.rollback();
      return;
    }
    lastSeq_ = last;
    for (auto& [state, changes, refused] : reports) {
      auto& listens = state->listens;
      for (const Path& l : refused) {
        listens.erase(pathText(l));
        const Error e = rules::permissionDenied(l);
        tellListener(*state, [l, e](StoreConnectionListener* listener) { listener->storeListenCancelled(l, e); });
      }
      if (!changes.empty()) {
        tellListener(*state, [changes](StoreConnectionListener* listener) { listener->storeDataChanged(changes); });
      }
    }
  }

  void run() {
    auto nextHeartbeat = Clock::now();
    for (;;) {
      auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextHeartbeat - Clock::now()).count();
      {
        // A stop asked while the last tasks ran has had its wake-up read already: no waiting.
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) wait = 0;
      }
      if (notified_) wait = 0;
      pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {db_.isOpen() ? db_.socket() : -1, POLLIN, 0}};
      ::poll(fds, 2, static_cast<int>(std::max<qint64>(0, wait)));
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t drained = ::read(wakeFd_, &count, sizeof count);
      std::deque<Task> batch;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_ && tasks_.empty()) break;
        batch.swap(tasks_);
      }
      runTasks(batch);
      if (!ensureSession()) {
        if (Clock::now() >= nextHeartbeat) nextHeartbeat = Clock::now() + std::chrono::milliseconds(options_.heartbeatMs);
        continue;
      }
      bool poll = notified_ || db_.takeNotifications();
      notified_ = false;
      if (Clock::now() >= nextHeartbeat) {
        // A renewal that failed is tried again on the next turn, well before the leases run out;
        // the log is read then too, whatever the notifications said.
        const bool renewed = heartbeat();
        nextHeartbeat = Clock::now() + std::chrono::milliseconds(renewed ? options_.heartbeatMs : 10);
        poll = true;
      }
      if (poll) pollChanges();
      // The statements just run read from the socket whatever arrived meanwhile, notifications
      // of other processes' commits included: those now wait in the session's queue, where the
      // socket no longer shows them, and a commit after the log was read would go unseen until
      // the next heartbeat. Take them now and read the log again on the next turn, without
      // waiting.
      notified_ = db_.isOpen() && db_.takeNotifications();
    }
    for (const auto& state : std::set<std::shared_ptr<ConnectionState>>(states_)) closeState(state);
    db_.close();
  }

  PostgresStoreOptions options_;
  OwnedThread worker_;
  int wakeFd_ = -1;
  std::mutex mutex_;
  std::deque<Task> tasks_;
  bool stop_ = false;

  // Worker thread only.
  PgSession db_;
  bool sessionUp_ = false;
  std::vector<QByteArray> staleLeases_;  // of connections open when the session was lost
  Clock::time_point nextConnectAttempt_;
  bool renewalFailing_ = false;
  qint64 lastSeq_ = 0;
  bool notified_ = false;  // notifications taken after the last read of the log
  std::set<std::shared_ptr<ConnectionState>> states_;
};

class PostgresStore::Connection final : public StoreConnection {
 public:
  explicit Connection(std::shared_ptr<Core> core) : core_(std::move(core)), state_(std::make_shared<ConnectionState>()) {
    state_->listener = &listener_;
    state_->alive = alive_;
  }

  ~Connection() override {
    *alive_ = false;
    std::shared_ptr<ConnectionState> state = state_;
    Core* core = core_.get();
    core_->enqueue([core, state] { core->closeState(state); });
  }

  void open(StoreConnectionListener* listener) override {
    listener_ = listener;
    if (wantOpen_) return;
    wantOpen_ = true;
    onWorker([](Core& core, const std::shared_ptr<ConnectionState>& state) { core.openState(state); });
  }

  void close() override {
    if (!wantOpen_) return;
    wantOpen_ = false;
    onWorker([](Core& core, const std::shared_ptr<ConnectionState>& state) { core.closeState(state); });
  }

  bool isOpen() const override { return wantOpen_; }

  void setPrincipal(const Principal& principal) override {
    const Principal accepted = rules::acceptedPrincipal(core_->options().idTokenVerifier, principal);
    onWorker([accepted](Core&, const std::shared_ptr<ConnectionState>& state) { state->principal = accepted; });
  }

  Principal setIdToken(const QByteArray& token) override {
    // Checked here, once; the worker only learns the outcome.
    const Principal principal = rules::principalForIdToken(core_->options().idTokenVerifier, token);
    onWorker([principal](Core&, const std::shared_ptr<ConnectionState>& state) { state->principal = principal; });
    return principal;
  }

  void listen(const Path& path, ReadCallback done) override {
    onWorker([path, done](Core& core, const std::shared_ptr<ConnectionState>& state) {
      if (!state->open) return;
      PgSession& db = core.db();
      const int failures = db.failures();
      Error e;
      Value v;
      if (db.beginRead()) {
        e = rules::checkRead(state->principal, path, db.lookup());
        if (!e) v = db.read(path);
        db.commit();
      }
      // A node that could not be read is not reported as absent.
      if (db.failures() != failures) {
        db.rollback();
        core.deliver(*state, [done] { done(readFailed(), Value()); });
        return;
      }
      if (!e) {
        auto& listen = state->listens[pathText(path)];
        listen.first = path;
        listen.second += 1;
      }
      core.deliver(*state, [done, e, v] { done(e, v); });
    });
  }

  void unlisten(const Path& path) override {
    onWorker([path](Core&, const std::shared_ptr<ConnectionState>& state) {
      auto it = state->listens.find(pathText(path));
      if (it != state->listens.end() && --it->second.second <= 0) state->listens.erase(it);
    });
  }

  void write(const WriteBatch& batch, WriteCallback done) override {
    writeShared(std::make_shared<const WriteBatch>(batch),
                [done = std::move(done)](const Error& error, const SharedBatch& resolved) { done(error, *resolved); });
  }

  // The batch stays shared with the client: the worker reads it, nobody copies it.
  void writeShared(SharedBatch shared, SharedWriteCallback done) override {
    core_->enqueueWrite(PendingWrite{state_, std::move(shared), std::move(done)});
  }

  void compareAndSet(const Path& path, const Value& expected, const Value& next, CompareCallback done) override {
    onWorker([path, expected, next, done](Core& core, const std::shared_ptr<ConnectionState>& state) {
      if (!state->open) return;
      PgSession& db = core.db();
      // Under the write lock: nothing changes the node between the comparison and the write.
      const qint64 now = db.beginWrite();
      if (now < 0) {
        core.deliver(*state, [done] { done(writeFailed(), false, Value()); });
        return;
      }
      const int failures = db.failures();
      const Value current = db.read(path);
      if (db.failures() != failures) {
        db.rollback();
        core.deliver(*state, [done] { done(writeFailed(), false, Value()); });
        return;
      }
      if (!(current == expected)) {
        Error e = rules::checkCompareRead(state->principal, path, db.lookup());
        db.rollback();
        core.deliver(*state, [done, e, current] { done(e, false, e ? Value() : current); });
        return;
      }
      const Value resolved = tree::resolveServerTimestamps(next, now);
      const WriteBatch batch{{path, resolved}};
      Error e = rules::checkWrite(state->principal, batch, db.lookup());
      QString why;
      if (!e && !db.applyBatch(batch, &why)) e = why.isEmpty() ? writeFailed() : Error(Error::Code::WriteFailed, why);
      if (e || !db.commitWrite()) {
        db.rollback();
        if (!e) e = writeFailed();
        core.deliver(*state, [done, e] { done(e, false, Value()); });
        return;
      }
      core.committed();
      core.deliver(*state, [done, resolved] { done(Error(), true, resolved); });
    });
  }

  // Every request of this store's connections runs on one worker in the order asked: a task
  // queued now runs after the writes asked before it, and its answer is posted after theirs.
  void afterEarlierWrites(std::function<void()> done) override {
    onWorker([done = std::move(done)](Core& core, const std::shared_ptr<ConnectionState>& state) { core.deliver(*state, done); });
  }

  void addRemoveOnDisconnect(const Path& path, DoneCallback done) override {
    onWorker([path, done](Core& core, const std::shared_ptr<ConnectionState>& state) {
      if (!state->open) return;
      PgSession& db = core.db();
      Error e;
      if (!db.beginRead()) {
        e = writeFailed();
      } else {
        e = rules::checkWrite(state->principal, WriteBatch{{path, Value()}}, db.lookup());
        db.commit();
      }
      if (!e && !db.addOnDisconnect(state->lease, path)) e = writeFailed();
      core.deliver(*state, [done, e] { done(e); });
    });
  }

  void cancelOnDisconnect(const Path& path, DoneCallback done) override {
    onWorker([path, done](Core& core, const std::shared_ptr<ConnectionState>& state) {
      if (!state->open) return;
      const Error e = core.db().cancelOnDisconnect(state->lease, path) ? Error() : writeFailed();
      core.deliver(*state, [done, e] { done(e); });
    });
  }

 private:
  void onWorker(std::function<void(Core&, const std::shared_ptr<ConnectionState>&)> task) {
    Core* core = core_.get();
    core_->enqueue([core, state = state_, task = std::move(task)] { task(*core, state); });
  }

  std::shared_ptr<Core> core_;
  std::shared_ptr<ConnectionState> state_;
  StoreConnectionListener* listener_ = nullptr;  // main thread
  bool wantOpen_ = false;                        // main thread
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

PostgresStore::PostgresStore(const PostgresStoreOptions& options)
    : options_(options), core_(std::make_shared<Core>(options)) {}

PostgresStore::~PostgresStore() = default;

std::unique_ptr<StoreConnection> PostgresStore::connect() { return std::make_unique<Connection>(core_); }

bool PostgresStore::createSchema(const QString& conninfo, QString* error) {
  PgSession db;
  return db.open(conninfo, false, error);  // opening creates what is missing
}

Value PostgresStore::valueAt(const Path& path) const {
  PgSession db;
  if (!db.open(options_.conninfo, false)) return Value();
  return db.read(path);
}

bool PostgresStore::setValueAt(const Path& path, const Value& value) {
  QString problem;
  const Value normalized = tree::normalize(value, &problem);
  if (!problem.isEmpty()) return false;
  PgSession db;
  if (!db.open(options_.conninfo, false)) return false;
  const qint64 now = db.beginWrite();
  if (now < 0) return false;
  if (!db.applyBatch(WriteBatch{{path, tree::resolveServerTimestamps(normalized, now)}}) || !db.commitWrite()) {
    db.rollback();
    return false;
  }
  return true;  // the store's sessions hear of it through the change channel
}

}  // namespace storeserver
