/*
 * Plays both provider sign-ins by asking a consent prompt and turning the answer into the result
 * the caller waits for. The Apple session checks the authorisation address, asks, then posts a
 * form with the code and token through the service transport; the callback address it completes
 * with is the body of the reply. The Google client makes its tokens from the answer and completes
 * at once, with no service involved. Both classes hold the provider and prompt by reference, so
 * these must outlive them. If the session or client is destroyed while a prompt or reply is
 * pending, the callback returns without calling the completion.
 */
#include "LocalProviderSessions.h"

#include "AuthClient.h"

#include "platform/service/ServiceTransport.h"
#include "platform/system/MainQueue.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcProviders, "nivora.auth.providers")

namespace auth {

namespace {

WebAuthSession::Result failure(int code, const QString& text) {
  WebAuthSession::Result r;
  r.errorCode = code;
  r.errorText = text;
  return r;
}

}  // namespace

LocalWebAuthSession::LocalWebAuthSession(LocalIdentityProvider& provider, ConsentPrompt& prompt,
                                         service::ServiceTransport& transport, Expected expected, QObject* parent)
    : QObject(parent), provider_(provider), prompt_(prompt), transport_(transport), expected_(std::move(expected)) {}

void LocalWebAuthSession::start(const QUrl& url, const QString& callbackScheme, bool /*ephemeral*/,
                                std::function<void(const Result& result)> completion) {
  const QUrlQuery query(url);
  // A missing field reads as an empty string and so fails the comparisons below. Full decoding
  // matters there too: `code%20id_token` has to become `code id_token` to match.
  auto field = [&](const char* name) { return query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded); };
  // Only the authorisation this application asks for: its own client, its own service address,
  // the code and token posted back. Anything else ends the session without asking anyone.
  const bool expected = url.isValid() && !expected_.clientId.isEmpty() && field("client_id") == expected_.clientId &&
                        QUrl(field("redirect_uri")) == expected_.redirectUri &&
                        field("response_type") == QLatin1String("code id_token") &&
                        field("response_mode") == QLatin1String("form_post") && !field("state").isEmpty() &&
                        !callbackScheme.isEmpty() && callbackScheme == expected_.callbackScheme;
  // An empty configured client id or callback scheme also ends here, so a session without its
  // settings refuses each request instead of matching one that omits the field.
  if (!expected) {
    qCWarning(lcProviders) << "Sign in with Apple: the authorisation address was refused";
    // The refusal goes through the main queue, so the completion is not called directly from
    // inside `start`.
    MainQueue::post(this, [completion] {
      completion(failure(kInvalidRequest, QStringLiteral("The sign-in request is not valid.")));
    });
    return;
  }
  const QString state = field("state");
  const QString nonceHash = field("nonce");
  // The scope is a list separated by spaces and whole words are compared: "name email" asks for
  // names, "email" does not.
  const bool asksForNames = field("scope").split(QLatin1Char(' ')).contains(QLatin1String("name"));
  QPointer<LocalWebAuthSession> self(this);
  prompt_.ask({ConsentPrompt::Provider::Apple, QString()}, [self, state, nonceHash, asksForNames,
                                                           completion](const ConsentPrompt::Answer& answer) {
    if (!self) return;
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("state"), state);
    switch (answer.outcome) {
      // Closing ends the session here and the service hears nothing. Cancelling instead posts an
      // error with the state, so the caller gets its callback address from the service as it does
      // after consent.
      case ConsentPrompt::Outcome::Closed:
        completion(failure(1, QStringLiteral("The sign-in was cancelled.")));
        return;
      case ConsentPrompt::Outcome::Cancelled:
        form.addQueryItem(QStringLiteral("error"), QStringLiteral("user_cancelled_authorize"));
        break;
      case ConsentPrompt::Outcome::Allowed: {
        LocalIdentityProvider& provider = self->provider_;
        // `baseClaims` derives the token's "sub" from the same address, so the code and the token
        // name the same account.
        const QString subject = provider.subjectFor(LocalIdentityProvider::Kind::Apple, answer.identity.email);
        form.addQueryItem(QStringLiteral("code"), provider.issueAppleCode(subject));
        form.addQueryItem(QStringLiteral("id_token"),
                          QString::fromLatin1(provider.appleIdToken(answer.identity, nonceHash)));
        // The name and address go out in a `user` field only while the subject is not yet in
        // `authorised_`, so a receiver that needs the names has to keep them from that first form.
        if (asksForNames && !self->authorised_.contains(subject)) {
          const QJsonObject user{{QStringLiteral("name"),
                                  QJsonObject{{QStringLiteral("firstName"), answer.identity.givenName},
                                              {QStringLiteral("lastName"), answer.identity.familyName}}},
                                 {QStringLiteral("email"), normalizedEmail(answer.identity.email)}};
          form.addQueryItem(QStringLiteral("user"),
                            QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)));
        }
        // Recorded even when the request did not ask for names, so a later request that does ask
        // gets no `user` field for this subject.
        self->authorised_.insert(subject);
        break;
      }
    }
    // The encoded query is plain ASCII, so `toLatin1` loses nothing, and an ampersand inside a
    // value stays escaped instead of starting a new field.
    self->post(form.query(QUrl::FullyEncoded).toLatin1(), completion);
  });
}

