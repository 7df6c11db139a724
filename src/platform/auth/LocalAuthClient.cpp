/*
 * Signs users in against the account file of this computer and keeps at most one session, with an
 * ID token renewed before it expires. start() opens the store and restores a kept session;
 * password and provider sign-ins both end in startSession(), which replaces the session, issues a
 * token and tells the listeners. From then on a timer leads to refreshIdTokenIfDue(), which asks
 * the store whether the session still stands before it issues another token. The store and
 * `session_` are used on the main thread, and only password hashing and comparing go to a worker.
 * Completions are posted, so they run after the call that caused them.
 */
#include "LocalAuthClient.h"

#include "AccountRules.h"
#include "AuthCrypto.h"
#include "AuthListeners.h"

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

// Runs `work` on a worker thread and `done` with its result on the main thread, unless `owner`
// has gone by then.
template <typename Result>
void offMainThread(QObject* owner, std::function<Result()> work, std::function<void(Result)> done) {
  // The guard is tested only in the posted step, on the main thread. `work` may still be running
  // after the owner is gone, so it must capture values and not the owner; `done` may use the
  // owner, because it is skipped when the guard is empty.
  QPointer<QObject> guard(owner);
  QThreadPool::globalInstance()->start([guard, work = std::move(work), done = std::move(done)]() mutable {
    Result result = work();
    MainQueue::post([guard, done = std::move(done), result = std::move(result)]() mutable {
      if (guard) done(std::move(result));
    });
  });
}

}  // namespace

// The store compares addresses exactly, so without this the same address typed in another case
// would count as another account.
QString normalizedEmail(const QString& email) { return email.trimmed().toLower(); }

// `options` is moved from first, so the store takes its folder from `options_`; this needs
// `options_` declared before `store_`. The account file is not opened until start().
LocalAuthClient::LocalAuthClient(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), store_(options_.folder) {
  if (!options_.clock) options_.clock = systemClockMs;
}

LocalAuthClient::~LocalAuthClient() { refreshTimer_.cancel(); }

qint64 LocalAuthClient::now() const { return options_.clock(); }

QString LocalAuthClient::sessionFilePath() const { return KeptSessionFile(options_.folder).path(); }

// Only the first call does the work; later ones just report whether the store is open. A kept
// session that is refused does not make this fail, since signing in is still possible.
bool LocalAuthClient::start() {
  if (started_) return store_.isOpen();
  started_ = true;
  if (!crypto::initialize() || !store_.open()) {
    qCWarning(lcAuth) << "the account store could not be opened; signing in is not possible";
    return false;
  }
  if (!QFileInfo::exists(sessionFilePath())) return true;
  QString why;
  bool unreadable = false;
  std::optional<Session> restored = readSessionFile(&why, &unreadable);
  if (!restored) {
    qCWarning(lcAuth).noquote() << "the kept session was refused:" << why;
    // A session the account file could not be asked about may still be good: it is kept.
    if (!unreadable) deleteSessionFile();
    return true;
  }
  // A kept file means the user had chosen to be remembered, so later sign-ins are kept too until
  // setPersistence() says otherwise.
  remember_ = true;
  session_ = std::move(restored);
  issueToken();
  return true;
}

// Both pointers must be valid. `unreadable` is set to true only when the store could not be asked,
// which tells start() to leave the file in place.
std::optional<LocalAuthClient::Session> LocalAuthClient::readSessionFile(QString* why, bool* unreadable) {
  const std::optional<QJsonObject> object = KeptSessionFile(options_.folder).read(why);
  if (!object) return std::nullopt;
  const QString uid = object->value(QStringLiteral("uid")).toString();
  const auto secret = crypto::base64UrlDecode(object->value(QStringLiteral("secret")).toString().toLatin1());
  // The form is checked before the store is asked, so a damaged file is refused without a query.
  if (!isUidForm(uid) || !secret || secret->size() != kSessionSecretBytes) {
    *why = QStringLiteral("not a session");
    return std::nullopt;
  }
  const Lookup<Account> account = sessionAccount(store_, *secret, uid);
  if (!account) {
    *unreadable = account.failed();
    *why = account.failed() ? QStringLiteral("the account file could not be read") : QStringLiteral("unknown or revoked");
    return std::nullopt;
  }
  Session session;
  // The user is built from the account row; the file supplies only the uid and the secret.
  session.user = userOf(*account);
  session.secret = *secret;
  return session;
}

