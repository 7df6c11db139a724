/*
 * Keeps queued writes and synced nodes as CBOR blobs in one SQLite file, and checks paths and
 * values again when they are read back. Queued writes go in and out one row at a time under the
 * caller's id, through two statements that live as long as the handle. Synced nodes are saved as a
 * complete set: they are encoded first, then one transaction writes the rows, removes those no
 * longer held and evicts old ones to fit the limit. The loading and saving methods work on the
 * handle directly, so isOpen() must be true before they are called.
 */
#include "LocalCache.h"

#include "platform/system/MainQueue.h"
#include "platform/system/PrivateFiles.h"

#include <sqlite3.h>

#include <QCborValue>
#include <QDebug>
#include <QDir>
#include <algorithm>

namespace clouddb {

namespace {

// Each entry becomes a pair of path text and value, so a write of 1 at a/b is stored as [["a/b",
// 1]]. An array keeps the order of the batch, and the root is stored as an empty text.
QByteArray encodeBatch(const WriteBatch& batch) {
  Value::Array entries;
  for (const auto& [path, value] : batch) entries.push_back(Value(Value::Array{Value(pathText(path)), value}));
  return Value(std::move(entries)).toCbor().toCbor();
}

// Reverses encodeBatch. Bytes that yield no usable entry give an empty batch, which loadQueue
// takes as unreadable.
WriteBatch decodeBatch(const QByteArray& bytes) {
  WriteBatch batch;
  const Value v = Value::fromCbor(QCborValue::fromCbor(bytes));
  for (const Value& entry : v.toArray()) {
    const auto& pair = entry.toArray();
    if (pair.size() != 2 || !pair[0].isString()) continue;
    const QString text = pair[0].toString();
    // Splitting an empty text would give a list with one empty key, not the empty path that stands
    // for the root.
    Path path = text.isEmpty() ? Path() : text.split(QLatin1Char('/'));
    if (!pathError(path, false).isEmpty()) continue;  // never trust what is on disk
    QString problem;
    Value value = tree::normalize(pair[1], &problem);
    if (!problem.isEmpty()) continue;
    batch.emplace_back(std::move(path), std::move(value));
  }
  return batch;
}

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// With nothing in use this is false for every path, so each node may then be evicted.
bool usedNode(const std::vector<Path>& inUse, const Path& path) {
  return std::any_of(inUse.begin(), inUse.end(), [&](const Path& u) { return pathsOverlap(u, path); });
}

}  // namespace

LocalCache::LocalCache(const QString& folder) {
  // Made private before SQLite opens it: its WAL and shared-memory files take the same mode.
  const QString path = folder + QStringLiteral("/cache.sqlite");
  PrivateFiles::makeFile(path);
  const QByteArray file = path.toUtf8();
  if (sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails, and it has to be closed. The null
    // left in db_ is what isOpen() reports.
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    return;
  }
  // A lock held by another connection is waited for up to two seconds before a statement fails as
  // busy.
  sqlite3_busy_timeout(db_, 2000);
  exec(db_, "PRAGMA journal_mode=WAL");
  // A queued write is saved with every edit: with WAL, NORMAL syncs at checkpoints rather than on
  // each commit, and a committed write still survives a killed process.
  exec(db_, "PRAGMA synchronous=NORMAL");
  if (!exec(db_,
            "CREATE TABLE IF NOT EXISTS queue(id INTEGER PRIMARY KEY, batch BLOB NOT NULL);"
            "CREATE TABLE IF NOT EXISTS synced(path TEXT PRIMARY KEY, data BLOB NOT NULL, size INTEGER NOT NULL, "
            "last_used INTEGER NOT NULL);")) {
    sqlite3_close(db_);
    db_ = nullptr;
  }
}

// The statements go first: sqlite3_close refuses to close a handle that still has prepared
// statements. Finalizing one that was never prepared does nothing.
LocalCache::~LocalCache() {
  sqlite3_finalize(saveQueued_);
  sqlite3_finalize(removeQueued_);
  if (db_) sqlite3_close(db_);
}

sqlite3_stmt* LocalCache::prepared(sqlite3_stmt*& slot, const char* sql) {
  if (slot) {
    sqlite3_reset(slot);
    sqlite3_clear_bindings(slot);
    return slot;
  }
  // A failed prepare leaves the slot null, so the next call tries again.
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr) != SQLITE_OK) slot = nullptr;
  return slot;
}

