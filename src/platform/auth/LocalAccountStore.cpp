/*
 * Keeps accounts, sign-in attempts, sessions, reset codes and signing keys in one SQLite file.
 * open() must succeed first: it prepares the folder and file, the tables and the key pair, and the
 * queries then share its connection. Each query builds a short-lived Statement, binds its values
 * and steps it; rowOf() turns the step into a Lookup that keeps "no such row" apart from "could
 * not read". Steps that belong together, such as making keys once or inserting an account with its
 * provider link, run inside BEGIN IMMEDIATE, which takes the write lock before the first read.
 * Rows that belong to an account go with it through ON DELETE CASCADE.
 */
#include "LocalAccountStore.h"

#include "AccountRules.h"
#include "AuthCrypto.h"
#include "platform/system/PrivateFiles.h"

#include <sqlite3.h>

#include <QDebug>
#include <QFile>


namespace auth {

namespace {

// One prepared statement, finalized when it goes out of scope.
class Statement {
 public:
  // A statement that fails to prepare stays null: the binds then do nothing and step() gives
  // SQLITE_ERROR, so callers need to look only at the result of the step.
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
      qWarning() << "auth: cannot prepare a statement:" << sqlite3_errmsg(db);
      stmt_ = nullptr;
    }
  }
  // Finalizing a null statement is a harmless no-op.
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once; `utf8` is gone when this function
    // returns, before the statement is stepped.
    if (stmt_) sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // An empty array binds as a blob of length zero and not as NULL, so an account without a
  // password hash still satisfies the NOT NULL column.
  Statement& bind(int index, const QByteArray& bytes) {
    if (stmt_) sqlite3_bind_blob(stmt_, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bind(int index, qint64 value) {
    if (stmt_) sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() {
    if (!stmt_) return SQLITE_ERROR;
    const int rc = sqlite3_step(stmt_);
    // A broken constraint is not logged: it can be an expected answer, as when insertAccount()
    // finds an address taken.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE && rc != SQLITE_CONSTRAINT) {
      qWarning() << "auth: a statement failed:" << sqlite3_errmsg(db_);
    }
    return rc;
  }
  // For statements that return no rows. A DELETE or UPDATE that matches nothing still counts as
  // success; a broken constraint does not.
  bool run() { return step() == SQLITE_DONE; }

  // The column readers are for use after step() gave SQLITE_ROW and before the statement is
  // stepped again or destroyed. They copy the bytes, so the values outlive the statement.
  QString text(int column) const {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column)),
                             sqlite3_column_bytes(stmt_, column));
  }
  QByteArray blob(int column) const {
    return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt_, column)), sqlite3_column_bytes(stmt_, column));
  }
  qint64 integer(int column) const { return sqlite3_column_int64(stmt_, column); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// The email column is NOT NULL and UNIQUE, so accounts without an address cannot share an empty
// one. Each stores this prefix followed by its uid, which is unique already.
constexpr char kNoEmailPrefix[] = "no-email:";

// readAccount() reads these columns by position, so the order here and the indexes there must
// change together. The closing space lets a WHERE clause be appended.
constexpr char kAccountColumns[] = "SELECT uid, email, password_hash, provider, created FROM accounts ";

LocalAccountStore::Account readAccount(const Statement& s) {
  LocalAccountStore::Account a;
  a.uid = s.text(0);
  a.email = s.text(1);
  // A provider account without an address holds a placeholder that keeps the column unique.
  if (a.email.startsWith(QLatin1String(kNoEmailPrefix))) a.email.clear();
  a.passwordHash = s.blob(2);
  a.provider = s.text(3);
  a.createdMs = s.integer(4);
  return a;
}

// A row of a statement just stepped: there (`read` gives it), not there, or a failure.
template <class T, class Read>
Lookup<T> rowOf(Statement& s, Read read) {
  switch (s.step()) {
    case SQLITE_ROW:
      return read(s);
    case SQLITE_DONE:
      return std::nullopt;
    default:
      return Lookup<T>::failure();
  }
}

}  // namespace

LocalAccountStore::LocalAccountStore(QString folder) : folder_(std::move(folder)) {}

LocalAccountStore::~LocalAccountStore() {
  // sqlite3_close() refuses while statements are open; here they are locals of the methods, so
  // none is left by now.
  if (db_) sqlite3_close(db_);
}

QString LocalAccountStore::publicKeyPath() const { return folder_ + QLatin1Char('/') + publicKeyFileName(); }

// For fixed SQL text only, which may hold several statements; SQLite stops at the first that
// fails. The message is SQLite's own allocation and must go back through sqlite3_free().
bool LocalAccountStore::exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    qWarning() << "auth: SQL failed:" << (message ? message : "");
    sqlite3_free(message);
    return false;
  }
  return true;
}

