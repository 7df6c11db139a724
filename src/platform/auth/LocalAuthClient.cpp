#include "LocalAuthClient.h"

#include "AuthCrypto.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcAuth, "nivora.auth")

namespace auth {

namespace {

constexpr int kSecretBytes = 32;
constexpr int kMaxPasswordLength = 256;

// Writes `bytes` to `path` so that a reader sees the old file or the new one, never a part, and
// the new one is never readable by anyone but the user.
bool writePrivateFileAtomically(const QString& path, const QByteArray& bytes) {
  const QByteArray target = QFile::encodeName(path);
  const QByteArray temp = target + ".tmp-" + crypto::randomAlphanumeric(8).toLatin1();
  const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0;
  qint64 written = 0;
  while (ok && written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
    if (n <= 0) ok = false;
    else written += n;
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temp.constData(), target.constData()) == 0;
  if (!ok) ::unlink(temp.constData());
  return ok;
}

bool makePrivateFolder(const QString& folder) {
  return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), 0700) == 0;
}

// Runs `work` on a worker thread and `done` with its result on the main thread, unless `owner`
// has gone by then.
template <typename Result>
void offMainThread(QObject* owner, std::function<Result()> work, std::function<void(Result)> done) {
  QPointer<QObject> guard(owner);
  QThreadPool::globalInstance()->start([guard, work = std::move(work), done = std::move(done)]() mutable {
    Result result = work();
    MainQueue::post([guard, done = std::move(done), result = std::move(result)]() mutable {
      if (guard) done(std::move(result));
    });
  });
}

}  // namespace

QString normalizedEmail(const QString& email) { return email.trimmed().toLower(); }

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
  const qsizetype length = password.toUcs4().size();
  return length >= 8 && length <= kMaxPasswordLength;
}

LocalAuthClient::LocalAuthClient(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), store_(options_.folder) {
  if (!options_.clock) options_.clock = systemClockMs;
}

LocalAuthClient::~LocalAuthClient() { refreshTimer_.cancel(); }

qint64 LocalAuthClient::now() const { return options_.clock(); }

QString LocalAuthClient::sessionFilePath() const { return options_.folder + QStringLiteral("/session.json"); }

bool LocalAuthClient::start() {
  if (started_) return store_.isOpen();
  started_ = true;
  if (!crypto::initialize() || !store_.open()) {
    qCWarning(lcAuth) << "the account store could not be opened; signing in is not possible";
    return false;
  }
  if (!QFileInfo::exists(sessionFilePath())) return true;
  QString why;
  std::optional<Session> restored = readSessionFile(&why);
  if (!restored) {
    qCWarning(lcAuth).noquote() << "the kept session was refused:" << why;
    deleteSessionFile();
    return true;
  }
  remember_ = true;
  session_ = std::move(restored);
  issueToken();
  return true;
}

std::optional<LocalAuthClient::Session> LocalAuthClient::readSessionFile(QString* why) {
  const QByteArray name = QFile::encodeName(sessionFilePath());
  const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *why = QStringLiteral("not readable");
    return std::nullopt;
  }
  struct stat info {};
  QByteArray bytes;
  bool ok = ::fstat(fd, &info) == 0;
  if (ok && (!S_ISREG(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 0777) != 0600)) {
    *why = QStringLiteral("not a private file");
    ok = false;
  } else if (ok && info.st_size > kSessionFileMaxBytes) {
    *why = QStringLiteral("too large");
    ok = false;
  }
  if (ok) {
    bytes.resize(static_cast<qsizetype>(info.st_size));
    ok = ::read(fd, bytes.data(), static_cast<size_t>(bytes.size())) == static_cast<ssize_t>(bytes.size());
    if (!ok) *why = QStringLiteral("not readable");
  }
  ::close(fd);
  if (!ok) return std::nullopt;

  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
  if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
    *why = QStringLiteral("not a session");
    return std::nullopt;
  }
  const QString uid = doc.object().value(QStringLiteral("uid")).toString();
  const auto secret = crypto::base64UrlDecode(doc.object().value(QStringLiteral("secret")).toString().toLatin1());
  if (!isUidForm(uid) || !secret || secret->size() != kSecretBytes) {
    *why = QStringLiteral("not a session");
    return std::nullopt;
  }
  const std::optional<QString> owner = store_.sessionUid(crypto::sha256(*secret));
  if (!owner || *owner != uid) {
    *why = QStringLiteral("unknown or revoked");
    return std::nullopt;
  }
  const auto account = store_.accountByUid(uid);
  if (!account) {
    *why = QStringLiteral("no such account");
    return std::nullopt;
  }
  Session session;
  session.user = std::make_shared<AuthUser>(account->uid, account->email, QStringList{account->provider});
  session.secret = *secret;
  return session;
}