void LocalWebAuthSession::post(const QByteArray& form, std::function<void(const Result& result)> completion) {
  service::ServiceRequest request;
  request.method = QByteArrayLiteral("POST");
  request.path = QStringLiteral("apple-sign-in-return");
  request.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded")}};
  request.body = form;
  QPointer<LocalWebAuthSession> self(this);
  transport_.send(request, [self, completion](const service::ServiceResponse& response) {
    if (!self) return;
    // Strict parsing makes a malformed address invalid instead of repairing it, so it takes the
    // failure path below.
    const QUrl callback = QUrl::fromEncoded(response.body, QUrl::StrictMode);
    // Status 200 alone is not enough: the address must also carry the scheme the session was set
    // up with, so an error page or a web address in the body counts as a failure.
    if (!response.answered() || response.status != 200 || !callback.isValid() ||
        callback.scheme() != self->expected_.callbackScheme) {
      // The status only: the body would be the callback address, tokens and all.
      qCWarning(lcProviders).noquote() << "Sign in with Apple: the service's return failed, status" << response.status;
      completion(failure(kServiceFailed, QStringLiteral("The sign-in could not be completed.")));
      return;
    }
    Result result;
    result.callbackUrl = callback;
    completion(result);
  });
}

LocalGoogleSignInClient::LocalGoogleSignInClient(LocalIdentityProvider& provider, ConsentPrompt& prompt, QObject* parent)
    : QObject(parent), provider_(provider), prompt_(prompt) {}

void LocalGoogleSignInClient::signIn(QWindow* /*presentingWindow*/, const QString& loginHint,
                                     std::function<void(const Result& result)> completion) {
  QPointer<LocalGoogleSignInClient> self(this);
  prompt_.ask({ConsentPrompt::Provider::Google, loginHint}, [self, completion](const ConsentPrompt::Answer& answer) {
    if (!self) return;
    Result result;
    // Closing and cancelling are not told apart here, unlike in the Apple session: both report
    // `kCancelled`, and no tokens are made.
    if (answer.outcome != ConsentPrompt::Outcome::Allowed) {
      result.errorDomain = QString::fromLatin1(kErrorDomain);
      result.errorCode = kCancelled;
      result.errorText = QStringLiteral("The user canceled the sign-in flow.");
      completion(result);
      return;
    }
    // Both tokens must come from one call, because the ID token holds the hash of this access
    // token. A pair mixed from two calls would fail the access-token check in
    // `verifyProviderCredential`.
    const LocalIdentityProvider::GoogleTokens tokens = self->provider_.googleTokens(answer.identity);
    result.idToken = tokens.idToken;
    result.accessToken = tokens.accessToken;
    // The names are handed over as typed and may be empty; the ID token carries only those that
    // are not.
    result.givenName = answer.identity.givenName;
    result.familyName = answer.identity.familyName;
    completion(result);
  });
}

}  // namespace auth

#include "moc_LocalProviderSessions.cpp"
