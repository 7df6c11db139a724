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

}  // namespace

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
      for (auto& node : cache_->loadSynced()) {
        server_ = tree::set(server_, node.path, node.value);
        complete_.push_back(node.path);
      }
      for (auto& queued : cache_->loadQueue()) {
        PendingWrite w;
        w.id = queued.id;
        w.batch = queued.batch;
        w.setLocal(serverTimeEstimate());
        nextId_ = std::max(nextId_, queued.id + 1);
        pending_.push_back(std::move(w));
        OutgoingOp op;
        op.kind = OutgoingOp::Kind::Write;
        op.id = queued.id;
        outbox_.push_back(std::move(op));
      }
      viewDirty_ = true;
    } else {
      qWarning() << "clouddb: the local cache could not be opened; continuing without it";
      cache_.reset();
    }
  }
  connection_ = store_->connect();
  connection_->setPrincipal(principal_);
  if (wantOnline_) connection_->open(this);
}

void Client::shutdown() {
  if (cache_ && cacheDirty_) saveCacheNow();
  if (connection_ && connection_->isOpen()) connection_->close();
  connection_.reset();
  connected_ = false;
}

// ---- the view ----

bool Client::known(const Path& path) const {
  if (isInfoPath(path)) return true;
  for (const Path& c : complete_) {
    if (isPrefixPath(c, path)) return true;
  }
  for (const PendingWrite& w : pending_) {
    for (const auto& [p, v] : w.local()) {
      if (isPrefixPath(p, path)) return true;
    }
  }
  return false;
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
  if (!viewDirty_) return;
  Value v = server_;
  for (const PendingWrite& w : pending_) v = tree::apply(v, w.local());
  view_ = v;
  viewDirty_ = false;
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
  for (auto& [handle, o] : observers_) {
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
  for (ObserverHandle h : finished) {
    auto it = observers_.find(h);
    if (it != observers_.end()) {
      // The once-observer's delivery is already queued; it stays active until delivered.
      observers_.erase(it);
    }
  }
  if (!finished.empty()) syncListens();
  if (!deliveries.empty()) {
    post([deliveries = std::move(deliveries)] {
      for (const Delivery& d : deliveries) {
        if (*d.active && d.block) d.block(d.snapshot);
      }
    });
  }
}

// ---- listens ----

void Client::syncListens() {
  // The paths the client wants followed, reduced to those without a wanted ancestor.
  std::vector<Path> wanted;
  for (const auto& [h, o] : observers_) {
    if (*o.active && !isInfoPath(o.path)) wanted.push_back(o.path);
  }
  for (const auto& [key, entry] : synced_) wanted.push_back(entry.first);
  std::sort(wanted.begin(), wanted.end(), [](const Path& a, const Path& b) { return a.size() < b.size(); });
  std::map<QString, Path> cover;
  for (const Path& p : wanted) {
    bool covered = false;
    for (const auto& [k, c] : cover) {
      if (isPrefixPath(c, p)) {
        covered = true;
        break;
      }
    }
    if (!covered) cover.emplace(pathText(p), p);
  }
  // Stop listens that are no longer wanted.
  for (auto it = listens_.begin(); it != listens_.end();) {
    if (cover.count(it->first)) {
      ++it;
      continue;
    }
    const Path path = it->second.path;
    if (connected_ && connection_) connection_->unlisten(path);
    it = listens_.erase(it);
    complete_.erase(std::remove(complete_.begin(), complete_.end(), path), complete_.end());
    // Without a disk cache, data nobody follows is dropped; with one it stays (bounded) for offline use.
    bool stillUsed = false;
    for (const Path& w : wanted) {
      if (pathsOverlap(w, path)) stillUsed = true;
    }
    if (!cache_ && !stillUsed) {
      bool coveredByOther = false;
      for (const Path& c : complete_) {
        if (isPrefixPath(c, path)) coveredByOther = true;
      }
      if (!coveredByOther) {
        server_ = tree::set(server_, path, Value());
        viewDirty_ = true;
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
      it->second.ready = true;
      client->server_ = tree::set(client->server_, path, value);
      if (std::find(client->complete_.begin(), client->complete_.end(), path) == client->complete_.end()) {
        client->complete_.push_back(path);
      }
      client->viewDirty_ = true;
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
      it = observers_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = synced_.begin(); it != synced_.end();) {
    it = isPrefixPath(path, it->second.first) ? synced_.erase(it) : std::next(it);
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
  observers_.emplace(handle, std::move(o));
  syncListens();
  raiseEvents();
  return handle;
}

void Client::removeObserver(ObserverHandle handle) {
  auto it = observers_.find(handle);
  if (it == observers_.end()) return;
  *it->second.active = false;
  observers_.erase(it);
  syncListens();
}

void Client::removeAllObservers(const Path& path) {
  for (auto it = observers_.begin(); it != observers_.end();) {
    if (it->second.path == path && !it->second.once) {
      *it->second.active = false;
      it = observers_.erase(it);
    } else {
      ++it;
    }
  }
  syncListens();
}

void Client::keepSynced(const Path& path, bool synced) {
  if (isInfoPath(path)) return;
  // A switch per location, not a count.
  const QString key = pathText(path);
  if (synced) {
    synced_[key] = {path, 1};
  } else {
    synced_.erase(key);
  }
  syncListens();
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
  pending_.push_back(std::move(w));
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
    if (it == transactions_.end()) continue;
    // The best guess of the current value: what this client last saw there.
    sendTransaction(it->second, tree::get(view_, it->second.path));
  }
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
    Snapshot s(weak_from_this(), tx.path, expected);
    auto completion = tx.completion;
    transactions_.erase(tx.id);
    if (completion) post([completion, s] { completion(Error(), false, s); });
    pumpTransactions();
    return;
  }
  QString keyProblem;
  const Value normalized = tree::normalize(*next, &keyProblem);
  if (!keyProblem.isEmpty()) {
    qWarning().noquote() << "clouddb: transaction at" << ("/" + pathText(tx.path)) << "refused:" << keyProblem;
    auto completion = tx.completion;
    transactions_.erase(tx.id);
    if (completion) post([completion] { completion(Error(Error::Code::InvalidKey, QString()), false, Snapshot()); });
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
    auto finish = [&](const Error& e, bool done, const Value& v) {
      Snapshot s(self, path, v);
      auto completion = t.completion;
      client->transactions_.erase(it);
      if (completion) client->post([completion, e, done, s] { completion(e, done, s); });
      // The next transaction goes on a later turn, so retries of other clients that are already
      // waiting get their chance first instead of starving behind this client's queue.
      client->post([self] {
        if (auto c = self.lock()) c->pumpTransactions();
      });
    };
    if (error) {
      finish(error, false, Value());
      return;
    }
    if (committed) {
      client->server_ = tree::set(client->server_, path, current);
      client->viewDirty_ = true;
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
          client->pending_.erase(pw);
          if (client->cache_) client->cache_->removeQueuedWrite(id);
          if (!error) {
            client->server_ = tree::apply(client->server_, resolved);
            client->markCacheDirty();
          } else {
            qWarning().noquote() << "clouddb: a write was refused:" << error.message;
          }
          client->viewDirty_ = true;
          client->raiseEvents();
          if (completion) client->post([completion, error, ref] { completion(error, ref); });
        });
        break;
      }
      case OutgoingOp::Kind::Transaction:
        break;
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
    for (auto& [k, l] : listens_) l.ready = false;
    listens_.clear();
  }
  raiseEvents();
}