bool LocalAuthClient::writeSessionFile() {
  if (!session_) return true;
  const QJsonObject object{{QStringLiteral("uid"), session_->user->uid()},
                           {QStringLiteral("secret"), QString::fromLatin1(crypto::base64UrlEncode(session_->secret))}};
  if (!makePrivateFolder(options_.folder) ||
      !writePrivateFileAtomically(sessionFilePath(), QJsonDocument(object).toJson(QJsonDocument::Compact))) {
    qCWarning(lcAuth) << "the session could not be kept on disk";
    return false;
  }
  return true;
}

bool LocalAuthClient::deleteSessionFile() {
  const QByteArray name = QFile::encodeName(sessionFilePath());
  return ::unlink(name.constData()) == 0 || errno == ENOENT;
}

void LocalAuthClient::setPersistence(bool remember) {
  remember_ = remember;
  if (!session_) return;
  if (remember) writeSessionFile();
  else if (!deleteSessionFile()) qCWarning(lcAuth) << "the kept session could not be deleted";
}

AuthClient::ListenerHandle LocalAuthClient::addStateDidChangeListener(StateListener listener) {
  const ListenerHandle handle = nextHandle_++;
  listeners_.emplace(handle, std::move(listener));
  const AuthUserPtr user = currentUser();
  MainQueue::post(this, [this, handle, user] {
    auto it = listeners_.find(handle);
    if (it != listeners_.end()) it->second(user);
  });
  return handle;
}

void LocalAuthClient::removeStateDidChangeListener(ListenerHandle handle) { listeners_.erase(handle); }

void LocalAuthClient::notifyListeners() {
  // Each listener hears the user of this change, even when a later change follows in the same turn.
  const AuthUserPtr user = currentUser();
  MainQueue::post(this, [this, user] {
    std::vector<ListenerHandle> handles;
    for (const auto& [handle, listener] : listeners_) handles.push_back(handle);
    for (const ListenerHandle handle : handles) {
      auto it = listeners_.find(handle);
      if (it != listeners_.end()) {
        const StateListener listener = it->second;
        listener(user);
      }
    }
  });
}

void LocalAuthClient::answer(const UserCompletion& completion, const AuthUserPtr& user, int code) {
  const AuthError error = code ? AuthError::make(code) : AuthError();
  MainQueue::post(this, [completion, user, error] {
    if (completion) completion(user, error);
  });
}

void LocalAuthClient::createUser(const QString& email, const QString& password, UserCompletion completion) {
  const QString normalized = normalizedEmail(email);
  if (!store_.isOpen()) return answer(completion, nullptr, kInternalError);
  if (!isValidEmail(normalized)) return answer(completion, nullptr, kInvalidEmail);
  if (!isAcceptablePassword(password)) return answer(completion, nullptr, kWeakPassword);
  if (store_.accountByEmail(normalized)) return answer(completion, nullptr, kEmailInUse);
  const QByteArray utf8 = password.toUtf8();
  offMainThread<std::optional<QByteArray>>(
      this, [utf8] { return crypto::hashPassword(utf8); },
      [this, normalized, completion](std::optional<QByteArray> hash) { finishCreate(normalized, hash, completion); });
}

void LocalAuthClient::finishCreate(const QString& email, const std::optional<QByteArray>& hash,
                                   const UserCompletion& completion) {
  if (!hash) return answer(completion, nullptr, kInternalError);
  LocalAccountStore::Account account;
  account.email = email;
  account.passwordHash = *hash;
  account.createdMs = now();
  do {
    account.uid = crypto::randomAlphanumeric(kUidLength);
  } while (store_.accountByUid(account.uid));
  switch (store_.insertAccount(account)) {
    case LocalAccountStore::InsertResult::Inserted:
      qCInfo(lcAuth).noquote() << "account created:" << account.uid;
      return answer(completion, std::make_shared<AuthUser>(account.uid, account.email, QStringList{account.provider}),
                    0);
    case LocalAccountStore::InsertResult::EmailInUse:
      return answer(completion, nullptr, kEmailInUse);
    case LocalAccountStore::InsertResult::Failed:
      return answer(completion, nullptr, kInternalError);
  }
}

void LocalAuthClient::signIn(const QString& email, const QString& password, UserCompletion completion) {
  const QString normalized = normalizedEmail(email);
  if (!store_.isOpen()) return answer(completion, nullptr, kInternalError);
  if (!isValidEmail(normalized)) return answer(completion, nullptr, kInvalidEmail);
  const auto account = store_.accountByEmail(normalized);
  if (!account) return answer(completion, nullptr, kNoSuchAccount);
  // While locked, no password is even looked at.
  if (account->lockedUntilMs > now()) return answer(completion, nullptr, kTooManyAttempts);
  const QString uid = account->uid;
  if (password.toUcs4().size() > kMaxPasswordLength) {
    finishSignIn(uid, false, completion);
    return;
  }
  const QByteArray hash = account->passwordHash;
  const QByteArray utf8 = password.toUtf8();
  offMainThread<bool>(
      this, [hash, utf8] { return crypto::verifyPassword(hash, utf8); },
      [this, uid, completion](bool matches) { finishSignIn(uid, matches, completion); });
}

