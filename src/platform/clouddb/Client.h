#pragma once

#include "Database.h"
#include "Store.h"
#include "platform/system/MainQueue.h"

#include <absl/container/inlined_vector.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <memory>
#include <set>
#include <span>

namespace clouddb {

class LocalCache;
class QueueSaves;
class SyncedSaves;

// The engine behind Database and Reference: the client's view of the tree (the store's confirmed
// data with its own unacknowledged writes on top), its observers, its queue of outgoing work and
// its connection. Main thread only.
class Client final : public StoreConnectionListener, public std::enable_shared_from_this<Client> {
 public:
  Client(std::shared_ptr<Store> store, QString name);
  ~Client() override;

  // Configuration (before start).
  bool persistenceEnabled = false;
  qint64 cacheSizeBytes = 10 * 1000 * 1000;
  QString name;
  QString cacheFolder() const;

  void start();  // first use: loads the local cache and connects
  void shutdown();

  void write(WriteBatch batch, const Reference& ref, Completion completion);
  // A large write whose batch `make` builds (checking keys and normalizing values, or saying in
  // `*problem` why it is refused) on the background thread, together with the local cache's copy
  // and, for an update of `parent`'s children, the parent's new node. Until it is ready every
  // other call waits for it, so writes and events keep the order of the calls.
  using MakeBatch = std::function<WriteBatch(QString* problem)>;
  void writeLater(const Path& parent, MakeBatch make, const Reference& ref, Completion completion,
                  std::function<void(const QString& problem)> refused);
  // From this many entries a batch is a large one: it counts as one change at the deepest node
  // holding all of it, and an update of that many children is prepared off the main thread.
  static constexpr size_t kLargeBatch = 32;
  ObserverHandle addObserver(const Path& path, EventType type, std::function<void(const Snapshot&)> block,
                             std::function<void(const Error&)> cancel, bool once);
  void removeObserver(ObserverHandle handle);
  void removeAllObservers(const Path& path);
  void transaction(const Path& path, TransactionUpdate update, TransactionCompletion completion);
  void onDisconnect(const Path& path, bool add, const Reference& ref, Completion completion);
  void keepSynced(const Path& path, bool synced);

  void setPrincipal(const Principal& principal);
  void setIdToken(const QByteArray& token);
  void goOffline();
  void goOnline();
  bool isConnected() const { return connected_; }
  void deleteLocalCache();
  // Counts a large write still being prepared too (it waits for it).
  int pendingWriteCount() {
    settle();
    return static_cast<int>(pending_.size());
  }

  // StoreConnectionListener
  void storeConnectionChanged(bool connected) override;
  void storeDataChanged(const WriteBatch& changes) override;
  void storeListenCancelled(const Path& path, const Error& error) override;
  void storeUnavailable(const Error& error) override;
  static constexpr int kUnavailableWaitMs = Database::kUnavailableWaitMs;

 private:
  void principalChanged();
  // What an observer runs, shared with the deliveries queued for it: removing the observer clears
  // `active`, and a delivery still queued then does nothing.
  struct Callback {
    bool active = true;
    std::function<void(const Snapshot&)> block;
    std::function<void(const Error&)> cancel;
  };
  struct Observer {
    Path path;
    EventType type = EventType::Value;
    bool once = false;
    bool primed = false;
    qint64 madeAt = 0;  // MainQueue::now() when made
    std::shared_ptr<Callback> callback;
    Value last;
  };
  struct PendingWrite {
    quint64 id = 0;
    // Shared with the store, which reads it on its own thread.
    std::shared_ptr<const WriteBatch> batch;  // as sent (server timestamps as placeholders)
    std::shared_ptr<const WriteBatch> shown;  // as shown locally (placeholders as this clock's estimate)
    const WriteBatch& local() const { return *shown; }
    void setBatch(WriteBatch entries, qint64 nowMs);
    // A large batch counts as one change at `where`, the deepest node holding all of it. When its
    // entries are distinct children of `where` in key order (one node's update), the pending
    // index holds the write once, at `where`.
    bool large = false;
    bool oneParent = false;
    Path where;
    Reference ref;
    Completion completion;
    bool sent = false;
    // Its copy in the local cache: none (no cache, or the disk refused it), being saved on the
    // background thread, or saved.
    enum class Copy : quint8 { None, Saving, Saved } copy = Copy::None;
    qint64 madeAt = 0;    // MainQueue::now() when made
    bool fromCache = false;  // queued in an earlier run: no writer waits for it
  };
  struct Transaction {
    quint64 id = 0;
    Path path;
    TransactionUpdate update;
    TransactionCompletion completion;
    int attempts = 0;
    bool sent = false;
    qint64 madeAt = 0;
  };
  struct OutgoingOp {
    enum class Kind { Write, DisconnectAdd, DisconnectCancel } kind = Kind::Write;
    quint64 id = 0;
    Path path;
    Reference ref;
    Completion completion;
    qint64 madeAt = 0;
  };

