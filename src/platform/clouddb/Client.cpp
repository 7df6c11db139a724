#include "Client.h"

#include "Background.h"
#include "QueueSaves.h"
#include "LocalCache.h"
#include "RemoteStore.h"
#include "SyncedSaves.h"
#include "platform/system/AppPaths.h"
#include "platform/system/MainQueue.h"
#include "platform/system/PrivateFiles.h"

#include <QDateTime>
#include <QDebug>
#include <algorithm>

namespace clouddb {

namespace {

constexpr int kMaxTransactionAttempts = 25;

bool sameNode(const Value& a, const Value& b) {
  if (a.identity() && a.identity() == b.identity()) return true;
  return a == b;
}

// Whether `a` is `b` itself: the same shared children, or equal plain values. Objects are not
// compared in depth, so this costs nothing even for a whole transcript.
bool sameIdentity(const Value& a, const Value& b) {
  if (a.identity() || b.identity()) return a.identity() == b.identity();
  return a == b;
}

const Value::Object& childrenOf(const Value& node) { return node.toObject(); }

// Whether every entry of `batch` is a distinct child of one node, in key order: then an entry is
// found by its key alone.
bool childrenInKeyOrder(const WriteBatch& batch, const Path& parent) {
  for (size_t i = 0; i < batch.size(); ++i) {
    const Path& p = batch[i].first;
    if (p.size() != parent.size() + 1) return false;
    if (i > 0 && !(batch[i - 1].first.last() < p.last())) return false;
  }
  return true;
}

// `base`, the node at `parent`, with the entries of `batch` (children of `parent`) set; `base`
// itself when it holds them all already. (A plain value there gives way even to removals.)
Value mergeChildren(const Value& base, const WriteBatch& batch, const Path& parent) {
  const bool already = (base.isObject() || base.isNull()) && std::all_of(batch.begin(), batch.end(), [&](const auto& entry) {
    return sameNode(base.child(entry.first.last()), entry.second);
  });
  if (already) return base;
  Value merged = base;
  for (const auto& [path, value] : batch) tree::assign(merged, path, value, static_cast<int>(parent.size()));
  return merged;
}

}  // namespace

template <class F>
void Client::post(F block) {
  std::weak_ptr<bool> alive = alive_;
  MainQueue::post([alive = std::move(alive), block = std::move(block)]() mutable {
    if (alive.expired()) return;
    block();
  });
}

template <class F>
void Client::report(F block) {
  if (!queueSaves_ || !queueSaves_->busy()) return post(std::move(block));
  std::weak_ptr<bool> alive = alive_;
  queueSaves_->run(nullptr, [this, alive = std::move(alive), block = std::move(block)](bool) mutable {
    if (!alive.expired()) post(std::move(block));
  });
}

void Client::PendingWrite::setBatch(WriteBatch entries, qint64 nowMs) {
  batch = std::make_shared<const WriteBatch>(std::move(entries));
  const bool placeholders = std::any_of(batch->begin(), batch->end(), [](const auto& entry) {
    return tree::containsServerTimestamp(entry.second);
  });
  shown = placeholders ? std::make_shared<const WriteBatch>(tree::resolveServerTimestamps(*batch, nowMs)) : batch;
  large = batch->size() > kLargeBatch;
  if (large) {
    where = commonAncestor(*batch);
    oneParent = childrenInKeyOrder(*batch, where);
  }
}

// ---- work off the main thread ----

void Client::runInBackground(std::function<void()> work, std::function<void()> finish) {
  settle();
  auto job = std::make_shared<Job>();
  job->finish = std::move(finish);
  job_ = job;
  std::weak_ptr<Client> self = weak_from_this();
  Background::post([job, work = std::move(work), self] {
    work();
    {
      std::lock_guard<std::mutex> lock(job->mutex);
      job->done = true;
    }
    job->cv.notify_all();
    MainQueue::post([self] {
      if (auto client = self.lock()) client->finishReady();
    });
  });
}

void Client::settle() {
  while (job_) {
    const std::shared_ptr<Job> job = std::move(job_);
    job_.reset();
    {
      std::unique_lock<std::mutex> lock(job->mutex);
      job->cv.wait(lock, [&] { return job->done; });
    }
    // What the step holds (the writer's completion among it) ends here, on the main thread.
    const std::function<void()> finish = std::move(job->finish);
    job->finish = nullptr;
    finish();
  }
}

void Client::finishReady() {
  if (!job_) return;
  {
    std::lock_guard<std::mutex> lock(job_->mutex);
    if (!job_->done) return;
  }
  settle();
}

void Client::release(Value node) {
  if (node.childCount() > static_cast<int>(kLargeBatch)) Background::post([node = std::move(node)] {});
}

void Client::release(std::shared_ptr<const WriteBatch> batch) {
  if (batch && batch->size() > kLargeBatch) Background::post([batch = std::move(batch)] {});
}

// ---- indexes ----

Client::ObserverMap::iterator Client::eraseObserver(ObserverMap::iterator it) {
  const ObserverHandle handle = it->first;
  const Observer& o = it->second;
  const QString key = pathText(o.path);
  auto at = locations_.find(key);
  if (at != locations_.end()) {
    bool last = false;
    changeLocation(at, [&](Location& l) {
      l.observers.erase(std::remove(l.observers.begin(), l.observers.end(), handle), l.observers.end());
      last = l.observers.empty();
    });
    if (last) countObservedBelow(o.path, -1);
  }
  pendingReads_.erase(handle);
  if (!isInfoPath(o.path)) unwant(key);
  return observers_.erase(it);
}

void Client::countObservedBelow(const Path& path, int by) {
  qsizetype depth = 0;  // of the ancestor `text` names
  anyPrefixText(path, [&](const QString& text) {
    auto it = locations_.find(text);
    if (it == locations_.end()) {
      if (by < 0) return false;
      it = locations_.try_emplace(text).first;
      it->second.path = path.mid(0, depth);
    }
    ++depth;
    it->second.observedBelow += by;
    pruneLocation(it);
    return false;
  }, false);
}

template <class F>
void Client::changeLocation(Locations::iterator it, F change) {
  const bool wasOrdered = it->second.ordered();
  change(it->second);
  if (it->second.ordered() != wasOrdered) {
    if (wasOrdered) {
      orderedPaths_.erase(it->first);
    } else {
      orderedPaths_.insert(it->first);
    }
  }
  pruneLocation(it);
}

bool Client::isWanted(const QString& key) const {
  auto it = locations_.find(key);
  return it != locations_.end() && it->second.wanted > 0;
}

template <class F>
void Client::changeEveryLocation(F change) {
  for (auto it = locations_.begin(); it != locations_.end();) {
    auto current = it++;  // changing it may drop it; the others stay where they are
    changeLocation(current, change);
  }
}

void Client::forgetListens(bool unlisten) {
  changeEveryLocation([&](Location& l) {
    if (l.listening && unlisten && connected_ && connection_) connection_->unlisten(l.path);
    l.listening = false;
    l.reported = false;
  });
}

Client::Locations::iterator Client::location(const QString& key, const Path& path) {
  auto [it, added] = locations_.try_emplace(key);
  if (added) it->second.path = path;
  return it;
}

void Client::pruneLocation(Locations::iterator it) {
  if (it->second.unused()) locations_.erase(it);
}

bool Client::isComplete(const QString& key) const {
  auto it = locations_.find(key);
  return it != locations_.end() && it->second.complete;
}

bool Client::reportedByStore(const Path& path) const {
  return anyPrefixText(path, [&](const QString& text) {
    auto it = locations_.find(text);
    return it != locations_.end() && it->second.listening && it->second.reported;
  });
}

WriteBatch Client::reportedBelow(const Path& path) const {
  WriteBatch kept;
  auto [from, to] = belowRange(orderedPaths_, pathText(path));
  for (auto it = from; it != to; ++it) {
    const Location& l = locations_.at(*it);
    if (l.listening && l.reported) kept.emplace_back(l.path, tree::get(server_, l.path));
  }
  return kept;
}

void Client::clearComplete() {
  changeEveryLocation([](Location& l) { l.complete = false; });
}

bool Client::want(const Path& path, const QString& key) {
  bool first = false;
  changeLocation(location(key, path), [&](Location& l) { first = l.wanted++ == 0; });
  return first;
}

bool Client::unwant(const QString& key) {
  auto it = locations_.find(key);
  if (it == locations_.end() || it->second.wanted == 0) return false;
  bool last = false;
  changeLocation(it, [&](Location& l) { last = --l.wanted == 0; });
  return last;
}

void Client::addComplete(const Path& path, const QString& key) { location(key, path)->second.complete = true; }

void Client::eraseComplete(const Path& path) {
  auto it = locations_.find(pathText(path));
  if (it == locations_.end()) return;
  it->second.complete = false;
  pruneLocation(it);
}

namespace {

// Calls `f` with each entry's index and path text; entries under one parent (one node's update)
// share the parent's text instead of joining every path anew.
template <class F>
void forEachPathText(const WriteBatch& batch, F f) {
  QString parentText;
  const Path* parent = nullptr;
  for (size_t i = 0; i < batch.size(); ++i) {
    const Path& p = batch[i].first;
    if (p.size() < 2) {
      f(i, pathText(p));
      parent = nullptr;
      continue;
    }
    const bool sameParent = parent && parent->size() == p.size() &&
                            std::equal(p.begin(), p.end() - 1, parent->begin());
    if (!sameParent) {
      parentText = pathText(p.mid(0, p.size() - 1)) + QLatin1Char('/');
      parent = &p;
    }
    f(i, parentText + p.last());
  }
}

}  // namespace

void Client::pushPending(PendingWrite w) {
  if (w.oneParent) {
    pendingPaths_[pathText(w.where)].push_back({w.id, kChildren});
  } else {
    forEachPathText(w.local(), [&](size_t i, const QString& text) { pendingPaths_[text].push_back({w.id, i}); });
  }
  pending_.push_back(std::move(w));
}

void Client::unindexPending(const PendingWrite& w) {
  auto unindex = [&](const QString& text) {
    auto it = pendingPaths_.find(text);
    if (it == pendingPaths_.end()) return;
    auto& refs = it->second;
    refs.erase(std::remove_if(refs.begin(), refs.end(), [&](const PendingEntry& e) { return e.first == w.id; }), refs.end());
    if (refs.empty()) pendingPaths_.erase(it);
  };
  if (w.oneParent) {
    unindex(pathText(w.where));
  } else {
    forEachPathText(w.local(), [&](size_t, const QString& text) { unindex(text); });
  }
}

size_t Client::childEntry(quint64 id, const QString& key) {
  auto w = findPending(id);
  if (w == pending_.end()) return npos;
  const WriteBatch& batch = w->local();
  auto it = std::lower_bound(batch.begin(), batch.end(), key, [](const auto& entry, const QString& k) { return entry.first.last() < k; });
  return it != batch.end() && it->first.last() == key ? static_cast<size_t>(it - batch.begin()) : npos;
}

// Pending writes are kept in the order of their ids, which only grow.
std::deque<Client::PendingWrite>::iterator Client::findPending(quint64 id) {
  auto it = std::lower_bound(pending_.begin(), pending_.end(), id, [](const PendingWrite& w, quint64 x) { return w.id < x; });
  return it != pending_.end() && it->id == id ? it : pending_.end();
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
      // The locations at and above the change; the last one asked is the change's own.
      const Location* self = nullptr;
      anyPrefixText(p, [&](const QString& text) {
        auto it = locations_.find(text);
        self = it == locations_.end() ? nullptr : &it->second;
        if (self) out.insert(out.end(), self->observers.begin(), self->observers.end());
        return false;
      });
      if (!self || self->observedBelow == 0) continue;
      auto [from, to] = belowRange(orderedPaths_, pathText(p));
      for (auto it = from; it != to; ++it) {
        const auto& handles = locations_.at(*it).observers;
        out.insert(out.end(), handles.begin(), handles.end());
      }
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

// A write's server timestamps show at once as the store will stamp them: on its clock. Only the
// networked store's clock is another computer's, which may run ahead of or behind this one.
qint64 Client::serverTimeEstimate() const {
  const auto* remote = dynamic_cast<const RemoteStore*>(store_.get());
  return QDateTime::currentMSecsSinceEpoch() + (remote ? remote->serverTimeOffsetMs() : 0);
}

void Client::start() {
  if (started_) return;
  started_ = true;
  if (persistenceEnabled) {
    PrivateFiles::makeFolder(cacheFolder());
    SyncedSaves::flushFolder(cacheFolder());  // what another client of this cache saved last is read
    if (openCache()) {
      WriteBatch synced;
      for (auto& node : cache_->loadSynced()) {
        addComplete(node.path);
        synced.emplace_back(std::move(node.path), std::move(node.value));
      }
      tree::applyInPlace(server_, synced);
      for (auto& queued : cache_->loadQueue()) {
        PendingWrite w;
        w.id = queued.id;
        w.setBatch(std::move(queued.batch), serverTimeEstimate());
        w.copy = PendingWrite::Copy::Saved;
        w.fromCache = true;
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
    }
  }
  connection_ = store_->connect();
  if (idToken_.isEmpty()) connection_->setPrincipal(principal_);
  else principal_ = connection_->setIdToken(idToken_);
  if (wantOnline_) connection_->open(this);
}

void Client::shutdown() {
  settle();
  if (cache_) {
    // What the disk refused so far is tried once more, after the saves under way.
    finishQueueSaves();
    saveCacheNow();
    settle();
    finishQueueSaves();
    flushSavedSynced();  // the synced data reaches the disk before the client goes
    endUnsavedWrites();
  }
  if (connection_ && connection_->isOpen()) connection_->close();
  connection_.reset();
  connected_ = false;
  changedEverywhere();
}

// ---- the view ----

bool Client::known(const Path& path) {
  if (isInfoPath(path)) return true;
  // Most locations asked about are read whole: the hashed look-ups settle them before any search of
  // the pending writes (one entry per write waiting for the store, thousands while many wait).
  if (anyPrefixText(path, [&](const QString& text) { return isComplete(text); })) return true;
  if (pendingPaths_.empty()) return false;
  qsizetype depth = 0;  // of the prefix `text` names
  return anyPrefixText(path, [&](const QString& text) {
    const qsizetype at = depth++;
    auto it = pendingPaths_.find(text);
    if (it == pendingPaths_.end()) return false;
    // A one-parent write makes known what lies at and below the children it writes.
    return std::any_of(it->second.begin(), it->second.end(), [&](const PendingEntry& e) {
      return e.second != kChildren || (at < path.size() && childEntry(e.first, path[at]) != npos);
    });
  });
}

Value Client::viewAt(const Path& path) const {
  if (isInfoPath(path)) {
    Value::Object info;
    info.emplace(QStringLiteral("connected"), Value(connected_));
    return tree::get(Value(std::move(info)), path, 1);
  }
  return tree::get(view_, path);
}

// A change below a plain value replaces or removes that value: the view is recomputed from there.
// Called before the confirmed data changes, while the plain value is still in it.
void Client::viewStaleAt(const Path& path) {
  if (viewDirty_) return;
  // A write's acknowledgement marks its paths twice (as written and as the store wrote them), and
  // each mark is a recomputation: a path marked just before is not marked again.
  const size_t recent = std::min<size_t>(viewStale_.size(), 4);
  if (std::find(viewStale_.end() - recent, viewStale_.end(), path) != viewStale_.end()) return;
  const Value* confirmed = &server_;
  const Value* shown = &view_;
  for (qsizetype i = 0; i < path.size(); ++i) {
    const bool plainValue = (!confirmed->isObject() && !confirmed->isNull()) || (!shown->isObject() && !shown->isNull());
    if (plainValue) {
      viewStale_.push_back(path.mid(0, i));
      return;
    }
    // The node at `path` itself is not looked at: no search of its parent's children (thousands
    // in a files list) for it.
    if (i + 1 == path.size()) break;
    auto step = [&](const Value* node) -> const Value* {
      static const Value none;
      auto it = node->toObject().find(path[i]);
      return it == node->toObject().end() ? &none : &it->second;
    };
    confirmed = step(confirmed);
    shown = step(shown);
  }
  viewStale_.push_back(path);
}

void Client::recomputeView() {
  if (viewDirty_) {
    Value v = server_;
    for (const PendingWrite& w : pending_) tree::applyInPlace(v, w.local());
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
    // The pending entries that reach this node, found through the index: at or above it, and
    // below it; applied in the order they were written.
    // A one-parent write indexed above this node reaches it through one child only.
    std::vector<PendingEntry> reaching;
    auto collect = [&](const std::vector<PendingEntry>& refs) { reaching.insert(reaching.end(), refs.begin(), refs.end()); };
    // Nothing waits for the store (as while a files list is read): nothing to look for.
    if (!pendingPaths_.empty()) {
      qsizetype depth = 0;
      anyPrefixText(p, [&](const QString& t) {
        const qsizetype at = depth++;
        auto it = pendingPaths_.find(t);
        if (it == pendingPaths_.end()) return false;
        for (const PendingEntry& e : it->second) {
          if (e.second != kChildren || at == p.size()) {
            reaching.push_back(e);
          } else if (const size_t i = childEntry(e.first, p[at]); i != npos) {
            reaching.push_back({e.first, i});
          }
        }
        return false;
      });
      const auto [from, to] = belowRange(pendingPaths_, pathText(p));
      for (auto it = from; it != to; ++it) collect(it->second);
    }
    std::sort(reaching.begin(), reaching.end());
    for (const PendingEntry& e : reaching) {
      auto w = findPending(e.first);
      if (w == pending_.end()) continue;
      // A one-parent write at this node: usually the store has just reported it, and nothing changes.
      if (e.second == kChildren && w->where == p) {
        const bool ready = premerged_ && premerged_->write == e.first && sameIdentity(node, premerged_->from);
        node = ready ? premerged_->result : mergeChildren(node, w->local(), p);
        continue;
      }
      // Every entry of a one-parent write indexed at or below this node lies below it.
      const size_t first = e.second == kChildren ? 0 : e.second;
      const size_t last = e.second == kChildren ? w->local().size() : e.second + 1;
      for (size_t i = first; i < last; ++i) {
        const auto& [q, v] = w->local()[i];
        if (isPrefixPath(q, p)) {
          node = tree::get(v, p, static_cast<int>(q.size()));
        } else {
          tree::assign(node, q, v, static_cast<int>(p.size()));
        }
      }
    }
    // An equal node from elsewhere is taken without comparing it in depth: observers compare
    // what they saw themselves, and the replaced node is freed off the main thread.
    Value current = tree::get(view_, p);
    if (!sameIdentity(current, node)) {
      tree::assign(view_, p, node);
      release(std::move(current));
    }
  }
}

void Client::raiseEvents() {
  recomputeView();
  struct Delivery {
    std::shared_ptr<Callback> callback;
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
    if (!o.callback->active) continue;
    if (o.once && readsBlocked) continue;
    if (!known(o.path)) {
      if (o.once) readsBlocked = true;
      // A write taken back is taken back from those who saw it, also where the client holds
      // nothing else (the store never answered there): they see the place empty again rather than
      // keep a value that was never stored.
      if (!o.primed || !touchesTakenBack(o.path)) continue;
    }
    const Value now = viewAt(o.path);
    if (!o.primed) {
      o.primed = true;
      o.last = now;
      if (o.type == EventType::Value) {
        deliveries.push_back({o.callback, snap(o.path, now)});
      } else if (o.type == EventType::ChildAdded) {
        for (const auto& [k, v] : childrenOf(now)) deliveries.push_back({o.callback, Snapshot(self, o.path, k, v)});
      }
      if (o.once) finished.push_back(handle);
      continue;
    }
    if (sameNode(o.last, now)) continue;
    const Value before = o.last;
    o.last = now;
    if (o.type == EventType::Value) {
      deliveries.push_back({o.callback, snap(o.path, now)});
      continue;
    }
    const auto& oldChildren = childrenOf(before);
    const auto& newChildren = childrenOf(now);
    if (o.type == EventType::ChildRemoved) {
      for (const auto& [k, v] : oldChildren) {
        if (newChildren.find(k) == newChildren.end()) deliveries.push_back({o.callback, Snapshot(self, o.path, k, v)});
      }
    } else if (o.type == EventType::ChildAdded) {
      for (const auto& [k, v] : newChildren) {
        if (oldChildren.find(k) == oldChildren.end()) deliveries.push_back({o.callback, Snapshot(self, o.path, k, v)});
      }
    } else {
      for (const auto& [k, v] : newChildren) {
        auto it = oldChildren.find(k);
        if (it != oldChildren.end() && !sameNode(it->second, v)) {
          deliveries.push_back({o.callback, Snapshot(self, o.path, k, v)});
        }
      }
    }
  }
  takenBack_.clear();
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
        if (d.callback->active && d.callback->block) d.callback->block(d.snapshot);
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
  } else if (scopes->size() == 1) {  // one observer or synced node: nothing to sort or merge
    scopeTexts.push_back(pathText(scopes->front()));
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
  syncScopes(scopeTexts);
}

void Client::syncScopes(std::span<const QString> scopeTexts) {
  auto hasWantedAncestor = [&](const Path& p) {
    return anyPrefixText(p, [&](const QString& text) { return isWanted(text); }, false);
  };
  // What should be listened to, in key order once sorted (usually one entry: a vector, not a map).
  std::vector<std::pair<QString, Path>> cover;
  std::vector<QString> listened;  // the current listens at or below a scope
  for (const QString& scope : scopeTexts) {
    auto consider = [&](const QString& key, const Location& l) {
      if (l.wanted > 0 && !hasWantedAncestor(l.path)) cover.emplace_back(key, l.path);
      if (l.listening) listened.push_back(key);
    };
    if (auto self = locations_.find(scope); self != locations_.end()) consider(self->first, self->second);
    auto [from, to] = belowRange(orderedPaths_, scope);
    for (auto it = from; it != to; ++it) consider(*it, locations_.at(*it));
  }
  std::sort(listened.begin(), listened.end());
  listened.erase(std::unique(listened.begin(), listened.end()), listened.end());
  std::sort(cover.begin(), cover.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  cover.erase(std::unique(cover.begin(), cover.end(), [](const auto& x, const auto& y) { return x.first == y.first; }), cover.end());
  auto covered = [&](const QString& key) {
    auto it = std::lower_bound(cover.begin(), cover.end(), key, [](const auto& entry, const QString& k) { return entry.first < k; });
    return it != cover.end() && it->first == key;
  };
  // Stop listens that are no longer wanted.
  for (const QString& key : listened) {
    auto it = locations_.find(key);
    if (it == locations_.end() || !it->second.listening || covered(key)) continue;
    const Path path = it->second.path;
    if (connected_ && connection_) connection_->unlisten(path);
    changeLocation(it, [](Location& l) {
      l.listening = false;
      l.reported = false;
    });
    eraseComplete(path);
    changedAt(path);
    // Data nobody follows any more is dropped: it is no longer complete, so nothing would read it,
    // and the disk cache forgets it at its next save.
    if (!followed(path, key)) {
      const bool coveredByOther = anyPrefixText(path, [&](const QString& text) { return isComplete(text); });
      if (!coveredByOther) {
        viewStaleAt(path);
        tree::assign(server_, path, Value());
      }
    }
  }
  if (!connected_ || !connection_) return;
  for (const auto& [key, path] : cover) {
    auto at = locations_.find(key);  // wanted, so there
    if (at == locations_.end() || at->second.listening) continue;
    changeLocation(at, [&](Location& l) {
      l.listening = true;
      l.reported = false;
      l.session = session_;
    });
    std::weak_ptr<Client> self = weak_from_this();
    const quint64 session = session_;
    connection_->listen(path, [self, path, key, session](const Error& error, const Value& value) {
      auto client = self.lock();
      if (!client) return;
      client->settle();
      auto it = client->locations_.find(key);
      if (it == client->locations_.end() || !it->second.listening || it->second.session != session || session != client->session_) return;
      if (error) {
        client->handleListenError(path, error);
        return;
      }
      client->viewStaleAt(path);
      tree::assign(client->server_, path, value);
      it->second.reported = true;
      client->addComplete(path, key);
      client->changedAt(path);
      client->markCacheDirty();
      client->raiseEvents();
    });
  }
}

void Client::handleListenError(const Path& path, const Error& error) {
  qWarning().noquote() << "clouddb: reading" << ("/" + pathText(path)) << "was refused:" << error.message;
  if (auto it = locations_.find(pathText(path)); it != locations_.end() && it->second.listening) {
    changeLocation(it, [](Location& l) {
      l.listening = false;
      l.reported = false;
    });
  }
  std::vector<std::function<void()>> cancels;
  for (auto it = observers_.begin(); it != observers_.end();) {
    if (isPrefixPath(path, it->second.path)) {
      it->second.callback->active = false;
      if (it->second.callback->cancel) cancels.push_back([c = it->second.callback->cancel, error] { c(error); });
      it = eraseObserver(it);
    } else {
      ++it;
    }
  }
  // The synced locations inside stop asking to be followed (after the walk: unwanting one may drop it).
  std::vector<QString> unsynced;
  changeEveryLocation([&](Location& l) {
    if (!l.synced || !isPrefixPath(path, l.path)) return;
    l.synced = false;
    unsynced.push_back(pathText(l.path));
  });
  for (const QString& key : unsynced) unwant(key);
  if (!cancels.empty()) {
    post([cancels = std::move(cancels)] {
      for (const auto& c : cancels) c();
    });
  }
  syncListens();
}

ObserverHandle Client::addObserver(const Path& path, EventType type, std::function<void(const Snapshot&)> block,
                                   std::function<void(const Error&)> cancel, bool once) {
  settle();
  Observer o;
  o.path = path;
  o.type = type;
  o.once = once;
  o.madeAt = MainQueue::now();
  o.callback = std::make_shared<Callback>(Callback{true, std::move(block), std::move(cancel)});
  const ObserverHandle handle = nextHandle_++;
  auto at = location(pathText(path), path);
  // The location's own copy of the text: the indexes below share it rather than hold one each. (`at`
  // is not used past this point: counting may add locations and move it.)
  const QString key = at->first;
  bool first = false;
  changeLocation(at, [&](Location& l) {
    l.observers.push_back(handle);
    first = l.observers.size() == 1;
  });
  if (first) countObservedBelow(path, 1);
  if (once) pendingReads_.insert(handle);
  fresh_.push_back(handle);
  observers_.emplace(handle, std::move(o));
  // A location already followed is listened to already: only a newly wanted one changes listens.
  if (!isInfoPath(path) && want(path, key)) syncListensAt(key);
  raiseEvents();
  if (once) scheduleUnavailableCheck();
  return handle;
}

void Client::removeObserver(ObserverHandle handle) {
  settle();
  auto it = observers_.find(handle);
  if (it == observers_.end()) return;
  it->second.callback->active = false;
  const Path path = it->second.path;
  eraseObserver(it);
  const QString key = pathText(path);
  if (!isInfoPath(path) && !isWanted(key)) syncListensAt(key);
}

void Client::removeAllObservers(const Path& path) {
  settle();
  const QString key = pathText(path);
  auto at = locations_.find(key);
  if (at != locations_.end()) {
    const Handles handles = at->second.observers;
    for (ObserverHandle h : handles) {
      auto it = observers_.find(h);
      if (it == observers_.end() || it->second.once) continue;
      it->second.callback->active = false;
      eraseObserver(it);
    }
  }
  if (!isInfoPath(path) && !isWanted(key)) syncListensAt(key);
}

void Client::keepSynced(const Path& path, bool synced) {
  settle();
  if (isInfoPath(path)) return;
  // A switch per location, not a count.
  QString key = pathText(path);
  bool changed = false;
  if (synced) {
    auto at = location(key, path);
    key = at->first;  // the location's copy of the text, which the indexes share
    if (!at->second.synced) {
      at->second.synced = true;
      changed = want(path, key);
    }
  } else if (auto it = locations_.find(key); it != locations_.end() && it->second.synced) {
    it->second.synced = false;
    pruneLocation(it);
    changed = unwant(key);
  }
  if (changed) syncListensAt(key);
  raiseEvents();
}

// ---- writes ----

void Client::write(WriteBatch batch, const Reference& ref, Completion completion) {
  settle();
  PendingWrite w;
  w.id = nextId_++;
  w.setBatch(std::move(batch), serverTimeEstimate());
  w.ref = ref;
  w.completion = std::move(completion);
  w.madeAt = MainQueue::now();
  ensureCache();
  if (cache_) saveQueued(w);
  queueWrite(std::move(w), nullptr, nullptr);
}

void Client::writeLater(const Path& parent, MakeBatch make, const Reference& ref, Completion completion,
                        std::function<void(const QString& problem)> refused) {
  settle();
  recomputeView();
  ensureCache();
  struct Made {
    PendingWrite w;
    QString problem;
    Value base;    // the parent's node in the view when the write was made
    Value merged;  // the same with the write's entries, when they are all children of the parent
    bool hasMerged = false;
    bool saved = false;
  };
  auto made = std::make_shared<Made>();
  made->w.id = nextId_++;
  made->w.ref = ref;
  made->w.completion = std::move(completion);
  made->w.madeAt = MainQueue::now();
  made->base = tree::get(view_, parent);
  // The cache is the client's, but nothing else uses it until this job is applied.
  LocalCache* cache = cache_.get();
  const qint64 now = serverTimeEstimate();
  runInBackground(
      [made, make = std::move(make), parent, cache, now]() mutable {
        WriteBatch batch = make(&made->problem);
        if (made->problem.isEmpty()) {
          made->w.setBatch(std::move(batch), now);
          if (made->w.oneParent && made->w.where == parent) {
            made->merged = mergeChildren(made->base, made->w.local(), parent);
            made->hasMerged = true;
          }
          if (cache) made->saved = cache->saveQueuedWrite(made->w.id, *made->w.batch);
        }
        made.reset();  // the main thread owns it from here
      },
      [this, made, refused = std::move(refused)] {
        if (!made->problem.isEmpty()) {
          refused(made->problem);
          return;
        }
        if (cache_) {
          made->w.copy = made->saved ? PendingWrite::Copy::Saved : PendingWrite::Copy::None;
          if (!made->saved) scheduleCacheSave();
        }
        // Once in the view, the new node has no other owner: later small writes change it in place.
        const Value merged = std::move(made->merged);
        queueWrite(std::move(made->w), &made->base, made->hasMerged ? &merged : nullptr);
        release(std::move(made->base));
      });
}

// Shows a write in the view, raises its events and sends it. `merged` is the node at the write's
// parent with its entries in place, made from `base`: taken as it is while the view still has
// `base` there.
void Client::queueWrite(PendingWrite w, const Value* base, const Value* merged) {
  OutgoingOp op;
  op.kind = OutgoingOp::Kind::Write;
  op.id = w.id;
  // The view so far plus this write: no need to replay every earlier pending write.
  if (!viewDirty_) {
    Value current = merged ? tree::get(view_, w.where) : Value();
    if (merged && sameIdentity(current, *base)) {
      tree::assign(view_, w.where, *merged);
      release(std::move(current));
    } else {
      tree::applyInPlace(view_, w.local());
    }
  }
  changedAt(w);
  pushPending(std::move(w));
  outbox_.push_back(std::move(op));
  raiseEvents();
  flushOutbox();
  scheduleUnavailableCheck();
}

void Client::transaction(const Path& path, TransactionUpdate update, TransactionCompletion completion) {
  settle();
  Transaction tx;
  tx.id = nextId_++;
  tx.path = path;
  tx.update = std::move(update);
  tx.completion = std::move(completion);
  tx.madeAt = MainQueue::now();
  transactions_.emplace(tx.id, std::move(tx));
  pumpTransactions();
  scheduleUnavailableCheck();
}

void Client::pumpTransactions() {
  settle();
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
  if (completion) report([completion, error, committed, snapshot] { completion(error, committed, snapshot); });
  // The next transaction starts once the store has answered everything asked of it before now:
  // another client whose attempt failed against this one's commit has heard so by then and asked
  // again, so its retry goes first. Starting at once, this client's next transaction always got in
  // before that retry, which then failed again until it ran out of attempts. Never from inside a
  // pump, which would send its remaining ones twice.
  std::weak_ptr<Client> self = weak_from_this();
  auto pump = [self] {
    if (auto c = self.lock()) c->pumpTransactions();
  };
  if (connected_ && connection_ && connection_->isOpen()) {
    connection_->afterEarlierWrites(pump);
  } else {
    post(pump);
  }
}

void Client::onDisconnect(const Path& path, bool add, const Reference& ref, Completion completion) {
  settle();
  OutgoingOp op;
  op.kind = add ? OutgoingOp::Kind::DisconnectAdd : OutgoingOp::Kind::DisconnectCancel;
  op.path = path;
  op.ref = ref;
  op.completion = std::move(completion);
  op.madeAt = MainQueue::now();
  outbox_.push_back(std::move(op));
  flushOutbox();
  scheduleUnavailableCheck();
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
    client->settle();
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
      client->viewStaleAt(path);
      // Under an answered listen the store reported the commit, or a later change, already.
      if (!client->reportedByStore(path)) {
        const WriteBatch kept = client->reportedBelow(path);
        tree::assign(client->server_, path, current);
        tree::applyInPlace(client->server_, kept);
      }
      client->changedAt(path);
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
        auto it = findPending(op.id);
        if (it == pending_.end()) break;
        it->sent = true;
        const quint64 id = op.id;
        connection_->writeShared(it->batch, [self, id](const Error& error, StoreConnection::SharedBatch resolved) {
          auto client = self.lock();
          if (!client) return;
          client->settle();
          client->acknowledged(id, error, std::move(resolved));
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
          client->settle();
          if (error) qWarning().noquote() << "clouddb: an on-disconnect operation was refused:" << error.message;
          if (completion) client->report([completion, error, ref] { completion(error, ref); });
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

// A large update of one node's children is merged into the confirmed data off the main thread:
// the parent's confirmed node with the written children, made on the background thread.
void Client::acknowledged(quint64 id, const Error& error, std::shared_ptr<const WriteBatch> resolved) {
  auto pw = findPending(id);
  if (pw == pending_.end() || !pw->sent) return;
  if (error || !pw->oneParent || !resolved || !childrenInKeyOrder(*resolved, pw->where) || reportedByStore(pw->where)) {
    finishAcknowledged(id, error, std::move(resolved), nullptr, nullptr);
    return;
  }
  const Path parent = pw->where;
  auto nodes = std::make_shared<std::pair<Value, Value>>(tree::get(server_, parent), Value());
  runInBackground(
      [nodes, resolved, parent]() mutable {
        nodes->second = mergeChildren(nodes->first, *resolved, parent);
        nodes.reset();
        resolved.reset();
      },
      [this, id, resolved, nodes]() mutable {
        const Value merged = std::move(nodes->second);
        finishAcknowledged(id, Error(), std::move(resolved), &nodes->first, &merged);
        release(std::move(nodes->first));
      });
}

// The store's answer to a write: the write leaves the pending ones and what the store wrote joins
// the confirmed data (`merged` as the new node at the write's parent while that is still `base`).
// Where an answered listen covers the write, the store has reported it there before this answer,
// and what it reported stays: a store several processes share reads what is there when it
// reports, which may already be a later change of another process (a status the service raised
// right after the user wrote it); copying the write over it would take that change back for good.
// The same holds for listens answered below the write.
void Client::finishAcknowledged(quint64 id, const Error& error, std::shared_ptr<const WriteBatch> resolved, const Value* base,
                                const Value* merged) {
  auto pw = findPending(id);
  if (pw == pending_.end() || !pw->sent) return;
  if (error) takeBack(*pw);
  const PendingWrite w = removePending(pw);
  const Reference& ref = w.ref;
  const Completion& completion = w.completion;
  const Path& parent = w.where;
  if (!error) {
    Value current = merged ? tree::get(server_, parent) : Value();
    if (merged && sameIdentity(current, *base)) {
      const WriteBatch kept = reportedBelow(parent);
      tree::assign(server_, parent, *merged);
      tree::applyInPlace(server_, kept);
      release(std::move(current));
    } else {
      // The store usually reported the change before acknowledging it: then nothing is copied.
      const bool already = reportedByStore(parent) || std::all_of(resolved->begin(), resolved->end(), [&](const auto& entry) {
        return sameNode(tree::get(server_, entry.first), entry.second);
      });
      viewStaleAt(*resolved);
      if (!already) {
        const WriteBatch kept = reportedBelow(parent);
        tree::applyInPlace(server_, *resolved);
        tree::applyInPlace(server_, kept);
      }
      changedAt(*resolved);
    }
    markCacheDirty();
  } else {
    qWarning().noquote() << "clouddb: a write was refused:" << error.message;
  }
  release(std::move(resolved));
  raiseEvents();
  if (completion) report([completion, error, ref] { completion(error, ref); });
}

bool Client::touchesTakenBack(const Path& path) const {
  return std::any_of(takenBack_.begin(), takenBack_.end(), [&](const Path& p) { return pathsOverlap(p, path); });
}

void Client::takeBack(const PendingWrite& w) {
  if (w.large) {
    takenBack_.push_back(w.where);
  } else {
    for (const auto& entry : w.local()) takenBack_.push_back(entry.first);
  }
}

Client::PendingWrite Client::removePending(std::deque<PendingWrite>::iterator pw) {
  changedAt(*pw);
  viewStaleAt(*pw);
  unindexPending(*pw);
  PendingWrite w = std::move(*pw);
  pending_.erase(pw);
  release(std::move(w.batch));
  release(std::move(w.shown));
  // A write the cache holds (or is saving: the removal runs after the save) would be sent again
  // after a restart: forgotten later when the disk refuses it now.
  if (cache_ && w.copy != PendingWrite::Copy::None) {
    std::weak_ptr<bool> alive = alive_;
    const quint64 id = w.id;
    queueSaves_->run([id](LocalCache& cache) { return cache.removeQueuedWrite(id); },
                     [this, alive = std::move(alive), id](bool removed) {
                       if (alive.expired() || removed) return;
                       settle();
                       unremovedQueued_.insert(id);
                       scheduleCacheSave();
                     });
  }
  return w;
}

// ---- a store that cannot be opened ----

void Client::storeUnavailable(const Error& error) {
  settle();
  if (connected_) return;
  qWarning().noquote() << "clouddb: the database is unavailable:" << error.message;
  if (!unavailable_) unavailableSince_ = MainQueue::now();
  unavailable_ = error;
  scheduleUnavailableCheck();
}

qint64 Client::unavailableDeadline(qint64 madeAt) const {
  return std::max(madeAt, unavailableSince_) + kUnavailableWaitMs;
}

// One check at a time, at the earliest deadline of what waits; each check schedules the next.
void Client::scheduleUnavailableCheck() {
  if (!unavailable_ || connected_ || unavailableCheck_.isPending()) return;
  std::optional<qint64> earliest;
  auto consider = [&](qint64 madeAt) {
    const qint64 deadline = unavailableDeadline(madeAt);
    if (!earliest || deadline < *earliest) earliest = deadline;
  };
  for (const PendingWrite& w : pending_) {
    if (!w.fromCache) consider(w.madeAt);
  }
  for (const auto& [id, tx] : transactions_) consider(tx.madeAt);
  for (const OutgoingOp& op : outbox_) {
    if (op.kind != OutgoingOp::Kind::Write) consider(op.madeAt);
  }
  for (ObserverHandle h : pendingReads_) {
    if (auto it = observers_.find(h); it != observers_.end()) consider(it->second.madeAt);
  }
  if (!earliest) return;
  std::weak_ptr<Client> self = weak_from_this();
  unavailableCheck_ = MainQueue::after(int(std::max<qint64>(0, *earliest - MainQueue::now())), [self] {
    auto client = self.lock();
    if (!client) return;
    client->settle();
    client->failWaitingOnUnavailableStore();
    client->scheduleUnavailableCheck();
  });
}

void Client::failWaitingOnUnavailableStore() {
  if (!unavailable_ || connected_) return;
  const qint64 now = MainQueue::now();
  auto due = [&](qint64 madeAt) { return unavailableDeadline(madeAt) <= now; };
  const Error error(Error::Code::Unavailable, QStringLiteral("The database is unavailable: ") + unavailable_->message,
                    unavailable_->cause);
  // Writes, in the order they were made; queued writes read from the local cache have no writer
  // waiting and stay queued for when the store opens.
  std::set<quint64> failedWrites;
  for (const PendingWrite& w : pending_) {
    if (!w.fromCache && !w.sent && due(w.madeAt)) failedWrites.insert(w.id);
  }
  for (quint64 id : failedWrites) {
    auto it = findPending(id);
    takeBack(*it);
    const PendingWrite w = removePending(it);
    if (w.completion) report([c = w.completion, ref = w.ref, error] { c(error, ref); });
  }
  std::vector<OutgoingOp> failedOps;
  outbox_.erase(std::remove_if(outbox_.begin(), outbox_.end(),
                               [&](const OutgoingOp& op) {
                                 if (op.kind == OutgoingOp::Kind::Write) return failedWrites.count(op.id) > 0;
                                 if (!due(op.madeAt)) return false;
                                 failedOps.push_back(op);
                                 return true;
                               }),
                outbox_.end());
  for (const OutgoingOp& op : failedOps) {
    if (op.completion) report([c = op.completion, ref = op.ref, error] { c(error, ref); });
  }
  std::vector<quint64> failedTransactions;
  for (const auto& [id, tx] : transactions_) {
    if (!tx.sent && due(tx.madeAt)) failedTransactions.push_back(id);
  }
  for (quint64 id : failedTransactions) finishTransaction(id, error, false, Snapshot());
  // Single reads that could not be answered from what the client holds: their cancel block hears
  // why (a standing observer stays, and is answered once the store opens).
  std::vector<std::function<void()>> cancels;
  std::vector<Path> readPaths;
  for (auto it = pendingReads_.begin(); it != pendingReads_.end();) {
    auto found = observers_.find(*it);
    ++it;
    if (found == observers_.end() || !due(found->second.madeAt)) continue;
    found->second.callback->active = false;
    if (found->second.callback->cancel) cancels.push_back([c = found->second.callback->cancel, error] { c(error); });
    readPaths.push_back(found->second.path);
    eraseObserver(found);
  }
  if (!readPaths.empty()) syncListens(&readPaths);
  if (!cancels.empty()) {
    post([cancels = std::move(cancels)] {
      for (const auto& c : cancels) c();
    });
  }
  if (!failedWrites.empty()) qWarning() << "clouddb:" << failedWrites.size() << "writes failed: the database is unavailable";
  raiseEvents();
}

// ---- connection ----

void Client::storeConnectionChanged(bool connected) {
  settle();
  if (connected == connected_) return;
  connected_ = connected;
  session_ += 1;
  changedEverywhere();  // the info node
  if (connected) {
    unavailable_.reset();
    unavailableCheck_.cancel();
    forgetListens(false);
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
    forgetListens(false);
  }
  raiseEvents();
}

void Client::storeDataChanged(const WriteBatch& changes) {
  settle();
  // A large node reported where a large update of its children waits (mostly the store telling of
  // that very update): the view's node there is made on the background thread first.
  for (const auto& [path, value] : changes) {
    if (value.childCount() <= static_cast<int>(kLargeBatch)) continue;
    auto it = pendingPaths_.find(pathText(path));
    if (it == pendingPaths_.end()) continue;
    for (const PendingEntry& e : it->second) {
      auto w = findPending(e.first);
      if (e.second != kChildren || w == pending_.end()) continue;
      auto pre = std::make_shared<Premerged>(Premerged{path, value, e.first, w->shown, Value()});
      runInBackground(
          [pre] {
            pre->result = mergeChildren(pre->from, *pre->batch, pre->at);
          },
          [this, pre, changes] {
            premerged_ = pre;
            applyStoreChanges(changes);
            premerged_.reset();
          });
      return;
    }
  }
  applyStoreChanges(changes);
}

void Client::applyStoreChanges(const WriteBatch& changes) {
  viewStaleAt(changes);
  tree::applyInPlace(server_, changes);
  changedAt(changes);
  markCacheDirty();
  raiseEvents();
}

void Client::storeListenCancelled(const Path& path, const Error& error) {
  settle();
  handleListenError(path, error);
}

void Client::setPrincipal(const Principal& principal) {
  settle();
  idToken_.clear();
  if (principal == principal_) return;
  principal_ = principal;
  if (connection_) connection_->setPrincipal(principal);
  principalChanged();
}

void Client::setIdToken(const QByteArray& token) {
  settle();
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
  clearComplete();
  changedEverywhere();
  // Follow every path again under the new principal's rights.
  if (connection_ && connected_) {
    forgetListens(true);
    session_ += 1;
    syncListens();
  }
}

void Client::goOffline() {
  settle();
  wantOnline_ = false;
  // Offline by choice, writes wait for as long as it lasts.
  unavailable_.reset();
  unavailableCheck_.cancel();
  if (connection_ && connection_->isOpen()) connection_->close();
}

void Client::goOnline() {
  settle();
  wantOnline_ = true;
  if (connection_ && !connection_->isOpen()) connection_->open(this);
}

// ---- local cache ----

void Client::ensureCache() {
  if (cache_ || !cacheDeleted_ || !persistenceEnabled || !started_) return;
  cacheDeleted_ = false;
  PrivateFiles::makeFolder(cacheFolder());
  openCache();
}

bool Client::openCache() {
  auto cache = std::make_unique<LocalCache>(cacheFolder());
  if (!cache->isOpen()) return false;
  cache_ = std::move(cache);
  queueSaves_ = std::make_unique<QueueSaves>(*cache_);
  return true;
}

void Client::saveQueued(PendingWrite& w) {
  w.copy = PendingWrite::Copy::Saving;
  std::weak_ptr<bool> alive = alive_;
  queueSaves_->run([id = w.id, batch = w.batch](LocalCache& cache) { return cache.saveQueuedWrite(id, *batch); },
                   [this, alive = std::move(alive), id = w.id](bool saved) {
                     if (!alive.expired()) queuedWriteSaved(id, saved);
                   });
}

// A write acknowledged meanwhile is gone from the pending ones: its removal from the cache runs
// after its save, whatever the save's outcome.
void Client::queuedWriteSaved(quint64 id, bool saved) {
  settle();
  auto it = findPending(id);
  if (it == pending_.end() || it->copy != PendingWrite::Copy::Saving) return;
  // Kept in memory and saved again later when the disk refused it.
  it->copy = saved ? PendingWrite::Copy::Saved : PendingWrite::Copy::None;
  if (!saved) scheduleCacheSave();
}

void Client::finishQueueSaves() {
  if (queueSaves_) queueSaves_->finish();
}

void Client::markCacheDirty() {
  ensureCache();
  if (!cache_) return;
  cacheDirty_ = true;
  scheduleCacheSave();
}

void Client::scheduleCacheSave() {
  if (!cache_ || cacheSaveScheduled_) return;
  cacheSaveScheduled_ = true;
  std::weak_ptr<Client> self = weak_from_this();
  MainQueue::after(1000, [self] {
    auto client = self.lock();
    if (!client) return;
    client->settle();
    client->cacheSaveScheduled_ = false;
    client->saveCacheNow();
  });
}

// Saves what the cache still lacks; whatever fails is tried again a second later.
void Client::saveCacheNow() {
  if (!cache_) return;
  saveQueueNow();
  if (cacheDirty_) {
    cacheDirty_ = false;
    saveSyncedLater();
  }
}

// Queued writes the cache refused before, in order, and acknowledged ones it could not forget.
// Stops at the first failure: the disk refuses the rest too, and the log gets one line a round.
void Client::saveQueueNow() {
  struct Round {
    std::vector<quint64> forget;
    std::vector<std::pair<quint64, std::shared_ptr<const WriteBatch>>> save;
    size_t forgotten = 0;  // how many of each reached the disk, in order
    size_t saved = 0;
  };
  auto round = std::make_shared<Round>();
  round->forget.assign(unremovedQueued_.begin(), unremovedQueued_.end());
  for (PendingWrite& w : pending_) {
    if (w.copy != PendingWrite::Copy::None) continue;
    w.copy = PendingWrite::Copy::Saving;
    round->save.emplace_back(w.id, w.batch);
  }
  if (round->forget.empty() && round->save.empty()) return;
  std::weak_ptr<bool> alive = alive_;
  queueSaves_->run(
      [round](LocalCache& cache) {
        for (; round->forgotten < round->forget.size(); ++round->forgotten) {
          if (!cache.removeQueuedWrite(round->forget[round->forgotten])) return false;
        }
        for (; round->saved < round->save.size(); ++round->saved) {
          const auto& [id, batch] = round->save[round->saved];
          if (!cache.saveQueuedWrite(id, *batch)) return false;
        }
        return true;
      },
      [this, alive = std::move(alive), round](bool ok) {
        if (alive.expired()) return;
        settle();
        for (size_t i = 0; i < round->forgotten; ++i) unremovedQueued_.erase(round->forget[i]);
        for (size_t i = 0; i < round->save.size(); ++i) {
          auto it = findPending(round->save[i].first);
          if (it == pending_.end() || it->copy != PendingWrite::Copy::Saving) continue;
          it->copy = i < round->saved ? PendingWrite::Copy::Saved : PendingWrite::Copy::None;
        }
        if (!ok) scheduleCacheSave();
      });
}

// The synced nodes are encoded and written on the cache's own save thread (a kept transcript is
// thousands of nodes) while calls go on; the main thread then forgets what the cache dropped to
// stay in its size.
void Client::saveSyncedLater() {
  std::vector<LocalCache::SyncedNode> nodes;
  for (const auto& [key, at] : locations_) {
    if (!at.complete) continue;
    const bool inside = anyPrefixText(at.path, [&](const QString& text) { return isComplete(text); }, false);
    if (!inside) nodes.push_back({at.path, tree::get(server_, at.path)});
  }
  std::vector<Path> inUse;
  for (const auto& [h, o] : observers_) {
    if (!isInfoPath(o.path)) inUse.push_back(o.path);
  }
  for (const auto& [k, at] : locations_) {
    if (at.synced) inUse.push_back(at.path);
  }
  if (!saves_) saves_ = std::make_unique<SyncedSaves>(cacheFolder());
  std::weak_ptr<Client> self = weak_from_this();
  saves_->save({std::move(nodes), std::move(inUse), cacheSizeBytes}, [self](SyncedSaves::Result dropped) {
    if (auto client = self.lock()) client->savedSynced(std::move(dropped));
  });
}

void Client::savedSynced(std::optional<std::vector<Path>> dropped) {
  settle();
  if (!cache_) return;  // the cache was deleted since
  if (!dropped) {
    cacheDirty_ = true;  // tried again a second later
    scheduleCacheSave();
    return;
  }
  for (const Path& p : *dropped) {
    // Followed again since the save began: the node stays, and the next save writes it back.
    if (followed(p, pathText(p))) {
      markCacheDirty();
      continue;
    }
    eraseComplete(p);
    viewStaleAt(p);
    tree::assign(server_, p, Value());
    changedAt(p);
  }
}

void Client::flushSavedSynced() {
  if (saves_) saves_->flush();
}

bool Client::followed(const Path& path, const QString& text) const {
  if (anyPrefixText(path, [&](const QString& prefix) { return isWanted(prefix); })) return true;
  auto [from, to] = belowRange(orderedPaths_, text);
  return std::any_of(from, to, [&](const QString& key) { return locations_.at(key).wanted > 0; });
}

// At the close: a write neither acknowledged nor saved would vanish without a word. Its writer
// hears of it now; the client is going away, so nothing can be posted for later.
void Client::endUnsavedWrites() {
  const Error lost(Error::Code::WriteFailed, QStringLiteral("The write could not be saved on this computer before the database closed"));
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->copy == PendingWrite::Copy::Saved) {
      ++it;
      continue;
    }
    qWarning().noquote() << "clouddb: a queued write the local cache could not save is lost:" << (it->batch->empty() ? QString() : "/" + pathText(it->batch->front().first));
    const Completion completion = std::move(it->completion);
    const Reference ref = it->ref;
    unindexPending(*it);
    it = pending_.erase(it);
    if (completion) completion(lost, ref);
  }
}

void Client::deleteLocalCache() {
  settle();
  const QString folder = cacheFolder();
  finishQueueSaves();
  queueSaves_.reset();
  saves_.reset();  // a save still waiting is dropped; a running one ends before the folder goes
  cache_.reset();
  LocalCache::removeFolder(folder);
  cacheDirty_ = false;
  unremovedQueued_.clear();  // the folder they were in is gone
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
  clearComplete();
  changedEverywhere();
  viewDirty_ = true;
  cacheDeleted_ = true;  // made again when there is something to keep
  forgetListens(true);
  session_ += 1;
  syncListens();
}

}  // namespace clouddb
