#pragma once

#include "AccountStore.h"
#include "AuthClient.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// The rules of password accounts, the same wherever the accounts are kept: the checks of a new
// account, counting wrong passwords and the lock after ten, sessions known by the hash of their
// secret, the ID tokens issued for them and the password-reset message. Each step is synchronous
// and quick; hashing and comparing passwords (slow on purpose) is left to the caller, which runs
// it off its main thread between the steps. A store that cannot be read or written makes a step
// fail with kInternalError, never answer as if a row were missing.
//
// Wrong passwords and reset requests are counted per address: on a server, the key it makes of
// the client's network address; on this computer always kLocalAddress. Ten wrong passwords lock
// password sign-in of the account from that address only, so a stranger's guesses lock the
// stranger out and never the owner.
namespace auth {

inline constexpr int kMaxFailedAttempts = 10;
inline constexpr qint64 kLockoutMs = 15 * 60 * 1000;
inline constexpr qint64 kResetCodeLifetimeMs = 60 * 60 * 1000;
// The address of every attempt on this computer's own accounts.
inline constexpr char kLocalAddress[] = "local";

// How many reset codes may be valid at once (each lasts kResetCodeLifetimeMs): per account, and
// asked for from one address. A request over either limit leaves no message and no code, and is
// answered as one that was sent, so the answer tells nobody which limit it met.
struct ResetLimits {
  int perAccount = 5;
  int perAddress = 20;
};
inline constexpr int kSessionSecretBytes = 32;
inline constexpr int kMaxPasswordLength = 256;

// The checks every account creation and sign-in make on the normalised address.
bool isValidEmail(const QString& normalized);
// 8 to 256 characters (code points).
bool isAcceptablePassword(const QString& password);

AuthUserPtr userOf(const AccountStore::Account& account);

// An account, or the error code that stands instead.
struct AccountAnswer {
  std::optional<AccountStore::Account> account;
  int code = 0;
};

// Before a new account's password is hashed: 0, or why the account cannot be made.
int checkNewAccount(AccountStore& store, const QString& normalizedEmail, const QString& password);
// Stores the account under a fresh uid with the password's hash.
AccountAnswer insertNewAccount(AccountStore& store, const QString& normalizedEmail, const QByteArray& passwordHash,
                               qint64 nowMs);

// Before a password from `address` is compared: whose hash to compare it with, or why no
// comparison is made (an account locked for that address has no password even looked at).
// `compare` false: count a failure at once.
struct PasswordCheck {
  int code = 0;
  QString uid;
  QByteArray passwordHash;
  bool compare = true;
};
PasswordCheck beginPasswordSignIn(AccountStore& store, const QString& normalizedEmail, const QString& password,
                                  const QString& address, qint64 nowMs);
// After the comparison: a failure counts for the account and `address` (the tenth locks password
// sign-in from that address for 15 minutes), a success clears that count and gives the account. A
// failure that cannot be counted is answered with kInternalError, not with kWrongPassword: no
// guess goes uncounted.
AccountAnswer finishPasswordSignIn(AccountStore& store, const QString& uid, const QString& address,
                                   bool passwordMatches, qint64 nowMs);

// A new session of the account: its secret, of which the store keeps only the hash.
std::optional<QByteArray> openSession(AccountStore& store, const QString& uid, qint64 nowMs);
// The account whose session `secret` is, while the session and the account last; a failure when
// the store could not tell.
Lookup<AccountStore::Account> sessionAccount(AccountStore& store, const QByteArray& secret, const QString& uid);

struct IssuedToken {
  QByteArray token;
  qint64 expiresAtMs = 0;
};
// An ID token of the user, valid for an hour from `nowMs`.
IssuedToken issueIdToken(const SigningKeyPair& keys, const QString& audience, const AuthUser& user, qint64 nowMs);

// Makes a single-use reset code for the account of `normalizedEmail`, asked for from `address`,
// and leaves the message that carries it in `outboxFolder` (no mail leaves the machine), readable
// by its owner only. 0, or the error code; 0 too when `limits` leave the request unanswered.
int leavePasswordResetMessage(AccountStore& store, const QString& normalizedEmail, const QString& address,
                              const QString& outboxFolder, qint64 nowMs, const ResetLimits& limits = {});

// Files only their owner may read: the folder is made 0700, the file is written 0600 under a
// temporary name and renamed, so a reader sees the old file or the new one, never a part.
bool makeOwnerOnlyFolder(const QString& folder);
bool writeOwnerOnlyFile(const QString& path, const QByteArray& bytes);
// The bytes of a regular file of this user that nobody else may read or write and that holds at
// most `maxBytes` (links are not followed); nothing otherwise, with `why`.
std::optional<QByteArray> readOwnerOnlyFile(const QString& path, qint64 maxBytes, QString* why);

// The session an authentication client keeps between runs: one owner-only JSON file in its folder.
class KeptSessionFile {
 public:
  static constexpr qint64 kMaxBytes = 4096;

  explicit KeptSessionFile(QString folder) : folder_(std::move(folder)) {}
  QString path() const { return folder_ + QStringLiteral("/session.json"); }
  // The file's object; nothing, with `why`, when it is missing, unsafe, too large or not JSON.
  std::optional<QJsonObject> read(QString* why) const;
  // False (and logged) when the session cannot be kept on disk.
  bool write(const QJsonObject& object) const;
  // True when no kept session is left.
  bool remove() const;

 private:
  QString folder_;
};

}  // namespace auth