// Returns the writes in ascending id order. If reading fails partway, the failure is logged and
// the writes read so far are still returned.
std::vector<LocalCache::QueuedWrite> LocalCache::loadQueue() {
  std::vector<QueuedWrite> out;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT id, batch FROM queue ORDER BY id", -1, &s, nullptr) != SQLITE_OK) return out;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    QueuedWrite w;
    w.id = static_cast<quint64>(sqlite3_column_int64(s, 0));
    // The byte array copies the blob, since SQLite's memory for it lasts only until the next step.
    w.batch = decodeBatch(QByteArray(static_cast<const char*>(sqlite3_column_blob(s, 1)), sqlite3_column_bytes(s, 1)));
    if (w.batch.empty()) {
      qWarning() << "clouddb: a queued write in the local cache could not be read and is skipped:" << w.id;
      continue;
    }
    out.push_back(std::move(w));
  }
  if (rc != SQLITE_DONE) warn("read every queued write");
  sqlite3_finalize(s);
  return out;
}

void LocalCache::warn(const char* what) const {
  qWarning().noquote() << "clouddb: the local cache could not" << what << "-" << sqlite3_errmsg(db_);
}

// Saving an id again replaces its row, so a repeated attempt leaves one row and not two.
bool LocalCache::saveQueuedWrite(quint64 id, const WriteBatch& batch) {
  sqlite3_stmt* s = prepared(saveQueued_, "INSERT OR REPLACE INTO queue(id, batch) VALUES(?1, ?2)");
  bool ok = s != nullptr;
  if (ok) {
    const QByteArray bytes = encodeBatch(batch);
    sqlite3_bind_int64(s, 1, static_cast<sqlite3_int64>(id));
    // SQLITE_TRANSIENT makes SQLite take its own copy, because the kept statement outlives these
    // bytes.
    sqlite3_bind_blob(s, 2, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
  }
  if (!ok) warn("save a queued write");
  return ok;
}

// Removing an id that has no row also succeeds, since the delete still runs to its end.
bool LocalCache::removeQueuedWrite(quint64 id) {
  sqlite3_stmt* s = prepared(removeQueued_, "DELETE FROM queue WHERE id = ?1");
  bool ok = s != nullptr;
  if (ok) {
    sqlite3_bind_int64(s, 1, static_cast<sqlite3_int64>(id));
    ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
  }
  if (!ok) warn("remove an acknowledged write");
  return ok;
}

// The rows come in no set order. A row whose path or value fails the checks is left out and the
// others are still returned.
std::vector<LocalCache::SyncedNode> LocalCache::loadSynced() {
  std::vector<SyncedNode> out;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT path, data FROM synced", -1, &s, nullptr) != SQLITE_OK) return out;
  while (sqlite3_step(s) == SQLITE_ROW) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), sqlite3_column_bytes(s, 0));
    Path path = text.isEmpty() ? Path() : text.split(QLatin1Char('/'));
    if (!pathError(path, false).isEmpty()) continue;
    QString problem;
    Value value = tree::normalize(
        Value::fromCbor(QCborValue::fromCbor(QByteArray(static_cast<const char*>(sqlite3_column_blob(s, 1)), sqlite3_column_bytes(s, 1)))),
        &problem);
    if (!problem.isEmpty()) continue;
    out.push_back({std::move(path), std::move(value)});
  }
  sqlite3_finalize(s);
  return out;
}

std::optional<std::vector<Path>> LocalCache::saveSynced(const std::vector<SyncedNode>& nodes, const std::vector<Path>& inUse,
                                                         qint64 limitBytes) {
  // Encoded before the transaction: the file's write lock, which the queued writes of the main
  // thread's connection wait for, is held only while the rows are written.
  std::vector<EncodedNode> encoded;
  encoded.reserve(nodes.size());
  for (const SyncedNode& node : nodes) {
    encoded.push_back({pathText(node.path).toUtf8(), node.value.toCbor().toCbor(), usedNode(inUse, node.path)});
  }
  std::vector<Path> dropped;
  // IMMEDIATE takes the write lock at once, so a busy file shows here and not after some rows have
  // been written.
  if (!exec(db_, "BEGIN IMMEDIATE")) {
    warn("start saving the synced data");
    return std::nullopt;
  }
  // COMMIT is checked together with the steps because it can fail too, for instance on a full
  // disk. The list of dropped paths is then discarded, as the rollback brings those rows back.
  if (!saveSyncedSteps(encoded, inUse, limitBytes, &dropped) || !exec(db_, "COMMIT")) {
    warn("save the synced data; it stays as it was");
    exec(db_, "ROLLBACK");
    return std::nullopt;
  }
  // An empty list means the save worked and nothing had to go; no value means the save failed.
  return dropped;
}

