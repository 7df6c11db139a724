/*
 * Holds one tree in memory and serves it to several connections in the same process. A write is
 * resolved, checked against the rules and committed to the tree; the commit tells every open
 * connection what changed for its listens, and only then is the writer's answer posted. Answers
 * and events go through the main queue and do not run inside the call that caused them. The store
 * can also be told to hold writes, drop a connection, refuse to open or fail the next request.
 */
#include "MemoryStore.h"

#include "AccessRules.h"
#include "ListenIndex.h"
#include "platform/system/MainQueue.h"

#include <algorithm>
#include <map>
#include <set>

namespace clouddb {

// Shares ownership of the store, which therefore outlives it, while the store lists it by plain
// pointer until the destructor takes it out. What the client asked for (wantOpen_) is kept apart
// from the actual state (open_), so a dropped connection can come back by itself.
class MemoryStore::Connection final : public StoreConnection {
 public:
  Connection(std::shared_ptr<MemoryStore> store, int number) : store_(std::move(store)), number_(number) {
    store_->connections_.push_back(this);
  }
  ~Connection() override {
    // Closing comes first because it may still commit the on-disconnect removals. Clearing the
    // flag afterwards silences everything already posted for this connection, including the close
    // event.
    close();
    *alive_ = false;
    auto& list = store_->connections_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }

  int number() const { return number_; }

  void open(StoreConnectionListener* listener) override {
    listener_ = listener;
    wantOpen_ = true;
    // While dropped, only the wish to open and the listener are remembered, and restore() calls
    // this again. On an open connection the call just replaces the listener.
    if (dropped_ || open_) return;
    if (store_->openFailure_) {
      // The listener hears of the failure once, until the connection is closed or does open.
      if (!toldUnavailable_) deliver([this, e = *store_->openFailure_] { listener_->storeUnavailable(e); });
      toldUnavailable_ = true;
      return;
    }
    toldUnavailable_ = false;
    open_ = true;
    deliver([this] { listener_->storeConnectionChanged(true); });
  }

  void close() override {
    wantOpen_ = false;
    toldUnavailable_ = false;
    end();
  }

  // Tells what the client asked for: it stays true while the connection is dropped or the store
  // refuses to open.
  bool isOpen() const override { return wantOpen_; }

  // Existing listens are not checked here. The next commit that touches one checks it against the
  // new principal.
  void setPrincipal(const Principal& principal) override {
    principal_ = rules::acceptedPrincipal(store_->verifier_, principal);
  }

  Principal setIdToken(const QByteArray& token) override {
    principal_ = rules::principalForIdToken(store_->verifier_, token);
    return principal_;
  }

  void listen(const Path& path, ReadCallback done) override {
    // On a connection that is not open the request is ignored and `done` is never called. Writes,
    // compares and on-disconnect requests do the same.
    if (!open_) return;
    if (store_->failRead_) {
      Error e = *store_->failRead_;
      store_->failRead_.reset();
      deliver([done, e] { done(e, Value()); });
      return;
    }
    const rules::Lookup lookup = store_->lookup();
    Error e = rules::checkRead(principal_, path, lookup);
    if (e) {
      deliver([done, e] { done(e, Value()); });
      return;
    }
    auto& listen = listens_[pathText(path)];
    listen.first = path;
    // The same path can be listened to several times, and the node is followed until each listen
    // has been ended.
    listen.second += 1;
    // The value is taken now, not when the callback runs. The listen is already registered, so a
    // commit in between is reported separately by notify().
    deliver([done = std::move(done), v = tree::get(store_->root_, path)] { done(Error(), v); });
  }

  void unlisten(const Path& path) override {
    auto it = listens_.find(pathText(path));
    if (it != listens_.end() && --it->second.second <= 0) listens_.erase(it);
  }

  void write(const WriteBatch& batch, WriteCallback done) override {
    if (!open_) return;
    // When writes are held, all of this runs at release, against the tree, principal and clock of
    // that moment. end() discards held work, so the captured `this` is still there when it runs.
    run([this, batch, done] {
      if (store_->failWrite_) {
        Error e = *store_->failWrite_;
        store_->failWrite_.reset();
        deliver([done, e] { done(e, WriteBatch()); });
        return;
      }
      // Resolved before the check, so the rules, the tree and the answer all see the same values.
      const WriteBatch resolved = tree::resolveServerTimestamps(batch, store_->now());
      const rules::Lookup lookup = store_->lookup();
      Error e = rules::checkWrite(principal_, resolved, lookup);
      if (e) {
        deliver([done, e] { done(e, WriteBatch()); });
        return;
      }
      store_->commit(resolved);
      deliver([done, resolved] { done(Error(), resolved); });
    });
  }

