/*
 * Keeps one signed-in session against a remote accounts server and turns the server's JSON answers
 * into users, tokens and error codes. Requests go through `post`, which hands back either an
 * object with code 0 or an empty object with an error code. A sign-in or a restored file fills
 * `session_`; from then on a timer and `getIdToken` both lead to `refreshIdTokenIfDue`, and
 * `finishRefresh` settles the outcome for the session and for callers waiting on a token.
 * `sessionGeneration_` ties a refresh answer to the session that asked for it, so code that
 * replaces or drops `session_` has to bump it.
 */
#include "RemoteAuthClient.h"

#include "AccountRules.h"
#include "AuthCrypto.h"
#include "AuthListeners.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <algorithm>

#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcAuth)

namespace auth {

namespace {

bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// Gives null when the uid is missing or malformed. Callers take that as a broken answer or file,
// so no AuthUser exists here without a well-formed uid.
AuthUserPtr userFrom(const QJsonObject& object) {
  const QString uid = object.value(QStringLiteral("uid")).toString();
  if (!isUidForm(uid)) return nullptr;
  return std::make_shared<AuthUser>(uid, object.value(QStringLiteral("email")).toString(),
                                    QStringList{object.value(QStringLiteral("provider")).toString()});
}

// The error code of a server's answer; anything the client does not know is its own failure.
int codeOf(const QJsonObject& answer) {
  // An answer without an error code reads as 0, which is not in the list below and so becomes
  // kInternalError. That matters beyond the message: a refresh or a server sign-out that ends in
  // kInternalError is tried again.
  const int code = answer.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt();
  switch (code) {
    case kWrongPassword:
    case kEmailInUse:
    case kInvalidEmail:
    case kWeakPassword:
    case kNoSuchAccount:
    case kTooManyAttempts:
    case kSessionInvalid:
      return code;
    default:
      return kInternalError;
  }
}

}  // namespace

RemoteAuthClient::RemoteAuthClient(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), network_(new QNetworkAccessManager(this)) {
  // `now` calls the clock without checking it, so an empty one has to be replaced here.
  if (!options_.clock) options_.clock = systemClockMs;
}

// Only the timer is stopped. The session file stays on disk and the server is not told, so the
// next `start` can restore the user.
RemoteAuthClient::~RemoteAuthClient() { refreshTimer_.cancel(); }

qint64 RemoteAuthClient::now() const { return options_.clock(); }

QString RemoteAuthClient::sessionFilePath() const { return KeptSessionFile(options_.folder).path(); }

bool RemoteAuthClient::isAllowedAddress(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

QUrl RemoteAuthClient::accountsUrlFor(const QUrl& storeUrl) {
  const QString scheme = storeUrl.scheme().toLower();
  const int port = storeUrl.port(scheme == QLatin1String("wss") ? 443 : 80);
  // Port 65535 is refused because the port after it would be out of range.
  if (port <= 0 || port >= 65535) return QUrl();
  QUrl url;
  url.setScheme(scheme == QLatin1String("wss") ? QStringLiteral("https") : QStringLiteral("http"));
  url.setHost(storeUrl.host());
  url.setPort(port + 1);
  if (scheme != QLatin1String("wss") && scheme != QLatin1String("ws")) return QUrl();
  return isAllowedAddress(url) ? url : QUrl();
}

bool RemoteAuthClient::start() {
  // A repeated call reports the address check again but does not read the file a second time,
  // which would overwrite a session begun since.
  if (started_) return isAllowedAddress(options_.accountsUrl);
  started_ = true;
  if (!isAllowedAddress(options_.accountsUrl)) {
    qCWarning(lcAuth) << "the accounts' address is neither https nor on this computer; signing in is not possible";
    return false;
  }
  if (!QFileInfo::exists(sessionFilePath())) return true;
  QString why;
  std::optional<Session> restored = readSessionFile(&why);
  if (!restored) {
    qCWarning(lcAuth).noquote() << "the kept session was refused:" << why;
    // A file that cannot be used is removed so that it is not refused again at the next start. The
    // result is still true: nobody is signed in, but signing in is possible.
    deleteSessionFile();
    return true;
  }
  // A kept file means persistence was on, so later sign-ins go on being written until
  // `setPersistence` says otherwise.
  remember_ = true;
  session_ = std::move(restored);
  // The user is back at once; the token follows from the server.
  refreshIdTokenIfDue();
  return true;
}

// Rebuilds a session from uid, email, provider and secret. The token is not in the file, so it
// comes back empty with expiry 0, and `refreshIdTokenIfDue` treats that as due at once. `why` must
// not be null, as it is written through on refusal.
std::optional<RemoteAuthClient::Session> RemoteAuthClient::readSessionFile(QString* why) {
  const std::optional<QJsonObject> object = KeptSessionFile(options_.folder).read(why);
  if (!object) return std::nullopt;
  const auto secret = crypto::base64UrlDecode(object->value(QStringLiteral("secret")).toString().toLatin1());
  AuthUserPtr user = userFrom(*object);
  // The secret must decode to exactly kSessionSecretBytes, the same test `signIn` applies to the
  // server's answer.
  if (!user || !secret || secret->size() != kSessionSecretBytes) {
    *why = QStringLiteral("not a session");
    return std::nullopt;
  }
  Session session;
  session.user = std::move(user);
  session.secret = *secret;
  return session;
}

bool RemoteAuthClient::writeSessionFile() {
  // Having no session counts as success, since there is nothing to keep.
  if (!session_) return true;
  const QJsonObject object{{QStringLiteral("uid"), session_->user->uid()},
                           {QStringLiteral("email"), session_->user->email()},
                           {QStringLiteral("provider"), session_->user->providerIds().value(0)},
                           {QStringLiteral("secret"), QString::fromLatin1(crypto::base64UrlEncode(session_->secret))}};
  return KeptSessionFile(options_.folder).write(object);
}

bool RemoteAuthClient::deleteSessionFile() { return KeptSessionFile(options_.folder).remove(); }

// Takes effect on the current session at once, writing or deleting its file. Without a session it
// only sets the choice for the next sign-in.
void RemoteAuthClient::setPersistence(bool remember) {
  remember_ = remember;
  if (!session_) return;
  if (remember) writeSessionFile();
  else if (!deleteSessionFile()) qCWarning(lcAuth) << "the kept session could not be deleted";
}

// Sends one JSON call to /accounts/<call> and reports through `answer`. A 200 whose body is not a
// JSON object arrives as an empty object with code 0, so a caller that depends on a field must
// check for it.
void RemoteAuthClient::post(const char* call, const QJsonObject& body, Answer answer) {
  if (!isAllowedAddress(options_.accountsUrl)) {
    // The refusal is queued instead of called directly, so `answer` does not run inside `post`,
    // just as with a real reply.
    MainQueue::post(this, [answer] { answer({}, kInternalError); });
    return;
  }
  QUrl url = options_.accountsUrl;
  url.setPath(QStringLiteral("/accounts/") + QLatin1String(call));
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  // Redirects are not followed, because the body may hold a password or a session secret and the
  // target would not have passed `isAllowedAddress`. A 3xx answer ends up in the error branches
  // below.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setTransferTimeout(kRequestTimeoutMs);
  if (!options_.caCertificateFile.isEmpty()) {
    QFile file(options_.caCertificateFile);
    if (file.open(QIODevice::ReadOnly)) {
      QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
      // The extra authority is added to the default ones and applies to this request alone. If the
      // file cannot be read, the request still goes out with the default authorities.
      ssl.addCaCertificates(QSslCertificate::fromData(file.readAll(), QSsl::Pem));
      request.setSslConfiguration(ssl);
    } else {
      qCWarning(lcAuth) << "cannot read the certificate authority file" << options_.caCertificateFile;
    }
  }
  QNetworkReply* reply = network_->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
  // An answer larger than any the server gives is cut off, not read into memory.
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
    if (received > kMaxAnswerBytes) reply->abort();
  });
  // With `this` as the context object, Qt drops the connection when the client is destroyed, so
  // the callers' lambdas that capture `this` do not run afterwards.
  connect(reply, &QNetworkReply::finished, this, [reply, answer = std::move(answer)] {
    reply->deleteLater();
    // Reading one byte past the limit tells an answer of exactly 65536 bytes, which is accepted,
    // from a longer one, which fails the size test.
    const QByteArray bytes = reply->read(kMaxAnswerBytes + 1);
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 200 && bytes.size() <= kMaxAnswerBytes) return answer(object, 0);
    // Status 0 means no HTTP answer came at all. An error status with a body that is not JSON,
    // such as a proxy's page, is treated the same way.
    if (status == 0 || object.isEmpty()) {
      // The request itself failed (no server, TLS refused, timeout): said without the address.
      qCWarning(lcAuth).noquote() << "the accounts could not be reached:" << reply->error();
      return answer({}, kInternalError);
    }
    if (status >= 500) {
      // The server is there but cannot answer now (its account store is out of reach): for the
      // user that is the same as a server out of reach, whatever code the body carries. Above
      // all it is no answer about the session, which stays.
      qCWarning(lcAuth).noquote() << "the accounts are unavailable: status" << status;
      return answer({}, kInternalError);
    }
    answer({}, codeOf(object));
  });
}