// Having no session counts as success, as there is nothing to keep.
bool LocalAuthClient::writeSessionFile() {
  if (!session_) return true;
  const QJsonObject object{{QStringLiteral("uid"), session_->user->uid()},
                           {QStringLiteral("secret"), QString::fromLatin1(crypto::base64UrlEncode(session_->secret))}};
  return KeptSessionFile(options_.folder).write(object);
}

bool LocalAuthClient::deleteSessionFile() { return KeptSessionFile(options_.folder).remove(); }

// Takes effect at once for a running session, whose file is written or deleted here. With nobody
// signed in, only the choice is kept, and beginSession() follows it later.
void LocalAuthClient::setPersistence(bool remember) {
  remember_ = remember;
  if (!session_) return;
  if (remember) writeSessionFile();
  else if (!deleteSessionFile()) qCWarning(lcAuth) << "the kept session could not be deleted";
}

AuthClient::ListenerHandle LocalAuthClient::addStateDidChangeListener(StateListener listener) {
  return listeners_.add(std::move(listener), currentUser());
}

void LocalAuthClient::removeStateDidChangeListener(ListenerHandle handle) { listeners_.remove(handle); }

void LocalAuthClient::notifyListeners() { listeners_.notify(currentUser()); }

void LocalAuthClient::answer(const UserCompletion& completion, const AuthUserPtr& user, int code) {
  postUserAnswer(this, completion, user, code);
}

// Checks on the main thread, hashes on a worker, then inserts back on the main thread. The address
// may be taken while the hash is being made, so the answer of the insert counts and not only the
// first check. The new account is not signed in: `session_` stays as it was.
void LocalAuthClient::createUser(const QString& email, const QString& password, UserCompletion completion) {
  const QString normalized = normalizedEmail(email);
  if (const int refused = checkNewAccount(store_, normalized, password)) return answer(completion, nullptr, refused);
  const QByteArray utf8 = password.toUtf8();
  // The worker gets its own copy of the password bytes and does not touch this object.
  offMainThread<std::optional<QByteArray>>(
      this, [utf8] { return crypto::hashPassword(utf8); },
      [this, normalized, completion](std::optional<QByteArray> hash) {
        if (!hash) return answer(completion, nullptr, kInternalError);
        const AccountAnswer made = insertNewAccount(store_, normalized, *hash, now());
        answer(completion, made.account ? userOf(*made.account) : nullptr, made.code);
      });
}

// Runs in two halves around the slow hash comparison: beginPasswordSignIn() refuses or says what
// to compare, and finishPasswordSignIn() turns the outcome into an account or an error code.
void LocalAuthClient::signIn(const QString& email, const QString& password, UserCompletion completion) {
  // One computer, one user: every attempt comes from the same address.
  const QString address = QString::fromLatin1(kLocalAddress);
  const PasswordCheck check = beginPasswordSignIn(store_, normalizedEmail(email), password, address, now());
  if (check.code) return answer(completion, nullptr, check.code);
  const QString uid = check.uid;
  // Runs on the main thread on both ways in, as it uses the store and the session. The time is
  // read again, because the comparison took a while.
  auto finish = [this, uid, address, completion](bool matches) {
    const AccountAnswer result = finishPasswordSignIn(store_, uid, address, matches, now());
    if (!result.account) return answer(completion, nullptr, result.code);
    startSession(*result.account, completion);
  };
  // With no hash to compare, the attempt goes through the same finishing step as a wrong password.
  if (!check.compare) return finish(false);
  const QByteArray hash = check.passwordHash;
  const QByteArray utf8 = password.toUtf8();
  offMainThread<bool>(this, [hash, utf8] { return crypto::verifyPassword(hash, utf8); }, finish);
}