void LocalAuthClient::finishSignIn(const QString& uid, bool passwordMatches, const UserCompletion& completion) {
  const auto account = store_.accountByUid(uid);
  if (!account) return answer(completion, nullptr, kNoSuchAccount);
  const qint64 t = now();
  // Another attempt may have locked the account while this one was being checked.
  if (account->lockedUntilMs > t) return answer(completion, nullptr, kTooManyAttempts);
  if (!passwordMatches) {
    const int failures = account->failedAttempts + 1;
    if (failures >= kMaxFailedAttempts) {
      qCWarning(lcAuth).noquote() << "password sign-in locked for 15 minutes:" << uid;
      store_.setAttempts(uid, 0, t + kLockoutMs);
    } else {
      store_.setAttempts(uid, failures, 0);
    }
    return answer(completion, nullptr, kWrongPassword);
  }
  store_.setAttempts(uid, 0, 0);
  startSession(*account, completion);
}

void LocalAuthClient::startSession(const LocalAccountStore::Account& account, const UserCompletion& completion) {
  const QByteArray secret = crypto::randomBytes(kSecretBytes);
  if (!store_.addSession(crypto::sha256(secret), account.uid, now())) return answer(completion, nullptr, kInternalError);
  if (session_) endSession();
  beginSession(account, secret);
  const AuthUserPtr user = currentUser();
  // The token first, then the completion, then the listeners: each sees the database acting for
  // the user already.
  MainQueue::post(this, [completion, user] {
    if (completion) completion(user, AuthError());
  });
  notifyListeners();
}

void LocalAuthClient::signInWithCredential(const ProviderCredential& credential, UserCompletion completion) {
  if (!store_.isOpen()) return answer(completion, nullptr, kInternalError);
  const auto trust = std::find_if(trusts_.begin(), trusts_.end(),
                                  [&](const ProviderTrust& t) { return t.providerId == credential.providerId; });
  QString why = QStringLiteral("unknown provider");
  const std::optional<ProviderClaims> claims =
      trust == trusts_.end() ? std::nullopt : verifyProviderCredential(*trust, credential, now(), &why);
  if (!claims) {
    qCWarning(lcAuth).noquote() << "a provider token was refused:" << why;
    return answer(completion, nullptr, kInvalidCredential);
  }
  if (const auto uid = store_.uidForProviderSubject(credential.providerId, claims->subject)) {
    const auto account = store_.accountByUid(*uid);
    if (!account) return answer(completion, nullptr, kInternalError);
    return startSession(*account, completion);
  }
  if (!claims->email.isEmpty() && store_.accountByEmail(claims->email)) {
    qCWarning(lcAuth) << "a provider sign-in was refused: its address belongs to another account";
    return answer(completion, nullptr, kProviderEmailInUse);
  }
  LocalAccountStore::Account account;
  account.email = claims->email;
  account.provider = credential.providerId;
  account.createdMs = now();
  do {
    account.uid = crypto::randomAlphanumeric(kUidLength);
  } while (store_.accountByUid(account.uid));
  switch (store_.insertProviderAccount(account, claims->subject)) {
    case LocalAccountStore::InsertResult::Inserted:
      qCInfo(lcAuth).noquote() << "provider account created:" << account.uid;
      return startSession(account, completion);
    case LocalAccountStore::InsertResult::EmailInUse:
      return answer(completion, nullptr, kProviderEmailInUse);
    case LocalAccountStore::InsertResult::Failed:
      return answer(completion, nullptr, kInternalError);
  }
}

void LocalAuthClient::beginSession(const LocalAccountStore::Account& account, QByteArray secret) {
  session_ = Session{};
  session_->user = std::make_shared<AuthUser>(account.uid, account.email, QStringList{account.provider});
  session_->secret = std::move(secret);
  if (remember_) writeSessionFile();
  qCInfo(lcAuth).noquote() << "signed in:" << account.uid;
  issueToken();
}