AuthClient::ListenerHandle RemoteAuthClient::addStateDidChangeListener(StateListener listener) {
  return listeners_.add(std::move(listener), currentUser());
}

void RemoteAuthClient::removeStateDidChangeListener(ListenerHandle handle) { listeners_.remove(handle); }

void RemoteAuthClient::notifyListeners() { listeners_.notify(currentUser()); }

void RemoteAuthClient::answerUser(const UserCompletion& completion, const AuthUserPtr& user, int code) {
  postUserAnswer(this, completion, user, code);
}

// Creates the account but starts no session: `session_` is untouched and the listeners are not
// told. The caller has to call `signIn` for that.
void RemoteAuthClient::createUser(const QString& email, const QString& password, UserCompletion completion) {
  const QString normalized = normalizedEmail(email);
  // What the server would refuse is refused here without a round trip.
  if (!isValidEmail(normalized)) return answerUser(completion, nullptr, kInvalidEmail);
  if (!isAcceptablePassword(password)) return answerUser(completion, nullptr, kWeakPassword);
  post("signUp", {{QStringLiteral("email"), normalized}, {QStringLiteral("password"), password}},
       [this, completion](const QJsonObject& object, int code) {
         const AuthUserPtr user = code ? nullptr : userFrom(object);
         // Success without a usable uid is turned into kInternalError, so the completion does not
         // get a null user together with code 0.
         answerUser(completion, user, code ? code : (user ? 0 : kInternalError));
       });
}