// A second call on an open store does nothing. On any failure the connection is closed and `db_`
// is null again, so isOpen() tells the truth and open() may be tried again.
bool LocalAccountStore::open() {
  if (db_) return true;
  const QString file = folder_ + QStringLiteral("/accounts.sqlite");
  // The file is made with its final mode before SQLite writes anything into it.
  if (!makeOwnerOnlyFolder(folder_) || !PrivateFiles::makeFile(file)) {
    qWarning() << "auth: the account folder cannot be prepared:" << folder_;
    return false;
  }
  // Without SQLITE_OPEN_CREATE, SQLite cannot make the file itself with a default mode. NOMUTEX
  // drops SQLite's own locking of the connection, which therefore must not be used by two threads
  // at once.
  if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    qWarning() << "auth: cannot open the account file:" << (db_ ? sqlite3_errmsg(db_) : "");
    // SQLite usually gives a handle even when opening fails, for the error text, and that handle
    // must still be closed.
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  // When another process holds the lock, a statement waits up to ten seconds before it fails as
  // busy.
  sqlite3_busy_timeout(db_, 10000);
  // The foreign_keys setting belongs to the connection and not to the file, so it is set at every
  // open; without it the cascades would not run. IF NOT EXISTS leaves an older table as it is,
  // which is why a later column needs its own step. The CHECK on signing_key allows a single row.
  const bool ok = exec(
      "PRAGMA foreign_keys=ON;"
      "CREATE TABLE IF NOT EXISTS accounts(uid TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, "
      "password_hash BLOB NOT NULL, provider TEXT NOT NULL, created INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS sign_in_attempts(uid TEXT NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE, "
      "address TEXT NOT NULL, failed_attempts INTEGER NOT NULL, locked_until INTEGER NOT NULL, "
      "PRIMARY KEY(uid, address));"
      "CREATE TABLE IF NOT EXISTS sessions(secret_hash BLOB PRIMARY KEY, "
      "uid TEXT NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE, created INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS reset_codes(code_hash BLOB PRIMARY KEY, "
      "uid TEXT NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE, expires INTEGER NOT NULL, "
      "address TEXT NOT NULL DEFAULT '');"
      "CREATE TABLE IF NOT EXISTS signing_key(id INTEGER PRIMARY KEY CHECK (id = 1), "
      "public_key BLOB NOT NULL, secret_key BLOB NOT NULL);"
      "CREATE TABLE IF NOT EXISTS provider_keys(provider TEXT PRIMARY KEY, public_key BLOB NOT NULL, "
      "secret_key BLOB NOT NULL, subject_key BLOB NOT NULL);"
      "CREATE TABLE IF NOT EXISTS provider_links(provider TEXT NOT NULL, subject TEXT NOT NULL, "
      "uid TEXT NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE, PRIMARY KEY(provider, subject));");
  // The order matters: the column and the keys need the tables, and the public key file is written
  // from `keys_`, which loadOrCreateKeys() fills.
  if (!ok || !addResetCodeAddresses() || !loadOrCreateKeys() || !writePublicKeyFile(publicKeyPath(), keys_.publicKey)) {
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  return true;
}

bool LocalAccountStore::addResetCodeAddresses() {
  // A file made before reset codes kept the address they were asked from gains the column.
  sqlite3_stmt* probe = nullptr;
  // Preparing compiles the query without running it, so it fails when the column is missing. It is
  // done without Statement, which would log that expected failure as a warning.
  const bool present = sqlite3_prepare_v2(db_, "SELECT address FROM reset_codes", -1, &probe, nullptr) == SQLITE_OK;
  sqlite3_finalize(probe);
  return present || exec("ALTER TABLE reset_codes ADD COLUMN address TEXT NOT NULL DEFAULT ''");
}

bool LocalAccountStore::loadOrCreateKeys() {
  // One transaction: two processes opening a new file at once end with the same single pair.
  if (!exec("BEGIN IMMEDIATE")) return false;
  {
    // The inner scope finalizes the read before the COMMIT; a statement still standing on its row
    // would keep a read lock afterwards.
    Statement read(db_, "SELECT public_key, secret_key FROM signing_key WHERE id = 1");
    if (read.step() == SQLITE_ROW) {
      keys_.publicKey = read.blob(0);
      keys_.secretKey = read.blob(1);
    }
  }
  if (keys_.publicKey.isEmpty()) {
    SigningKeyPair pair = SigningKeyPair::generate();
    // A plain INSERT: if a key is there but could not be read, the primary key refuses the new one
    // and opening fails, so a stored key is not replaced.
    Statement insert(db_, "INSERT INTO signing_key(id, public_key, secret_key) VALUES (1, ?1, ?2)");
    if (!insert.bind(1, pair.publicKey).bind(2, pair.secretKey).run()) {
      exec("ROLLBACK");
      return false;
    }
    // Taken over only once the row is in, so a failed insert leaves `keys_` empty.
    keys_ = pair;
  }
  return exec("COMMIT");
}

Lookup<LocalAccountStore::Account> LocalAccountStore::accountByEmail(const QString& email) {
  // The placeholder of an account without an address is no address: nobody finds it by typing it.
  if (email.startsWith(QLatin1String(kNoEmailPrefix))) return std::nullopt;
  // The comparison is exact, case included; normalizing the address is left to the caller.
  Statement s(db_, (QByteArray(kAccountColumns) + "WHERE email = ?1").constData());
  s.bind(1, email);
  return rowOf<Account>(s, readAccount);
}

Lookup<LocalAccountStore::Account> LocalAccountStore::accountByUid(const QString& uid) {
  Statement s(db_, (QByteArray(kAccountColumns) + "WHERE uid = ?1").constData());
  s.bind(1, uid);
  return rowOf<Account>(s, readAccount);
}

// The uid must be set by the caller. This opens no transaction of its own, so
// insertProviderAccount() can run it inside one.
LocalAccountStore::InsertResult LocalAccountStore::insertAccount(const Account& a) {
  Statement s(db_,
              "INSERT INTO accounts(uid, email, password_hash, provider, created) VALUES (?1, ?2, ?3, ?4, ?5)");
  const QString email = a.email.isEmpty() ? QLatin1String(kNoEmailPrefix) + a.uid : a.email;
  s.bind(1, a.uid).bind(2, email).bind(3, a.passwordHash).bind(4, a.provider).bind(5, a.createdMs);
  const int rc = s.step();
  if (rc == SQLITE_DONE) return InsertResult::Inserted;
  // The constraint may be the uid's or the address's, and SQLite's code does not say which.
  // Looking the address up decides: if found, it is in use; a repeated uid with a free address
  // gives Failed.
  if (rc == SQLITE_CONSTRAINT && !a.email.isEmpty() && accountByEmail(a.email)) return InsertResult::EmailInUse;
  return InsertResult::Failed;
}

// Works like loadOrCreateKeys(), with one row per provider: the first call makes the keys, later
// calls read the same ones. The write lock is held from the read to the insert, so two processes
// cannot both find the row missing and each make keys.
std::optional<LocalAccountStore::ProviderKeys> LocalAccountStore::providerKeys(const QString& provider) {
  if (!db_ || !exec("BEGIN IMMEDIATE")) return std::nullopt;
  ProviderKeys keys;
  {
    Statement read(db_, "SELECT public_key, secret_key, subject_key FROM provider_keys WHERE provider = ?1");
    read.bind(1, provider);
    if (read.step() == SQLITE_ROW) {
      keys.signing.publicKey = read.blob(0);
      keys.signing.secretKey = read.blob(1);
      keys.subjectKey = read.blob(2);
    }
  }
  if (keys.signing.publicKey.isEmpty()) {
    keys.signing = SigningKeyPair::generate();
    keys.subjectKey = crypto::randomBytes(32);
    Statement insert(db_,
                     "INSERT INTO provider_keys(provider, public_key, secret_key, subject_key) VALUES (?1, ?2, ?3, ?4)");
    if (!insert.bind(1, provider).bind(2, keys.signing.publicKey).bind(3, keys.signing.secretKey).bind(4, keys.subjectKey).run()) {
      exec("ROLLBACK");
      return std::nullopt;
    }
  }
  if (!exec("COMMIT")) return std::nullopt;
  return keys;
}

// A failed read also gives nothing. The primary key on (provider, subject) still refuses a second
// link for the same subject.
std::optional<QString> LocalAccountStore::uidForProviderSubject(const QString& provider, const QString& subject) {
  Statement s(db_, "SELECT uid FROM provider_links WHERE provider = ?1 AND subject = ?2");
  s.bind(1, provider).bind(2, subject);
  if (s.step() != SQLITE_ROW) return std::nullopt;
  return s.text(0);
}

LocalAccountStore::InsertResult LocalAccountStore::insertProviderAccount(const Account& account, const QString& subject) {
  if (!exec("BEGIN IMMEDIATE")) return InsertResult::Failed;
  // The account goes in before the link, because the link's uid refers to it.
  const InsertResult inserted = insertAccount(account);
  if (inserted != InsertResult::Inserted) {
    exec("ROLLBACK");
    return inserted;
  }
  Statement link(db_, "INSERT INTO provider_links(provider, subject, uid) VALUES (?1, ?2, ?3)");
  // Account and link stand or fall together: a failed link or a failed COMMIT rolls the account
  // back too, so no provider account stays without the link it is found by.
  if (!link.bind(1, account.provider).bind(2, subject).bind(3, account.uid).run() || !exec("COMMIT")) {
    exec("ROLLBACK");
    return InsertResult::Failed;
  }
  return InsertResult::Inserted;
}

// No row means that nothing has been counted for this account and address, since
// setSignInAttempts() deletes a row that falls back to zero.
Lookup<LocalAccountStore::SignInAttempts> LocalAccountStore::signInAttempts(const QString& uid, const QString& address) {
  Statement s(db_, "SELECT failed_attempts, locked_until FROM sign_in_attempts WHERE uid = ?1 AND address = ?2");
  s.bind(1, uid).bind(2, address);
  return rowOf<SignInAttempts>(
      s, [](const Statement& row) { return SignInAttempts{static_cast<int>(row.integer(0)), row.integer(1)}; });
}

bool LocalAccountStore::setSignInAttempts(const QString& uid, const QString& address, const SignInAttempts& attempts) {
  // Both must be zero: a count of 0 with a lock time still set is kept as a row.
  if (attempts.failed == 0 && attempts.lockedUntilMs == 0) {
    Statement s(db_, "DELETE FROM sign_in_attempts WHERE uid = ?1 AND address = ?2");
    return s.bind(1, uid).bind(2, address).run();
  }
  Statement s(db_,
              "INSERT INTO sign_in_attempts(uid, address, failed_attempts, locked_until) VALUES (?1, ?2, ?3, ?4) "
              "ON CONFLICT(uid, address) DO UPDATE SET failed_attempts = excluded.failed_attempts, "
              "locked_until = excluded.locked_until");
  return s.bind(1, uid).bind(2, address).bind(3, static_cast<qint64>(attempts.failed)).bind(4, attempts.lockedUntilMs).run();
}

// False when the hash is already there or the uid has no account, as the primary and foreign keys
// refuse both.
bool LocalAccountStore::addSession(const QByteArray& secretHash, const QString& uid, qint64 nowMs) {
  Statement s(db_, "INSERT INTO sessions(secret_hash, uid, created) VALUES (?1, ?2, ?3)");
  return s.bind(1, secretHash).bind(2, uid).bind(3, nowMs).run();
}

Lookup<QString> LocalAccountStore::sessionUid(const QByteArray& secretHash) {
  Statement s(db_, "SELECT uid FROM sessions WHERE secret_hash = ?1");
  s.bind(1, secretHash);
  return rowOf<QString>(s, [](const Statement& row) { return row.text(0); });
}

// True also when no session has this hash, so ending a session twice is no error.
bool LocalAccountStore::removeSession(const QByteArray& secretHash) {
  Statement s(db_, "DELETE FROM sessions WHERE secret_hash = ?1");
  return s.bind(1, secretHash).run();
}

bool LocalAccountStore::removeSessionsOf(const QString& uid) {
  Statement s(db_, "DELETE FROM sessions WHERE uid = ?1");
  return s.bind(1, uid).run();
}

bool LocalAccountStore::addResetCode(const QByteArray& codeHash, const QString& uid, const QString& address,
                                     qint64 nowMs, qint64 expiresMs) {
  // Adding a code is also when this account's expired ones are cleared. "expires <= now" here and
  // "expires > now" in liveResetCodes() complement each other: a code is no longer live at the
  // very millisecond of its expiry.
  Statement expired(db_, "DELETE FROM reset_codes WHERE uid = ?1 AND expires <= ?2");
  if (!expired.bind(1, uid).bind(2, nowMs).run()) return false;
  Statement s(db_, "INSERT INTO reset_codes(code_hash, uid, expires, address) VALUES (?1, ?2, ?3, ?4)");
  return s.bind(1, codeHash).bind(2, uid).bind(3, expiresMs).bind(4, address).run();
}

Lookup<LocalAccountStore::ResetCodeCounts> LocalAccountStore::liveResetCodes(const QString& uid, const QString& address,
                                                                             qint64 nowMs) {
  // A comparison is 1 or 0 in SQLite, so each SUM counts the rows where it holds. With two live
  // codes of this account asked from this address, and one of another account from the same
  // address, the result is 2 and 3. SUM over no rows is NULL, which COALESCE turns into 0, so a
  // row always comes back.
  Statement s(db_,
              "SELECT COALESCE(SUM(uid = ?1), 0), COALESCE(SUM(address = ?2), 0) FROM reset_codes "
              "WHERE expires > ?3 AND (uid = ?1 OR address = ?2)");
  s.bind(1, uid).bind(2, address).bind(3, nowMs);
  return rowOf<ResetCodeCounts>(s, [](const Statement& row) {
    return ResetCodeCounts{static_cast<int>(row.integer(0)), static_cast<int>(row.integer(1))};
  });
}

}  // namespace auth
