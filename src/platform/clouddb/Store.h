#pragma once

#include "Tree.h"
#include "Value.h"

#include <QString>
#include <QByteArray>
#include <functional>
#include <memory>
#include <optional>

namespace clouddb {

// Why an operation failed. A default Error means success.
struct Error {
  // BadRequest: a networked store's gateway could not take a message at all (malformed, too large,
  // too deeply nested, over a connection's limits). Unavailable: the store could not be opened
  // (it is tried again), and the operation waited for it longer than the client lets one wait.
  enum class Code { None, PermissionDenied, InvalidKey, WriteFailed, ReadFailed, TooManyRetries, Aborted, BadRequest, Unavailable };
  // What lay behind a store's failure, where the store can tell: what the user is told comes from
  // it (a full disk is something they can act on; "the write failed" is not).
  enum class Cause { Unknown, DiskFull, Busy, ReadOnly, Damaged, CannotOpen, Io };
  Code code = Code::None;
  QString message;
  Cause cause = Cause::Unknown;

  Error() = default;
  Error(Code c, QString text, Cause why = Cause::Unknown) : code(c), message(std::move(text)), cause(why) {}
  explicit operator bool() const { return code != Code::None; }
  bool operator==(const Error& other) const { return code == other.code; }
};

// Who asks the store for something. The rules apply to everyone except the service role.
struct Principal {
  enum class Kind { NoUser, User, Service };
  Kind kind = Kind::NoUser;
  QString uid;

  static Principal noUser() { return {}; }
  static Principal user(const QString& uid) { return {Kind::User, uid}; }
  static Principal service() { return {Kind::Service, QString()}; }
  bool operator==(const Principal& o) const { return kind == o.kind && uid == o.uid; }
};

// Checks an ID token a client hands its store: the uid the token was issued to, or nothing when
// the token is not good (bad signature, algorithm, issuer, audience or expiry).
using IdTokenVerifier = std::function<std::optional<QString>(const QByteArray& token)>;

// What a connection reports to its client. Every call arrives on the main thread, in the order the
// store produced them.
class StoreConnectionListener {
 public:
  virtual ~StoreConnectionListener() = default;
  virtual void storeConnectionChanged(bool connected) = 0;
  // The store's data changed under listened paths: each entry is the new value of one node.
  // The entries of one call belong to one committed change and are applied together.
  virtual void storeDataChanged(const WriteBatch& changes) = 0;
  // A listen was refused after it had started (the rules no longer allow the read).
  virtual void storeListenCancelled(const Path& path, const Error& error) = 0;
  // The store could not be opened (why, in `error`); it keeps trying and reports
  // storeConnectionChanged(true) once it opens. Reported again only when the reason changes.
  virtual void storeUnavailable(const Error& error) { (void)error; }
};

// One client's connection to a store. Calls are made on the main thread; results come back on the
// main thread through the callbacks (never from inside the call) in the order of the requests.
class StoreConnection {
 public:
  virtual ~StoreConnection() = default;

  // Starts connecting; the listener hears storeConnectionChanged(true) once connected.
  virtual void open(StoreConnectionListener* listener) = 0;
  // Closes cleanly: the store runs this connection's on-disconnect operations.
  virtual void close() = 0;
  virtual bool isOpen() const = 0;

  virtual void setPrincipal(const Principal& principal) = 0;
  // Acts for the uid of a good ID token (checked once, here) until given another token or
  // principal; a bad token, or a store that checks no tokens, acts as no user. Returns whom the
  // connection now acts for.
  virtual Principal setIdToken(const QByteArray& token) {
    (void)token;
    setPrincipal(Principal::noUser());
    return Principal::noUser();
  }

  using ReadCallback = std::function<void(const Error&, const Value&)>;
  using WriteCallback = std::function<void(const Error&, const WriteBatch& resolved)>;
  using CompareCallback = std::function<void(const Error&, bool committed, const Value& current)>;
  using DoneCallback = std::function<void(const Error&)>;

  // Starts following `path`: `done` gets its current value, then storeDataChanged reports changes.
  virtual void listen(const Path& path, ReadCallback done) = 0;
  virtual void unlisten(const Path& path) = 0;
  // Commits a multi-path write atomically; `done` gets the entries as written (server timestamps
  // replaced by the store's clock).
  virtual void write(const WriteBatch& batch, WriteCallback done) = 0;
  // The same for a batch the caller shares: a store that works on another thread keeps it there
  // instead of copying it, and hands the entries as written back the same way. By default a copy
  // goes through write().
  using SharedBatch = std::shared_ptr<const WriteBatch>;
  using SharedWriteCallback = std::function<void(const Error&, SharedBatch resolved)>;
  virtual void writeShared(SharedBatch batch, SharedWriteCallback done) {
    write(*batch, [done = std::move(done)](const Error& error, const WriteBatch& resolved) {
      done(error, std::make_shared<const WriteBatch>(resolved));
    });
  }
  // Sets `path` to `next` only when its value is `expected`; otherwise reports the current value.
  virtual void compareAndSet(const Path& path, const Value& expected, const Value& next, CompareCallback done) = 0;
  // Calls `done` on the main thread after the answers to every write and compare-and-set asked of
  // the store before this call, by this process's connections, have been handed to the main
  // thread. A client that starts its next transaction only then lets another client's retry,
  // answered in between, go first. The default: on a later turn (a store whose answers are already
  // queued by then).
  virtual void afterEarlierWrites(std::function<void()> done);
  // Removal of `path` when this connection ends, and its cancellation (every operation under `path`).
  virtual void addRemoveOnDisconnect(const Path& path, DoneCallback done) = 0;
  virtual void cancelOnDisconnect(const Path& path, DoneCallback done) = 0;
};

// A place where the tree lives. Each client opens its own connection.
class Store {
 public:
  virtual ~Store() = default;
  virtual std::unique_ptr<StoreConnection> connect() = 0;
};

}  // namespace clouddb