// The current session stays until the server's answer has passed the checks, so a wrong password
// or a lost connection leaves the earlier user signed in.
void RemoteAuthClient::signIn(const QString& email, const QString& password, UserCompletion completion) {
  const QString normalized = normalizedEmail(email);
  if (!isValidEmail(normalized)) return answerUser(completion, nullptr, kInvalidEmail);
  post("signIn", {{QStringLiteral("email"), normalized}, {QStringLiteral("password"), password}},
       [this, completion](const QJsonObject& object, int code) {
         AuthUserPtr user = code ? nullptr : userFrom(object);
         const auto secret =
             crypto::base64UrlDecode(object.value(QStringLiteral("sessionSecret")).toString().toLatin1());
         const QByteArray token = object.value(QStringLiteral("idToken")).toString().toLatin1();
         // Uid, secret and token are required together; a session lacking one of them could not be
         // refreshed or used.
         if (!code && (!user || !secret || secret->size() != kSessionSecretBytes || token.isEmpty())) {
           code = kInternalError;
         }
         if (code) return answerUser(completion, nullptr, code);
         // Ends the earlier session on the server too. The listeners are not told in between, so
         // they see the change from one user to the next without a signed-out state.
         if (session_) endSessionLocally();
         ++sessionGeneration_;
         session_ = Session{};
         session_->user = user;
         session_->secret = *secret;
         if (remember_) writeSessionFile();
         qCInfo(lcAuth).noquote() << "signed in:" << user->uid();
         // The token first, then the completion, then the listeners.
         takeToken(object);
         answerUser(completion, user, 0);
         notifyListeners();
       });
}

