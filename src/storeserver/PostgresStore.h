#pragma once

#include "platform/clouddb/Store.h"

#include <QString>
#include <memory>

namespace storeserver {

struct PostgresStoreOptions {
  QString conninfo;          // libpq connection string: "host=/srv/nivora/db dbname=nivora user=nivora"
  int heartbeatMs = 1000;    // the leases of this store's connections are renewed this often
  int leaseExpiryMs = 5000;  // a lease not renewed for this long (its process died) has expired
  // With a verifier, clients act for a user only through an ID token it accepts; it may be
  // called on any thread.
  clouddb::IdTokenVerifier idTokenVerifier;
};

// The tree in a PostgreSQL database that several server processes share.
//
// Leaf values are rows keyed by their full path (byte order), so a subtree is one range of keys.
// Writes run one at a time across every process (a transaction-scoped advisory lock), so the
// change log they append to numbers the changes in the order they became visible; each commit
// notifies the channel "nivora_changes", on which every store listens, so a change made through
// another process reaches observers as soon as it is committed. Times (server timestamps and lease
// expiry) come from the database server's clock, one clock for every process. Each connection
// holds a lease its store renews; when a connection closes, or its lease has expired (its process
// died), its on-disconnect removals run. Every path and value reaches SQL as a bound parameter.
//
// The connections of one store share one database session and one worker thread: their requests
// run in the order they were asked for, and their answers reach the main thread in that order.
class PostgresStore final : public clouddb::Store {
 public:
  explicit PostgresStore(const PostgresStoreOptions& options);
  ~PostgresStore() override;

  std::unique_ptr<clouddb::StoreConnection> connect() override;

  const PostgresStoreOptions& options() const { return options_; }

  // Creates the tables the store keeps when they are missing; the store's session does this too
  // when it starts. On failure returns false and says why in `*error`.
  static bool createSchema(const QString& conninfo, QString* error = nullptr);

  // Direct access with the service role, outside any client (tests and tools); synchronous.
  clouddb::Value valueAt(const clouddb::Path& path) const;
  bool setValueAt(const clouddb::Path& path, const clouddb::Value& value);

  class Core;

 private:
  class Connection;
  PostgresStoreOptions options_;
  std::shared_ptr<Core> core_;
};

}  // namespace storeserver