void LocalAuthClient::startSession(const LocalAccountStore::Account& account, const UserCompletion& completion) {
  // The new session is stored before the old one is ended, so a failure here leaves the current
  // user signed in.
  std::optional<QByteArray> secret = openSession(store_, account.uid, now());
  if (!secret) return answer(completion, nullptr, kInternalError);
  if (session_) endSession();
  beginSession(account, std::move(*secret));
  // Held by value, so the completion gets this user even if the session has changed by the time it
  // runs.
  const AuthUserPtr user = currentUser();
  // The token first, then the completion, then the listeners: each sees the database acting for
  // the user already.
  MainQueue::post(this, [completion, user] {
    if (completion) completion(user, AuthError());
  });
  notifyListeners();
}

// Leads to one of three ends: a known provider subject signs in to its account, an address that
// already belongs to an account is refused, and otherwise a new account is made and signed in.
void LocalAuthClient::signInWithCredential(const ProviderCredential& credential, UserCompletion completion) {
  if (!store_.isOpen()) return answer(completion, nullptr, kInternalError);
  const auto trust = std::find_if(trusts_.begin(), trusts_.end(),
                                  [&](const ProviderTrust& t) { return t.providerId == credential.providerId; });
  QString why = QStringLiteral("unknown provider");
  // For an unknown provider nothing is verified, and `why` keeps the text set above.
  const std::optional<ProviderClaims> claims =
      trust == trusts_.end() ? std::nullopt : verifyProviderCredential(*trust, credential, now(), &why);
  if (!claims) {
    qCWarning(lcAuth).noquote() << "a provider token was refused:" << why;
    return answer(completion, nullptr, kInvalidCredential);
  }
  // The link is looked up before the address, so an account is found again even when the provider
  // now reports another address for it.
  if (const auto uid = store_.uidForProviderSubject(credential.providerId, claims->subject)) {
    const auto account = store_.accountByUid(*uid);
    if (!account) return answer(completion, nullptr, kInternalError);
    return startSession(*account, completion);
  }
  // A matching address does not join the two accounts: having it at the provider gives no entry to
  // the account that holds it here. Claims without an address skip the check.
  if (!claims->email.isEmpty()) {
    const Lookup<Account> holder = store_.accountByEmail(claims->email);
    if (holder.failed()) return answer(completion, nullptr, kInternalError);
    if (holder) {
      qCWarning(lcAuth) << "a provider sign-in was refused: its address belongs to another account";
      return answer(completion, nullptr, kProviderEmailInUse);
    }
  }
  LocalAccountStore::Account account;
  account.email = claims->email;
  account.provider = credential.providerId;
  account.createdMs = now();
  // Draws again while the uid is taken. A failed lookup also ends the loop; the primary key still
  // refuses a repeated uid at the insert.
  do {
    account.uid = crypto::randomAlphanumeric(kUidLength);
  } while (store_.accountByUid(account.uid));
  switch (store_.insertProviderAccount(account, claims->subject)) {
    case LocalAccountStore::InsertResult::Inserted:
      qCInfo(lcAuth).noquote() << "provider account created:" << account.uid;
      return startSession(account, completion);
    // Reached when the address was taken after the check above, for example by another process
    // using the same file.
    case LocalAccountStore::InsertResult::EmailInUse:
      return answer(completion, nullptr, kProviderEmailInUse);
    case LocalAccountStore::InsertResult::Failed:
      return answer(completion, nullptr, kInternalError);
  }
}

// Expects the previous session to be ended already, and leaves telling the listeners to
// startSession().
void LocalAuthClient::beginSession(const LocalAccountStore::Account& account, QByteArray secret) {
  session_ = Session{};
  session_->user = userOf(account);
  session_->secret = std::move(secret);
  if (remember_) writeSessionFile();
  qCInfo(lcAuth).noquote() << "signed in:" << account.uid;
  issueToken();
}

