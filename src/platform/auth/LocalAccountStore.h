#pragma once

#include "AccountStore.h"

#include <QByteArray>
#include <QString>
#include <optional>

struct sqlite3;

namespace auth {

// The accounts of this computer: one SQLite file, <data>/Auth/accounts.sqlite, in a folder only
// the user may enter (0700), the file itself 0600. It holds the accounts with their password
// hashes, the failed-attempt counts, the sessions (only the SHA-256 of each session secret), the
// password-reset codes (hashed) and the token-signing key pair. Every value travels as a bound
// parameter. Main thread only.
class LocalAccountStore final : public AccountStore {
 public:
  explicit LocalAccountStore(QString folder);
  ~LocalAccountStore() override;
  LocalAccountStore(const LocalAccountStore&) = delete;
  LocalAccountStore& operator=(const LocalAccountStore&) = delete;

  // Opens (creating when needed) the folder, the file, its tables and the signing key pair, and
  // writes the public key file. False when any of it fails.
  bool open();
  bool isOpen() const override { return db_ != nullptr; }

  QString folder() const { return folder_; }
  QString publicKeyPath() const;
  static QString publicKeyFileName() { return QStringLiteral("token-public.key"); }
  const SigningKeyPair& signingKeys() const override { return keys_; }

  Lookup<Account> accountByEmail(const QString& email) override;
  Lookup<Account> accountByUid(const QString& uid) override;
  InsertResult insertAccount(const Account& account) override;
  Lookup<SignInAttempts> signInAttempts(const QString& uid, const QString& address) override;
  bool setSignInAttempts(const QString& uid, const QString& address, const SignInAttempts& attempts) override;

  // Sessions are known by the SHA-256 of their secret.
  bool addSession(const QByteArray& secretHash, const QString& uid, qint64 nowMs) override;
  Lookup<QString> sessionUid(const QByteArray& secretHash) override;
  bool removeSession(const QByteArray& secretHash) override;
  // Ends every session of an account (its refresh tokens are revoked).
  bool removeSessionsOf(const QString& uid) override;

  bool addResetCode(const QByteArray& codeHash, const QString& uid, const QString& address, qint64 nowMs,
                    qint64 expiresMs) override;
  Lookup<ResetCodeCounts> liveResetCodes(const QString& uid, const QString& address, qint64 nowMs) override;

  // The local identity provider's keys for one provider id, made once and kept: its token-signing
  // pair and the key its account subjects are derived with.
  struct ProviderKeys {
    SigningKeyPair signing;
    QByteArray subjectKey;
  };
  std::optional<ProviderKeys> providerKeys(const QString& provider);
  // Provider accounts are found by (provider, subject), never by address.
  std::optional<QString> uidForProviderSubject(const QString& provider, const QString& subject);
  // The account (its `provider` the provider id, no password hash, the address possibly empty)
  // and its link, in one transaction.
  InsertResult insertProviderAccount(const Account& account, const QString& subject);

 private:
  bool exec(const char* sql);
  bool addResetCodeAddresses();
  bool loadOrCreateKeys();

  QString folder_;
  sqlite3* db_ = nullptr;
  SigningKeyPair keys_;
};

}  // namespace auth