  void compareAndSet(const Path& path, const Value& expected, const Value& next, CompareCallback done) override {
    if (!open_) return;
    run([this, path, expected, next, done] {
      if (store_->failWrite_) {
        Error e = *store_->failWrite_;
        store_->failWrite_.reset();
        deliver([done, e] { done(e, false, Value()); });
        return;
      }
      const rules::Lookup lookup = store_->lookup();
      const Value current = tree::get(store_->root_, path);
      // A mismatch is not an error. If 3 was expected and the node holds 4, the caller gets no
      // error, false and 4, and can compute again from 4.
      if (!(current == expected)) {
        Error e = rules::checkCompareRead(principal_, path, lookup);
        // The current value is handed out only if the principal may read it; otherwise the error
        // comes with a null value.
        deliver([done, e, current] { done(e, false, e ? Value() : current); });
        return;
      }
      const Value resolved = tree::resolveServerTimestamps(next, store_->now());
      const WriteBatch batch{{path, resolved}};
      Error e = rules::checkWrite(principal_, batch, lookup);
      if (e) {
        deliver([done, e] { done(e, false, Value()); });
        return;
      }
      store_->commit(batch);
      deliver([done, resolved] { done(Error(), true, resolved); });
    });
  }

  void addRemoveOnDisconnect(const Path& path, DoneCallback done) override {
    if (!open_) return;
    const rules::Lookup lookup = store_->lookup();
    // A null value stands for the removal. The rules are asked at registration, and end() later
    // commits the registered paths without asking again.
    Error e = rules::checkWrite(principal_, WriteBatch{{path, Value()}}, lookup);
    if (!e) onDisconnect_.push_back(path);
    deliver([done, e] { done(e); });
  }

  void cancelOnDisconnect(const Path& path, DoneCallback done) override {
    if (!open_) return;
    onDisconnect_.erase(std::remove_if(onDisconnect_.begin(), onDisconnect_.end(),
                                       [&](const Path& p) { return isPrefixPath(path, p); }),
                        onDisconnect_.end());
    deliver([done] { done(Error()); });
  }

  // The store committed a change: tell the listener about what it follows. The listens an entry
  // concerns are found through their index (at, below and above it), so a commit costs what it
  // touches, not the number of listens.
  void notify(const WriteBatch& batch) {
    if (!open_ || !listener_ || listens_.empty()) return;
    std::set<QString> whole;                       // listens at or below a written node
    std::map<QString, std::vector<size_t>> inner;  // listens above written nodes: which entries
    findListens(listens_, batch.size(), [&](size_t i) -> const Path& { return batch[i].first; }, whole, inner);
    std::set<QString> touched = whole;
    for (const auto& entry : inner) touched.insert(entry.first);
    WriteBatch changes;
    std::vector<Path> refused;
    const rules::Lookup lookup = store_->lookup();
    for (const QString& key : touched) {
      const Path l = listens_.at(key).first;
      // Checked at each change, since the rules can look at the data and this commit may have
      // altered their answer.
      if (rules::checkRead(principal_, l, lookup)) {
        refused.push_back(l);
        continue;
      }
      if (whole.count(key)) {
        // Values come from the tree after the commit, because an entry above this listen holds
        // more than the listen follows.
        changes.emplace_back(l, tree::get(store_->root_, l));
        continue;
      }
      // The listener gets the changed nodes, not the whole node it follows: a listen on a with
      // writes to a/b and a/c reports those two. Nested listens can add the same entry twice, with
      // the same value.
      for (size_t i : inner[key]) changes.emplace_back(batch[i].first, tree::get(store_->root_, batch[i].first));
    }
    for (const Path& l : refused) {
      // Erased at once and not in the posted block, so a commit made before the listener hears of
      // it no longer counts this listen.
      listens_.erase(pathText(l));
      Error e = rules::permissionDenied(l);
      deliver([this, l, e] { listener_->storeListenCancelled(l, e); });
    }
    if (!changes.empty()) deliver([this, changes] { listener_->storeDataChanged(changes); });
  }

  // Leaves wantOpen_ alone, which is how restore() knows whether to open again.
  void drop() {
    dropped_ = true;
    end();
  }
  void restore() {
    dropped_ = false;
    if (wantOpen_ && listener_) open(listener_);
  }
  void retryOpen() {
    if (wantOpen_ && listener_) open(listener_);
  }

