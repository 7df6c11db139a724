#pragma once

#include "Store.h"
#include "Tree.h"
#include "Value.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace clouddb {

class Client;
class Reference;

enum class EventType { Value, ChildAdded, ChildChanged, ChildRemoved };

// Identifies one observer of a reference; 0 is no observer.
using ObserverHandle = quint64;

// An immutable picture of one node at one moment.
class Snapshot {
 public:
  Snapshot() = default;
  Snapshot(std::weak_ptr<Client> client, Path path, Value node);
  // The child `key` of the node at `parent`: its path is made only when asked for (a child event
  // per listed file would otherwise make one each).
  Snapshot(std::weak_ptr<Client> client, Path parent, QString key, Value node);

  Reference reference() const;
  QString key() const;  // empty for the root
  Path path() const;

  bool exists() const { return !node_.isNull(); }
  // The value in its read form: objects whose keys are mostly 0..n read as arrays.
  Value value() const;
  int childrenCount() const { return node_.isObject() ? node_.childCount() : 0; }
  // The children in key order, each carrying its key (also those of an array).
  std::vector<Snapshot> children() const;
  // Whether a child exists at a relative path of one or more keys ("media_files/file_00").
  bool hasChild(const QString& relativePath) const;
  Snapshot childSnapshot(const QString& relativePath) const;

  // Typed reads: an integer by integer value, a boolean by truth value (true or a non-zero
  // number), a string as it is; anything else gives the fallback.
  qint64 intValue(qint64 fallback = 0) const { return node_.toInt(fallback); }
  bool boolValue() const { return node_.toBool(); }
  QString stringValue() const { return node_.toString(); }
  bool isString() const { return node_.isString(); }
  bool isNumber() const { return node_.isNumber(); }
  // The children as a dictionary (each child in its read form); empty unless the node has children.
  Value::Object dictionaryValue() const;
  // The value as an array when it reads as one; empty otherwise.
  Value::Array arrayValue() const;

 private:
  std::weak_ptr<Client> client_;
  Path path_;    // the node's, or its parent's when `key_` is set
  QString key_;  // set for a child made by its parent (keys are never empty)
  Value node_;   // stored form
};

// Outcome of a write: the error (none on success) and the written reference.
using Completion = std::function<void(const Error&, const Reference&)>;
// A transaction's step: the node's current value (null when missing) gives its new value, or no
// value to give up.
using TransactionUpdate = std::function<std::optional<Value>(const Value& current)>;
using TransactionCompletion = std::function<void(const Error&, bool committed, const Snapshot& snapshot)>;

// A location in the database. Cheap to copy. A reference made with a bad key refuses every
// operation with an InvalidKey error (and a log line).
class Reference {
 public:
  Reference() = default;
  Reference(std::weak_ptr<Client> client, Path path, QString error = QString());

  bool isValid() const { return error_.isEmpty() && !client_.expired(); }
  Error error() const;
  Path path() const { return path_; }
  QString pathText() const { return clouddb::pathText(path_); }
  QString key() const { return path_.isEmpty() ? QString() : path_.last(); }

  // The node at a relative path of one or more keys ("a", "a/b/c").
  Reference child(const QString& relativePath) const;
  // A new child whose key is a fresh auto id: 20 characters, later ids sort after earlier ones.
  Reference childByAutoId() const;
  Reference parent() const;  // the root's parent is the root
  Reference root() const;

  // Writes. The client's own view and observers change at once; `completion` follows when the
  // store has committed (or refused) the write. A refused write is taken out of the view again:
  // observers hear the stored value (and any later writes still waiting) once more.
  void setValue(const Value& value, Completion completion = {}) const;
  // Sets each relative path to its value in one atomic write; a null value removes that child.
  void updateChildValues(const std::map<QString, Value>& values, Completion completion = {}) const;
  // The same, taking the values over: a large update (a whole transcript) is then checked and
  // encoded on a background thread without the main thread copying it first.
  void updateChildValues(std::map<QString, Value>&& values, Completion completion = {}) const;
  void removeValue(Completion completion = {}) const;

