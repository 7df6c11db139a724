#include "SqliteStore.h"

#include "AccessRules.h"
#include "ListenIndex.h"
#include "RowTree.h"
#include "platform/system/MainQueue.h"
#include "platform/system/OwnedThread.h"
#include "platform/system/PrivateFiles.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace clouddb {

namespace {

// A busy handler that tries again every millisecond, for at most 10 seconds.
int pollWhileBusy(void*, int tries) {
  if (tries >= 10000) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 1;
}

// The writes and transactions of this process's connections to one file run in the order they
// were asked for, and their answers reach the main thread in that order. Each worker used to run
// whatever it held as soon as it could take SQLite's lock, between other work of its own (reading
// what others changed), so which client's request went first was down to thread timing. A ticket
// is drawn when the request is made and the worker waits for its turn before running it; waiting
// holds no SQLite lock, so work without a ticket (leases, reads) and other processes are never
// blocked by it.
class WriteTurns {
 public:
  quint64 draw() {
    std::lock_guard<std::mutex> lock(mutex_);
    return next_++;
  }
  void waitFor(quint64 ticket) {
    std::unique_lock<std::mutex> lock(mutex_);
    turn_.wait(lock, [&] { return serving_ == ticket; });
  }
  void done() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++serving_;
    }
    turn_.notify_all();
  }

  static std::shared_ptr<WriteTurns> forFile(const QString& file) {
    static std::mutex m;
    static std::map<QString, std::weak_ptr<WriteTurns>> byFile;
    std::lock_guard<std::mutex> lock(m);
    std::weak_ptr<WriteTurns>& slot = byFile[QFileInfo(file).absoluteFilePath()];
    std::shared_ptr<WriteTurns> turns = slot.lock();
    if (!turns) {
      turns = std::make_shared<WriteTurns>();
      slot = turns;
    }
    return turns;
  }

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  quint64 next_ = 0;
  quint64 serving_ = 0;
};

enum LeafKind { kBool = 1, kInt = 2, kDouble = 3, kString = 4 };

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// What a failed SQLite call says about its cause. The operating system's error is asked only for
// an I/O error: a disk that fills up while SQLite syncs or extends a file reports it that way.
Error::Cause causeOf(int code, int systemError) {
  switch (code & 0xff) {
    case SQLITE_FULL:
      return Error::Cause::DiskFull;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Error::Cause::Busy;
    case SQLITE_READONLY:
      return Error::Cause::ReadOnly;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return Error::Cause::Damaged;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return Error::Cause::CannotOpen;
    case SQLITE_IOERR:
      return systemError == ENOSPC || systemError == EDQUOT ? Error::Cause::DiskFull : Error::Cause::Io;
    default:
      return Error::Cause::Unknown;
  }
}