namespace {

// A statement prepared for one save, finalized however the save ends.
struct Statement {
  sqlite3_stmt* s = nullptr;
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) s = nullptr;
  }
  ~Statement() { sqlite3_finalize(s); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  explicit operator bool() const { return s != nullptr; }
  // For statements that return no rows: a row counts as failure here. The reset lets the statement
  // be bound and run again for the next node.
  bool run() {
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    return rc == SQLITE_DONE;
  }
};

}  // namespace

// Every step is checked: one that fails ends the save, which the caller then rolls back whole (a
// keep list left short would otherwise delete data that is still wanted).
bool LocalCache::saveSyncedSteps(const std::vector<EncodedNode>& nodes, const std::vector<Path>& inUse, qint64 limitBytes,
                                 std::vector<Path>* dropped) {
  const qint64 now = MainQueue::now();  // the last use that decides what goes first
  // Nodes the client no longer holds leave the cache.
  if (!exec(db_, "CREATE TEMP TABLE IF NOT EXISTS keep(path TEXT PRIMARY KEY)") || !exec(db_, "DELETE FROM keep")) return false;
  // The temporary table lasts as long as the connection, which is why it is emptied before each
  // save. A path that occurs twice in the nodes is kept once.
  Statement keep(db_, "INSERT OR IGNORE INTO keep(path) VALUES(?1)");
  // A new row gets the current time whether used or not. An existing row moves its time only when
  // in use: one last used at 100 and saved again at 200 stays at 100 if unused and becomes 200 if
  // used.
  Statement upsert(db_,
                   "INSERT INTO synced(path, data, size, last_used) VALUES(?1, ?2, ?3, ?4) "
                   "ON CONFLICT(path) DO UPDATE SET data = excluded.data, size = excluded.size, "
                   "last_used = CASE WHEN ?5 THEN excluded.last_used ELSE synced.last_used END");
  if (!keep || !upsert) return false;
  for (const EncodedNode& node : nodes) {
    const QByteArray& path = node.path;
    const QByteArray& data = node.data;
    sqlite3_bind_text(keep.s, 1, path.constData(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
    if (!keep.run()) return false;
    sqlite3_bind_text(upsert.s, 1, path.constData(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(upsert.s, 2, data.constData(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
    // Only the encoded value counts towards the limit, not the path.
    sqlite3_bind_int64(upsert.s, 3, data.size());
    sqlite3_bind_int64(upsert.s, 4, now);
    sqlite3_bind_int(upsert.s, 5, node.used ? 1 : 0);
    if (!upsert.run()) return false;
  }
  // With no nodes to save, the keep list is empty and this clears the whole table.
  if (!exec(db_, "DELETE FROM synced WHERE path NOT IN (SELECT path FROM keep)")) return false;
  // Over the limit: the least recently used data nobody observes goes first.
  Statement total(db_, "SELECT COALESCE(SUM(size), 0) FROM synced");
  if (!total || sqlite3_step(total.s) != SQLITE_ROW) return false;
  qint64 size = sqlite3_column_int64(total.s, 0);
  if (size <= limitBytes) return true;
  Statement rows(db_, "SELECT path, size FROM synced ORDER BY last_used, path");
  Statement del(db_, "DELETE FROM synced WHERE path = ?1");
  if (!rows || !del) return false;
  // The rows are collected before any is deleted, so the table does not change under the running
  // SELECT.
  std::vector<std::pair<QByteArray, qint64>> candidates;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(rows.s)) == SQLITE_ROW) {
    candidates.emplace_back(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(rows.s, 0)), sqlite3_column_bytes(rows.s, 0)),
                            sqlite3_column_int64(rows.s, 1));
  }
  if (rc != SQLITE_DONE) return false;
  // Goes from the oldest use on and stops as soon as the total fits. With sizes 40, 50 and 30 and
  // a limit of 75, the total falls from 120 to 80 to 30 and the third node stays.
  for (const auto& [text, bytes] : candidates) {
    if (size <= limitBytes) break;
    const QString pathString = QString::fromUtf8(text);
    const Path path = pathString.isEmpty() ? Path() : pathString.split(QLatin1Char('/'));
    // Nodes in use are passed over even when the total is still too large, so a successful save
    // can end above the limit.
    if (usedNode(inUse, path)) continue;
    sqlite3_bind_text(del.s, 1, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (!del.run()) return false;
    size -= bytes;
    dropped->push_back(path);
  }
  return true;
}

void LocalCache::removeFolder(const QString& folder) {
  // An empty path makes QDir mean the current directory, which would then be deleted.
  if (folder.isEmpty()) return;
  QDir dir(folder);
  if (dir.exists()) dir.removeRecursively();
}

}  // namespace clouddb