void LocalAuthClient::issueToken() {
  if (!session_) return;
  IdTokenClaims claims;
  claims.issuer = QString::fromLatin1(kIdTokenIssuer);
  claims.audience = options_.audience;
  claims.subject = session_->user->uid();
  claims.issuedAt = now() / 1000;
  claims.expiresAt = claims.issuedAt + kIdTokenLifetimeSeconds;
  claims.email = session_->user->email();
  claims.provider = session_->user->providerIds().value(0);
  session_->token = signIdToken(claims, store_.signingKeys().secretKey);
  session_->expiresAtMs = claims.expiresAt * 1000;
  refreshTimer_.cancel();
  const qint64 wait = std::clamp<qint64>(session_->expiresAtMs - kRefreshBeforeExpiryMs - now(), 0, 24LL * 3600 * 1000);
  refreshTimer_ = MainQueue::after(static_cast<int>(wait), this, [this] { refreshIdTokenIfDue(); });
  if (tokenObserver_) tokenObserver_(session_->token);
}

void LocalAuthClient::refreshIdTokenIfDue() {
  if (!session_) return;
  if (now() < session_->expiresAtMs - kRefreshBeforeExpiryMs) {
    refreshTimer_.cancel();
    const qint64 wait = session_->expiresAtMs - kRefreshBeforeExpiryMs - now();
    refreshTimer_ = MainQueue::after(static_cast<int>(std::min<qint64>(wait, 24LL * 3600 * 1000)), this,
                                     [this] { refreshIdTokenIfDue(); });
    return;
  }
  const std::optional<QString> owner = store_.sessionUid(crypto::sha256(session_->secret));
  if (owner && *owner == session_->user->uid() && store_.accountByUid(*owner)) {
    issueToken();
    return;
  }
  qCWarning(lcAuth).noquote() << "the session was revoked; signing out:" << session_->user->uid();
  if (!deleteSessionFile()) qCWarning(lcAuth) << "the kept session could not be deleted";
  session_.reset();
  refreshTimer_.cancel();
  notifyListeners();
}

void LocalAuthClient::getIdToken(TokenCompletion completion) {
  refreshIdTokenIfDue();
  const QByteArray token = idToken();
  const AuthError error = token.isEmpty() ? AuthError::make(kSessionInvalid) : AuthError();
  MainQueue::post(this, [completion, token, error] {
    if (completion) completion(token, error);
  });
}

void LocalAuthClient::endSession() {
  if (!session_) return;
  store_.removeSession(crypto::sha256(session_->secret));
  session_.reset();
  refreshTimer_.cancel();
}

bool LocalAuthClient::signOut(AuthError* error) {
  if (!deleteSessionFile()) {
    qCWarning(lcAuth) << "sign-out failed: the kept session could not be deleted";
    if (error) *error = AuthError::make(kInternalError);
    return false;
  }
  if (!session_) return true;
  qCInfo(lcAuth).noquote() << "signed out:" << session_->user->uid();
  endSession();
  notifyListeners();
  return true;
}

void LocalAuthClient::sendPasswordReset(const QString& email, ErrorCompletion completion) {
  const QString normalized = normalizedEmail(email);
  auto reply = [this, completion](int code) {
    const AuthError error = code ? AuthError::make(code) : AuthError();
    MainQueue::post(this, [completion, error] {
      if (completion) completion(error);
    });
  };
  if (!store_.isOpen()) return reply(kInternalError);
  if (!isValidEmail(normalized)) return reply(kInvalidEmail);
  const auto account = store_.accountByEmail(normalized);
  if (!account) return reply(kNoSuchAccount);
  const QString code = crypto::randomAlphanumeric(12);
  const qint64 t = now();
  if (!store_.addResetCode(crypto::sha256(code.toLatin1()), account->uid, t + kResetCodeLifetimeMs)) {
    return reply(kInternalError);
  }
  // No mail leaves this computer: the message waits in the outbox folder, readable by the user only.
  const QString message = QStringLiteral(
                              "To: %1\nSubject: Your Nivora password reset code\n\n"
                              "Your password reset code is %2\n"
                              "It can be used once, until %3.\n")
                              .arg(account->email, code,
                                   QDateTime::fromMSecsSinceEpoch(t + kResetCodeLifetimeMs, Qt::UTC)
                                       .toString(Qt::ISODate));
  const QString file = options_.outboxFolder + QStringLiteral("/password-reset-%1-%2.txt")
                                                   .arg(QDateTime::fromMSecsSinceEpoch(t, Qt::UTC)
                                                            .toString(QStringLiteral("yyyyMMdd-HHmmss")),
                                                        crypto::randomAlphanumeric(6));
  if (!makePrivateFolder(options_.outboxFolder) || !writePrivateFileAtomically(file, message.toUtf8())) {
    qCWarning(lcAuth) << "the password reset message could not be written to the outbox";
    return reply(kInternalError);
  }
  qCInfo(lcAuth).noquote() << "password reset message left in the outbox for" << account->uid;
  reply(0);
}

}  // namespace auth