// One SQLite handle with its prepared statements. Used by one thread at a time.
class Db {
 public:
  Db() = default;
  ~Db() { close(); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  bool open(const QString& file) {
    if (db_) return true;
    // Made private before SQLite opens it: its WAL and shared-memory files take the same mode.
    PrivateFiles::makeFile(file);
    if (sqlite3_open_v2(file.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      noteFailure();
      if (logging_) qWarning() << "clouddb: cannot open" << file << failureText_;
      close();
      return false;
    }
    // Waiting for the write lock polls every millisecond (for up to 10 s). SQLite's own timeout
    // sleeps ever longer (up to 100 ms a try), so under load a connection that found the file busy
    // slept while another one committed again and again; contended transactions then ran out of
    // retries.
    sqlite3_busy_handler(db_, &pollWhileBusy, nullptr);
    // WAL: readers and one writer at once across processes; a committed write survives a killed process.
    // synchronous=NORMAL syncs the WAL at checkpoints, not at every commit: the last commits
    // before a power loss or a system crash may roll back (the file stays consistent). FULL would
    // close that window at the cost of a disk sync on every keystroke's write.
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    // Transcripts are read whole: map the file and keep a larger page cache than the default.
    exec("PRAGMA mmap_size=268435456");
    exec("PRAGMA cache_size=-16000");
    const bool ok = exec(
        "CREATE TABLE IF NOT EXISTS nodes(path TEXT PRIMARY KEY, kind INTEGER NOT NULL, value) WITHOUT ROWID;"
        "CREATE TABLE IF NOT EXISTS changes(seq INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS leases(id TEXT PRIMARY KEY, expires INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS on_disconnect(id INTEGER PRIMARY KEY AUTOINCREMENT, lease TEXT NOT NULL, "
        "path TEXT NOT NULL);"
        "CREATE INDEX IF NOT EXISTS on_disconnect_lease ON on_disconnect(lease);");
    if (!ok) {
      noteFailure();
      close();
    }
    return ok;
  }

  void close() {
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    statements_.clear();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
  }

  bool isOpen() const { return db_ != nullptr; }

  // Whether failures are logged: a connection that keeps trying to open a file it could not open
  // logs the first failure, not every attempt.
  void setLogging(bool on) { logging_ = on; }

  // The last failure's cause and SQLite's text for it; noted when it happens, since a rollback or
  // a close that follows replaces what SQLite reports.
  void noteFailure() {
    failureCause_ = db_ ? causeOf(sqlite3_extended_errcode(db_), sqlite3_system_errno(db_)) : Error::Cause::Unknown;
    failureText_ = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
  }
  Error::Cause failureCause() const { return failureCause_; }
  QString failureText() const { return failureText_; }
  // An error of `code` with the cause of the failure just seen.
  Error failure(Error::Code code, const QString& message) {
    noteFailure();
    return Error(code, QStringLiteral("%1 (%2)").arg(message, failureText_), failureCause_);
  }
  Error writeFailure() { return failure(Error::Code::WriteFailed, QStringLiteral("The store could not be written")); }

  bool exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      if (logging_) qWarning() << "clouddb: SQL failed:" << (message ? message : "") << sql;
      sqlite3_free(message);
      return false;
    }
    return true;
  }

  bool begin(bool write) { return exec(write ? "BEGIN IMMEDIATE" : "BEGIN"); }
  bool commit() { return exec("COMMIT"); }
  void rollback() { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

  sqlite3_stmt* statement(const char* sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) {
      sqlite3_reset(it->second);
      sqlite3_clear_bindings(it->second);
      return it->second;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
      qWarning() << "clouddb: cannot prepare" << sql << sqlite3_errmsg(db_);
      return nullptr;
    }
    statements_.emplace(sql, stmt);
    return stmt;
  }

