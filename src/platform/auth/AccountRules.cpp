/*
 * Applies the account rules on top of the store: new accounts, password sign-in, sessions, ID
 * tokens, reset codes and the owner-only files. A sign-in takes two calls: beginPasswordSignIn
 * checks the lock and hands out the stored hash, the comparison happens elsewhere, and
 * finishPasswordSignIn takes its result and updates the count of failures. Store lookups have
 * three outcomes, found, absent and failed, and a failure is kept apart from an absent record.
 * Session secrets and reset codes are given to the store as SHA-256 hashes, not in plain form.
 */
#include "AccountRules.h"

#include "AuthCrypto.h"
#include "platform/system/PrivateFiles.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcAuth)

namespace auth {

bool isValidEmail(const QString& e) {
  if (e.size() < 3 || e.size() > 320) return false;
  const qsizetype at = e.indexOf(QLatin1Char('@'));
  if (at <= 0 || at != e.lastIndexOf(QLatin1Char('@')) || at > 64) return false;
  const QString domain = e.mid(at + 1);
  if (domain.isEmpty() || !domain.contains(QLatin1Char('.')) || domain.startsWith(QLatin1Char('.')) ||
      domain.endsWith(QLatin1Char('.')) || domain.contains(QStringLiteral(".."))) {
    return false;
  }
  for (const QChar c : e) {
    if (c.isSpace() || c.category() == QChar::Other_Control || QStringLiteral("<>()[]\\,;:\"").contains(c)) return false;
  }
  return true;
}

bool isAcceptablePassword(const QString& password) {
  // Counted in code points: a character outside the 16-bit range is two QChars but counts once.
  const qsizetype length = password.toUcs4().size();
  return length >= 8 && length <= kMaxPasswordLength;
}

AuthUserPtr userOf(const AccountStore::Account& account) {
  return std::make_shared<AuthUser>(account.uid, account.email, QStringList{account.provider});
}

// Answers 0 when the account may be created. That can be outdated by the time of the insert, which
// is why insertNewAccount handles a taken address again.
int checkNewAccount(AccountStore& store, const QString& normalizedEmail, const QString& password) {
  if (!store.isOpen()) return kInternalError;
  if (!isValidEmail(normalizedEmail)) return kInvalidEmail;
  if (!isAcceptablePassword(password)) return kWeakPassword;
  const Lookup<AccountStore::Account> existing = store.accountByEmail(normalizedEmail);
  if (existing.failed()) return kInternalError;
  if (existing) return kEmailInUse;
  return 0;
}

AccountAnswer insertNewAccount(AccountStore& store, const QString& normalizedEmail, const QByteArray& passwordHash,
                               qint64 nowMs) {
  AccountStore::Account account;
  account.email = normalizedEmail;
  account.passwordHash = passwordHash;
  account.createdMs = nowMs;
  // Draws again while the uid is taken. A failed lookup ends the loop, since it does not tell
  // whether the uid is free.
  for (;;) {
    account.uid = crypto::randomAlphanumeric(kUidLength);
    const Lookup<AccountStore::Account> taken = store.accountByUid(account.uid);
    if (taken.failed()) return {std::nullopt, kInternalError};
    if (!taken) break;
  }
  switch (store.insertAccount(account)) {
    case AccountStore::InsertResult::Inserted:
      qCInfo(lcAuth).noquote() << "account created:" << account.uid;
      return {account, 0};
    case AccountStore::InsertResult::EmailInUse:
      return {std::nullopt, kEmailInUse};
    case AccountStore::InsertResult::Failed:
      break;
  }
  return {std::nullopt, kInternalError};
}

namespace {

// The attempts counted for the account from `address` (none counted: zero), or a failure.
Lookup<AccountStore::SignInAttempts> attemptsFrom(AccountStore& store, const QString& uid, const QString& address) {
  const Lookup<AccountStore::SignInAttempts> attempts = store.signInAttempts(uid, address);
  // No record becomes a zero count below, so an empty result from this function means failure and
  // nothing else.
  if (attempts.failed() || attempts) return attempts;
  return AccountStore::SignInAttempts{};
}

}  // namespace

// Fills uid and passwordHash when the sign-in may go on; otherwise code says why not. Nothing is
// written here, so finishPasswordSignIn must follow for a wrong password to count. Attempts are
// kept per account and address, so a lock met from one address does not stop another.
PasswordCheck beginPasswordSignIn(AccountStore& store, const QString& normalizedEmail, const QString& password,
                                  const QString& address, qint64 nowMs) {
  PasswordCheck check;
  if (!store.isOpen()) {
    check.code = kInternalError;
    return check;
  }
  if (!isValidEmail(normalizedEmail)) {
    check.code = kInvalidEmail;
    return check;
  }
  const Lookup<AccountStore::Account> account = store.accountByEmail(normalizedEmail);
  if (!account) {
    check.code = account.failed() ? kInternalError : kNoSuchAccount;
    return check;
  }
  const Lookup<AccountStore::SignInAttempts> attempts = attemptsFrom(store, account->uid, address);
  if (!attempts) {
    check.code = kInternalError;
  } else if (attempts->lockedUntilMs > nowMs) {
    check.code = kTooManyAttempts;
  } else {
    check.uid = account->uid;
    check.passwordHash = account->passwordHash;
    // No password that long was ever accepted: it counts as wrong without being hashed.
    check.compare = password.toUcs4().size() <= kMaxPasswordLength;
  }
  return check;
}

AccountAnswer finishPasswordSignIn(AccountStore& store, const QString& uid, const QString& address,
                                   bool passwordMatches, qint64 nowMs) {
  const Lookup<AccountStore::Account> account = store.accountByUid(uid);
  if (!account) return {std::nullopt, account.failed() ? kInternalError : kNoSuchAccount};
  const Lookup<AccountStore::SignInAttempts> attempts = attemptsFrom(store, uid, address);
  if (!attempts) return {std::nullopt, kInternalError};
  // Another attempt may have locked the account while this one was being checked.
  if (attempts->lockedUntilMs > nowMs) return {std::nullopt, kTooManyAttempts};
  if (!passwordMatches) {
    // The failure that reaches kMaxFailedAttempts is still answered with kWrongPassword; the lock
    // is met by the next attempt. The count goes back to 0 with it, so a full run of failures is
    // allowed again once the lock has passed.
    const int failures = attempts->failed + 1;
    AccountStore::SignInAttempts next{failures, 0};
    if (failures >= kMaxFailedAttempts) {
      qCWarning(lcAuth).noquote() << "password sign-in locked for 15 minutes from one address:" << uid;
      next = {0, nowMs + kLockoutMs};
    }
    // A count that cannot be stored ends in kInternalError, so no verdict on a wrong password is
    // given without being counted.
    if (!store.setSignInAttempts(uid, address, next)) return {std::nullopt, kInternalError};
    return {std::nullopt, kWrongPassword};
  }
  // An expired lock leaves failed at 0 with lockedUntilMs still set, so both are tested; a record
  // with nothing to clear costs no write.
  if ((attempts->failed != 0 || attempts->lockedUntilMs != 0) && !store.setSignInAttempts(uid, address, {})) {
    return {std::nullopt, kInternalError};
  }
  return {*account, 0};
}

// The caller gets the plain secret; the store keeps its hash, from which the secret cannot be read
// back, so a lost one cannot be handed out again.
std::optional<QByteArray> openSession(AccountStore& store, const QString& uid, qint64 nowMs) {
  QByteArray secret = crypto::randomBytes(kSessionSecretBytes);
  if (!store.addSession(crypto::sha256(secret), uid, nowMs)) return std::nullopt;
  return secret;
}

Lookup<AccountStore::Account> sessionAccount(AccountStore& store, const QByteArray& secret, const QString& uid) {
  if (secret.size() != kSessionSecretBytes || !isUidForm(uid)) return std::nullopt;
  const Lookup<QString> owner = store.sessionUid(crypto::sha256(secret));
  if (owner.failed()) return Lookup<AccountStore::Account>::failure();
  if (!owner || *owner != uid) return std::nullopt;
  return store.accountByUid(uid);
}

IssuedToken issueIdToken(const SigningKeyPair& keys, const QString& audience, const AuthUser& user, qint64 nowMs) {
  IdTokenClaims claims;
  claims.issuer = QString::fromLatin1(kIdTokenIssuer);
  claims.audience = audience;
  claims.subject = user.uid();
  // Whole seconds: 1700000000999 ms becomes 1700000000. The expiry returned in milliseconds is
  // computed from the claim, so that both name the same instant.
  claims.issuedAt = nowMs / 1000;
  claims.expiresAt = claims.issuedAt + kIdTokenLifetimeSeconds;
  claims.email = user.email();
  claims.provider = user.providerIds().value(0);
  return {signIdToken(claims, keys.secretKey), claims.expiresAt * 1000};
}

// Leaves a message with a new code in the outbox folder and answers 0. At a limit it also answers
// 0, so that case shows only in the log: with perAccount at 3, three live codes stop a fourth.
int leavePasswordResetMessage(AccountStore& store, const QString& normalizedEmail, const QString& address,
                              const QString& outboxFolder, qint64 nowMs, const ResetLimits& limits) {
  if (!store.isOpen()) return kInternalError;
  if (!isValidEmail(normalizedEmail)) return kInvalidEmail;
  const Lookup<AccountStore::Account> account = store.accountByEmail(normalizedEmail);
  if (!account) return account.failed() ? kInternalError : kNoSuchAccount;
  const Lookup<AccountStore::ResetCodeCounts> live = store.liveResetCodes(account->uid, address, nowMs);
  if (!live) return kInternalError;
  if (live->ofAccount >= limits.perAccount || live->fromAddress >= limits.perAddress) {
    qCWarning(lcAuth).noquote() << "a password reset was not sent: too many codes are still valid for" << account->uid
                                << (live->ofAccount >= limits.perAccount ? "(the account's limit)"
                                                                         : "(the limit of the address it came from)");
    return 0;
  }
  const QString code = crypto::randomAlphanumeric(12);
  // Stored before the message is written, so that no message carries a code the store does not
  // know.
  if (!store.addResetCode(crypto::sha256(code.toLatin1()), account->uid, address, nowMs,
                          nowMs + kResetCodeLifetimeMs)) {
    return kInternalError;
  }
  const QString message = QStringLiteral(
                              "To: %1\nSubject: Your Nivora password reset code\n\n"
                              "Your password reset code is %2\n"
                              "It can be used once, until %3.\n")
                              .arg(account->email, code,
                                   QDateTime::fromMSecsSinceEpoch(nowMs + kResetCodeLifetimeMs, Qt::UTC)
                                       .toString(Qt::ISODate));
  // The time has a resolution of one second; the random ending keeps two messages of the same
  // second apart.
  const QString file = outboxFolder + QStringLiteral("/password-reset-%1-%2.txt")
                                          .arg(QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC)
                                                   .toString(QStringLiteral("yyyyMMdd-HHmmss")),
                                               crypto::randomAlphanumeric(6));
  if (!makeOwnerOnlyFolder(outboxFolder) || !writeOwnerOnlyFile(file, message.toUtf8())) {
    qCWarning(lcAuth) << "the password reset message could not be written to the outbox";
    return kInternalError;
  }
  qCInfo(lcAuth).noquote() << "password reset message left in the outbox for" << account->uid;
  return 0;
}