  bool known(const Path& path);
  // The index in write `id`'s local batch of its entry for `parent`'s child `key` (a one-parent
  // write), or npos.
  size_t childEntry(quint64 id, const QString& key);
  static constexpr size_t npos = static_cast<size_t>(-1);
  void queueWrite(PendingWrite w, const Value* base, const Value* merged);
  void acknowledged(quint64 id, const Error& error, std::shared_ptr<const WriteBatch> resolved);
  void finishAcknowledged(quint64 id, const Error& error, std::shared_ptr<const WriteBatch> resolved, const Value* base,
                          const Value* merged);
  // Takes a write out of the pending ones (and the local cache's queue); the view is recomputed
  // where it wrote. Returns it, its batches already released.
  PendingWrite removePending(std::deque<PendingWrite>::iterator pw);
  // Where a refused or failed write wrote, until the next raiseEvents: observers that saw it hear
  // the view there even where the client holds no data.
  std::vector<Path> takenBack_;
  void takeBack(const PendingWrite& w);
  bool touchesTakenBack(const Path& path) const;

  // While the store cannot be opened, what waits for it fails once it has waited
  // kUnavailableWaitMs: its writer hears that the database is unavailable, and a write leaves the
  // view as a refused one does.
  void failWaitingOnUnavailableStore();
  void scheduleUnavailableCheck();
  qint64 unavailableDeadline(qint64 madeAt) const;

  // Work on the background thread whose outcome the main thread then applies with `finish`. One
  // at a time: every call into the client (and every answer of the store) first waits for it and
  // applies it, so nothing changes the client's state in between and the order stays the calls'.
  struct Job {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::function<void()> finish;
  };
  std::shared_ptr<Job> job_;
  // A reported node `from` at `at` with the children of pending write `write` set, made on the
  // background thread for recomputeView while it applies the report.
  struct Premerged {
    Path at;
    Value from;
    quint64 write = 0;
    std::shared_ptr<const WriteBatch> batch;
    Value result;
  };
  std::shared_ptr<Premerged> premerged_;
  void applyStoreChanges(const WriteBatch& changes);
  void runInBackground(std::function<void()> work, std::function<void()> finish);
  void settle();       // waits for the job in flight, if any, and applies it
  void finishReady();  // applies the job when it is done, without waiting
  // Drops a large tree on the background thread, where freeing its nodes does not hold the main one.
  static void release(Value node);
  static void release(std::shared_ptr<const WriteBatch> batch);
  Value viewAt(const Path& path) const;
  void recomputeView();
  void raiseEvents();
  // Recomputes the listens: everywhere, or only at and below `scopes` (where what is wanted changed).
  void syncListens(const std::vector<Path>* scopes = nullptr);
  void syncListensAt(const Path& scope) { syncListensAt(pathText(scope)); }
  void syncListensAt(const QString& scopeText) { syncScopes(std::span<const QString>(&scopeText, 1)); }
  // The same for scopes given by their texts, none inside another.
  void syncScopes(std::span<const QString> scopeTexts);
  void flushOutbox();
  void sendTransaction(Transaction& tx, const Value& expected);
  void pumpTransactions();
  // Ends a transaction however it ended: removes it, posts its completion and then the next pump.
  void finishTransaction(quint64 id, const Error& error, bool committed, const Snapshot& snapshot);
  void ensureCache();
  void handleListenError(const Path& path, const Error& error);
  void markCacheDirty();
  void scheduleCacheSave();
  void saveCacheNow();
  // Saves the queued writes the cache refused before and forgets the acknowledged ones it could
  // not forget, on the background thread; what fails is tried again a second later.
  void saveQueueNow();
  // Hands write `w`'s save to the background thread and marks it as being saved.
  void saveQueued(PendingWrite& w);
  void queuedWriteSaved(quint64 id, bool saved);
  // Waits for the queued writes' saves given so far and applies their outcomes.
  void finishQueueSaves();
  // Opens the local cache and the queue of its saves; false (and no cache) when it cannot open.
  bool openCache();
  // Runs a writer's completion on a later turn, once every queued write's save given before has
  // ended: a write is never reported done while its copy in the cache is still being made.
  template <class F>
  void report(F block);
  void saveSyncedLater();
  // The outcome of a synced-data save: what the cache dropped to stay in its size is forgotten
  // here too, unless something follows it again since the save began.
  void savedSynced(std::optional<std::vector<Path>> dropped);
  void flushSavedSynced();
  // Whether an observer or keepSynced follows `path`, a node above it or one below it.
  bool followed(const Path& path, const QString& text) const;
  void endUnsavedWrites();
  // Runs `block` on a later turn of the main thread unless the client has gone by then (one
  // closure, not a closure around another).
  template <class F>
  void post(F block);
  qint64 serverTimeEstimate() const;