  static void bindText(sqlite3_stmt* s, int i, const QByteArray& text) {
    sqlite3_bind_text(s, i, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }

  // Binds a subtree's key range: the node itself (1), and everything below it ([2, 3)).
  static void bindRange(sqlite3_stmt* s, const QByteArray& path) {
    bindText(s, 1, path);
    bindText(s, 2, path + '/');
    bindText(s, 3, path + '0');  // '0' follows '/'
  }

  Value read(const Path& path) {
    const QByteArray base = pathText(path).toUtf8();
    sqlite3_stmt* s = path.isEmpty() ? statement("SELECT path, kind, value FROM nodes")
                                     : statement("SELECT path, kind, value FROM nodes WHERE path = ?1 OR (path >= ?2 AND path < ?3)");
    if (!s) return Value();
    if (!path.isEmpty()) bindRange(s, base);
    RowTreeBuilder tree(path.isEmpty() ? 0 : static_cast<int>(base.size()) + 1);
    while (sqlite3_step(s) == SQLITE_ROW) {
      const char* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      const int bytes = sqlite3_column_bytes(s, 0);
      Value leaf;
      switch (sqlite3_column_int(s, 1)) {
        case kBool:
          leaf = Value(sqlite3_column_int64(s, 2) != 0);
          break;
        case kInt:
          leaf = Value(static_cast<qint64>(sqlite3_column_int64(s, 2)));
          break;
        case kDouble:
          leaf = Value(sqlite3_column_double(s, 2));
          break;
        case kString:
          leaf = Value(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 2)), sqlite3_column_bytes(s, 2)));
          break;
        default:
          continue;
      }
      tree.add(text, bytes, std::move(leaf));
    }
    sqlite3_reset(s);
    return tree.finish();
  }

  bool exists(const Path& path) {
    if (path.isEmpty()) {
      sqlite3_stmt* s = statement("SELECT 1 FROM nodes LIMIT 1");
      const bool found = s && sqlite3_step(s) == SQLITE_ROW;
      if (s) sqlite3_reset(s);
      return found;
    }
    sqlite3_stmt* s = statement("SELECT 1 FROM nodes WHERE path = ?1 OR (path >= ?2 AND path < ?3) LIMIT 1");
    if (!s) return false;
    bindRange(s, pathText(path).toUtf8());
    const bool found = sqlite3_step(s) == SQLITE_ROW;
    sqlite3_reset(s);
    return found;
  }

  rules::Lookup lookup() {
    return {[this](const Path& p) { return read(p); }, [this](const Path& p) { return exists(p); }};
  }

  // Within a write transaction: replaces the node at `path` by `value` (stored form, no placeholders).
  bool setNode(const Path& path, const Value& value, std::set<QByteArray>* clearedAncestors = nullptr) {
    const QByteArray base = pathText(path).toUtf8();
    if (path.isEmpty()) {
      if (!exec("DELETE FROM nodes")) return false;
    } else {
      sqlite3_stmt* del = statement("DELETE FROM nodes WHERE path = ?1 OR (path >= ?2 AND path < ?3)");
      if (!del) return false;
      bindRange(del, base);
      if (sqlite3_step(del) != SQLITE_DONE) return false;
      // An ancestor that held a plain value stops being one.
      sqlite3_stmt* delLeaf = statement("DELETE FROM nodes WHERE path = ?1");
      Path ancestor = path;
      while (!ancestor.isEmpty()) {
        ancestor.removeLast();
        if (ancestor.isEmpty()) break;
        const QByteArray text = pathText(ancestor).toUtf8();
        if (clearedAncestors && !clearedAncestors->insert(text).second) break;  // done for an earlier entry
        bindText(delLeaf, 1, text);
        if (sqlite3_step(delLeaf) != SQLITE_DONE) return false;
        sqlite3_reset(delLeaf);
      }
    }
    if (value.isNull()) return true;
    sqlite3_stmt* ins = statement("INSERT OR REPLACE INTO nodes(path, kind, value) VALUES(?1, ?2, ?3)");
    if (!ins) return false;
    std::function<bool(const QByteArray&, const Value&)> insert = [&](const QByteArray& at, const Value& v) -> bool {
      if (v.isObject()) {
        for (const auto& [k, child] : v.toObject()) {
          const QByteArray childPath = at.isEmpty() ? k.toUtf8() : at + '/' + k.toUtf8();
          if (!insert(childPath, child)) return false;
        }
        return true;
      }
      sqlite3_reset(ins);
      sqlite3_clear_bindings(ins);
      bindText(ins, 1, at);
      switch (v.type()) {
        case Value::Type::Bool:
          sqlite3_bind_int(ins, 2, kBool);
          sqlite3_bind_int64(ins, 3, v.toBool() ? 1 : 0);
          break;
        case Value::Type::Int:
          sqlite3_bind_int(ins, 2, kInt);
          sqlite3_bind_int64(ins, 3, v.toInt());
          break;
        case Value::Type::Double:
          sqlite3_bind_int(ins, 2, kDouble);
          sqlite3_bind_double(ins, 3, v.toDouble());
          break;
        case Value::Type::String:
          sqlite3_bind_int(ins, 2, kString);
          bindText(ins, 3, v.toString().toUtf8());
          break;
        default:
          return true;  // placeholders are resolved before; nothing else is a leaf
      }
      return sqlite3_step(ins) == SQLITE_DONE;
    };
    const bool ok = insert(base, value);
    sqlite3_reset(ins);
    return ok;
  }

  bool logChange(const Path& path) {
    sqlite3_stmt* s = statement("INSERT INTO changes(path) VALUES(?1)");
    if (!s) return false;
    bindText(s, 1, pathText(path).toUtf8());
    const bool ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
    return ok;
  }

  // Applies and logs a batch inside the current write transaction.
  bool applyBatch(const WriteBatch& batch) {
    std::set<QByteArray> cleared;
    // A large batch is logged once, at the deepest node holding all of it: readers of the log then
    // read that node again instead of thousands of small ones.
    const bool logOnce = batch.size() > 32;
    for (const auto& [path, value] : batch) {
      if (!setNode(path, value, &cleared)) return false;
      if (!logOnce && !logChange(path)) return false;
    }
    return !logOnce || logChange(commonAncestor(batch));
  }

  qint64 maxSeq() {
    sqlite3_stmt* s = statement("SELECT COALESCE(MAX(seq), 0) FROM changes");
    qint64 v = 0;
    if (s && sqlite3_step(s) == SQLITE_ROW) v = sqlite3_column_int64(s, 0);
    if (s) sqlite3_reset(s);
    return v;
  }

  // The changed paths after `since`; `*gap` when the log no longer reaches back that far.
  std::vector<Path> changesSince(qint64 since, qint64* last, bool* gap) {
    std::vector<Path> out;
    *gap = false;
    sqlite3_stmt* s = statement("SELECT seq, path FROM changes WHERE seq > ?1 ORDER BY seq");
    if (!s) return out;
    sqlite3_bind_int64(s, 1, since);
    bool first = true;
    while (sqlite3_step(s) == SQLITE_ROW) {
      const qint64 seq = sqlite3_column_int64(s, 0);
      if (first && seq > since + 1 && since > 0) *gap = true;
      first = false;
      *last = seq;
      const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)), sqlite3_column_bytes(s, 1));
      out.push_back(text.isEmpty() ? Path() : text.split(QLatin1Char('/')));
    }
    sqlite3_reset(s);
    return out;
  }

  // Runs the on-disconnect removals of one lease and ends it. Inside a write transaction.
  bool endLease(const QByteArray& lease) {
    std::vector<Path> paths;
    sqlite3_stmt* s = statement("SELECT path FROM on_disconnect WHERE lease = ?1 ORDER BY id");
    if (!s) return false;
    bindText(s, 1, lease);
    while (sqlite3_step(s) == SQLITE_ROW) {
      const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), sqlite3_column_bytes(s, 0));
      paths.push_back(text.isEmpty() ? Path() : text.split(QLatin1Char('/')));
    }
    sqlite3_reset(s);
    for (const Path& p : paths) {
      if (!setNode(p, Value()) || !logChange(p)) return false;
    }
    for (const char* sql : {"DELETE FROM on_disconnect WHERE lease = ?1", "DELETE FROM leases WHERE id = ?1"}) {
      sqlite3_stmt* d = statement(sql);
      if (!d) return false;
      bindText(d, 1, lease);
      const bool done = sqlite3_step(d) == SQLITE_DONE;
      sqlite3_reset(d);
      if (!done) return false;
    }
    return true;
  }

  // The expired leases other than `own`: a connection never ends its own lease by a sweep, since
  // an expiry it sees may only mean that its own renewals failed while it kept running.
  std::vector<QByteArray> expiredLeases(qint64 now, const QByteArray& own) {
    std::vector<QByteArray> expired;
    sqlite3_stmt* s = statement("SELECT id FROM leases WHERE expires < ?1 AND id != ?2");
    if (!s) return expired;
    sqlite3_bind_int64(s, 1, now);
    bindText(s, 2, own);
    while (sqlite3_step(s) == SQLITE_ROW) {
      expired.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), sqlite3_column_bytes(s, 0));
    }
    sqlite3_reset(s);
    return expired;
  }

  // Ends every expired lease but `own`; returns whether anything was removed.
  bool sweepExpired(qint64 now, const QByteArray& own) {
    if (expiredLeases(now, own).empty()) return false;  // the common case, without taking the write lock
    if (!begin(true)) return false;
    // Looked at again under the write lock: a lease renewed in the meantime stays.
    const std::vector<QByteArray> expired = expiredLeases(now, own);
    for (const QByteArray& lease : expired) {
      if (!endLease(lease)) {
        rollback();
        return false;
      }
    }
    if (!commit()) {
      rollback();
      return false;
    }
    return !expired.empty();
  }

 private:
  sqlite3* db_ = nullptr;
  std::map<const char*, sqlite3_stmt*> statements_;
  bool logging_ = true;
  Error::Cause failureCause_ = Error::Cause::Unknown;
  QString failureText_;
};

