/*
 * Keeps accounts, failed sign-in counts, sessions and reset codes in PostgreSQL tables. After
 * open() has made the tables, each lookup or change goes through query(), which connects again if
 * the session was lost and then runs a statement with bound values. Lookups turn the result into a
 * value, an empty answer when no row matched, or a failure when the statement did not run, and
 * callers rely on the last two staying apart.
 */
#include "PostgresAccountStore.h"

#include "StoreSchema.h"

#include <libpq-fe.h>

#include <QDebug>

namespace storeserver {

namespace {

// The transaction-scoped advisory lock under which the account tables are created.
constexpr const char* kAccountSchemaLock = "SELECT pg_advisory_xact_lock(1852405361)";

// accountWhere reads these columns by position, so their order must match its indexes 0 to 4. The
// trailing space lets a WHERE clause be appended directly.
constexpr char kAccountColumns[] = "SELECT uid, email, password_hash, provider, created FROM accounts ";

// Copies the field, so it outlives the result. An SQL NULL reads as empty bytes. The row must
// exist, which callers check with PQntuples first.
QByteArray text(const PgSession::Result& r, int row, int column) {
  return QByteArray(PQgetvalue(r.get(), row, column), PQgetlength(r.get(), row, column));
}

// Parameters travel as text, which raw hash bytes may not be: the bytes 0a ff become "0aff".
// Writing and looking up must both use this form, or a stored hash is never found.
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
  // The lock lasts until the transaction ends, so gateways starting together create the tables one
  // after another. The chain stops at the first failure, and the rollback below then ends the
  // transaction.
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

// Reconnects only once open() has succeeded, since the account tables are created there and not
// here.
bool PostgresAccountStore::connected() {
  if (session_.isOpen()) return true;
  if (!isOpen()) return false;
  QString error;
  if (session_.open(conninfo_, false, &error)) return true;
  qWarning().noquote() << "storeserver: the account store cannot reach the database:" << error;
  return false;
}

PgSession::Result PostgresAccountStore::query(const char* sql, const std::vector<QByteArray>& params) {
  if (!connected()) return nullptr;
  return session_.exec(sql, params);
}

// True means the statement ran, not that it touched a row: a DELETE that matches nothing also
// succeeds.
bool PostgresAccountStore::run(const char* sql, const std::vector<QByteArray>& params) {
  return query(sql, params) != nullptr;
}

// The condition becomes part of the SQL text, so it must be a constant of this code; only the
// value is bound, as $1.
auth::Lookup<PostgresAccountStore::Account> PostgresAccountStore::accountWhere(const char* condition,
                                                                              const QByteArray& value) {
  const PgSession::Result r = query((QByteArray(kAccountColumns) + condition).constData(), {value});
  if (!r) return auth::Lookup<Account>::failure();
  if (PQntuples(r.get()) != 1) return std::nullopt;
  Account a;
  a.uid = QString::fromUtf8(text(r, 0, 0));
  a.email = QString::fromUtf8(text(r, 0, 1));
  a.passwordHash = text(r, 0, 2);
  a.provider = QString::fromUtf8(text(r, 0, 3));
  a.createdMs = text(r, 0, 4).toLongLong();
  return a;
}

auth::Lookup<PostgresAccountStore::Account> PostgresAccountStore::accountByEmail(const QString& email) {
  return accountWhere("WHERE email = $1", email.toUtf8());
}

auth::Lookup<PostgresAccountStore::Account> PostgresAccountStore::accountByUid(const QString& uid) {
  return accountWhere("WHERE uid = $1", uid.toUtf8());
}

PostgresAccountStore::InsertResult PostgresAccountStore::insertAccount(const Account& a) {
  // Only password accounts live on the server: every account has its address.
  if (a.email.isEmpty() || a.passwordHash.isEmpty() || !auth::isUidForm(a.uid)) return InsertResult::Failed;
  const PgSession::Result r = query(
      "INSERT INTO accounts(uid, email, password_hash, provider, created) "
      "VALUES ($1, $2, $3, $4, $5) ON CONFLICT DO NOTHING RETURNING uid",
      {a.uid.toUtf8(), a.email.toUtf8(), a.passwordHash, a.provider.toUtf8(), QByteArray::number(a.createdMs)});
  if (!r) return InsertResult::Failed;
  if (PQntuples(r.get()) == 1) return InsertResult::Inserted;
  // No row came back, so something conflicted without saying which key. Looking the address up
  // tells a taken email from another conflict, such as a repeated uid.
  return accountByEmail(a.email) ? InsertResult::EmailInUse : InsertResult::Failed;
}

auth::Lookup<PostgresAccountStore::SignInAttempts> PostgresAccountStore::signInAttempts(const QString& uid,
                                                                                       const QString& address) {
  const PgSession::Result r =
      query("SELECT failed_attempts, locked_until FROM sign_in_attempts WHERE uid = $1 AND address = $2",
            {uid.toUtf8(), address.toUtf8()});
  if (!r) return auth::Lookup<SignInAttempts>::failure();
  if (PQntuples(r.get()) != 1) return std::nullopt;
  return SignInAttempts{text(r, 0, 0).toInt(), text(r, 0, 1).toLongLong()};
}

bool PostgresAccountStore::setSignInAttempts(const QString& uid, const QString& address, const SignInAttempts& attempts) {
  // A cleared record is a missing row, so signInAttempts answers empty afterwards, not zeros.
  if (attempts.failed == 0 && attempts.lockedUntilMs == 0) {
    return run("DELETE FROM sign_in_attempts WHERE uid = $1 AND address = $2", {uid.toUtf8(), address.toUtf8()});
  }
  // Replaces the stored numbers and does not add to them: with 2 stored, a call with 3 leaves 3.
  return run(
      "INSERT INTO sign_in_attempts(uid, address, failed_attempts, locked_until) VALUES ($1, $2, $3, $4) "
      "ON CONFLICT (uid, address) DO UPDATE SET failed_attempts = EXCLUDED.failed_attempts, "
      "locked_until = EXCLUDED.locked_until",
      {uid.toUtf8(), address.toUtf8(), QByteArray::number(attempts.failed), QByteArray::number(attempts.lockedUntilMs)});
}

bool PostgresAccountStore::addSession(const QByteArray& secretHash, const QString& uid, qint64 nowMs) {
  return run("INSERT INTO sessions(secret_hash, uid, created) VALUES ($1, $2, $3)",
             {hex(secretHash), uid.toUtf8(), QByteArray::number(nowMs)});
}

auth::Lookup<QString> PostgresAccountStore::sessionUid(const QByteArray& secretHash) {
  const PgSession::Result r = query("SELECT uid FROM sessions WHERE secret_hash = $1", {hex(secretHash)});
  if (!r) return auth::Lookup<QString>::failure();
  if (PQntuples(r.get()) != 1) return std::nullopt;
  return QString::fromUtf8(text(r, 0, 0));
}

bool PostgresAccountStore::removeSession(const QByteArray& secretHash) {
  return run("DELETE FROM sessions WHERE secret_hash = $1", {hex(secretHash)});
}

bool PostgresAccountStore::removeSessionsOf(const QString& uid) {
  return run("DELETE FROM sessions WHERE uid = $1", {uid.toUtf8()});
}

// Drops the account's expired codes before adding the new one. At nowMs 1000 a code expiring at
// 1000 goes and one expiring at 1001 stays, the same boundary liveResetCodes uses. The statements
// commit separately, so a failed insert does not bring the old codes back.
bool PostgresAccountStore::addResetCode(const QByteArray& codeHash, const QString& uid, const QString& address,
                                        qint64 nowMs, qint64 expiresMs) {
  return run("DELETE FROM reset_codes WHERE uid = $1 AND expires <= $2", {uid.toUtf8(), QByteArray::number(nowMs)}) &&
         run("INSERT INTO reset_codes(code_hash, uid, address, expires) VALUES ($1, $2, $3, $4)",
             {hex(codeHash), uid.toUtf8(), address.toUtf8(), QByteArray::number(expiresMs)});
}

// A code matching both the uid and the address counts in both numbers. With live codes (u1, a1),
// (u1, a2) and (u2, a1), asking for u1 and a1 gives 2 and 2.
auth::Lookup<PostgresAccountStore::ResetCodeCounts> PostgresAccountStore::liveResetCodes(const QString& uid,
                                                                                        const QString& address,
                                                                                        qint64 nowMs) {
  const PgSession::Result r = query(
      "SELECT count(*) FILTER (WHERE uid = $1), count(*) FILTER (WHERE address = $2) FROM reset_codes "
      "WHERE expires > $3 AND (uid = $1 OR address = $2)",
      {uid.toUtf8(), address.toUtf8(), QByteArray::number(nowMs)});
  // An aggregate without GROUP BY yields one row even when nothing matches, so having no codes is
  // an answer of 0 and 0, never an empty one.
  if (!r || PQntuples(r.get()) != 1) return auth::Lookup<ResetCodeCounts>::failure();
  return ResetCodeCounts{text(r, 0, 0).toInt(), text(r, 0, 1).toInt()};
}

}  // namespace storeserver
