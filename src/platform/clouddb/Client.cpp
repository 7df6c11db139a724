#include "Client.h"

#include "LocalCache.h"
#include "platform/system/AppPaths.h"
#include "platform/system/MainQueue.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <algorithm>

namespace clouddb {

namespace {

constexpr int kMaxTransactionAttempts = 25;

bool sameNode(const Value& a, const Value& b) {
  if (a.identity() && a.identity() == b.identity()) return true;
  return a == b;
}

const Value::Object& childrenOf(const Value& node) { return node.toObject(); }

// Calls `f` with the text of the root (""), of each ancestor of `path` and of `path` itself; stops
// early when `f` returns true and then returns true.
template <class F>
bool anyPrefixText(const Path& path, F f, bool includeSelf = true) {
  QString text;
  if (path.isEmpty()) return includeSelf && f(text);
  if (f(text)) return true;
  for (int i = 0; i < path.size(); ++i) {
    if (i > 0) text += QLatin1Char('/');
    text += path[i];
    if (i + 1 == path.size() && !includeSelf) return false;
    if (f(text)) return true;
  }
  return false;
}

// The entries of a map keyed by pathText that lie strictly below the node with text `text`: keys
// cannot hold "/", so they are exactly the keys from "text/" up to (not including) "text0".
template <class Map>
auto belowRange(Map& map, const QString& text) {
  if (text.isEmpty()) return std::make_pair(map.upper_bound(QString()), map.end());
  return std::make_pair(map.lower_bound(text + QLatin1Char('/')), map.lower_bound(text + QLatin1Char('0')));
}

}  // namespace

// ---- indexes ----

Client::ObserverMap::iterator Client::eraseObserver(ObserverMap::iterator it) {
  const ObserverHandle handle = it->first;
  const Observer& o = it->second;
  const QString key = pathText(o.path);
  auto byPath = observersByPath_.find(key);
  if (byPath != observersByPath_.end()) {
    byPath->second.erase(handle);
    if (byPath->second.empty()) observersByPath_.erase(byPath);
  }
  pendingReads_.erase(handle);
  if (!isInfoPath(o.path)) unwant(o.path);
  return observers_.erase(it);
}

void Client::want(const Path& path) {
  auto& entry = wanted_[pathText(path)];
  entry.first = path;
  entry.second += 1;
}

void Client::unwant(const Path& path) {
  auto it = wanted_.find(pathText(path));
  if (it == wanted_.end()) return;
  if (--it->second.second <= 0) wanted_.erase(it);
}

void Client::addComplete(const Path& path) { complete_.emplace(pathText(path), path); }

void Client::eraseComplete(const Path& path) { complete_.erase(pathText(path)); }

void Client::pushPending(PendingWrite w) {
  for (const auto& entry : w.local()) pendingPaths_[pathText(entry.first)] += 1;
  pending_.push_back(std::move(w));
}

void Client::unindexPending(const PendingWrite& w) {
  for (const auto& entry : w.local()) {
    auto it = pendingPaths_.find(pathText(entry.first));
    if (it != pendingPaths_.end() && --it->second <= 0) pendingPaths_.erase(it);
  }
}

// The observers whose events may differ from what they last saw: the new ones, those at, above or
// below a changed location, and the single reads up to the first that still waits (the ones after
// it wait for it). Every other observer would find its location as it left it.
std::vector<ObserverHandle> Client::observersToCheck() {
  std::vector<ObserverHandle> out;
  if (allChanged_) {
    out.reserve(observers_.size());
    for (const auto& entry : observers_) out.push_back(entry.first);
  } else {
    out = fresh_;
    for (const Path& p : changed_) {
      anyPrefixText(p, [&](const QString& text) {
        auto it = observersByPath_.find(text);
        if (it != observersByPath_.end()) out.insert(out.end(), it->second.begin(), it->second.end());
        return false;
      });
      auto [from, to] = belowRange(observersByPath_, pathText(p));
      for (auto it = from; it != to; ++it) out.insert(out.end(), it->second.begin(), it->second.end());
    }
    for (ObserverHandle h : pendingReads_) {
      out.push_back(h);
      auto it = observers_.find(h);
      if (it != observers_.end() && !known(it->second.path)) break;
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }
  allChanged_ = false;
  changed_.clear();
  fresh_.clear();
  return out;
}

Client::Client(std::shared_ptr<Store> store, QString clientName)
    : name(std::move(clientName)), store_(std::move(store)), alive_(std::make_shared<bool>(true)) {}

Client::~Client() {
  *alive_ = false;
  shutdown();
}

QString Client::cacheFolder() const {
  return AppPaths::dataFolder() + QStringLiteral("/DatabaseCache/") + name;
}

void Client::post(std::function<void()> block) {
  std::weak_ptr<bool> alive = alive_;
  MainQueue::post([alive, block = std::move(block)] {
    if (alive.expired()) return;
    block();
  });
}

qint64 Client::serverTimeEstimate() const { return QDateTime::currentMSecsSinceEpoch(); }

void Client::start() {
  if (started_) return;
  started_ = true;
  if (persistenceEnabled) {
    QDir().mkpath(cacheFolder());
    cache_ = std::make_unique<LocalCache>(cacheFolder());
    if (cache_->isOpen()) {
      WriteBatch synced;
      for (auto& node : cache_->loadSynced()) {
        addComplete(node.path);
        synced.emplace_back(std::move(node.path), std::move(node.value));
      }
      server_ = tree::apply(server_, synced);
      for (auto& queued : cache_->loadQueue()) {
        PendingWrite w;
        w.id = queued.id;
        w.batch = queued.batch;
        w.setLocal(serverTimeEstimate());
        nextId_ = std::max(nextId_, queued.id + 1);
        pushPending(std::move(w));
        OutgoingOp op;
        op.kind = OutgoingOp::Kind::Write;
        op.id = queued.id;
        outbox_.push_back(std::move(op));
      }
      viewDirty_ = true;
      changedEverywhere();
    } else {
      qWarning() << "clouddb: the local cache could not be opened; continuing without it";
      cache_.reset();
    }
  }
  connection_ = store_->connect();
  if (idToken_.isEmpty()) connection_->setPrincipal(principal_);
  else principal_ = connection_->setIdToken(idToken_);
  if (wantOnline_) connection_->open(this);
}

void Client::shutdown() {
  if (cache_ && cacheDirty_) saveCacheNow();
  if (connection_ && connection_->isOpen()) connection_->close();
  connection_.reset();
  connected_ = false;
  changedEverywhere();
}

// ---- the view ----

bool Client::known(const Path& path) const {
  if (isInfoPath(path)) return true;
  return anyPrefixText(path, [&](const QString& text) { return complete_.count(text) > 0 || pendingPaths_.count(text) > 0; });
}

Value Client::viewAt(const Path& path) const {
  if (isInfoPath(path)) {
    Value::Object info;
    info.emplace(QStringLiteral("connected"), Value(connected_));
    return tree::get(Value(std::move(info)), path, 1);
  }
  return tree::get(view_, path);
}

void Client::recomputeView() {
  if (viewDirty_) {
    Value v = server_;
    for (const PendingWrite& w : pending_) v = tree::apply(v, w.local());
    view_ = v;
    viewDirty_ = false;
    viewStale_.clear();
    return;
  }
  // Only the nodes at the stale locations can differ: each is the confirmed node with the pending
  // writes that reach it applied in order, as the full rebuild would give it.
  std::vector<Path> stale;
  stale.swap(viewStale_);
  for (const Path& p : stale) {
    Value node = tree::get(server_, p);
    const QString text = pathText(p);
    const auto [from, to] = belowRange(pendingPaths_, text);
    const bool pendingHere =
        from != to || anyPrefixText(p, [&](const QString& t) { return pendingPaths_.count(t) > 0; });
    if (!pendingHere) {
      // Setting copies every object on the way down: skipped when the node is already there.
      if (!sameNode(tree::get(view_, p), node)) view_ = tree::set(view_, p, node);
      continue;
    }
    for (const PendingWrite& w : pending_) {
      for (const auto& [q, v] : w.local()) {
        if (isPrefixPath(q, p)) {
          node = tree::get(v, p, static_cast<int>(q.size()));
        } else if (isPrefixPath(p, q)) {
          node = tree::set(node, q, v, static_cast<int>(p.size()));
        }
      }
    }
    if (!sameNode(tree::get(view_, p), node)) view_ = tree::set(view_, p, node);
  }
}

void Client::raiseEvents() {
  recomputeView();
  struct Delivery {
    std::shared_ptr<bool> active;
    std::function<void(const Snapshot&)> block;
    Snapshot snapshot;
  };
  std::vector<Delivery> deliveries;
  std::vector<ObserverHandle> finished;
  std::weak_ptr<Client> self = weak_from_this();
  auto snap = [&](const Path& p, const Value& v) { return Snapshot(self, p, v); };

  // Single reads answer in the order they were asked: one that waits for the store holds back the
  // ones after it.
  bool readsBlocked = false;
  for (ObserverHandle handle : observersToCheck()) {
    auto found = observers_.find(handle);
    if (found == observers_.end()) continue;
    Observer& o = found->second;
    if (!*o.active) continue;
    if (o.once && readsBlocked) continue;
    if (!known(o.path)) {
      if (o.once) readsBlocked = true;
      continue;
    }
    const Value now = viewAt(o.path);
    if (!o.primed) {
      o.primed = true;
      o.last = now;
      if (o.type == EventType::Value) {
        deliveries.push_back({o.active, o.block, snap(o.path, now)});
      } else if (o.type == EventType::ChildAdded) {
        for (const auto& [k, v] : childrenOf(now)) deliveries.push_back({o.active, o.block, snap(o.path + Path{k}, v)});
      }
      if (o.once) finished.push_back(handle);
      continue;
    }
    if (sameNode(o.last, now)) continue;
    const Value before = o.last;
    o.last = now;
    if (o.type == EventType::Value) {
      deliveries.push_back({o.active, o.block, snap(o.path, now)});
      continue;
    }
    const auto& oldChildren = childrenOf(before);
    const auto& newChildren = childrenOf(now);
    if (o.type == EventType::ChildRemoved) {
      for (const auto& [k, v] : oldChildren) {
        if (newChildren.find(k) == newChildren.end()) deliveries.push_back({o.active, o.block, snap(o.path + Path{k}, v)});
      }
    } else if (o.type == EventType::ChildAdded) {
      for (const auto& [k, v] : newChildren) {
        if (oldChildren.find(k) == oldChildren.end()) deliveries.push_back({o.active, o.block, snap(o.path + Path{k}, v)});
      }
    } else {
      for (const auto& [k, v] : newChildren) {
        auto it = oldChildren.find(k);
        if (it != oldChildren.end() && !sameNode(it->second, v)) {
          deliveries.push_back({o.active, o.block, snap(o.path + Path{k}, v)});
        }
      }
    }
  }
  std::vector<Path> finishedPaths;
  for (ObserverHandle h : finished) {
    auto it = observers_.find(h);
    if (it != observers_.end()) {
      // The once-observer's delivery is already queued; it stays active until delivered.
      if (!isInfoPath(it->second.path)) finishedPaths.push_back(it->second.path);
      eraseObserver(it);
    }
  }
  if (!finished.empty()) syncListens(&finishedPaths);
  if (!deliveries.empty()) {
    post([deliveries = std::move(deliveries)] {
      for (const Delivery& d : deliveries) {
        if (*d.active && d.block) d.block(d.snapshot);
      }
    });
  }
}

// ---- listens ----

void Client::syncListens(const std::vector<Path>* scopes) {
  // The paths the client wants followed, reduced to those without a wanted ancestor. Only what is
  // at or below a scope can have changed since the last call, so only that part is looked at.
  std::vector<QString> scopeTexts;
  if (!scopes) {
    scopeTexts.push_back(QString());
  } else {
    std::vector<Path> sorted = *scopes;
    std::sort(sorted.begin(), sorted.end(), [](const Path& x, const Path& y) { return x.size() < y.size(); });
    std::vector<Path> kept;
    for (const Path& p : sorted) {
      bool inside = false;
      for (const Path& k : kept) {
        if (isPrefixPath(k, p)) inside = true;
      }
      if (!inside) {
        kept.push_back(p);
        scopeTexts.push_back(pathText(p));
      }
    }
  }
  auto hasWantedAncestor = [&](const Path& p) {
    return anyPrefixText(p, [&](const QString& text) { return wanted_.count(text) > 0; }, false);
  };
  std::map<QString, Path> cover;
  std::vector<QString> listened;  // the current listens at or below a scope
  for (const QString& scope : scopeTexts) {
    auto consider = [&](const std::pair<const QString, std::pair<Path, int>>& entry) {
      if (!hasWantedAncestor(entry.second.first)) cover.emplace(entry.first, entry.second.first);
    };
    auto self = wanted_.find(scope);
    if (self != wanted_.end()) consider(*self);
    auto [from, to] = belowRange(wanted_, scope);
    for (auto it = from; it != to; ++it) consider(*it);
    auto listenSelf = listens_.find(scope);
    if (listenSelf != listens_.end()) listened.push_back(scope);
    auto [lfrom, lto] = belowRange(listens_, scope);
    for (auto it = lfrom; it != lto; ++it) listened.push_back(it->first);
  }
  std::sort(listened.begin(), listened.end());
  listened.erase(std::unique(listened.begin(), listened.end()), listened.end());
  // Stop listens that are no longer wanted.
  for (const QString& key : listened) {
    auto it = listens_.find(key);
    if (it == listens_.end() || cover.count(key)) continue;
    const Path path = it->second.path;
    if (connected_ && connection_) connection_->unlisten(path);
    listens_.erase(it);
    eraseComplete(path);
    changedAt(path);
    // Data nobody follows any more is dropped: it is no longer complete, so nothing would read it,
    // and the disk cache forgets it at its next save.
    const bool stillUsed = anyPrefixText(path, [&](const QString& text) { return wanted_.count(text) > 0; }) ||
                           [&] {
                             auto [from, to] = belowRange(wanted_, key);
                             return from != to;
                           }();
    if (!stillUsed) {
      const bool coveredByOther = anyPrefixText(path, [&](const QString& text) { return complete_.count(text) > 0; });
      if (!coveredByOther) {
        server_ = tree::set(server_, path, Value());
        viewStaleAt(path);
      }
    }
  }
  if (!connected_ || !connection_) return;
  for (const auto& [key, path] : cover) {
    if (listens_.count(key)) continue;
    Listen l;
    l.path = path;
    l.session = session_;
    listens_.emplace(key, l);
    std::weak_ptr<Client> self = weak_from_this();
    const quint64 session = session_;
    connection_->listen(path, [self, path, key, session](const Error& error, const Value& value) {
      auto client = self.lock();
      if (!client) return;
      auto it = client->listens_.find(key);
      if (it == client->listens_.end() || it->second.session != session || session != client->session_) return;
      if (error) {
        client->handleListenError(path, error);
        return;
      }
      client->server_ = tree::set(client->server_, path, value);
      client->addComplete(path);
      client->changedAt(path);
      client->viewStaleAt(path);
      client->markCacheDirty();
      client->raiseEvents();
    });
  }
}

void Client::handleListenError(const Path& path, const Error& error) {
  qWarning().noquote() << "clouddb: reading" << ("/" + pathText(path)) << "was refused:" << error.message;
  listens_.erase(pathText(path));
  std::vector<std::function<void()>> cancels;
  for (auto it = observers_.begin(); it != observers_.end();) {
    if (isPrefixPath(path, it->second.path)) {
      *it->second.active = false;
      if (it->second.cancel) cancels.push_back([c = it->second.cancel, error] { c(error); });
      it = eraseObserver(it);
    } else {
      ++it;
    }
  }
  for (auto it = synced_.begin(); it != synced_.end();) {
    if (isPrefixPath(path, it->second.first)) {
      unwant(it->second.first);
      it = synced_.erase(it);
    } else {
      ++it;
    }
  }
  if (!cancels.empty()) {
    post([cancels = std::move(cancels)] {
      for (const auto& c : cancels) c();
    });
  }
  syncListens();
}

ObserverHandle Client::addObserver(const Path& path, EventType type, std::function<void(const Snapshot&)> block,
                                   std::function<void(const Error&)> cancel, bool once) {
  Observer o;
  o.path = path;
  o.type = type;
  o.once = once;
  o.block = std::move(block);
  o.cancel = std::move(cancel);
  o.active = std::make_shared<bool>(true);
  const ObserverHandle handle = nextHandle_++;
  observersByPath_[pathText(path)].insert(handle);
  if (once) pendingReads_.insert(handle);
  fresh_.push_back(handle);
  observers_.emplace(handle, std::move(o));
  if (!isInfoPath(path)) {
    want(path);
    syncListensAt(path);
  }
  raiseEvents();
  return handle;
}

void Client::removeObserver(ObserverHandle handle) {
  auto it = observers_.find(handle);
  if (it == observers_.end()) return;
  *it->second.active = false;
  const Path path = it->second.path;
  eraseObserver(it);
  if (!isInfoPath(path)) syncListensAt(path);
}

void Client::removeAllObservers(const Path& path) {
  auto byPath = observersByPath_.find(pathText(path));
  if (byPath != observersByPath_.end()) {
    const std::set<ObserverHandle> handles = byPath->second;
    for (ObserverHandle h : handles) {
      auto it = observers_.find(h);
      if (it == observers_.end() || it->second.once) continue;
      *it->second.active = false;
      eraseObserver(it);
    }
  }
  if (!isInfoPath(path)) syncListensAt(path);
}

void Client::keepSynced(const Path& path, bool synced) {
  if (isInfoPath(path)) return;
  // A switch per location, not a count.
  const QString key = pathText(path);
  if (synced) {
    if (!synced_.count(key)) want(path);
    synced_[key] = {path, 1};
  } else if (synced_.erase(key)) {
    unwant(path);
  }
  syncListensAt(path);
  raiseEvents();
}

// ---- writes ----

void Client::write(const WriteBatch& batch, const Reference& ref, Completion completion) {
  PendingWrite w;
  w.id = nextId_++;
  w.batch = batch;
  w.setLocal(serverTimeEstimate());
  w.ref = ref;
  w.completion = std::move(completion);
  ensureCache();
  if (cache_) cache_->saveQueuedWrite(w.id, w.batch);
  OutgoingOp op;
  op.kind = OutgoingOp::Kind::Write;
  op.id = w.id;
  // The view so far plus this write: no need to replay every earlier pending write.
  if (!viewDirty_) view_ = tree::apply(view_, w.local());
  changedAt(w.local());
  pushPending(std::move(w));
  outbox_.push_back(std::move(op));
  raiseEvents();
  flushOutbox();
}

void Client::transaction(const Path& path, TransactionUpdate update, TransactionCompletion completion) {
  Transaction tx;
  tx.id = nextId_++;
  tx.path = path;
  tx.update = std::move(update);
  tx.completion = std::move(completion);
  transactions_.emplace(tx.id, std::move(tx));
  pumpTransactions();
}

void Client::pumpTransactions() {
  if (!connected_ || !connection_ || !connection_->isOpen()) return;
  // One transaction at a time per location, oldest first, so a client's own transactions on one
  // counter do not compete with each other.
  std::vector<Path> busy;
  for (const auto& [id, tx] : transactions_) {
    if (tx.sent) busy.push_back(tx.path);
  }
  std::vector<quint64> ready;
  for (const auto& [id, tx] : transactions_) {
    if (tx.sent) continue;
    bool blocked = false;
    for (const Path& b : busy) {
      if (pathsOverlap(b, tx.path)) blocked = true;
    }
    if (blocked) continue;
    busy.push_back(tx.path);
    ready.push_back(id);
  }
  recomputeView();
  for (quint64 id : ready) {
    auto it = transactions_.find(id);
    if (it == transactions_.end() || it->second.sent) continue;
    // The best guess of the current value: what this client last saw there.
    sendTransaction(it->second, tree::get(view_, it->second.path));
  }
}

void Client::finishTransaction(quint64 id, const Error& error, bool committed, const Snapshot& snapshot) {
  auto it = transactions_.find(id);
  if (it == transactions_.end()) return;
  TransactionCompletion completion = std::move(it->second.completion);
  transactions_.erase(it);
  if (completion) post([completion, error, committed, snapshot] { completion(error, committed, snapshot); });
  // The next transaction goes on a later turn: one waiting on the same location starts then, and
  // retries of other clients that are already waiting get their chance first instead of starving
  // behind this client's queue. Never from inside a pump, which would send its remaining ones twice.
  std::weak_ptr<Client> self = weak_from_this();
  post([self] {
    if (auto c = self.lock()) c->pumpTransactions();
  });
}

void Client::onDisconnect(const Path& path, bool add, const Reference& ref, Completion completion) {
  OutgoingOp op;
  op.kind = add ? OutgoingOp::Kind::DisconnectAdd : OutgoingOp::Kind::DisconnectCancel;
  op.path = path;
  op.ref = ref;
  op.completion = std::move(completion);
  outbox_.push_back(std::move(op));
  flushOutbox();
}

void Client::sendTransaction(Transaction& tx, const Value& expected) {
  tx.attempts += 1;
  std::optional<Value> next = tx.update(tree::readForm(expected));
  if (!next) {
    finishTransaction(tx.id, Error(), false, Snapshot(weak_from_this(), tx.path, expected));
    return;
  }
  QString keyProblem;
  const Value normalized = tree::normalize(*next, &keyProblem);
  if (!keyProblem.isEmpty()) {
    qWarning().noquote() << "clouddb: transaction at" << ("/" + pathText(tx.path)) << "refused:" << keyProblem;
    finishTransaction(tx.id, Error(Error::Code::InvalidKey, QString()), false, Snapshot());
    return;
  }
  tx.sent = true;
  std::weak_ptr<Client> self = weak_from_this();
  const quint64 id = tx.id;
  const Path path = tx.path;
  connection_->compareAndSet(path, expected, normalized, [self, id, path](const Error& error, bool committed, const Value& current) {
    auto client = self.lock();
    if (!client) return;
    auto it = client->transactions_.find(id);
    if (it == client->transactions_.end() || !it->second.sent) return;
    Transaction& t = it->second;
    t.sent = false;
    auto finish = [&](const Error& e, bool done, const Value& v) { client->finishTransaction(id, e, done, Snapshot(self, path, v)); };
    if (error) {
      finish(error, false, Value());
      return;
    }
    if (committed) {
      client->server_ = tree::set(client->server_, path, current);
      client->changedAt(path);
      client->viewStaleAt(path);
      client->markCacheDirty();
      client->raiseEvents();
      finish(Error(), true, current);
      return;
    }
    if (t.attempts >= kMaxTransactionAttempts) {
      finish(Error(Error::Code::TooManyRetries, QStringLiteral("The transaction was retried too often")), false, current);
      return;
    }
    if (!client->connected_) return;  // tried again after reconnecting
    client->sendTransaction(t, current);
  });
}

void Client::flushOutbox() {
  // A connection that is closing reports it later; nothing goes out in between.
  if (!connected_ || !connection_ || !connection_->isOpen()) return;
  std::weak_ptr<Client> self = weak_from_this();
  while (!outbox_.empty()) {
    OutgoingOp op = std::move(outbox_.front());
    outbox_.pop_front();
    switch (op.kind) {
      case OutgoingOp::Kind::Write: {
        auto it = std::find_if(pending_.begin(), pending_.end(), [&](const PendingWrite& w) { return w.id == op.id; });
        if (it == pending_.end()) break;
        it->sent = true;
        const quint64 id = op.id;
        connection_->write(it->batch, [self, id](const Error& error, const WriteBatch& resolved) {
          auto client = self.lock();
          if (!client) return;
          auto pw = std::find_if(client->pending_.begin(), client->pending_.end(),
                                 [&](const PendingWrite& w) { return w.id == id; });
          if (pw == client->pending_.end() || !pw->sent) return;
          Reference ref = pw->ref;
          Completion completion = pw->completion;
          client->changedAt(pw->local());
          client->viewStaleAt(pw->local());
          client->unindexPending(*pw);
          client->pending_.erase(pw);
          if (client->cache_) client->cache_->removeQueuedWrite(id);
          if (!error) {
            // The store usually reported the change before acknowledging it: then nothing is copied.
            const bool already = std::all_of(resolved.begin(), resolved.end(), [&](const auto& entry) {
              return sameNode(tree::get(client->server_, entry.first), entry.second);
            });
            if (!already) client->server_ = tree::apply(client->server_, resolved);
            client->changedAt(resolved);
            client->viewStaleAt(resolved);
            client->markCacheDirty();
          } else {
            qWarning().noquote() << "clouddb: a write was refused:" << error.message;
          }
          client->raiseEvents();
          if (completion) client->post([completion, error, ref] { completion(error, ref); });
        });
        break;
      }
      case OutgoingOp::Kind::DisconnectAdd:
      case OutgoingOp::Kind::DisconnectCancel: {
        Completion completion = op.completion;
        Reference ref = op.ref;
        auto done = [self, completion, ref](const Error& error) {
          auto client = self.lock();
          if (!client) return;
          if (error) qWarning().noquote() << "clouddb: an on-disconnect operation was refused:" << error.message;
          if (completion) client->post([completion, error, ref] { completion(error, ref); });
        };
        if (op.kind == OutgoingOp::Kind::DisconnectAdd) {
          connection_->addRemoveOnDisconnect(op.path, done);
        } else {
          connection_->cancelOnDisconnect(op.path, done);
        }
        break;
      }
    }
    if (!connected_ || !connection_ || !connection_->isOpen()) return;
  }
}

// ---- connection ----

void Client::storeConnectionChanged(bool connected) {
  if (connected == connected_) return;
  connected_ = connected;
  session_ += 1;
  changedEverywhere();  // the info node
  if (connected) {
    listens_.clear();
    syncListens();
    flushOutbox();
    pumpTransactions();
  } else {
    // Work that was sent but not answered goes again, first and in its order, on reconnection.
    std::vector<OutgoingOp> resend;
    for (PendingWrite& w : pending_) {
      if (!w.sent) continue;
      w.sent = false;
      OutgoingOp op;
      op.kind = OutgoingOp::Kind::Write;
      op.id = w.id;
      resend.push_back(std::move(op));
    }
    for (auto& [id, tx] : transactions_) tx.sent = false;
    std::sort(resend.begin(), resend.end(), [](const OutgoingOp& a, const OutgoingOp& b) { return a.id < b.id; });
    for (auto it = resend.rbegin(); it != resend.rend(); ++it) outbox_.push_front(std::move(*it));
    listens_.clear();
  }
  raiseEvents();
}

void Client::storeDataChanged(const WriteBatch& changes) {
  server_ = tree::apply(server_, changes);
  changedAt(changes);
  viewStaleAt(changes);
  markCacheDirty();
  raiseEvents();
}

void Client::storeListenCancelled(const Path& path, const Error& error) { handleListenError(path, error); }

void Client::setPrincipal(const Principal& principal) {
  idToken_.clear();
  if (principal == principal_) return;
  principal_ = principal;
  if (connection_) connection_->setPrincipal(principal);
  principalChanged();
}

void Client::setIdToken(const QByteArray& token) {
  if (token.isEmpty()) {
    if (!idToken_.isEmpty()) setPrincipal(Principal::noUser());
    return;
  }
  idToken_ = token;
  if (!connection_) return;  // the store checks it when the client connects
  const Principal principal = connection_->setIdToken(token);
  // A refreshed token for the same user changes nothing the client has read.
  if (principal == principal_) return;
  principal_ = principal;
  principalChanged();
}

void Client::principalChanged() {
  // What was read under the previous principal is not served to this one without asking the store.
  complete_.clear();
  changedEverywhere();
  // Follow every path again under the new principal's rights.
  if (connection_ && connected_) {
    for (const auto& [k, l] : listens_) connection_->unlisten(l.path);
    listens_.clear();
    session_ += 1;
    syncListens();
  }
}

void Client::goOffline() {
  wantOnline_ = false;
  if (connection_ && connection_->isOpen()) connection_->close();
}

void Client::goOnline() {
  wantOnline_ = true;
  if (connection_ && !connection_->isOpen()) connection_->open(this);
}

// ---- local cache ----

void Client::ensureCache() {
  if (cache_ || !cacheDeleted_ || !persistenceEnabled || !started_) return;
  cacheDeleted_ = false;
  QDir().mkpath(cacheFolder());
  cache_ = std::make_unique<LocalCache>(cacheFolder());
  if (!cache_->isOpen()) cache_.reset();
}

void Client::markCacheDirty() {
  ensureCache();
  if (!cache_ || cacheDirty_) return;
  cacheDirty_ = true;
  std::weak_ptr<Client> self = weak_from_this();
  MainQueue::after(1000, [self] {
    if (auto client = self.lock()) client->saveCacheNow();
  });
}

void Client::saveCacheNow() {
  if (!cache_) return;
  cacheDirty_ = false;
  std::vector<LocalCache::SyncedNode> nodes;
  for (const auto& [key, c] : complete_) {
    const bool inside = anyPrefixText(c, [&](const QString& text) { return complete_.count(text) > 0; }, false);
    if (!inside) nodes.push_back({c, tree::get(server_, c)});
  }
  std::vector<Path> inUse;
  for (const auto& [h, o] : observers_) {
    if (!isInfoPath(o.path)) inUse.push_back(o.path);
  }
  for (const auto& [k, s] : synced_) inUse.push_back(s.first);
  const std::vector<Path> dropped = cache_->saveSynced(nodes, inUse, cacheSizeBytes);
  for (const Path& p : dropped) {
    eraseComplete(p);
    server_ = tree::set(server_, p, Value());
    changedAt(p);
    viewStaleAt(p);
  }
}

void Client::deleteLocalCache() {
  const QString folder = cacheFolder();
  cache_.reset();
  LocalCache::removeFolder(folder);
  cacheDirty_ = false;
  // The in-memory cache and the queue go too; what observers still follow is read again. Writers
  // waiting on a dropped write hear that it ended without being saved. What the store already has
  // in hand it still commits: those writes and transactions stay until it answers, and their
  // writers hear that answer.
  const Error dropped(Error::Code::Aborted, QStringLiteral("The local cache was deleted before the write was saved"));
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->sent) {
      ++it;
      continue;
    }
    if (it->completion) post([c = it->completion, ref = it->ref, dropped] { c(dropped, ref); });
    unindexPending(*it);
    it = pending_.erase(it);
  }
  for (auto it = transactions_.begin(); it != transactions_.end();) {
    if (it->second.sent) {
      ++it;
      continue;
    }
    if (it->second.completion) post([c = it->second.completion, dropped] { c(dropped, false, Snapshot()); });
    it = transactions_.erase(it);
  }
  // Every write still in the outbox is unsent, so none of them is pending any more.
  outbox_.erase(std::remove_if(outbox_.begin(), outbox_.end(), [](const OutgoingOp& op) { return op.kind == OutgoingOp::Kind::Write; }),
                outbox_.end());
  server_ = Value();
  complete_.clear();
  changedEverywhere();
  viewDirty_ = true;
  cacheDeleted_ = true;  // made again when there is something to keep
  if (connected_ && connection_) {
    for (const auto& [k, l] : listens_) connection_->unlisten(l.path);
  }
  listens_.clear();
  session_ += 1;
  syncListens();
}

}  // namespace clouddb
