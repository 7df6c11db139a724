#include "LocalCache.h"

#include "platform/system/MainQueue.h"

#include <sqlite3.h>

#include <QCborValue>
#include <QDebug>
#include <QDir>

namespace clouddb {

namespace {

QByteArray encodeBatch(const WriteBatch& batch) {
  Value::Array entries;
  for (const auto& [path, value] : batch) entries.push_back(Value(Value::Array{Value(pathText(path)), value}));
  return Value(std::move(entries)).toCbor().toCbor();
}

WriteBatch decodeBatch(const QByteArray& bytes) {
  WriteBatch batch;
  const Value v = Value::fromCbor(QCborValue::fromCbor(bytes));
  for (const Value& entry : v.toArray()) {
    const auto& pair = entry.toArray();
    if (pair.size() != 2 || !pair[0].isString()) continue;
    const QString text = pair[0].toString();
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

}  // namespace

LocalCache::LocalCache(const QString& folder) {
  QDir().mkpath(folder);
  const QByteArray file = (folder + QStringLiteral("/cache.sqlite")).toUtf8();
  if (sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    return;
  }
  sqlite3_busy_timeout(db_, 2000);
  exec(db_, "PRAGMA journal_mode=WAL");
  // Every queued write is saved on the main thread: with WAL, NORMAL syncs at checkpoints rather
  // than on each commit, and a committed write still survives a killed process.
  exec(db_, "PRAGMA synchronous=NORMAL");
  if (!exec(db_,
            "CREATE TABLE IF NOT EXISTS queue(id INTEGER PRIMARY KEY, batch BLOB NOT NULL);"
            "CREATE TABLE IF NOT EXISTS synced(path TEXT PRIMARY KEY, data BLOB NOT NULL, size INTEGER NOT NULL, "
            "last_used INTEGER NOT NULL);")) {
    sqlite3_close(db_);
    db_ = nullptr;
  }
}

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
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr) != SQLITE_OK) slot = nullptr;
  return slot;
}

std::vector<LocalCache::QueuedWrite> LocalCache::loadQueue() {
  std::vector<QueuedWrite> out;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT id, batch FROM queue ORDER BY id", -1, &s, nullptr) != SQLITE_OK) return out;
  while (sqlite3_step(s) == SQLITE_ROW) {
    QueuedWrite w;
    w.id = static_cast<quint64>(sqlite3_column_int64(s, 0));
    w.batch = decodeBatch(QByteArray(static_cast<const char*>(sqlite3_column_blob(s, 1)), sqlite3_column_bytes(s, 1)));
    if (!w.batch.empty()) out.push_back(std::move(w));
  }
  sqlite3_finalize(s);
  return out;
}

void LocalCache::saveQueuedWrite(quint64 id, const WriteBatch& batch) {
  sqlite3_stmt* s = prepared(saveQueued_, "INSERT OR REPLACE INTO queue(id, batch) VALUES(?1, ?2)");
  if (!s) return;
  const QByteArray bytes = encodeBatch(batch);
  sqlite3_bind_int64(s, 1, static_cast<sqlite3_int64>(id));
  sqlite3_bind_blob(s, 2, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  sqlite3_step(s);
  sqlite3_reset(s);
}

void LocalCache::removeQueuedWrite(quint64 id) {
  sqlite3_stmt* s = prepared(removeQueued_, "DELETE FROM queue WHERE id = ?1");
  if (!s) return;
  sqlite3_bind_int64(s, 1, static_cast<sqlite3_int64>(id));
  sqlite3_step(s);
  sqlite3_reset(s);
}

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

std::vector<Path> LocalCache::saveSynced(const std::vector<SyncedNode>& nodes, const std::vector<Path>& inUse, qint64 limitBytes) {
  std::vector<Path> dropped;
  const qint64 now = MainQueue::now();  // the last use that decides what goes first
  exec(db_, "BEGIN IMMEDIATE");
  // Nodes the client no longer holds leave the cache.
  exec(db_, "CREATE TEMP TABLE IF NOT EXISTS keep(path TEXT PRIMARY KEY)");
  exec(db_, "DELETE FROM keep");
  sqlite3_stmt* keep = nullptr;
  sqlite3_stmt* upsert = nullptr;
  sqlite3_prepare_v2(db_, "INSERT OR IGNORE INTO keep(path) VALUES(?1)", -1, &keep, nullptr);
  sqlite3_prepare_v2(db_,
                     "INSERT INTO synced(path, data, size, last_used) VALUES(?1, ?2, ?3, ?4) "
                     "ON CONFLICT(path) DO UPDATE SET data = excluded.data, size = excluded.size, "
                     "last_used = CASE WHEN ?5 THEN excluded.last_used ELSE synced.last_used END",
                     -1, &upsert, nullptr);
  for (const SyncedNode& node : nodes) {
    const QByteArray path = pathText(node.path).toUtf8();
    const QByteArray data = node.value.toCbor().toCbor();
    bool used = false;
    for (const Path& u : inUse) {
      if (pathsOverlap(u, node.path)) used = true;
    }
    sqlite3_reset(keep);
    sqlite3_bind_text(keep, 1, path.constData(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
    sqlite3_step(keep);
    sqlite3_reset(upsert);
    sqlite3_bind_text(upsert, 1, path.constData(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(upsert, 2, data.constData(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(upsert, 3, data.size());
    sqlite3_bind_int64(upsert, 4, now);
    sqlite3_bind_int(upsert, 5, used ? 1 : 0);
    sqlite3_step(upsert);
  }
  sqlite3_finalize(keep);
  sqlite3_finalize(upsert);
  exec(db_, "DELETE FROM synced WHERE path NOT IN (SELECT path FROM keep)");
  // Over the limit: the least recently used data nobody observes goes first.
  sqlite3_stmt* total = nullptr;
  qint64 size = 0;
  if (sqlite3_prepare_v2(db_, "SELECT COALESCE(SUM(size), 0) FROM synced", -1, &total, nullptr) == SQLITE_OK &&
      sqlite3_step(total) == SQLITE_ROW) {
    size = sqlite3_column_int64(total, 0);
  }
  sqlite3_finalize(total);
  if (size > limitBytes) {
    sqlite3_stmt* s = nullptr;
    sqlite3_stmt* del = nullptr;
    sqlite3_prepare_v2(db_, "SELECT path, size FROM synced ORDER BY last_used, path", -1, &s, nullptr);
    sqlite3_prepare_v2(db_, "DELETE FROM synced WHERE path = ?1", -1, &del, nullptr);
    std::vector<std::pair<QByteArray, qint64>> rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
      rows.emplace_back(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), sqlite3_column_bytes(s, 0)),
                        sqlite3_column_int64(s, 1));
    }
    sqlite3_finalize(s);
    for (const auto& [text, bytes] : rows) {
      if (size <= limitBytes) break;
      const QString pathString = QString::fromUtf8(text);
      const Path path = pathString.isEmpty() ? Path() : pathString.split(QLatin1Char('/'));
      bool used = false;
      for (const Path& u : inUse) {
        if (pathsOverlap(u, path)) used = true;
      }
      if (used) continue;
      sqlite3_reset(del);
      sqlite3_bind_text(del, 1, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      sqlite3_step(del);
      size -= bytes;
      dropped.push_back(path);
    }
    sqlite3_finalize(del);
  }
  exec(db_, "COMMIT");
  return dropped;
}

void LocalCache::removeFolder(const QString& folder) {
  if (folder.isEmpty()) return;
  QDir dir(folder);
  if (dir.exists()) dir.removeRecursively();
}

}  // namespace clouddb