  // Observers. A value observer fires first with the current value (null when absent); a
  // child-added observer fires first for each existing child in key order. `cancel` is called
  // (and the observer removed) when the read is refused.
  ObserverHandle observeEvent(EventType type, std::function<void(const Snapshot&)> block,
                              std::function<void(const Error&)> cancel = {}) const;
  // One value event with the node's current value.
  void readOnce(std::function<void(const Snapshot&)> block, std::function<void(const Error&)> cancel = {}) const;
  void removeObserver(ObserverHandle handle) const;
  // Every observer registered on this exact location (keeping it synced is separate).
  void removeAllObservers() const;

  // Computes the node's new value from its current one; retried when another writer changed it
  // in between.
  void runTransaction(TransactionUpdate update, TransactionCompletion completion = {}) const;

  // Removal of this node by the store when this client's connection ends, and its cancellation.
  void removeOnDisconnect(Completion completion = {}) const;
  void cancelOnDisconnect(Completion completion = {}) const;

  // Keeps this node's data current in the client's cache even without an observer (a switch:
  // one call with false ends it however often it was turned on).
  void keepSynced(bool synced) const;

  bool operator==(const Reference& other) const { return path_ == other.path_ && client_.lock() == other.client_.lock(); }

 private:
  std::shared_ptr<Client> client() const;
  bool refuse(const Completion& completion, const char* operation) const;

  std::weak_ptr<Client> client_;
  Path path_;
  QString error_;
};

// The database client: configuration, the root reference, connection control and the local cache.
class Database {
 public:
  // `name` tells the local caches of several clients on one computer apart.
  explicit Database(std::shared_ptr<Store> store, const QString& name = QStringLiteral("default"));
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The embedded store shared by every process of this computer: one SQLite file in the data folder.
  static std::shared_ptr<Store> defaultStore();

  // Offline persistence: the client keeps its queued writes and synced data in its own cache
  // folder, at most `bytes` of synced data. Set both before the first reference is made. A queued
  // write the cache cannot save (a full or busy disk) stays in memory and is saved again every
  // second; one still unsaved and unacknowledged when the database closes ends with WriteFailed,
  // its completion called during the close.
  void setPersistenceEnabled(bool enabled);
  bool persistenceEnabled() const;
  void setPersistenceCacheSizeBytes(qint64 bytes);
  qint64 persistenceCacheSizeBytes() const;
  QString localCacheFolder() const;

  Reference rootReference();
  Reference reference(const QString& path);

  // Who this client acts for; the store checks its rules against it. A store that checks ID
  // tokens takes the service role and no user this way, never a user.
  void setPrincipal(const Principal& principal);
  // Acts for the user of `token` as the store finds it (checked once; a bad token acts as no
  // user) until given another token or principal; an empty token acts as no user. A refreshed
  // token for the same user leaves every listen as it is.
  void setIdToken(const QByteArray& token);

  // Offline (by choice or for want of a network), writes and the rest wait for the connection for
  // as long as it takes. A store that cannot be opened at all (its file on a full disk, say) is
  // another matter: it keeps trying to open, `.info/connected` stays false and observers wait (they
  // are answered once it opens), but a write, transaction, on-disconnect registration or single
  // read that has waited kUnavailableWaitMs for it (counted from when it was made, or from when the
  // store reported the failure, whichever is later) fails with Error::Code::Unavailable and the
  // store's cause; a failed write leaves the view as a refused one does. Writes still waiting
  // when it opens are sent in the order they were made.
  static constexpr int kUnavailableWaitMs = 5000;

  void goOffline();
  void goOnline();
  bool isConnected() const;

  // Drops the client's local cache folder, its in-memory cache and its queued writes. The store
  // and its data are left alone.
  void deleteLocalCache();

  // Writes waiting for the store's acknowledgement (queued while offline included).
  int pendingWriteCount() const;

 private:
  std::shared_ptr<Client> client_;
};

// Auto ids: 8 characters of the creation time in milliseconds and 12 that keep ids made within
// one millisecond in creation order; all from an alphabet whose ordinal order is its value order.
QString makeAutoId();

}  // namespace clouddb
