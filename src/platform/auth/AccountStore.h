#pragma once

#include "IdToken.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace auth {

// Where password accounts are kept: on this computer (LocalAccountStore, SQLite) or beside the
// nodes of a networked store (its PostgreSQL database). Whatever keeps them holds the password
// hashes (Argon2id), only the SHA-256 of each session secret and reset code, the failed-attempt
// counts and the token-signing key pair, and passes every value as a bound parameter. The rules
// that use these rows (AccountRules) are the same for every store.
class AccountStore {
 public:
  struct Account {
    QString uid;
    QString email;
    QByteArray passwordHash;
    QString provider = QStringLiteral("password");
    qint64 createdMs = 0;
    int failedAttempts = 0;
    qint64 lockedUntilMs = 0;
  };

  enum class InsertResult { Inserted, EmailInUse, Failed };

  virtual ~AccountStore() = default;

  virtual bool isOpen() const = 0;
  virtual const SigningKeyPair& signingKeys() const = 0;

  virtual std::optional<Account> accountByEmail(const QString& email) = 0;
  virtual std::optional<Account> accountByUid(const QString& uid) = 0;
  virtual InsertResult insertAccount(const Account& account) = 0;
  // Sets the failed-attempt count and the end of the lock (0: none).
  virtual bool setAttempts(const QString& uid, int failedAttempts, qint64 lockedUntilMs) = 0;

  // Sessions are known by the SHA-256 of their secret.
  virtual bool addSession(const QByteArray& secretHash, const QString& uid, qint64 nowMs) = 0;
  virtual std::optional<QString> sessionUid(const QByteArray& secretHash) = 0;
  virtual bool removeSession(const QByteArray& secretHash) = 0;
  // Ends every session of an account (its refresh tokens are revoked).
  virtual bool removeSessionsOf(const QString& uid) = 0;

  virtual bool addResetCode(const QByteArray& codeHash, const QString& uid, qint64 expiresMs) = 0;
};

}  // namespace auth
