#pragma once

#include "Database.h"
#include "Store.h"

#include <deque>
#include <map>
#include <memory>
#include <set>

namespace clouddb {

class LocalCache;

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

  void write(const WriteBatch& batch, const Reference& ref, Completion completion);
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
  int pendingWriteCount() const { return static_cast<int>(pending_.size()); }

  // StoreConnectionListener
  void storeConnectionChanged(bool connected) override;
  void storeDataChanged(const WriteBatch& changes) override;
  void storeListenCancelled(const Path& path, const Error& error) override;

 private:
  void principalChanged();
  struct Observer {
    Path path;
    EventType type = EventType::Value;
    bool once = false;
    std::function<void(const Snapshot&)> block;
    std::function<void(const Error&)> cancel;
    bool primed = false;
    Value last;
    std::shared_ptr<bool> active;
  };
  struct PendingWrite {
    quint64 id = 0;
    WriteBatch batch;       // as sent (server timestamps as placeholders)
    WriteBatch localBatch;  // as shown locally (placeholders as this clock's estimate), when it differs
    bool hasPlaceholders = false;
    const WriteBatch& local() const { return hasPlaceholders ? localBatch : batch; }
    void setLocal(qint64 nowMs) {
      hasPlaceholders = false;
      for (const auto& entry : batch) {
        if (tree::containsServerTimestamp(entry.second)) hasPlaceholders = true;
      }
      if (hasPlaceholders) localBatch = tree::resolveServerTimestamps(batch, nowMs);
    }
    Reference ref;
    Completion completion;
    bool sent = false;
  };
  struct Transaction {
    quint64 id = 0;
    Path path;
    TransactionUpdate update;
    TransactionCompletion completion;
    int attempts = 0;
    bool sent = false;
  };
  struct OutgoingOp {
    enum class Kind { Write, DisconnectAdd, DisconnectCancel } kind = Kind::Write;
    quint64 id = 0;
    Path path;
    Reference ref;
    Completion completion;
  };
  struct Listen {
    Path path;
    quint64 session = 0;
  };

  bool known(const Path& path) const;
  Value viewAt(const Path& path) const;
  void recomputeView();
  void raiseEvents();
  // Recomputes the listens: everywhere, or only at and below `scopes` (where what is wanted changed).
  void syncListens(const std::vector<Path>* scopes = nullptr);
  void syncListensAt(const Path& scope) {
    const std::vector<Path> scopes{scope};
    syncListens(&scopes);
  }
  void flushOutbox();
  void sendTransaction(Transaction& tx, const Value& expected);
  void pumpTransactions();
  // Ends a transaction however it ended: removes it, posts its completion and then the next pump.
  void finishTransaction(quint64 id, const Error& error, bool committed, const Snapshot& snapshot);
  void ensureCache();
  void handleListenError(const Path& path, const Error& error);
  void markCacheDirty();
  void saveCacheNow();
  void post(std::function<void()> block);
  qint64 serverTimeEstimate() const;

  // Bookkeeping that keeps the cost of an event proportional to the observers it concerns.
  using ObserverMap = std::map<ObserverHandle, Observer>;
  ObserverMap::iterator eraseObserver(ObserverMap::iterator it);
  void want(const Path& path);
  void unwant(const Path& path);
  void addComplete(const Path& path);
  void eraseComplete(const Path& path);
  void pushPending(PendingWrite w);
  void unindexPending(const PendingWrite& w);
  void changedAt(const Path& path) {
    if (!allChanged_) changed_.push_back(path);
  }
  void changedAt(const WriteBatch& batch) {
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
  bool started_ = false;
  bool connected_ = false;
  bool wantOnline_ = true;
  quint64 session_ = 0;
  std::shared_ptr<bool> alive_;

  Value server_;  // confirmed data, stored form
  Value view_;    // server_ with the pending writes applied
  bool viewDirty_ = false;         // the view is rebuilt in full
  std::vector<Path> viewStale_;    // else: the locations where it is recomputed
  void viewStaleAt(const Path& path) {
    if (!viewDirty_) viewStale_.push_back(path);
  }
  void viewStaleAt(const WriteBatch& batch) {
    for (const auto& entry : batch) viewStaleAt(entry.first);
  }
  std::map<QString, Path> complete_;  // paths whose data the client holds in full, by pathText
  std::deque<PendingWrite> pending_;
  std::map<QString, int> pendingPaths_;  // pathText of every entry of the pending writes: how many
  std::map<quint64, Transaction> transactions_;
  std::deque<OutgoingOp> outbox_;
  std::map<QString, Listen> listens_;
  std::map<QString, std::pair<Path, int>> synced_;
  ObserverMap observers_;
  // Indexes of observers_, keyed by pathText: a node's descendants are the key range ["p/", "p0").
  std::map<QString, std::set<ObserverHandle>> observersByPath_;
  std::set<ObserverHandle> pendingReads_;  // single reads not answered yet
  std::vector<ObserverHandle> fresh_;      // added since the last raiseEvents
  // What observers and keepSynced ask to follow (the info node excepted), with how many ask.
  std::map<QString, std::pair<Path, int>> wanted_;
  // Where the view (or what the client knows) changed since the last raiseEvents.
  std::vector<Path> changed_;
  bool allChanged_ = false;
  ObserverHandle nextHandle_ = 1;
  quint64 nextId_ = 1;
  bool cacheDirty_ = false;
  bool cacheDeleted_ = false;
  Principal principal_;
  QByteArray idToken_;  // when set, the connection acts for whom the store finds in it
};

}  // namespace clouddb