// Connections of this process, by file, so a commit can wake the others at once.
std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}
std::multimap<QString, std::function<void()>*>& registry() {
  static std::multimap<QString, std::function<void()>*> r;
  return r;
}

}  // namespace

class SqliteStore::Connection final : public StoreConnection {
 public:
  Connection(QString file, SqliteStoreOptions options)
      : file_(std::move(file)), options_(options), turns_(WriteTurns::forFile(file_)) {
    wake_ = [this] {
      std::lock_guard<std::mutex> lock(mutex_);
      pollNow_ = true;
      cv_.notify_one();
    };
    {
      std::lock_guard<std::mutex> lock(registryMutex());
      registry().emplace(file_, &wake_);
    }
    worker_ = OwnedThread(QStringLiteral("database file"), [this] { run(); });
  }

  ~Connection() override {
    {
      std::lock_guard<std::mutex> lock(registryMutex());
      auto range = registry().equal_range(file_);
      for (auto it = range.first; it != range.second; ++it) {
        if (it->second == &wake_) {
          registry().erase(it);
          break;
        }
      }
    }
    if (wantOpen_) close();
    *alive_ = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      cv_.notify_one();
    }
    worker_.join();
  }

  void open(StoreConnectionListener* listener) override {
    listener_ = listener;
    if (wantOpen_) return;
    wantOpen_ = true;
    enqueue([this] { openOnWorker(); });
  }

  void close() override {
    if (!wantOpen_) return;
    wantOpen_ = false;
    enqueue([this] { closeOnWorker(); });
  }

  bool isOpen() const override { return wantOpen_; }

  void setPrincipal(const Principal& principal) override {
    const Principal accepted = rules::acceptedPrincipal(options_.idTokenVerifier, principal);
    enqueue([this, accepted] { principal_ = accepted; });
  }

  Principal setIdToken(const QByteArray& token) override {
    // Checked here, once; the worker only learns the outcome.
    const Principal principal = rules::principalForIdToken(options_.idTokenVerifier, token);
    enqueue([this, principal] { principal_ = principal; });
    return principal;
  }

  void listen(const Path& path, ReadCallback done) override {
    enqueue([this, path, done] {
      if (!open_) return;
      if (!db_.begin(false)) {
        const Error e = db_.failure(Error::Code::ReadFailed, QStringLiteral("The store could not be read"));
        deliver([done, e] { done(e, Value()); });
        return;
      }
      Error e = rules::checkRead(principal_, path, db_.lookup());
      Value v = e ? Value() : db_.read(path);
      db_.commit();
      if (!e) {
        auto& listen = listens_[pathText(path)];
        listen.first = path;
        listen.second += 1;
      }
      deliver([done, e, v] { done(e, v); });
    });
  }

  void unlisten(const Path& path) override {
    enqueue([this, path] {
      auto it = listens_.find(pathText(path));
      if (it != listens_.end() && --it->second.second <= 0) listens_.erase(it);
    });
  }

  void write(const WriteBatch& batch, WriteCallback done) override {
    writeShared(std::make_shared<const WriteBatch>(batch),
                [done = std::move(done)](const Error& error, const SharedBatch& resolved) { done(error, *resolved); });
  }

  // The batch stays shared with the client: the worker reads it, nobody copies it.
  void writeShared(SharedBatch shared, SharedWriteCallback done) override {
    enqueueInTurn([this, shared = std::move(shared), done = std::move(done)] {
      if (!open_) return;
      if (!db_.begin(true)) {
        const Error e = db_.writeFailure();
        deliver([done, e] { done(e, std::make_shared<const WriteBatch>()); });
        return;
      }
      bool placeholders = false;
      for (const auto& entry : *shared) {
        if (tree::containsServerTimestamp(entry.second)) placeholders = true;
      }
      auto resolvedPtr =
          placeholders ? std::make_shared<const WriteBatch>(tree::resolveServerTimestamps(*shared, nowMs())) : shared;
      const WriteBatch& resolved = *resolvedPtr;
      Error e = rules::checkWrite(principal_, resolved, db_.lookup());
      if (!e && (!db_.applyBatch(resolved) || !db_.commit())) e = db_.writeFailure();
      if (e) {
        db_.rollback();
        deliver([done, e] { done(e, std::make_shared<const WriteBatch>()); });
        return;
      }
      committed();
      deliver([done, resolvedPtr]() mutable { done(Error(), std::move(resolvedPtr)); });
    });
  }

  void compareAndSet(const Path& path, const Value& expected, const Value& next, CompareCallback done) override {
    enqueueInTurn([this, path, expected, next, done] {
      if (!open_) return;
      if (!db_.begin(true)) {
        const Error e = db_.writeFailure();
        deliver([done, e] { done(e, false, Value()); });
        return;
      }
      const Value current = db_.read(path);
      if (!(current == expected)) {
        Error e = rules::checkCompareRead(principal_, path, db_.lookup());
        db_.commit();
        deliver([done, e, current] { done(e, false, e ? Value() : current); });
        return;
      }
      const Value resolved = tree::resolveServerTimestamps(next, nowMs());
      const WriteBatch batch{{path, resolved}};
      Error e = rules::checkWrite(principal_, batch, db_.lookup());
      if (!e && (!db_.applyBatch(batch) || !db_.commit())) e = db_.writeFailure();
      if (e) {
        db_.rollback();
        deliver([done, e] { done(e, false, Value()); });
        return;
      }
      committed();
      deliver([done, resolved] { done(Error(), true, resolved); });
    });
  }

  void afterEarlierWrites(std::function<void()> done) override {
    enqueueInTurn([this, done = std::move(done)] { deliver(done); });
  }

  void addRemoveOnDisconnect(const Path& path, DoneCallback done) override {
    enqueue([this, path, done] {
      if (!open_) return;
      Error e = rules::checkWrite(principal_, WriteBatch{{path, Value()}}, db_.lookup());
      if (!e) {
        sqlite3_stmt* s = db_.statement("INSERT INTO on_disconnect(lease, path) VALUES(?1, ?2)");
        Db::bindText(s, 1, lease_);
        Db::bindText(s, 2, pathText(path).toUtf8());
        if (sqlite3_step(s) != SQLITE_DONE) e = db_.writeFailure();
        sqlite3_reset(s);
      }
      deliver([done, e] { done(e); });
    });
  }

  void cancelOnDisconnect(const Path& path, DoneCallback done) override {
    enqueue([this, path, done] {
      if (!open_) return;
      sqlite3_stmt* s = path.isEmpty()
                            ? db_.statement("DELETE FROM on_disconnect WHERE lease = ?4")
                            : db_.statement("DELETE FROM on_disconnect WHERE lease = ?4 AND (path = ?1 OR (path >= ?2 AND path < ?3))");
      if (!path.isEmpty()) Db::bindRange(s, pathText(path).toUtf8());
      Db::bindText(s, 4, lease_);
      sqlite3_step(s);
      sqlite3_reset(s);
      deliver([done] { done(Error()); });
    });
  }

 private:
  void enqueue(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
    cv_.notify_one();
  }

  // Runs the task in the order of the requests of every connection of this process to the file.
  // A ticket drawn is always used, also when the task finds the connection closed.
  void enqueueInTurn(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mutex_);
    const quint64 ticket = turns_->draw();
    tasks_.push_back([this, ticket, task = std::move(task)] {
      turns_->waitFor(ticket);
      task();
      turns_->done();
    });
    cv_.notify_one();
  }

  void deliver(std::function<void()> block) {
    std::weak_ptr<bool> alive = alive_;
    MainQueue::post([alive, block = std::move(block)] {
      auto a = alive.lock();
      if (!a || !*a) return;
      block();
    });
  }

  void run() {
    auto nextHeartbeat = std::chrono::steady_clock::now();
    for (;;) {
      std::deque<std::function<void()>> batch;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        auto wait = std::chrono::milliseconds(options_.pollMs);
        if (opening_ && !open_) {
          const auto untilRetry = std::chrono::ceil<std::chrono::milliseconds>(retryAt_ - std::chrono::steady_clock::now());
          wait = std::clamp(untilRetry, std::chrono::milliseconds(0), wait);
        }
        cv_.wait_for(lock, wait, [this] { return stop_ || pollNow_ || !tasks_.empty(); });
        if (stop_ && tasks_.empty()) break;
        batch.swap(tasks_);
        pollNow_ = false;
      }
      for (auto& task : batch) task();
      if (opening_ && !open_ && std::chrono::steady_clock::now() >= retryAt_) tryToOpen();
      if (!open_) continue;
      if (std::chrono::steady_clock::now() >= nextHeartbeat) {
        // A renewal that failed (the file busy or full) is tried again on the next turn, well
        // before the lease runs out.
        const bool renewed = heartbeat();
        nextHeartbeat = std::chrono::steady_clock::now() + std::chrono::milliseconds(renewed ? options_.heartbeatMs : 0);
      }
      poll();
    }
    if (open_) closeOnWorker();
    db_.close();
  }

  void openOnWorker() {
    opening_ = true;
    retryDelayMs_ = options_.openRetryMs;
    tryToOpen();
  }

  // Opens the file and starts a lease. A file that cannot be opened (a full disk, a file that is
  // not a database, a folder that cannot be made) is tried again after a delay that doubles up
  // to `openRetryMaxMs`, until the client closes the connection. The client hears why once, and
  // again only when the reason changes; the log gets one line for each such report.
  void tryToOpen() {
    if (open_) return;
    db_.setLogging(!unavailable_);
    bool opened = db_.open(file_);
    if (opened) {
      const qint64 now = nowMs();
      if (db_.sweepExpired(now, QByteArray())) wakeOthers();
      opened = startLease(now);
    }
    db_.setLogging(true);
    if (!opened) {
      const Error::Cause cause = db_.failureCause();
      db_.close();
      retryAt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(retryDelayMs_);
      retryDelayMs_ = std::min(retryDelayMs_ * 2, std::max(options_.openRetryMs, options_.openRetryMaxMs));
      if (unavailable_ && cause == unavailableCause_) return;
      unavailable_ = true;
      unavailableCause_ = cause;
      const Error e(Error::Code::Unavailable, QStringLiteral("The database could not be opened (%1)").arg(db_.failureText()), cause);
      qWarning().noquote() << "clouddb:" << e.message << "in" << file_ << "; trying again";
      deliver([this, e] {
        if (listener_) listener_->storeUnavailable(e);
      });
      return;
    }
    if (unavailable_) qInfo().noquote() << "clouddb: the database opened in" << file_;
    unavailable_ = false;
    lastSeq_ = db_.maxSeq();
    open_ = true;
    deliver([this] {
      if (listener_) listener_->storeConnectionChanged(true);
    });
  }

  bool startLease(qint64 now) {
    lease_ = QByteArray::number(QRandomGenerator::system()->generate64(), 16) + '-' +
             QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    sqlite3_stmt* s = db_.statement("INSERT INTO leases(id, expires) VALUES(?1, ?2)");
    if (!s) return false;
    Db::bindText(s, 1, lease_);
    sqlite3_bind_int64(s, 2, now + options_.leaseExpiryMs);
    const bool ok = sqlite3_step(s) == SQLITE_DONE;
    if (!ok) db_.noteFailure();
    sqlite3_reset(s);
    return ok;
  }

  void closeOnWorker() {
    opening_ = false;
    unavailable_ = false;  // opened again, a file that still fails is reported again
    if (!open_) return;
    open_ = false;
    listens_.clear();
    if (db_.begin(true)) {
      if (db_.endLease(lease_)) {
        db_.commit();
      } else {
        db_.rollback();
      }
    }
    wakeOthers();
    deliver([this] {
      if (listener_) listener_->storeConnectionChanged(false);
    });
  }

  // Renews the lease and sweeps the expired ones of others; false when the renewal failed.
  bool heartbeat() {
    const qint64 now = nowMs();
    sqlite3_stmt* s = db_.statement("UPDATE leases SET expires = ?1 WHERE id = ?2");
    if (!s) return false;
    sqlite3_bind_int64(s, 1, now + options_.leaseExpiryMs);
    Db::bindText(s, 2, lease_);
    const int rc = sqlite3_step(s);
    // Only a renewal that ran and found no row means the lease is gone: a busy or failing write
    // says nothing about it.
    const bool lost = rc == SQLITE_DONE && sqlite3_changes(sqlite3_db_handle(s)) == 0;
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) {
      if (!renewalFailing_) qWarning() << "clouddb: the connection lease could not be renewed in" << file_ << "; trying again";
      renewalFailing_ = true;
      return false;
    }
    renewalFailing_ = false;
    if (db_.sweepExpired(now, lease_)) wakeOthers();
    if (lost) {
      // This process stalled past its lease and others ended it (its on-disconnect removals ran):
      // tell the client it was disconnected and start a new lease.
      listens_.clear();
      deliver([this] {
        if (listener_) listener_->storeConnectionChanged(false);
      });
      if (!startLease(now)) qWarning() << "clouddb: a connection lease could not be started in" << file_ << "; trying again";
      lastSeq_ = db_.maxSeq();
      deliver([this] {
        if (listener_) listener_->storeConnectionChanged(true);
      });
    }
    // Keep the change log short; connections that fell further behind read everything again.
    sqlite3_stmt* prune = db_.statement("DELETE FROM changes WHERE seq < ?1");
    sqlite3_bind_int64(prune, 1, lastSeq_ - 20000);
    sqlite3_step(prune);
    sqlite3_reset(prune);
    return true;
  }

  void committed() {
    poll();
    wakeOthers();
  }

  void wakeOthers() {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto range = registry().equal_range(file_);
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second != &wake_) (*it->second)();
    }
  }

  // Reads what changed since the last look and tells the listener, as one event per look.
  void poll() {
    if (!db_.begin(false)) return;
    qint64 last = lastSeq_;
    bool gap = false;
    const std::vector<Path> changed = db_.changesSince(lastSeq_, &last, &gap);
    if (changed.empty()) {
      db_.commit();
      return;
    }
    lastSeq_ = last;
    WriteBatch changes;
    std::vector<Path> refused;
    const rules::Lookup lookup = db_.lookup();
    changesForListens(
        listens_, changed, gap, [&](const Path& l) { return !rules::checkRead(principal_, l, lookup); },
        [&](const Path& p) { return db_.read(p); }, changes, refused);
    db_.commit();
    for (const Path& l : refused) {
      listens_.erase(pathText(l));
      const Error e = rules::permissionDenied(l);
      deliver([this, l, e] {
        if (listener_) listener_->storeListenCancelled(l, e);
      });
    }
    if (!changes.empty()) {
      deliver([this, changes] {
        if (listener_) listener_->storeDataChanged(changes);
      });
    }
  }

  QString file_;
  SqliteStoreOptions options_;
  std::shared_ptr<WriteTurns> turns_;
  std::function<void()> wake_;
  StoreConnectionListener* listener_ = nullptr;  // main thread
  bool wantOpen_ = false;                        // main thread
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  bool stop_ = false;
  bool pollNow_ = false;
  OwnedThread worker_;

  // Worker thread only.
  Db db_;
  bool open_ = false;
  bool opening_ = false;  // asked to open, until asked to close: a failed open is tried again
  std::chrono::steady_clock::time_point retryAt_;
  int retryDelayMs_ = 0;
  bool unavailable_ = false;  // the client was told the file could not be opened
  Error::Cause unavailableCause_ = Error::Cause::Unknown;
  QByteArray lease_;
  bool renewalFailing_ = false;
  qint64 lastSeq_ = 0;
  Principal principal_;
  std::map<QString, std::pair<Path, int>> listens_;  // by pathText, with how many listens
};

SqliteStore::SqliteStore(const QString& file, const SqliteStoreOptions& options) : file_(file), options_(options) {}

SqliteStore::~SqliteStore() = default;

std::unique_ptr<StoreConnection> SqliteStore::connect() { return std::make_unique<Connection>(file_, options_); }

Value SqliteStore::valueAt(const Path& path) const {
  Db db;
  if (!db.open(file_)) return Value();
  return db.read(path);
}

bool SqliteStore::setValueAt(const Path& path, const Value& value) {
  QString problem;
  const Value normalized = tree::resolveServerTimestamps(tree::normalize(value, &problem), nowMs());
  if (!problem.isEmpty()) return false;
  Db db;
  if (!db.open(file_) || !db.begin(true)) return false;
  if (!db.applyBatch(WriteBatch{{path, normalized}}) || !db.commit()) {
    db.rollback();
    return false;
  }
  std::lock_guard<std::mutex> lock(registryMutex());
  for (auto& [f, wake] : registry()) {
    if (f == file_) (*wake)();
  }
  return true;
}

}  // namespace clouddb