void Client::storeDataChanged(const WriteBatch& changes) {
  for (const auto& [path, value] : changes) server_ = tree::set(server_, path, value);
  viewDirty_ = true;
  markCacheDirty();
  raiseEvents();
}

void Client::storeListenCancelled(const Path& path, const Error& error) { handleListenError(path, error); }

void Client::setPrincipal(const Principal& principal) {
  if (principal == principal_) return;
  principal_ = principal;
  // What was read under the previous principal is not served to this one without asking the store.
  complete_.clear();
  if (!connection_) return;
  connection_->setPrincipal(principal);
  // Follow every path again under the new principal's rights.
  if (connected_) {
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
  for (const Path& c : complete_) {
    bool inside = false;
    for (const Path& other : complete_) {
      if (other != c && isPrefixPath(other, c)) inside = true;
    }
    if (!inside) nodes.push_back({c, tree::get(server_, c)});
  }
  std::vector<Path> inUse;
  for (const auto& [h, o] : observers_) {
    if (!isInfoPath(o.path)) inUse.push_back(o.path);
  }
  for (const auto& [k, s] : synced_) inUse.push_back(s.first);
  const std::vector<Path> dropped = cache_->saveSynced(nodes, inUse, cacheSizeBytes);
  for (const Path& p : dropped) {
    complete_.erase(std::remove(complete_.begin(), complete_.end(), p), complete_.end());
    server_ = tree::set(server_, p, Value());
    viewDirty_ = true;
  }
}

void Client::deleteLocalCache() {
  const QString folder = cacheFolder();
  cache_.reset();
  LocalCache::removeFolder(folder);
  cacheDirty_ = false;
  // The in-memory cache and the queue go too; what observers still follow is read again. Writers
  // waiting on a dropped write hear that it ended without being saved.
  const Error dropped(Error::Code::Aborted, QStringLiteral("The local cache was deleted before the write was saved"));
  for (const PendingWrite& w : pending_) {
    if (w.completion) post([c = w.completion, ref = w.ref, dropped] { c(dropped, ref); });
  }
  for (const auto& [id, tx] : transactions_) {
    if (tx.completion) post([c = tx.completion, dropped] { c(dropped, false, Snapshot()); });
  }
  pending_.clear();
  transactions_.clear();
  outbox_.erase(std::remove_if(outbox_.begin(), outbox_.end(),
                               [](const OutgoingOp& op) {
                                 return op.kind == OutgoingOp::Kind::Write || op.kind == OutgoingOp::Kind::Transaction;
                               }),
                outbox_.end());
  server_ = Value();
  complete_.clear();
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
