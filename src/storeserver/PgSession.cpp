/*
 * Stores a tree of values in PostgreSQL, one row per leaf keyed by its slash-joined path, and
 * rebuilds values from sorted key ranges. Work runs over one connection: after open, reads can
 * share a snapshot between beginRead and commit, while writes go between beginWrite and
 * commitWrite, or rollback on failure. applyBatches turns ordered writes into a few statements and
 * logs the touched paths in a numbered change log, which other sessions can read with changesSince
 * after a notification. Leases tie on-disconnect removals to a running store; once one expires,
 * another store's sweep carries the removals out.
 */
#include "PgSession.h"

#include "StoreSchema.h"
#include "platform/clouddb/RowTree.h"

#include <libpq-fe.h>

#include <QDebug>
#include <cstring>
#include <map>
#include <set>

namespace storeserver {

using namespace clouddb;

namespace {

// These numbers are stored in the kind column and read back by leafOf, so renumbering them would
// misread rows already written.
enum LeafKind { kBool = 1, kInt = 2, kDouble = 3, kString = 4 };

// Keys of the transaction-scoped advisory locks: one writer at a time, one schema creation at a time.
constexpr const char* kBeginWrite = "BEGIN; SELECT pg_advisory_xact_lock(1852405359), "
                                    "(extract(epoch FROM clock_timestamp()) * 1000)::bigint";
// The key differs from the one in kBeginWrite, so taking this lock does not wait for a writer's
// lock.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(1852405360)";
// The database server's clock in milliseconds, so that stores on different machines judge lease
// expiry by one clock. It is a macro so that it can be joined to SQL string literals.
#define NIVORA_SERVER_NOW_MS "(extract(epoch FROM clock_timestamp()) * 1000)::bigint"

// The node itself and everything below it: its text, "text/" and "text0" ('0' follows '/').
std::vector<QByteArray> rangeOf(const QByteArray& text) { return {text, text + '/', text + '0'}; }

// Empty text is the root. Splitting it would instead give a path with one empty component.
Path pathFromText(const char* text, int bytes) {
  if (bytes == 0) return Path();
  return QString::fromUtf8(text, bytes).split(QLatin1Char('/'));
}

// Seventeen significant digits bring a finite double back exactly: 0.1 is written as
// 0.10000000000000001.
QByteArray doubleText(double d) { return QByteArray::number(d, 'g', 17); }

// The leaves of a stored-form value under `at`, as rows; false when one cannot be stored.
bool flatten(const QByteArray& at, const Value& v, std::map<QByteArray, std::pair<int, QByteArray>>& rows, QString* error) {
  if (v.isObject()) {
    // An object has no row of its own, so an empty one leaves nothing behind and reads back like
    // an absent node.
    for (const auto& [k, child] : v.toObject()) {
      // Key "b" under "a" becomes "a/b"; under the root it is just "b", without a leading slash.
      if (!flatten(at.isEmpty() ? k.toUtf8() : at + '/' + k.toUtf8(), child, rows, error)) return false;
    }
    return true;
  }
  switch (v.type()) {
    case Value::Type::Bool:
      rows[at] = {kBool, v.toBool() ? "1" : "0"};
      return true;
    case Value::Type::Int:
      rows[at] = {kInt, QByteArray::number(v.toInt())};
      return true;
    case Value::Type::Double:
      rows[at] = {kDouble, doubleText(v.toDouble())};
      return true;
    case Value::Type::String: {
      const QString s = v.toString();
      // PostgreSQL's text holds no NUL character: refuse rather than store a cut string.
      if (s.contains(QChar(0))) {
        if (error) *error = QStringLiteral("A text value holds a NUL character");
        return false;
      }
      rows[at] = {kString, s.toUtf8()};
      return true;
    }
    // A default-constructed Value also ends here and adds no row, which is how endLease expresses
    // a removal.
    default:
      return true;  // placeholders are resolved before; nothing else is a leaf
  }
}

}  // namespace

// Builds a PostgreSQL array literal. Quoting each item keeps commas, braces, empty texts and the
// word NULL literal; quotes and backslashes get a backslash, so the items a"b and c give
// {"a\"b","c"}. Going byte by byte is fine for UTF-8, whose multi-byte characters contain neither
// of those two bytes.
QByteArray textArray(const std::vector<QByteArray>& items) {
  QByteArray out = "{";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += '"';
    for (char c : items[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  out += '}';
  return out;
}

void PgSession::ResultDeleter::operator()(pg_result* r) const { PQclear(r); }

// Replaces any connection already held, creates the schema under its lock and optionally
// subscribes to change notifications. On failure the session ends up closed and *error, when
// given, holds the server's message, which has to be read before close frees the connection.
bool PgSession::open(const QString& conninfo, bool listen, QString* error) {
  close();
  conn_ = PQconnectdb(conninfo.toUtf8().constData());
  // A failed PQconnectdb still returns an object that must be released, hence the close below.
  if (PQstatus(conn_) != CONNECTION_OK) {
    const QString why = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
    if (error) *error = why;
    qWarning() << "storeserver: cannot connect to the database:" << why;
    close();
    return false;
  }
  // Kept so that takeNotifications can tell this session's own commits from those of others.
  backendPid_ = PQbackendPID(conn_);
  // Notices ("relation already exists, skipping") are not worth a line in the log.
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  // The chain stops at the first failing command; closing the connection then discards the open
  // transaction together with its lock.
  const bool schema = command("BEGIN") && command(kSchemaLock) && command(kStoreSchemaSql) && command("COMMIT");
  if (!schema) {
    if (error) *error = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
    close();
    return false;
  }
  if (listen && !command("LISTEN nivora_changes")) {
    if (error) *error = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
    close();
    return false;
  }
  return true;
}

void PgSession::close() {
  if (conn_) PQfinish(conn_);
  conn_ = nullptr;
  // Prepared statements live in the server's session, so their names mean nothing to the next
  // connection.
  prepared_.clear();
}

bool PgSession::isOpen() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

int PgSession::socket() const { return conn_ ? PQsocket(conn_) : -1; }

// Drains the notifications that have arrived, without waiting, and returns whether one came from
// another backend. A listening session is also notified of its own commits; those are taken off
// the queue but not reported.
bool PgSession::takeNotifications() {
  if (!conn_ || !PQconsumeInput(conn_)) return false;
  bool others = false;
  while (PGnotify* n = PQnotifies(conn_)) {
    if (n->be_pid != backendPid_) others = true;
    PQfreemem(n);
  }
  return others;
}

// Runs SQL and returns its result, or null after logging and counting a failure. Without
// parameters the text goes through PQexec, which accepts several statements and returns the last
// one's result. With parameters it must be a single statement, prepared on first use and then
// reused on this connection.
PgSession::Result PgSession::exec(const char* sql, const std::vector<QByteArray>& params) {
  if (!conn_) return nullptr;
  std::vector<const char*> values;
  std::vector<int> lengths;
  for (const QByteArray& p : params) {
    // An empty QByteArray still yields a pointer to an empty string, so it is sent as empty text
    // and not as SQL NULL.
    values.push_back(p.constData());
    lengths.push_back(static_cast<int>(p.size()));
  }
  const int count = static_cast<int>(values.size());
  Result r;
  if (params.empty()) {
    r.reset(PQexec(conn_, sql));
  } else {
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
      // The map only grows until close empties it, so its size gives an unused name: nivora_0,
      // then nivora_1.
      const QByteArray name = "nivora_" + QByteArray::number(static_cast<qulonglong>(prepared_.size()));
      Result made(PQprepare(conn_, name.constData(), sql, count, nullptr));
      if (PQresultStatus(made.get()) != PGRES_COMMAND_OK) {
        qWarning() << "storeserver: SQL failed:" << QString::fromUtf8(PQerrorMessage(conn_)).trimmed() << sql;
        ++failures_;
        return nullptr;
      }
      it = prepared_.emplace(sql, name).first;
    }
    r.reset(PQexecPrepared(conn_, it->second.constData(), count, values.data(), lengths.data(), nullptr, 0));
  }
  // A null result from libpq reports a fatal error status here, so it needs no test of its own.
  const ExecStatusType status = PQresultStatus(r.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    qWarning() << "storeserver: SQL failed:" << QString::fromUtf8(PQerrorMessage(conn_)).trimmed() << sql;
    ++failures_;
    return nullptr;
  }
  return r;
}

// All reads up to the commit see one snapshot, so values fetched by separate statements agree with
// each other.
bool PgSession::beginRead() { return command("BEGIN ISOLATION LEVEL REPEATABLE READ"); }

// Starts a write transaction, waits for the single writer lock and returns the server's time in
// milliseconds, or -1 on failure. The lock lasts until the transaction ends, so a successful call
// must be followed by commitWrite or rollback.
qint64 PgSession::beginWrite() {
  // One round trip: the transaction's start and the lock.
  Result r = exec(kBeginWrite);
  if (!r || PQntuples(r.get()) != 1) {
    // BEGIN may have succeeded before the lock failed, so the transaction is ended here and
    // callers need no rollback after -1.
    rollback();
    return -1;
  }
  return QByteArray(PQgetvalue(r.get(), 0, 1)).toLongLong();
}

// The notification is part of the transaction, so listeners hear of it only once the changes are
// committed. After false the transaction may still be open, and the caller has to roll back, as
// sweepExpired does.
bool PgSession::commitWrite() {
  // COMMIT of a transaction a failed statement aborted answers "ROLLBACK" without an error.
  Result r = exec("NOTIFY nivora_changes; COMMIT");
  return r && strcmp(PQcmdStatus(r.get()), "COMMIT") == 0;
}

bool PgSession::commit() {
  Result r = exec("COMMIT");
  return r && strcmp(PQcmdStatus(r.get()), "COMMIT") == 0;
}

void PgSession::rollback() {
  // Bypasses exec, so a failure here is neither logged nor counted; outside a transaction the
  // server merely warns.
  if (conn_) PQclear(PQexec(conn_, "ROLLBACK"));
}

namespace {

// The leaf a row holds (its kind and value in columns `kind` and `kind + 1`); false for a kind
// this store does not know.
bool leafOf(const pg_result* r, int row, int kind, Value* leaf) {
  const char* value = PQgetvalue(r, row, kind + 1);
  const int length = PQgetlength(r, row, kind + 1);
  switch (atoi(PQgetvalue(r, row, kind))) {
    case kBool:
      *leaf = Value(value[0] == '1');
      return true;
    case kInt:
      *leaf = Value(static_cast<qint64>(QByteArray::fromRawData(value, length).toLongLong()));
      return true;
    case kDouble:
      *leaf = Value(QByteArray::fromRawData(value, length).toDouble());
      return true;
    case kString:
      *leaf = Value(QString::fromUtf8(value, length));
      return true;
    default:
      // Callers leave such a row out of the tree and go on.
      return false;
  }
}

// The ranges of several subtrees as three array parameters: each node's text, "text/" and "text0".
// The statements take them as one key range [text, text0) with a filter, which the planner scans
// through the index for each node even in a plan made before it knows how many nodes there are.
std::vector<QByteArray> rangesOf(const std::vector<Path>& paths) {
  std::vector<QByteArray> nodes, from, to;
  for (const Path& p : paths) {
    const std::vector<QByteArray> range = rangeOf(pathText(p).toUtf8());
    nodes.push_back(range[0]);
    from.push_back(range[1]);
    to.push_back(range[2]);
  }
  return {textArray(nodes), textArray(from), textArray(to)};
}

// The paths other than the root into `*below`, returning where each stands among `paths`; the
// root (the whole table, no key range) goes to `root` with its place.
template <class Root>
std::vector<size_t> belowRoot(const std::vector<Path>& paths, std::vector<Path>* below, Root root) {
  // For the paths a, root, b this calls root(1), fills below with a and b, and returns 0 and 2.
  std::vector<size_t> at;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (paths[i].isEmpty()) {
      root(i);
    } else {
      below->push_back(paths[i]);
      at.push_back(i);
    }
  }
  return at;
}

}  // namespace

// Rebuilds the value at a node from its leaf rows, in path order. A failed query returns a default
// Value.
Value PgSession::read(const Path& path) {
  const QByteArray base = pathText(path).toUtf8();
  Result r = path.isEmpty()
                 ? exec("SELECT path, kind, value FROM nodes ORDER BY path")
                 : exec("SELECT path, kind, value FROM nodes WHERE path = $1 OR (path >= $2 AND path < $3) ORDER BY path",
                        rangeOf(base));
  if (!r) return Value();
  // Counts the bytes of the node's text and the slash after it: 4 for "a/b", so the key in "a/b/c"
  // begins at byte 4. The root has no prefix.
  RowTreeBuilder tree(path.isEmpty() ? 0 : static_cast<int>(base.size()) + 1);
  const int rows = PQntuples(r.get());
  for (int i = 0; i < rows; ++i) {
    Value leaf;
    if (leafOf(r.get(), i, 1, &leaf)) tree.add(PQgetvalue(r.get(), i, 0), PQgetlength(r.get(), i, 0), std::move(leaf));
  }
  return tree.finish();
}

// Reads several nodes with one query, plus one read for each root among them. Results stand in the
// order of the paths; a node without rows, or a failed query, leaves a default Value in its place.
std::vector<Value> PgSession::readMany(const std::vector<Path>& paths) {
  std::vector<Value> values(paths.size());
  std::vector<Path> below;
  const std::vector<size_t> at = belowRoot(paths, &below, [&](size_t i) { values[i] = read(Path()); });
  if (below.empty()) return values;
  // The filter on lo drops siblings such as "a-b", which sort between "a" and "a/" in byte order.
  // Ordering by r.i keeps the rows of one requested node together for the loop below.
  Result r = exec("SELECT r.i, n.path, n.kind, n.value "
                  "FROM unnest($1::text[], $2::text[], $3::text[]) WITH ORDINALITY AS r(p, lo, hi, i) "
                  "JOIN nodes n ON n.path >= r.p AND n.path < r.hi AND (n.path = r.p OR n.path >= r.lo) "
                  "ORDER BY r.i, n.path",
                  rangesOf(below));
  if (!r) return values;
  const int rows = PQntuples(r.get());
  // The inner loop advances the row. Its first test holds for the row k was taken from, so each
  // pass consumes at least one row.
  for (int row = 0; row < rows;) {
    // WITH ORDINALITY counts from 1, the vectors from 0.
    const qsizetype k = QByteArray(PQgetvalue(r.get(), row, 0)).toLongLong() - 1;
    if (k < 0 || k >= static_cast<qsizetype>(below.size())) break;
    RowTreeBuilder tree(static_cast<int>(pathText(below[k]).toUtf8().size()) + 1);
    for (; row < rows && QByteArray(PQgetvalue(r.get(), row, 0)).toLongLong() - 1 == k; ++row) {
      Value leaf;
      if (leafOf(r.get(), row, 2, &leaf)) tree.add(PQgetvalue(r.get(), row, 1), PQgetlength(r.get(), row, 1), std::move(leaf));
    }
    values[at[k]] = tree.finish();
  }
  return values;
}

// Answers for all the paths in their order; a failed query leaves its entries false, the same as
// absent.
std::vector<bool> PgSession::existsMany(const std::vector<Path>& paths) {
  std::vector<bool> found(paths.size(), false);
  std::vector<Path> below;
  const std::vector<size_t> at = belowRoot(paths, &below, [&](size_t i) { found[i] = exists(Path()); });
  if (below.empty()) return found;
  Result r = exec("SELECT r.i FROM unnest($1::text[], $2::text[], $3::text[]) WITH ORDINALITY AS r(p, lo, hi, i) "
                  "WHERE EXISTS (SELECT 1 FROM nodes n WHERE n.path >= r.p AND n.path < r.hi AND (n.path = r.p OR n.path >= r.lo))",
                  rangesOf(below));
  if (!r) return found;
  for (int row = 0; row < PQntuples(r.get()); ++row) {
    const qsizetype k = QByteArray(PQgetvalue(r.get(), row, 0)).toLongLong() - 1;
    if (k >= 0 && k < static_cast<qsizetype>(below.size())) found[at[k]] = true;
  }
  return found;
}

bool PgSession::exists(const Path& path) {
  Result r = path.isEmpty() ? exec("SELECT 1 FROM nodes LIMIT 1")
                            : exec("SELECT 1 FROM nodes WHERE path = $1 OR (path >= $2 AND path < $3) LIMIT 1",
                                   rangeOf(pathText(path).toUtf8()));
  return r && PQntuples(r.get()) > 0;
}

// Both functions capture this session, so the lookup must not outlive it. They read within
// whatever transaction is open at the time of the call.
rules::Lookup PgSession::lookup() {
  return {[this](const Path& p) { return read(p); }, [this](const Path& p) { return exists(p); }};
}

bool PgSession::applyBatch(const WriteBatch& batch, QString* error) { return applyBatches({&batch}, error); }

// A dry run of the flattening in applyBatches that sends no SQL, so an unstorable value can be
// refused before a transaction starts.
bool PgSession::storable(const WriteBatch& batch, QString* error) {
  std::map<QByteArray, std::pair<int, QByteArray>> rows;
  for (const auto& [path, value] : batch) {
    if (!flatten(pathText(path).toUtf8(), value, rows, error)) return false;
  }
  return true;
}

// Applies batches inside the caller's write transaction. It does not roll back by itself: after
// false the caller must, since some statements may already have run.
bool PgSession::applyBatches(const std::vector<const WriteBatch*>& batches, QString* error) {
  // The entries apply in order; their net effect is worked out here first, so that the whole
  // batch costs a few statements: the subtrees it replaces, the ancestors that stop being plain
  // values, and the leaves that remain written at the end.
  bool wipeAll = false;
  std::vector<QByteArray> subtrees;
  // Paths whose own row has to go: the written nodes and their ancestors.
  std::set<QByteArray> exact;
  std::map<QByteArray, std::pair<int, QByteArray>> rows;
  std::vector<QByteArray> logged;
  for (const WriteBatch* batch : batches) {
    // A large batch is logged once, at the deepest node holding all of it: readers of the log then
    // read that node again instead of thousands of small ones.
    if (batch->size() > 32) {
      logged.push_back(pathText(commonAncestor(*batch)).toUtf8());
    } else {
      for (const auto& entry : *batch) logged.push_back(pathText(entry.first).toUtf8());
    }
    // For a = 1 followed by a/b = 2, the first entry puts a into rows. The second erases it,
    // because a now has a child, and adds a/b. Both texts end up in exact, so a stored plain value
    // at a is deleted, and only a/b is inserted.
    for (const auto& [path, value] : *batch) {
      const QByteArray base = pathText(path).toUtf8();
      if (path.isEmpty()) {
        // Replacing the root makes the earlier entries pointless, so their pending work is
        // dropped; entries after this one collect anew. The paths already logged stay.
        wipeAll = true;
        subtrees.clear();
        exact.clear();
        rows.clear();
      } else {
        subtrees.push_back(base);
        exact.insert(base);
        rows.erase(base);
        // Drops leaves that earlier entries put below this node. For "a" that is the range from
        // "a/" up to "a0", which leaves "a-b" alone.
        rows.erase(rows.lower_bound(base + '/'), rows.lower_bound(base + '0'));
        Path ancestor = path;
        // A node is either a plain value or has children. For a/b/c this visits a/b and then a,
        // and stops before the root.
        for (ancestor.removeLast(); !ancestor.isEmpty(); ancestor.removeLast()) {
          const QByteArray text = pathText(ancestor).toUtf8();
          exact.insert(text);
          rows.erase(text);
        }
      }
      // Flattening is finished for all batches before the first statement below, so a refused
      // value leaves the tables untouched.
      if (!flatten(base, value, rows, error)) return false;
    }
  }
  if (wipeAll && !command("DELETE FROM nodes")) return false;
  if (!exact.empty() &&
      !command("DELETE FROM nodes WHERE path = ANY($1::text[])", {textArray({exact.begin(), exact.end()})})) {
    return false;
  }
  if (!subtrees.empty() &&
      !command("DELETE FROM nodes n USING unnest($1::text[]) AS d(p) "
               "WHERE n.path >= d.p || '/' AND n.path < d.p || '0'",
               {textArray(subtrees)})) {
    return false;
  }
  // Empty when the batches only remove nodes. The map holds each path once, as ON CONFLICT DO
  // UPDATE requires: it rejects a statement that proposes the same key twice.
  if (!rows.empty()) {
    std::vector<QByteArray> paths, kinds, values;
    paths.reserve(rows.size());
    kinds.reserve(rows.size());
    values.reserve(rows.size());
    for (auto& [p, row] : rows) {
      paths.push_back(p);
      kinds.push_back(QByteArray::number(row.first));
      values.push_back(row.second);
    }
    if (!command("INSERT INTO nodes(path, kind, value) SELECT * FROM unnest($1::text[], $2::smallint[], $3::text[]) "
                 "ON CONFLICT (path) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                 {textArray(paths), textArray(kinds), textArray(values)})) {
      return false;
    }
  }
  // Numbers the log entries on from the highest one: after 40, two paths become 41 and 42. The
  // write lock is what keeps two sessions from computing the same numbers.
  return command("INSERT INTO changes(seq, path) SELECT COALESCE((SELECT max(seq) FROM changes), 0) + n, p "
                 "FROM unnest($1::text[]) WITH ORDINALITY AS u(p, n)",
                 {textArray(logged)});
}

// An empty log and a failed query both give 0.
qint64 PgSession::maxSeq() {
  Result r = exec("SELECT COALESCE(max(seq), 0) FROM changes");
  return r ? QByteArray(PQgetvalue(r.get(), 0, 0)).toLongLong() : 0;
}

// Returns the logged paths after `since`, oldest first. *last moves only when there are rows, so
// the caller must initialise it; a failed query looks like no changes.
std::vector<Path> PgSession::changesSince(qint64 since, qint64* last, bool* gap) {
  std::vector<Path> out;
  *gap = false;
  Result r = exec("SELECT seq, path FROM changes WHERE seq > $1 ORDER BY seq", {QByteArray::number(since)});
  if (!r) return out;
  const int rows = PQntuples(r.get());
  for (int i = 0; i < rows; ++i) {
    const qint64 seq = QByteArray(PQgetvalue(r.get(), i, 0)).toLongLong();
    // Numbers run on without holes, so a first entry beyond since + 1 means that entries between
    // were pruned: since 5 with a first entry 9 is a gap. A since of 0 has no earlier position to
    // miss anything from.
    if (i == 0 && seq > since + 1 && since > 0) *gap = true;
    *last = seq;
    out.push_back(pathFromText(PQgetvalue(r.get(), i, 1), PQgetlength(r.get(), i, 1)));
  }
  return out;
}

// Keep the newest entry by passing at most maxSeq(): numbering continues from the highest row left
// and would restart at 1 in an empty log.
void PgSession::pruneChanges(qint64 below) { command("DELETE FROM changes WHERE seq < $1", {QByteArray::number(below)}); }

bool PgSession::startLease(const QByteArray& lease, int expiryMs) {
  return command("INSERT INTO leases(id, expires) VALUES($1, " NIVORA_SERVER_NOW_MS " + $2)",
                 {lease, QByteArray::number(expiryMs)});
}

// Extends the leases that still have a row and returns the others, which have been ended. An
// expired lease that nobody has swept yet is renewed as well. When the query fails, *ok is false
// and the empty list says nothing about lost leases.
std::vector<QByteArray> PgSession::renewLeases(const std::vector<QByteArray>& leases, int expiryMs, bool* ok) {
  std::vector<QByteArray> lost;
  Result r = exec("UPDATE leases SET expires = " NIVORA_SERVER_NOW_MS " + $2 WHERE id = ANY($1::text[]) RETURNING id",
                  {textArray(leases), QByteArray::number(expiryMs)});
  *ok = r != nullptr;
  if (!r) return lost;
  std::set<QByteArray> renewed;
  for (int i = 0; i < PQntuples(r.get()); ++i) renewed.insert(PQgetvalue(r.get(), i, 0));
  for (const QByteArray& lease : leases) {
    if (!renewed.count(lease)) lost.push_back(lease);
  }
  return lost;
}

// Carries out the removals registered for a lease, then deletes the registrations and the lease.
// It belongs inside a write transaction, so that all of this takes effect together or not at all.
bool PgSession::endLease(const QByteArray& lease) {
  Result r = exec("SELECT path FROM on_disconnect WHERE lease = $1 ORDER BY id", {lease});
  if (!r) return false;
  WriteBatch removals;
  for (int i = 0; i < PQntuples(r.get()); ++i) {
    removals.emplace_back(pathFromText(PQgetvalue(r.get(), i, 0), PQgetlength(r.get(), i, 0)), Value());
  }
  // Going through applyBatch also logs the removed paths, so readers of the change log learn of
  // them.
  if (!removals.empty() && !applyBatch(removals)) return false;
  return command("DELETE FROM on_disconnect WHERE lease = $1", {lease}) && command("DELETE FROM leases WHERE id = $1", {lease});
}

// Lists expired leases other than the caller's own; with an empty `own` all leases are considered.
// A failed query looks like none expired.
std::vector<QByteArray> PgSession::expiredLeases(const std::vector<QByteArray>& own) {
  std::vector<QByteArray> expired;
  Result r = exec("SELECT id FROM leases WHERE expires < " NIVORA_SERVER_NOW_MS " AND NOT (id = ANY($1::text[]))",
                  {textArray(own)});
  if (!r) return expired;
  for (int i = 0; i < PQntuples(r.get()); ++i) expired.emplace_back(PQgetvalue(r.get(), i, 0));
  return expired;
}

// Returns true only when it ended at least one lease and committed; false covers both nothing to
// do and failure.
bool PgSession::sweepExpired(const std::vector<QByteArray>& own) {
  // A store never ends its own leases by a sweep: an expiry it sees may only mean that its own
  // renewals failed while it kept running.
  if (expiredLeases(own).empty()) return false;  // the common case, without taking the write lock
  if (beginWrite() < 0) return false;
  // Looked at again under the write lock: a lease renewed in the meantime stays.
  const std::vector<QByteArray> expired = expiredLeases(own);
  for (const QByteArray& lease : expired) {
    // One failure undoes the whole sweep, including leases already ended in this loop; their rows
    // remain for a later sweep.
    if (!endLease(lease)) {
      rollback();
      return false;
    }
  }
  if (!commitWrite()) {
    rollback();
    return false;
  }
  return !expired.empty();
}

// Only registers the removal; endLease performs it.
bool PgSession::addOnDisconnect(const QByteArray& lease, const Path& path) {
  return command("INSERT INTO on_disconnect(lease, path) VALUES($1, $2)", {lease, pathText(path).toUtf8()});
}

// The root path cancels everything the lease registered. Any other path cancels the registrations
// at and below it, while one on an ancestor stays in force.
bool PgSession::cancelOnDisconnect(const QByteArray& lease, const Path& path) {
  if (path.isEmpty()) return command("DELETE FROM on_disconnect WHERE lease = $1", {lease});
  const QByteArray text = pathText(path).toUtf8();
  return command("DELETE FROM on_disconnect WHERE lease = $4 AND (path = $1 OR (path >= $2 AND path < $3))",
                 {text, text + '/', text + '0', lease});
}

}  // namespace storeserver
