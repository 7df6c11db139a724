/*
 * Answers the service's HTTP API inside the process. A request enters through either handle
 * overload, is matched on path and method together, and comes back as a status with an optional
 * body; the callback overload answers the e-mail check later when the accounts are kept elsewhere
 * and passes the rest to the synchronous one. Requests made for a user first turn their Bearer
 * token into a uid through the configured verifier. Custom tokens stay in memory between
 * appCustomToken, which issues them, and redeemCustomToken, which spends them. Separately from
 * requests, watchSignIns ties one database observer to whichever account is signed in.
 */
#include "ServiceStandIn.h"

#include "platform/auth/LocalAccountStore.h"
#include "platform/auth/LocalIdentityProvider.h"
#include "platform/system/AppPaths.h"
#include "platform/system/MainQueue.h"
#include "platform/system/PrivateFiles.h"
#include "UserIdToken.h"

#include <QDir>
#include <QFile>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>
#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcServiceStandIn, "nivora.service")

namespace service {

namespace {

ServiceResponse json(int status, const QJsonObject& object) {
  return {status, QJsonDocument(object).toJson(QJsonDocument::Compact), QString()};
}

ServiceResponse status(int code) { return {code, QByteArray(), QString()}; }

// When the query repeats a field, the first one counts.
QString queryValue(const ServiceRequest& request, const QString& name) {
  for (const auto& [key, value] : request.query) {
    if (key == name) return value;
  }
  return QString();
}

// Tells a field given empty from one not given at all; queryValue returns empty text for both.
bool hasQueryField(const ServiceRequest& request, const QString& name) {
  for (const auto& field : request.query) {
    if (field.first == name) return true;
  }
  return false;
}

// The header name matches in any case, but the scheme must read "Bearer " exactly, its seven
// characters being what mid(7) skips. An empty result means there was no such header or nothing
// followed the scheme.
QByteArray bearerToken(const ServiceRequest& request) {
  for (const auto& [name, value] : request.headers) {
    if (name.compare("Authorization", Qt::CaseInsensitive) == 0 && value.startsWith("Bearer "))
      return value.mid(7).trimmed();
  }
  return QByteArray();
}

// 32 random bytes, URL-safe base64 without padding.
QString randomUrlSafeToken() {
  QByteArray bytes(32, '\0');
  randombytes_buf(bytes.data(), size_t(bytes.size()));
  // 32 bytes make 44 base64 characters, the last of them a "=" that is dropped, so a token is 43
  // characters long and needs no escaping in an address.
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

}  // namespace

ServiceStandIn::ServiceStandIn(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
  // existingUserAnswer looks for an exact, case-sensitive match, so a capital or a stray space in
  // the configuration would keep an entry from matching a lower-case domain.
  for (QString& domain : options_.bannedDomains) domain = domain.trimmed().toLower();
}

ServiceStandIn::~ServiceStandIn() {
  // Passing no user makes followUser drop its database observer.
  followUser(nullptr);
  if (auth_ && listener_) auth_->removeStateDidChangeListener(listener_);
}

ServiceResponse ServiceStandIn::handle(const ServiceRequest& request) {
  ServiceResponse response;
  if (request.path == QLatin1String("check-existing-user") && request.method == "GET") {
    response = checkExistingUser(request);
  } else if (request.path == QLatin1String("app-custom-token") && request.method == "POST") {
    response = appCustomToken(request);
  } else if (request.path == QLatin1String("apple-sign-in-return") && request.method == "POST") {
    response = appleSignInReturn(request);
  } else if (request.path == QLatin1String("apple-revoke") && request.method == "POST") {
    response = appleRevoke(request);
  } else if (request.path == QLatin1String("resend-welcome-email") && request.method == "GET") {
    response = resendWelcomeEmail(request);
  } else {
    // A known path asked with the wrong method ends here too, just like an unknown path.
    response = status(404);
  }
  // The query carries the address and the headers a token: the log names the path alone.
  qCInfo(lcServiceStandIn).noquote() << request.path << response.status;
  return response;
}

ServiceResponse ServiceStandIn::checkExistingUser(const ServiceRequest& request) {
  // Refuses a missing field alone; an empty address goes on to the lookup.
  if (!hasQueryField(request, QStringLiteral("email"))) return status(400);
  const QString given = queryValue(request, QStringLiteral("email"));
  if (given.size() > kMaxEmailLength) return status(400);
  if (!options_.accounts || !options_.accounts->isOpen()) return status(503);
  const QString email = auth::normalizedEmail(given);
  const auto account = options_.accounts->accountByEmail(email);
  // An account file that cannot be read answers nothing: no address is free while it is out of reach.
  if (account.failed()) return status(503);
  return existingUserAnswer(email, account.has_value(), account ? account->provider : QString());
}

// Both the local and the remote lookup build their answer here, so a caller sees the same JSON
// from either. The providers field is present only when the account exists.
ServiceResponse ServiceStandIn::existingUserAnswer(const QString& email, bool exists, const QString& provider) const {
  const QString domain = email.mid(email.lastIndexOf(QLatin1Char('@')) + 1);
  QJsonObject answer{{QStringLiteral("user_exists"), exists},
                     {QStringLiteral("banned_domain"), !domain.isEmpty() && options_.bannedDomains.contains(domain)}};
  if (exists) answer.insert(QStringLiteral("providers"), QJsonArray{provider});
  return json(200, answer);
}

void ServiceStandIn::handle(const ServiceRequest& request, std::function<void(const ServiceResponse&)> done) {
  // These conditions repeat the checks of checkExistingUser: a missing or overlong address is not
  // sent to the remote lookup but falls through to the synchronous path, which gives the 400. Keep
  // the two in step.
  const bool elsewhere = options_.lookUpAccount && request.path == QLatin1String("check-existing-user") &&
                         request.method == "GET" && hasQueryField(request, QStringLiteral("email")) &&
                         queryValue(request, QStringLiteral("email")).size() <= kMaxEmailLength;
  // On this path done runs before the call returns; on the other it runs whenever lookUpAccount
  // calls back.
  if (!elsewhere) return done(handle(request));
  const QString email = auth::normalizedEmail(queryValue(request, QStringLiteral("email")));
  QPointer<ServiceStandIn> alive(this);
  options_.lookUpAccount(email, [alive, email, done](bool answered, bool exists, const QString& provider) {
    // A server that could not be asked gives 503 rather than "no such account", so an address does
    // not look free merely because the lookup failed.
    const ServiceResponse response = !alive     ? ServiceResponse{0, QByteArray(), QStringLiteral("The service is not running.")}
                                     : answered ? alive->existingUserAnswer(email, exists, provider)
                                                : status(503);
    qCInfo(lcServiceStandIn).noquote() << "check-existing-user" << response.status;
    done(response);
  });
}

// Without a verifier nobody can be identified, and the requests that need a user all answer 401.
std::optional<QString> ServiceStandIn::bearerUid(const ServiceRequest& request) const {
  const QByteArray token = bearerToken(request);
  return token.isEmpty() || !options_.verifier ? std::nullopt : options_.verifier(token);
}

ServiceResponse ServiceStandIn::appCustomToken(const ServiceRequest& request) {
  const std::optional<QString> uid = bearerUid(request);
  if (!uid) return status(401);
  const qint64 now = MainQueue::now();
  // Spent and expired tokens are forgotten as new ones are made.
  std::erase_if(customTokens_, [now](const auto& entry) { return entry.second.expiresMs <= now; });
  const QString custom = randomUrlSafeToken();
  // A token made at 1,000,000 ms expires at 1,300,000 ms, and at exactly that millisecond it
  // already counts as expired, both in the sweep above and in redeemCustomToken.
  customTokens_[custom] = IssuedToken{*uid, now + kCustomTokenLifetimeMs};
  return json(200, QJsonObject{{QStringLiteral("token"), custom}});
}

// The provider's form post, turned into the address the browser session ends at: the callback
// scheme's "apple-sign-in" with the same fields in its query. The fields pass unread; the
// application checks the state and the token.
ServiceResponse ServiceStandIn::appleSignInReturn(const ServiceRequest& request) {
  if (options_.callbackScheme.isEmpty()) return status(503);
  if (request.body.size() > kMaxFormBytes) return status(413);
  // Form encoding writes a space as "+".
  QByteArray body = request.body;
  // A real plus sign arrives as %2B, so this touches spaces alone: "a+b%2Bc" becomes "a%20b%2Bc"
  // and reads as "a b+c". It has to happen before QUrlQuery parses the text, because that leaves
  // "+" as it is.
  body.replace('+', "%20");
  const QUrlQuery form(QString::fromLatin1(body));
  if (!form.hasQueryItem(QStringLiteral("state"))) return status(400);
  QUrlQuery query;
  // Fields outside this list are dropped, and one that was not posted stays out of the address
  // instead of appearing empty.
  for (const QString& name : {QStringLiteral("state"), QStringLiteral("code"), QStringLiteral("id_token"),
                             QStringLiteral("user"), QStringLiteral("error")}) {
    if (form.hasQueryItem(name)) query.addQueryItem(name, form.queryItemValue(name, QUrl::FullyDecoded));
  }
  QUrl callback;
  callback.setScheme(options_.callbackScheme);
  callback.setHost(QStringLiteral("apple-sign-in"));
  callback.setQuery(query);
  // The address travels as the body of a 200, not as a redirect, so the caller reads it from
  // there.
  return {200, callback.toEncoded(), QString()};
}

// Revoking the application's grant when an account signed in with Apple is closed: the code must
// be one the Apple stand-in issued within 10 minutes for this user's own Apple subject.
ServiceResponse ServiceStandIn::appleRevoke(const ServiceRequest& request) {
  const std::optional<QString> uid = bearerUid(request);
  if (!uid) return status(401);
  QJsonParseError error;
  // Parsing sees at most one byte more than the limit, which bounds the work for an oversized
  // body; the size check below refuses such a body whatever the parser made of the cut text.
  const QJsonDocument doc = QJsonDocument::fromJson(request.body.left(kMaxFormBytes + 1), &error);
  if (request.body.size() > kMaxFormBytes || error.error != QJsonParseError::NoError || !doc.isObject()) return status(400);
  const QJsonValue code = doc.object().value(QStringLiteral("code"));
  // Without an identity provider or an account store no code can be checked, so the answer is the
  // same 400 a bad code gets.
  if (!code.isString() || code.toString().isEmpty() || !options_.identityProvider || !options_.accounts) return status(400);
  auth::LocalIdentityProvider& provider = *options_.identityProvider;
  const std::optional<QString> subject = provider.redeemAppleCode(code.toString());
  if (!subject) return status(400);
  // The code yields an Apple subject, and the subject leads back to the account that owns it. A
  // valid code belonging to another account therefore fails just as an unknown one does.
  const auto owner = options_.accounts->uidForProviderSubject(provider.providerId(auth::LocalIdentityProvider::Kind::Apple), *subject);
  if (!owner || *owner != *uid) return status(400);
  return status(204);
}

ServiceResponse ServiceStandIn::resendWelcomeEmail(const ServiceRequest& request) {
  const std::optional<QString> uid = bearerUid(request);
  if (!uid) return status(401);
  if (!hasQueryField(request, QStringLiteral("token"))) return status(400);
  // The token names the account the mail is for; only its own user may ask for it.
  const std::optional<QString> tokenUid = unscrambleUserUUID(queryValue(request, QStringLiteral("token")));
  // A token of the wrong length unscrambles to nothing and is refused like one that names another
  // account.
  if (!tokenUid || *tokenUid != *uid) return status(403);
  // No mail leaves this computer: the message is left in the outbox folder for the user to read.
  QDir outbox(options_.outboxFolder.isEmpty() ? QDir(AppPaths::dataFolder()).filePath(QStringLiteral("Outbox"))
                                              : options_.outboxFolder);
  // Only the user reads it, like the rest of the data folder; never over an earlier message.
  const QString name = QStringLiteral("welcome-%1-%2.txt").arg(*uid).arg(MainQueue::now());
  const int fd = PrivateFiles::openFile(outbox.filePath(name), O_WRONLY | O_EXCL);
  QFile note;
  if (fd < 0) return status(503);
  // Once open succeeds, AutoCloseHandle makes the QFile close the descriptor; after a failed open
  // it is still ours, hence the explicit close below.
  if (!note.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return status(503);
  }
  note.write(QStringLiteral("To: the account %1\nSubject: Welcome to Nivora\n\nPlease verify the e-mail address of "
                            "this account.\n")
                 .arg(*uid)
                 .toUtf8());
  return status(204);
}

std::optional<QString> ServiceStandIn::redeemCustomToken(const QString& token) {
  const auto it = customTokens_.find(token);
  if (it == customTokens_.end()) return std::nullopt;
  // Copied out first, because the erase destroys the entry the iterator points to.
  const IssuedToken issued = it->second;
  // Erased before the expiry is looked at, so the first attempt spends the token whatever its
  // outcome.
  customTokens_.erase(it);
  if (issued.expiresMs <= MainQueue::now()) return std::nullopt;
  return issued.uid;
}

// Call this once at most: listener_ holds a single handle, and the destructor removes just that
// one.
void ServiceStandIn::watchSignIns(auth::AuthClient& auth, clouddb::Database& serviceDatabase) {
  auth_ = &auth;
  // Set before the listener is added, since followUser observes nothing without a database.
  serviceDatabase_ = &serviceDatabase;
  listener_ = auth.addStateDidChangeListener([this](const auth::AuthUserPtr& user) { followUser(user); });
}

void ServiceStandIn::followUser(const auth::AuthUserPtr& user) {
  const QString uid = user ? user->uid() : QString();
  // A state change that keeps the same user, or still has none, leaves the present observer in
  // place.
  if (uid == followedUid_) return;
  // The previous account's observer goes before the reference is replaced; afterwards there would
  // be no handle left to remove it through.
  if (statusRef_.isValid()) statusRef_.removeAllObservers();
  statusRef_ = clouddb::Reference();
  followedUid_ = uid;
  if (uid.isEmpty() || !serviceDatabase_ || !options_.verifyNewAccounts) return;
  statusRef_ = serviceDatabase_->reference(QStringLiteral("users/%1/status").arg(uid));
  // The callback uses its own copy of the reference, so it keeps pointing at this account even
  // after statusRef_ has moved on to the next one.
  const clouddb::Reference ref = statusRef_;
  statusRef_.observeEvent(clouddb::EventType::Value, [ref](const clouddb::Snapshot& snapshot) {
    // The write of 30 comes back through this same observer and stops here, so the change does not
    // loop.
    if (!snapshot.isNumber() || snapshot.intValue() != 10) return;
    // Compare and set: only a 10 becomes 30; anything else written meanwhile stays.
    ref.runTransaction([](const clouddb::Value& current) -> std::optional<clouddb::Value> {
      if (!current.isNumber() || current.toInt() != 10) return std::nullopt;
      return clouddb::Value(qint64(30));
    });
  });
}

void EmbeddedServiceTransport::send(const ServiceRequest& request, Completion completion) {
  ServiceStandIn* standIn = &standIn_;
  QPointer<ServiceStandIn> alive(standIn);
  MainQueue::post([alive, request, completion = std::move(completion)] {
    if (!alive) {
      completion(ServiceResponse{0, QByteArray(), QStringLiteral("The service is not running.")});
      return;
    }
    alive->handle(request, completion);
  });
}

}  // namespace service