// Needs `session_` to be set; both callers make sure of it. A token valid for one hour is
// scheduled for refresh after 55 minutes (3,600,000 - 300,000 ms).
void RemoteAuthClient::takeToken(const QJsonObject& object) {
  session_->token = object.value(QStringLiteral("idToken")).toString().toLatin1();
  session_->expiresAtMs = static_cast<qint64>(object.value(QStringLiteral("expiresAt")).toDouble());
  scheduleRefresh(session_->expiresAtMs - kRefreshBeforeExpiryMs - now());
  if (tokenObserver_) tokenObserver_(session_->token);
}

void RemoteAuthClient::scheduleRefresh(qint64 waitMs) {
  refreshTimer_.cancel();
  // The upper bound of 24 hours, 86,400,000 ms, keeps the value within an int. When the timer
  // fires early for a longer-lived token, `refreshIdTokenIfDue` finds it not yet due and schedules
  // the rest. A time already past becomes 0.
  const qint64 wait = std::clamp<qint64>(waitMs, 0, 24LL * 3600 * 1000);
  refreshTimer_ = MainQueue::after(static_cast<int>(wait), this, [this] { refreshIdTokenIfDue(); });
}

void RemoteAuthClient::refreshIdTokenIfDue() {
  // One refresh runs at a time. Later callers join it through `waitingForToken_` instead of
  // sending a second request.
  if (!session_ || refreshing_) return;
  if (!session_->token.isEmpty() && now() < session_->expiresAtMs - kRefreshBeforeExpiryMs) {
    scheduleRefresh(session_->expiresAtMs - kRefreshBeforeExpiryMs - now());
    return;
  }
  refreshing_ = true;
  const quint64 generation = sessionGeneration_;
  post("token",
       {{QStringLiteral("uid"), session_->user->uid()},
        {QStringLiteral("sessionSecret"), QString::fromLatin1(crypto::base64UrlEncode(session_->secret))}},
       [this, generation](const QJsonObject& object, int code) {
         // Cleared before `finishRefresh`, which may call `refreshIdTokenIfDue`; with the flag
         // still set that call would return without doing anything.
         refreshing_ = false;
         // A sign-out or another sign-in came first: this answer is for a session that is gone.
         finishRefresh(object, code, generation == sessionGeneration_);
       });
}

// Applies the outcome to the session first and then answers the waiting callers, who therefore see
// the new state. A success without an idToken falls through to the retry branch.
void RemoteAuthClient::finishRefresh(const QJsonObject& object, int code, bool sameSession) {
  if (!sameSession) {
    // Nothing of the answer applies; the current session refreshes on its own.
    refreshIdTokenIfDue();
  } else if (session_ && !code && !object.value(QStringLiteral("idToken")).toString().isEmpty()) {
    takeToken(object);
  } else if (session_ && code == kSessionInvalid) {
    qCWarning(lcAuth).noquote() << "the session was revoked; signing out:" << session_->user->uid();
    // The file goes as well, otherwise the next start would restore a session the server has
    // already rejected.
    if (!deleteSessionFile()) qCWarning(lcAuth) << "the kept session could not be deleted";
    ++sessionGeneration_;
    session_.reset();
    refreshTimer_.cancel();
    notifyListeners();
  } else if (session_) {
    // The server could not be reached: the user stays, the old token while it lasts.
    scheduleRefresh(options_.retryMs);
  }
  if (refreshing_) return;  // the waiting callers hear the refresh now running
  // The list is taken out before the completions run, because one of them may call `getIdToken`
  // again and add to `waitingForToken_` during the loop.
  std::vector<TokenCompletion> waiting = std::move(waitingForToken_);
  waitingForToken_.clear();
  const QByteArray token = idToken();
  // After a failed refresh the old token still serves while it is valid: with three minutes left
  // the callers get it without an error. Once it has expired they get kSessionInvalid, although
  // the user stays signed in and the retry goes on.
  const AuthError error = token.isEmpty() || (session_ && session_->expiresAtMs <= now())
                              ? AuthError::make(kSessionInvalid)
                              : AuthError();
  for (const TokenCompletion& completion : waiting) {
    if (completion) completion(error.isNone() ? token : QByteArray(), error);
  }
}

