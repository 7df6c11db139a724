#pragma once

#include "platform/clouddb/AccessRules.h"
#include "platform/clouddb/Tree.h"
#include "platform/clouddb/Value.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;

namespace storeserver {

// One libpq session with the store's tables, used by one thread at a time. Every statement takes
// its values as bound parameters (text format); several values go in one array parameter, so a
// write of thousands of leaves is a handful of round trips.
class PgSession {
 public:
  PgSession() = default;
  ~PgSession() { close(); }
  PgSession(const PgSession&) = delete;
  PgSession& operator=(const PgSession&) = delete;

  // Connects and creates the tables when missing. `listen`: also follows the change channel.
  bool open(const QString& conninfo, bool listen, QString* error = nullptr);
  void close();
  // Whether the session is up (a lost server makes it false).
  bool isOpen() const;
  int socket() const;
  // Reads what the server sent; true when another session notified the change channel.
  bool takeNotifications();

  struct ResultDeleter {
    void operator()(pg_result* r) const;
  };
  using Result = std::unique_ptr<pg_result, ResultDeleter>;

  // Runs one statement; null when it failed (the failure is logged).
  // Without parameters the text may hold several statements.
  Result exec(const char* sql, const std::vector<QByteArray>& params = {});
  bool command(const char* sql, const std::vector<QByteArray>& params = {}) { return exec(sql, params) != nullptr; }
  // How many statements have failed so far. A read that failed gives null, which is also what an
  // absent node reads as: callers that must tell them apart compare this before and after.
  int failures() const { return failures_; }

  bool beginRead();
  // Starts a write: waits for every other writer of the database to finish and returns the
  // server's clock (epoch milliseconds), or -1 when the transaction could not start.
  qint64 beginWrite();
  // Commits a write and wakes every session following the channel.
  bool commitWrite();
  bool commit();
  void rollback();

  clouddb::Value read(const clouddb::Path& path);
  bool exists(const clouddb::Path& path);
  // Several reads (or existence checks) in one statement, answered in the order asked.
  std::vector<clouddb::Value> readMany(const std::vector<clouddb::Path>& paths);
  std::vector<bool> existsMany(const std::vector<clouddb::Path>& paths);
  clouddb::rules::Lookup lookup();

  // Within a write: applies the entries in order and logs the changed paths. False when a
  // statement failed or a value cannot be stored (`*error` then says which).
  bool applyBatch(const clouddb::WriteBatch& batch, QString* error = nullptr);
  // Several writes' batches in order, as if applied one after another, in a few statements; each
  // batch is logged as applyBatch logs it.
  bool applyBatches(const std::vector<const clouddb::WriteBatch*>& batches, QString* error = nullptr);
  // Whether every value of `batch` can be stored; `*error` says why not.
  static bool storable(const clouddb::WriteBatch& batch, QString* error);

  qint64 maxSeq();
  // The changed paths after `since`; `*gap` when the log no longer reaches back that far.
  std::vector<clouddb::Path> changesSince(qint64 since, qint64* last, bool* gap);
  void pruneChanges(qint64 below);

  // Leases: each open connection holds one, renewed by its store; expiry is on the server's clock.
  bool startLease(const QByteArray& lease, int expiryMs);
  // Renews `leases`; returns the ones that no longer exist (ended by another process), or
  // nothing with `*ok` false when the renewal itself failed.
  std::vector<QByteArray> renewLeases(const std::vector<QByteArray>& leases, int expiryMs, bool* ok);
  // Within a write: runs the on-disconnect removals of one lease and ends it.
  bool endLease(const QByteArray& lease);
  // Ends every expired lease but `own`; returns whether anything was removed.
  bool sweepExpired(const std::vector<QByteArray>& own);
  bool addOnDisconnect(const QByteArray& lease, const clouddb::Path& path);
  bool cancelOnDisconnect(const QByteArray& lease, const clouddb::Path& path);

 private:
  std::vector<QByteArray> expiredLeases(const std::vector<QByteArray>& own);

  pg_conn* conn_ = nullptr;
  int backendPid_ = 0;
  // Statements with parameters are prepared once per session, by their text: parsing and
  // planning each time cost more than running them.
  std::unordered_map<std::string, QByteArray> prepared_;
  int failures_ = 0;
};

// The literal of a PostgreSQL text array holding `items`, for one bound parameter.
QByteArray textArray(const std::vector<QByteArray>& items);

}  // namespace storeserver
