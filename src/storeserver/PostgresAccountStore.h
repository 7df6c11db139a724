#pragma once

#include "PgSession.h"

#include "platform/auth/AccountStore.h"

#include <QString>

namespace storeserver {

// The accounts of a networked store, kept in its PostgreSQL database beside the nodes (tables of
// accounts.sql), so every gateway of the database answers for the same accounts and one account
// signs in from any computer. Hashes and codes are stored as text; every value is a bound
// parameter. The token-signing key pair is never in the database (whoever reads it could sign
// tokens for anyone): every gateway is given the same pair by its configuration. One session of
// its own, used from one thread (the gateway's main thread).
class PostgresAccountStore final : public auth::AccountStore {
 public:
  PostgresAccountStore(QString conninfo, auth::SigningKeyPair keys);

  // Connects and creates the tables when missing. False, with `error`, when that fails or the
  // key pair given is not a whole one.
  bool open(QString* error = nullptr);
  // Once opened it stays open: a lost connection to the server is made again by the next call
  // (the one that found it lost fails).
  bool isOpen() const override { return opened_; }
  const auth::SigningKeyPair& signingKeys() const override { return keys_; }

  std::optional<Account> accountByEmail(const QString& email) override;
  std::optional<Account> accountByUid(const QString& uid) override;
  InsertResult insertAccount(const Account& account) override;
  bool setAttempts(const QString& uid, int failedAttempts, qint64 lockedUntilMs) override;
  bool addSession(const QByteArray& secretHash, const QString& uid, qint64 nowMs) override;
  std::optional<QString> sessionUid(const QByteArray& secretHash) override;
  bool removeSession(const QByteArray& secretHash) override;
  bool removeSessionsOf(const QString& uid) override;
  bool addResetCode(const QByteArray& codeHash, const QString& uid, qint64 expiresMs) override;

 private:
  std::optional<Account> accountWhere(const char* sql, const QByteArray& value);
  bool connected();

  QString conninfo_;
  PgSession session_;
  auth::SigningKeyPair keys_;
  bool opened_ = false;
};

}  // namespace storeserver