// A token that is missing or within five minutes of expiry makes the caller wait for a refresh.
// Otherwise the answer is queued at once: the current token, or kSessionInvalid when nobody is
// signed in.
void RemoteAuthClient::getIdToken(TokenCompletion completion) {
  if (session_ && (session_->token.isEmpty() || now() >= session_->expiresAtMs - kRefreshBeforeExpiryMs)) {
    waitingForToken_.push_back(std::move(completion));
    refreshIdTokenIfDue();
    return;
  }
  const QByteArray token = idToken();
  const AuthError error = token.isEmpty() ? AuthError::make(kSessionInvalid) : AuthError();
  MainQueue::post(this, [completion, token, error] {
    if (completion) completion(token, error);
  });
}

// Drops the session in memory without touching the file or the listeners; those are up to the
// caller.
void RemoteAuthClient::endSessionLocally() {
  if (!session_) return;
  // The server forgets the session too; its answer changes nothing here.
  endServerSession(session_->user->uid(), session_->secret, kSignOutTries);
  ++sessionGeneration_;
  session_.reset();
  refreshTimer_.cancel();
}

// Carries its own copies of uid and secret from try to try, as `session_` is gone or belongs to
// someone else by then. With 20 tries and the default 30 seconds there are 19 waits, about nine
// and a half minutes plus the requests.
void RemoteAuthClient::endServerSession(const QString& uid, const QByteArray& secret, int triesLeft) {
  post("signOut",
       {{QStringLiteral("uid"), uid}, {QStringLiteral("sessionSecret"), QString::fromLatin1(crypto::base64UrlEncode(secret))}},
       [this, uid, secret, triesLeft](const QJsonObject&, int code) {
         // Out of reach, or unable to remove the session now: the session lives on the server
         // until it is asked again. Any other answer is final.
         if (code != kInternalError || triesLeft <= 1) return;
         MainQueue::after(static_cast<int>(options_.retryMs), this,
                          [this, uid, secret, triesLeft] { endServerSession(uid, secret, triesLeft - 1); });
       });
}

bool RemoteAuthClient::signOut(AuthError* error) {
  // The file is deleted first, and on failure nothing else changes. Signing out in memory while
  // the file remained would bring the user back at the next start.
  if (!deleteSessionFile()) {
    qCWarning(lcAuth) << "sign-out failed: the kept session could not be deleted";
    if (error) *error = AuthError::make(kInternalError);
    return false;
  }
  if (!session_) return true;
  qCInfo(lcAuth).noquote() << "signed out:" << session_->user->uid();
  endSessionLocally();
  notifyListeners();
  return true;
}

// The address is normalized but not validated here, so a malformed one goes to the server.
// `answered` is false for any error code, and `exists` and `provider` are then false and empty.
void RemoteAuthClient::lookUpAccount(const QString& email, LookupCompletion completion) {
  post("lookup", {{QStringLiteral("email"), normalizedEmail(email)}},
       [completion](const QJsonObject& object, int code) {
         if (completion) {
           completion(code == 0, object.value(QStringLiteral("exists")).toBool(),
                      object.value(QStringLiteral("provider")).toString());
         }
       });
}

void RemoteAuthClient::sendPasswordReset(const QString& email, ErrorCompletion completion) {
  const QString normalized = normalizedEmail(email);
  if (!isValidEmail(normalized)) return postErrorAnswer(this, completion, kInvalidEmail);
  post("passwordReset", {{QStringLiteral("email"), normalized}},
       [this, completion](const QJsonObject&, int code) { postErrorAnswer(this, completion, code); });
}

}  // namespace auth