bool makeOwnerOnlyFolder(const QString& folder) {
  // A folder that already exists is closed as well: the secrets written into it must not be listed.
  return PrivateFiles::makeFolder(folder) &&
         ::chmod(QFile::encodeName(folder).constData(), PrivateFiles::kFolderMode) == 0;
}

bool writeOwnerOnlyFile(const QString& path, const QByteArray& bytes) {
  return PrivateFiles::writeFile(path, bytes).isEmpty();
}

std::optional<QByteArray> readOwnerOnlyFile(const QString& path, qint64 maxBytes, QString* why) {
  const QByteArray name = QFile::encodeName(path);
  // O_NOFOLLOW refuses a symbolic link as the last part of the path, and the checks below use the
  // open descriptor, so the file examined is the file read.
  const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *why = QStringLiteral("not readable");
    return std::nullopt;
  }
  struct stat info {};
  QByteArray bytes;
  bool ok = ::fstat(fd, &info) == 0;
  // The permission bits must be exactly 0600: 0640 is refused, and so is 0400.
  if (ok && (!S_ISREG(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 0777) != 0600)) {
    *why = QStringLiteral("not a private file");
    ok = false;
  } else if (ok && info.st_size > maxBytes) {
    *why = QStringLiteral("too large");
    ok = false;
  }
  if (ok) {
    // The size was checked above, so maxBytes bounds this allocation. A read that returns fewer
    // bytes counts as a failure, while an empty file gives an empty array.
    bytes.resize(static_cast<qsizetype>(info.st_size));
    ok = ::read(fd, bytes.data(), static_cast<size_t>(bytes.size())) == static_cast<ssize_t>(bytes.size());
    if (!ok) *why = QStringLiteral("not readable");
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return bytes;
}

std::optional<QJsonObject> KeptSessionFile::read(QString* why) const {
  const std::optional<QByteArray> bytes = readOwnerOnlyFile(path(), kMaxBytes, why);
  if (!bytes) return std::nullopt;
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &parseError);
  if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
    *why = QStringLiteral("not a session");
    return std::nullopt;
  }
  return doc.object();
}

bool KeptSessionFile::write(const QJsonObject& object) const {
  if (!makeOwnerOnlyFolder(folder_) || !writeOwnerOnlyFile(path(), QJsonDocument(object).toJson(QJsonDocument::Compact))) {
    qCWarning(lcAuth) << "the session could not be kept on disk";
    return false;
  }
  return true;
}

bool KeptSessionFile::remove() const {
  // A file that is already gone counts as removed.
  return ::unlink(QFile::encodeName(path()).constData()) == 0 || errno == ENOENT;
}

}  // namespace auth
