#include "PostgresAccountStore.h"

#include "StoreSchema.h"

#include <libpq-fe.h>

#include <QDebug>

namespace storeserver {

namespace {

// The transaction-scoped advisory lock under which the account tables are created.
constexpr const char* kAccountSchemaLock = "SELECT pg_advisory_xact_lock(1852405361)";

constexpr char kAccountColumns[] =
    "SELECT uid, email, password_hash, provider, created, failed_attempts, locked_until FROM accounts ";

QByteArray text(const PgSession::Result& r, int row, int column) {
  return QByteArray(PQgetvalue(r.get(), row, column), PQgetlength(r.get(), row, column));
}

QByteArray hex(const QByteArray& bytes) { return bytes.toHex(); }

}  // namespace

PostgresAccountStore::PostgresAccountStore(QString conninfo, auth::SigningKeyPair keys)
    : conninfo_(std::move(conninfo)), keys_(std::move(keys)) {}

bool PostgresAccountStore::open(QString* error) {
  if (isOpen()) return true;
  if (keys_.publicKey.size() != 32 || keys_.secretKey.size() != 64) {  // Ed25519
    if (error) *error = QStringLiteral("the account store has no token-signing key");
    return false;
  }
  if (!session_.open(conninfo_, false, error)) return false;
  const bool schema = session_.command("BEGIN") && session_.command(kAccountSchemaLock) &&
                      session_.command(kAccountSchemaSql) && session_.command("COMMIT");
  if (!schema) {
    if (error) *error = QStringLiteral("the account tables cannot be prepared");
    session_.rollback();
    session_.close();
    return false;
  }
  opened_ = true;
  return true;
}

bool PostgresAccountStore::connected() {
  if (session_.isOpen()) return true;
  if (!isOpen()) return false;
  QString error;
  if (session_.open(conninfo_, false, &error)) return true;
  qWarning().noquote() << "storeserver: the account store cannot reach the database:" << error;
  return false;
}

std::optional<PostgresAccountStore::Account> PostgresAccountStore::accountWhere(const char* condition,
                                                                               const QByteArray& value) {
  if (!connected()) return std::nullopt;
  const PgSession::Result r = session_.exec((QByteArray(kAccountColumns) + condition).constData(), {value});
  if (!r || PQntuples(r.get()) != 1) return std::nullopt;
  Account a;
  a.uid = QString::fromUtf8(text(r, 0, 0));
  a.email = QString::fromUtf8(text(r, 0, 1));
  a.passwordHash = text(r, 0, 2);
  a.provider = QString::fromUtf8(text(r, 0, 3));
  a.createdMs = text(r, 0, 4).toLongLong();
  a.failedAttempts = text(r, 0, 5).toInt();
  a.lockedUntilMs = text(r, 0, 6).toLongLong();
  return a;
}

std::optional<PostgresAccountStore::Account> PostgresAccountStore::accountByEmail(const QString& email) {
  return accountWhere("WHERE email = $1", email.toUtf8());
}

std::optional<PostgresAccountStore::Account> PostgresAccountStore::accountByUid(const QString& uid) {
  return accountWhere("WHERE uid = $1", uid.toUtf8());
}

PostgresAccountStore::InsertResult PostgresAccountStore::insertAccount(const Account& a) {
  // Only password accounts live on the server: every account has its address.
  if (a.email.isEmpty() || a.passwordHash.isEmpty() || !auth::isUidForm(a.uid) || !connected()) {
    return InsertResult::Failed;
  }
  const PgSession::Result r = session_.exec(
      "INSERT INTO accounts(uid, email, password_hash, provider, created, failed_attempts, locked_until) "
      "VALUES ($1, $2, $3, $4, $5, 0, 0) ON CONFLICT DO NOTHING RETURNING uid",
      {a.uid.toUtf8(), a.email.toUtf8(), a.passwordHash, a.provider.toUtf8(), QByteArray::number(a.createdMs)});
  if (!r) return InsertResult::Failed;
  if (PQntuples(r.get()) == 1) return InsertResult::Inserted;
  return accountByEmail(a.email) ? InsertResult::EmailInUse : InsertResult::Failed;
}

bool PostgresAccountStore::setAttempts(const QString& uid, int failedAttempts, qint64 lockedUntilMs) {
  if (!connected()) return false;
  return session_.command("UPDATE accounts SET failed_attempts = $2, locked_until = $3 WHERE uid = $1",
                          {uid.toUtf8(), QByteArray::number(failedAttempts), QByteArray::number(lockedUntilMs)});
}

bool PostgresAccountStore::addSession(const QByteArray& secretHash, const QString& uid, qint64 nowMs) {
  if (!connected()) return false;
  return session_.command("INSERT INTO sessions(secret_hash, uid, created) VALUES ($1, $2, $3)",
                          {hex(secretHash), uid.toUtf8(), QByteArray::number(nowMs)});
}

std::optional<QString> PostgresAccountStore::sessionUid(const QByteArray& secretHash) {
  if (!connected()) return std::nullopt;
  const PgSession::Result r = session_.exec("SELECT uid FROM sessions WHERE secret_hash = $1", {hex(secretHash)});
  if (!r || PQntuples(r.get()) != 1) return std::nullopt;
  return QString::fromUtf8(text(r, 0, 0));
}

bool PostgresAccountStore::removeSession(const QByteArray& secretHash) {
  if (!connected()) return false;
  return session_.command("DELETE FROM sessions WHERE secret_hash = $1", {hex(secretHash)});
}

bool PostgresAccountStore::removeSessionsOf(const QString& uid) {
  if (!connected()) return false;
  return session_.command("DELETE FROM sessions WHERE uid = $1", {uid.toUtf8()});
}

bool PostgresAccountStore::addResetCode(const QByteArray& codeHash, const QString& uid, qint64 expiresMs) {
  if (!connected()) return false;
  return session_.command("INSERT INTO reset_codes(code_hash, uid, expires) VALUES ($1, $2, $3)",
                          {hex(codeHash), uid.toUtf8(), QByteArray::number(expiresMs)});
}

}  // namespace storeserver
