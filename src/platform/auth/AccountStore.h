#pragma once

#include "IdToken.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>

namespace auth {

// What a read of an account store gives: the row, nothing (no such row), or a failure (the store
// could not be asked: its file or its database server is out of reach). A failure is never taken
// for "no such row": an account that cannot be read is not an address free to take, and a
// session that cannot be read is not a session that ended.
template <class T>
class Lookup {
 public:
  Lookup() = default;
  Lookup(std::nullopt_t) {}
  Lookup(T value) : value_(std::move(value)) {}
  static Lookup failure() {
    Lookup lookup;
    lookup.failed_ = true;
    return lookup;
  }

  bool failed() const { return failed_; }
  bool has_value() const { return value_.has_value(); }
  explicit operator bool() const { return value_.has_value(); }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return &*value_; }
  const std::optional<T>& optional() const { return value_; }

 private:
  std::optional<T> value_;
  bool failed_ = false;
};

// Where password accounts are kept: on this computer (LocalAccountStore, SQLite) or beside the
// nodes of a networked store (its PostgreSQL database). Whatever keeps them holds the password
// hashes (Argon2id), only the SHA-256 of each session secret and reset code, the failed-attempt
// counts and the token-signing key pair, and passes every value as a bound parameter. The rules
// that use these rows (AccountRules) are the same for every store. Every write answers false, and
// every read a failure, when the store could not carry it out.
class AccountStore {
 public:
  struct Account {
    QString uid;
    QString email;
    QByteArray passwordHash;
    QString provider = QStringLiteral("password");
    qint64 createdMs = 0;
  };

  // The wrong passwords given for one account from one address (the client's network address, or
  // "local" on this computer) since its last success, and the end of the lock they earned (0: none).
  struct SignInAttempts {
    int failed = 0;
    qint64 lockedUntilMs = 0;
  };

  // The reset codes still valid (not expired) of one account, and those asked for from one address.
  struct ResetCodeCounts {
    int ofAccount = 0;
    int fromAddress = 0;
  };

  enum class InsertResult { Inserted, EmailInUse, Failed };

  virtual ~AccountStore() = default;

  virtual bool isOpen() const = 0;
  virtual const SigningKeyPair& signingKeys() const = 0;

  virtual Lookup<Account> accountByEmail(const QString& email) = 0;
  virtual Lookup<Account> accountByUid(const QString& uid) = 0;
  virtual InsertResult insertAccount(const Account& account) = 0;

  // Nothing (not a failure) when that address has no wrong password counted for the account.
  virtual Lookup<SignInAttempts> signInAttempts(const QString& uid, const QString& address) = 0;
  // Sets the count and the end of the lock; both 0 forgets the address for the account.
  virtual bool setSignInAttempts(const QString& uid, const QString& address, const SignInAttempts& attempts) = 0;

  // Sessions are known by the SHA-256 of their secret.
  virtual bool addSession(const QByteArray& secretHash, const QString& uid, qint64 nowMs) = 0;
  virtual Lookup<QString> sessionUid(const QByteArray& secretHash) = 0;
  // True once no session of that hash is left (also when there was none).
  virtual bool removeSession(const QByteArray& secretHash) = 0;
  // Ends every session of an account (its refresh tokens are revoked).
  virtual bool removeSessionsOf(const QString& uid) = 0;

  // A reset code of the account, asked for from `address`; the account's codes expired by `nowMs`
  // are forgotten.
  virtual bool addResetCode(const QByteArray& codeHash, const QString& uid, const QString& address, qint64 nowMs,
                            qint64 expiresMs) = 0;
  virtual Lookup<ResetCodeCounts> liveResetCodes(const QString& uid, const QString& address, qint64 nowMs) = 0;
};

}  // namespace auth
