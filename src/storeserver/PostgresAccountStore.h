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
  // (the one that found it lost fails). A call that fails, or finds the server out of reach,
  // answers false or a failure, never "not found".
  bool isOpen() const override { return opened_; }
  const auth::SigningKeyPair& signingKeys() const override { return keys_; }

  auth::Lookup<Account> accountByEmail(const QString& email) override;
  auth::Lookup<Account> accountByUid(const QString& uid) override;
  InsertResult insertAccount(const Account& account) override;
  auth::Lookup<SignInAttempts> signInAttempts(const QString& uid, const QString& address) override;
  bool setSignInAttempts(const QString& uid, const QString& address, const SignInAttempts& attempts) override;
  bool addSession(const QByteArray& secretHash, const QString& uid, qint64 nowMs) override;
  auth::Lookup<QString> sessionUid(const QByteArray& secretHash) override;
  bool removeSession(const QByteArray& secretHash) override;
  bool removeSessionsOf(const QString& uid) override;
  bool addResetCode(const QByteArray& codeHash, const QString& uid, const QString& address, qint64 nowMs,
                    qint64 expiresMs) override;
  auth::Lookup<ResetCodeCounts> liveResetCodes(const QString& uid, const QString& address, qint64 nowMs) override;

 private:
  auth::Lookup<Account> accountWhere(const char* sql, const QByteArray& value);
  bool connected();
  // One statement on the session, connecting again first when it was lost; null when either fails.
  PgSession::Result query(const char* sql, const std::vector<QByteArray>& params);
  bool run(const char* sql, const std::vector<QByteArray>& params);

  QString conninfo_;
  PgSession session_;
  auth::SigningKeyPair keys_;
  bool opened_ = false;
};

}  // namespace storeserver