 private:
  void end() {
    // Held work of this connection is lost with it.
    auto& held = store_->held_;
    held.erase(std::remove_if(held.begin(), held.end(), [this](const auto& h) { return h.first == this; }), held.end());
    // A connection that is not open stops here, so the listener hears of each loss once and the
    // removals are committed once.
    if (!open_) return;
    // Cleared before the commit below, so notify() passes over this connection and only the others
    // hear of its removals.
    open_ = false;
    listens_.clear();
    const std::vector<Path> paths = std::move(onDisconnect_);
    onDisconnect_.clear();
    if (!paths.empty()) {
      WriteBatch batch;
      for (const Path& p : paths) batch.emplace_back(p, Value());
      store_->commit(batch);
    }
    if (listener_) deliver([this] { listener_->storeConnectionChanged(false); });
  }

  void run(std::function<void()> work) {
    if (store_->hold_) {
      store_->held_.emplace_back(this, std::move(work));
    } else {
      work();
    }
  }

  // Runs `block` on the main thread unless the connection has gone by then (one closure, not a
  // closure around another).
  template <class F>
  void deliver(F block) {
    std::weak_ptr<bool> alive = alive_;
    MainQueue::post([alive, block = std::move(block)]() mutable {
      if (alive.expired() || !*alive.lock()) return;
      block();
    });
  }

  std::shared_ptr<MemoryStore> store_;
  int number_;
  StoreConnectionListener* listener_ = nullptr;
  Principal principal_;
  bool open_ = false;
  bool wantOpen_ = false;
  bool dropped_ = false;
  bool toldUnavailable_ = false;
  std::map<QString, std::pair<Path, int>> listens_;  // by pathText, with how many listens
  std::vector<Path> onDisconnect_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

MemoryStore::MemoryStore(IdTokenVerifier verifier) : verifier_(std::move(verifier)) {}
MemoryStore::~MemoryStore() = default;

std::unique_ptr<StoreConnection> MemoryStore::connect() {
  // shared_from_this() needs the store to be owned by a shared_ptr. The number is what
  // dropConnection() and restoreConnection() go by.
  return std::make_unique<Connection>(shared_from_this(), nextConnectionNumber_++);
}

// Both functions read the tree at the moment they are called, not as it was when the lookup was
// made, and they must not outlive the store.
rules::Lookup MemoryStore::lookup() const {
  return {[this](const Path& p) { return tree::get(root_, p); }, [this](const Path& p) { return !tree::get(root_, p).isNull(); }};
}

qint64 MemoryStore::now() const { return clock_ ? clock_() : MainQueue::now(); }

void MemoryStore::commit(const WriteBatch& batch) {
  tree::applyInPlace(root_, batch);
  // Every connection hears of the change as one event, the writer included (before its ack).
  const std::vector<Connection*> targets = connections_;
  for (Connection* c : targets) c->notify(batch);
}

void MemoryStore::holdWrites(bool hold) {
  hold_ = hold;
  if (!hold) releaseWrites();
}

// Runs the held work in the order it was made. Holding is off meanwhile, so writes made by that
// work run at once, and is then put back: a store that was holding holds later writes again.
void MemoryStore::releaseWrites() {
  const bool wasHolding = hold_;
  hold_ = false;
  while (!held_.empty()) {
    auto work = std::move(held_.front().second);
    // Taken off the queue before it runs, since the work may itself change the queue.
    held_.pop_front();
    work();
  }
  hold_ = wasHolding;
}

int MemoryStore::heldWriteCount() const { return static_cast<int>(held_.size()); }

void MemoryStore::dropConnection(int number) {
  for (Connection* c : connections_) {
    if (c->number() == number) c->drop();
  }
}

void MemoryStore::restoreConnection(int number) {
  for (Connection* c : connections_) {
    if (c->number() == number) c->restore();
  }
}

// An error affects later attempts to open; connections already open stay open. Clearing it makes
// every connection that still wants to be open try again.
void MemoryStore::failOpening(std::optional<Error> error) {
  openFailure_ = std::move(error);
  if (openFailure_) return;
  const std::vector<Connection*> waiting = connections_;
  for (Connection* c : waiting) c->retryOpen();
}

// Used up by the first write or compare that runs on any connection, which for held work means at
// release. A second call before then replaces the error.
void MemoryStore::failNextWrite(const Error& error) { failWrite_ = error; }
void MemoryStore::failNextRead(const Error& error) { failRead_ = error; }

Value MemoryStore::valueAt(const Path& path) const { return tree::get(root_, path); }

// Goes straight to commit() without asking the rules, as no principal is involved, but listeners
// hear of it like any other change.
void MemoryStore::setValueAt(const Path& path, const Value& value) {
  QString problem;
  commit(WriteBatch{{path, tree::normalize(value, &problem)}});
}

}  // namespace clouddb
