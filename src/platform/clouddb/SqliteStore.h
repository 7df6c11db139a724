#pragma once

#include "Store.h"

#include <QString>
#include <memory>

namespace clouddb {

struct SqliteStoreOptions {
  int heartbeatMs = 1000;     // each connection renews its lease this often
  int leaseExpiryMs = 5000;   // a lease not renewed for this long has expired
  int pollMs = 50;            // how often a connection looks for other processes' changes
  // A file that cannot be opened (a full disk, say) is tried again after openRetryMs, the delay
  // doubling on each failure up to openRetryMaxMs.
  int openRetryMs = 250;
  int openRetryMaxMs = 4000;
  // With a verifier, clients act for a user only through an ID token it accepts; it may be
  // called on any thread.
  IdTokenVerifier idTokenVerifier;
};

// The embedded store: one SQLite file that several processes of one computer share.
//
// Leaf values are rows keyed by their full path, so a subtree is one range of keys. Every commit
// appends the paths it wrote to a change log that connections poll, so a change made by another
// process reaches observers within a poll interval. Each connection holds a lease it renews on
// every heartbeat; when a connection closes, or its lease has expired (its process died), its
// on-disconnect removals run. Connections sweep expired leases when they open and on every
// heartbeat. All SQL takes its values as bound parameters.
class SqliteStore final : public Store, public std::enable_shared_from_this<SqliteStore> {
 public:
  explicit SqliteStore(const QString& file, const SqliteStoreOptions& options = {});
  ~SqliteStore() override;

  std::unique_ptr<StoreConnection> connect() override;

  QString file() const { return file_; }
  const SqliteStoreOptions& options() const { return options_; }

  // Direct access with the service role, outside any client (tests and tools); synchronous.
  Value valueAt(const Path& path) const;
  bool setValueAt(const Path& path, const Value& value);

 private:
  class Connection;
  QString file_;
  SqliteStoreOptions options_;
};

}  // namespace clouddb