  // Bookkeeping that keeps the cost of an event proportional to the observers it concerns.
  using ObserverMap = std::map<ObserverHandle, Observer>;
  ObserverMap::iterator eraseObserver(ObserverMap::iterator it);
  // Count one more (one fewer) follower of the location `key` names; true when that adds the
  // location to (removes it from) what is followed, the only case in which listens change.
  bool want(const Path& path, const QString& key);
  bool unwant(const QString& key);
  void addComplete(const Path& path) { addComplete(path, pathText(path)); }
  void addComplete(const Path& path, const QString& key);
  void eraseComplete(const Path& path);
  void pushPending(PendingWrite w);
  void unindexPending(const PendingWrite& w);
  void changedAt(const Path& path) {
    if (!allChanged_) changed_.push_back(path);
  }
  // A large batch counts as one change at the deepest node holding all of it: what is checked
  // there covers every entry, at a cost that does not grow with the entries.
  void changedAt(const PendingWrite& w) {
    if (w.large) return changedAt(w.where);
    for (const auto& entry : w.local()) changedAt(entry.first);
  }
  void changedAt(const WriteBatch& batch) {
    if (batch.size() > kLargeBatch) return changedAt(commonAncestor(batch));
    for (const auto& entry : batch) changedAt(entry.first);
  }
  void changedEverywhere() {
    allChanged_ = true;
    changed_.clear();
  }
  std::vector<ObserverHandle> observersToCheck();

  std::shared_ptr<Store> store_;
  std::unique_ptr<StoreConnection> connection_;
  std::unique_ptr<LocalCache> cache_;
  std::unique_ptr<QueueSaves> queueSaves_;  // with the cache, which outlives it
  std::unique_ptr<SyncedSaves> saves_;  // made with the first synced-data save
  bool started_ = false;
  bool connected_ = false;
  std::optional<Error> unavailable_;  // why the store could not be opened, until it opens
  qint64 unavailableSince_ = 0;
  MainQueue::Token unavailableCheck_;
  bool wantOnline_ = true;
  quint64 session_ = 0;
  std::shared_ptr<bool> alive_;

