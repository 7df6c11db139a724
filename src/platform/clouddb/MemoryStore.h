#pragma once

#include "AccessRules.h"
#include "Store.h"

#include <QObject>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace clouddb {

// A store that keeps the tree in memory, for tests: several clients on one store, writes the test
// can hold and release, connection loss on demand and injected failures. It applies the same
// access rules as the file store.
class MemoryStore final : public Store, public std::enable_shared_from_this<MemoryStore> {
 public:
  // With a verifier, clients act for a user only through an ID token it accepts.
  explicit MemoryStore(IdTokenVerifier verifier = {});
  ~MemoryStore() override;

  std::unique_ptr<StoreConnection> connect() override;

  // Writes (and transactions) wait, uncommitted and unacknowledged, until released.
  void holdWrites(bool hold);
  void releaseWrites();
  int heldWriteCount() const;

  // Connections are numbered from 1 in the order clients connected.
  int connectionCount() const { return nextConnectionNumber_ - 1; }
  // Ends a connection as a network loss would: its held work is lost, its on-disconnect
  // operations run, and it stays down until restored.
  void dropConnection(int number);
  void restoreConnection(int number);

  // While set, connections asked to open report the store unavailable with this error (once) and
  // stay closed, as a file store that cannot open its file; clearing it opens them.
  void failOpening(std::optional<Error> error);

  // The next write or read (a listen) fails with this error.
  void failNextWrite(const Error& error = Error(Error::Code::WriteFailed, QStringLiteral("Injected write failure")));
  void failNextRead(const Error& error = Error(Error::Code::ReadFailed, QStringLiteral("Injected read failure")));

  // Direct access for tests (the service role; observers hear of the change).
  Value valueAt(const Path& path) const;
  void setValueAt(const Path& path, const Value& value);

  // The store's clock (epoch milliseconds): the main queue's unless a test sets its own.
  void setClock(std::function<qint64()> clock) { clock_ = std::move(clock); }

 private:
  class Connection;
  friend class Connection;

  void commit(const WriteBatch& batch);
  qint64 now() const;
  rules::Lookup lookup() const;

  IdTokenVerifier verifier_;
  Value root_;
  bool hold_ = false;
  std::vector<Connection*> connections_;
  int nextConnectionNumber_ = 1;
  std::optional<Error> failWrite_;
  std::optional<Error> failRead_;
  std::optional<Error> openFailure_;
  std::function<qint64()> clock_;
  std::deque<std::pair<Connection*, std::function<void()>>> held_;
};

}  // namespace clouddb