// Needs a session and does nothing without one. It does not ask whether the session was revoked;
// refreshIdTokenIfDue() does that first.
void LocalAuthClient::issueToken() {
  if (!session_) return;
  const IssuedToken issued = issueIdToken(store_.signingKeys(), options_.audience, *session_->user, now());
  session_->token = issued.token;
  session_->expiresAtMs = issued.expiresAtMs;
  refreshTimer_.cancel();
  // A token already inside the refresh margin gives a negative wait, raised to 0 so that it is
  // renewed at once. The cap of one day, 86400000 ms, keeps the value within an int; a timer that
  // fires too early for the token is set again by refreshIdTokenIfDue().
  const qint64 wait = std::clamp<qint64>(session_->expiresAtMs - kRefreshBeforeExpiryMs - now(), 0, 24LL * 3600 * 1000);
  refreshTimer_ = MainQueue::after(static_cast<int>(wait), this, [this] { refreshIdTokenIfDue(); });
  // Called last, when token, expiry and timer are already in place.
  if (tokenObserver_) tokenObserver_(session_->token);
}

// Reached from the timer and from getIdToken(), so it may come too early. It then only sets the
// timer again; when due, it renews the token, retries later or signs out, depending on what the
// store says.
void LocalAuthClient::refreshIdTokenIfDue() {
  if (!session_) return;
  if (now() < session_->expiresAtMs - kRefreshBeforeExpiryMs) {
    refreshTimer_.cancel();
    const qint64 wait = session_->expiresAtMs - kRefreshBeforeExpiryMs - now();
    refreshTimer_ = MainQueue::after(static_cast<int>(std::min<qint64>(wait, 24LL * 3600 * 1000)), this,
                                     [this] { refreshIdTokenIfDue(); });
    return;
  }
  // Asking the store before each renewal is what makes a revocation count: once the session's row
  // is gone, the current token is the last one.
  const Lookup<Account> account = sessionAccount(store_, session_->secret, session_->user->uid());
  if (account) {
    issueToken();
    return;
  }
  if (account.failed()) {
    // The account file could not be read: that says nothing of the session. The user stays,
    // with the token while it lasts, and the refresh is tried again.
    qCWarning(lcAuth) << "the session could not be checked; trying again later";
    refreshTimer_.cancel();
    refreshTimer_ = MainQueue::after(static_cast<int>(kRetryMs), this, [this] { refreshIdTokenIfDue(); });
    return;
  }
  qCWarning(lcAuth).noquote() << "the session was revoked; signing out:" << session_->user->uid();
  // The file goes as well, or the next start would read a session that the store refuses.
  if (!deleteSessionFile()) qCWarning(lcAuth) << "the kept session could not be deleted";
  // Reset before the listeners are told, because notifyListeners() passes on whatever
  // currentUser() gives at that moment.
  session_.reset();
  refreshTimer_.cancel();
  notifyListeners();
}

// The refresh comes first and may end the session, in which case the token is empty and the error
// says so. If the store could not be read, the present token is still handed out.
void LocalAuthClient::getIdToken(TokenCompletion completion) {
  refreshIdTokenIfDue();
  const QByteArray token = idToken();
  const AuthError error = token.isEmpty() ? AuthError::make(kSessionInvalid) : AuthError();
  MainQueue::post(this, [completion, token, error] {
    if (completion) completion(token, error);
  });
}

// Hashes the secret because the store knows sessions only by that hash, and must do so before the
// reset drops the secret. The kept file and the listeners are left to the callers.
void LocalAuthClient::endSession() {
  if (!session_) return;
  store_.removeSession(crypto::sha256(session_->secret));
  session_.reset();
  refreshTimer_.cancel();
}

bool LocalAuthClient::signOut(AuthError* error) {
  // The file is deleted before anything else changes, and also when nobody is signed in. If that
  // fails, the session, its token and the listeners are left as they were.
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
  // The message is prepared during this call; only the answer is posted for later.
  postErrorAnswer(this, completion,
                  leavePasswordResetMessage(store_, normalizedEmail(email), QString::fromLatin1(kLocalAddress),
                                            options_.outboxFolder, now()));
}

}  // namespace auth