  Value server_;  // confirmed data, stored form
  Value view_;    // server_ with the pending writes applied
  bool viewDirty_ = false;         // the view is rebuilt in full
  std::vector<Path> viewStale_;    // else: the locations where it is recomputed
  void viewStaleAt(const Path& path);
  void viewStaleAt(const PendingWrite& w) {
    if (w.large) return viewStaleAt(w.where);
    for (const auto& entry : w.local()) viewStaleAt(entry.first);
  }
  void viewStaleAt(const WriteBatch& batch) {
    if (batch.size() > kLargeBatch) return viewStaleAt(commonAncestor(batch));
    for (const auto& entry : batch) viewStaleAt(entry.first);
  }
  // What the client keeps about each location it observes, keeps synced or holds in full, or that
  // lies above an observed one, by pathText: one hashed entry, since every event asks about each
  // node above an observer and a files list holds thousands of locations.
  // Almost every location has one observer: its handle is kept inline. Handles only grow, so
  // appending keeps each list in order.
  using Handles = absl::InlinedVector<ObserverHandle, 1>;
  struct Location {
    Path path;
    Handles observers;      // the observers at this location
    int observedBelow = 0;  // observed locations strictly below it (none: no range search)
    int wanted = 0;         // how many observers and keepSynced ask to follow it (the info node excepted)
    bool listening = false;  // listened to, since `session`
    quint64 session = 0;
    // Its listen has answered: from then on the store reports every change it commits here, to a
    // writer before its answer to the write.
    bool reported = false;
    bool complete = false;  // the client holds the data here in full
    bool synced = false;    // kept synced (a switch, not a count)
    // Whether a search of the locations below a node has to find this one.
    bool ordered() const { return !observers.empty() || wanted > 0 || listening; }
    bool unused() const { return !ordered() && observedBelow == 0 && !complete && !synced; }
  };
  using Locations = PathTextMap<Location>;
  Locations locations_;
  // The locations that are observed, wanted or listened to, in key order: a node's descendants are
  // the key range ["p/", "p0").
  std::set<QString> orderedPaths_;
  // The location `key` names, made (for `path`) when there is none yet.
  Locations::iterator location(const QString& key, const Path& path);
  // Changes the location with `change`, keeps `orderedPaths_` in step and drops the entry once
  // nothing is kept about it.
  template <class F>
  void changeLocation(Locations::iterator it, F change);
  // The same for every location.
  template <class F>
  void changeEveryLocation(F change);
  void pruneLocation(Locations::iterator it);
  bool isComplete(const QString& key) const;
  // Whether an answered listen covers `path`: what the client holds there is what the store last
  // reported, which a write's answer does not take back.
  bool reportedByStore(const Path& path) const;
  // What the client holds at the answered listens below `path`.
  WriteBatch reportedBelow(const Path& path) const;
  bool isWanted(const QString& key) const;
  void clearComplete();
  // Forgets every listen (first telling the store, when `unlisten`).
  void forgetListens(bool unlisten);
  std::deque<PendingWrite> pending_;
  // The entries of the pending writes by pathText: (write id, index in its local batch), or
  // (write id, kChildren) at the parent of a one-parent write.
  using PendingEntry = std::pair<quint64, size_t>;
  static constexpr size_t kChildren = npos;
  std::map<QString, std::vector<PendingEntry>> pendingPaths_;
  std::deque<PendingWrite>::iterator findPending(quint64 id);
  std::map<quint64, Transaction> transactions_;
  std::deque<OutgoingOp> outbox_;
  ObserverMap observers_;
  // Counts an observed location in `observedBelow` of each node above it (`by` is 1 or -1).
  void countObservedBelow(const Path& path, int by);
  std::set<ObserverHandle> pendingReads_;  // single reads not answered yet
  std::vector<ObserverHandle> fresh_;      // added since the last raiseEvents
  // Where the view (or what the client knows) changed since the last raiseEvents.
  std::vector<Path> changed_;
  bool allChanged_ = false;
  ObserverHandle nextHandle_ = 1;
  quint64 nextId_ = 1;
  bool cacheDirty_ = false;  // the synced data changed since the last save
  bool cacheSaveScheduled_ = false;
  bool cacheDeleted_ = false;
  std::set<quint64> unremovedQueued_;  // acknowledged writes the cache could not forget yet
  Principal principal_;
  QByteArray idToken_;  // when set, the connection acts for whom the store finds in it
};

}  // namespace clouddb
