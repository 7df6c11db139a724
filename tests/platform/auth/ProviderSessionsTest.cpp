// The provider stand-ins with a scripted consent prompt: Sign in with Apple through the service's
// apple-sign-in-return, and Google sign-in, down to the credential the account client accepts.
#include "AuthTestSupport.h"

#include "platform/auth/LocalProviderSessions.h"
#include "platform/service/ServiceStandIn.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <deque>

using namespace auth;
using testsupport::waitUntil;

namespace {

// Answers each request with the next scripted answer, on a later turn.
class ScriptedPrompt : public ConsentPrompt {
 public:
  // Records the request first, so a test can count and inspect what was asked. The answer is
  // copied before it is popped, and the posted block owns its copies of done and answer, so both
  // outlive this call. With the script used up, a default-built Answer is given. Because the block
  // is posted, the caller is not called back while still inside ask().
  void ask(const Request& request, std::function<void(const Answer& answer)> done) override {
    requests.push_back(request);
    Answer answer = answers.empty() ? Answer{} : answers.front();
    if (!answers.empty()) answers.pop_front();
    MainQueue::post([done, answer] { done(answer); });
  }
  std::deque<Answer> answers;
  // Kept in the order asked. Its size also proves the opposite case, that a refused address put no
  // question to the user.
  std::vector<Request> requests;
};

// Used both in the authorize address and in the session's expected settings, so an unchanged
// request matches and a test case spoils one side only.
const QUrl kRedirect(QStringLiteral("http://127.0.0.1:8765/apple-sign-in-return"));

// Builds a request the session accepts as it stands and then lets the caller spoil one part of it.
// The nonce is passed already hashed; the raw value stays with the test, which needs it later to
// sign in.
QUrl authorizeUrl(const QString& state, const QString& nonceHash, bool scopes,
                  std::function<void(QUrlQuery&)> change = nullptr) {
  QUrlQuery q;
  q.addQueryItem("client_id", "app.nivora.signin");
  q.addQueryItem("redirect_uri", kRedirect.toString());
  q.addQueryItem("response_type", "code id_token");
  q.addQueryItem("response_mode", "form_post");
  q.addQueryItem("state", state);
  if (scopes) q.addQueryItem("scope", "name email");
  q.addQueryItem("nonce", nonceHash);
  // Runs after the defaults are filled in, so it can replace or remove any of them. An empty
  // function leaves the request as it is.
  if (change) change(q);
  QUrl url(QStringLiteral("https://appleid.local/auth/authorize"));
  url.setQuery(q);
  return url;
}

class ProviderSessionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(accounts_.client->start());
    LocalIdentityProvider::Settings s;
    s.appleServicesId = "app.nivora.signin";
    s.googleClientId = "nivora-google";
    // Reads the same clock as the account client, so issue and expiry times mean the same to the
    // side that makes a token and the side that checks it.
    s.clock = [this] { return accounts_.now; };
    provider_ = std::make_unique<LocalIdentityProvider>(accounts_.client->accountStore(), s);
    ASSERT_TRUE(provider_->open());
    accounts_.client->setProviderTrusts(providerTrusts(*provider_));
    service::ServiceStandIn::Options o;
    o.accounts = &accounts_.client->accountStore();
    // A plain pointer: the fixture keeps ownership, and provider_ is declared before standIn_, so
    // it is destroyed after it.
    o.identityProvider = provider_.get();
    o.callbackScheme = "nivora-test";
    standIn_ = std::make_unique<service::ServiceStandIn>(o);
    transport_ = std::make_unique<service::EmbeddedServiceTransport>(*standIn_);
    session_ = std::make_unique<LocalWebAuthSession>(
        *provider_, prompt_, *transport_, LocalWebAuthSession::Expected{"app.nivora.signin", kRedirect, "nivora-test"});
    google_ = std::make_unique<LocalGoogleSignInClient>(*provider_, prompt_);
  }

  // Starts the session and waits for its result. If none comes in time, the expectation records
  // the failure and value_or() returns an empty result, where value() would throw.
  WebAuthSession::Result run(const QUrl& url, const QString& scheme = "nivora-test") {
    std::optional<WebAuthSession::Result> result;
    session_->start(url, scheme, false, [&](const WebAuthSession::Result& r) { result = r; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    return result.value_or(WebAuthSession::Result{});
  }

  GoogleSignInClient::Result runGoogle(const QString& hint) {
    std::optional<GoogleSignInClient::Result> result;
    google_->signIn(nullptr, hint, [&](const GoogleSignInClient::Result& r) { result = r; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    return result.value_or(GoogleSignInClient::Result{});
  }

  // Presents a credential to the account client and waits, with the same done flag as
  // Accounts::create() and signIn().
  authtest::Answer signIn(const ProviderCredential& credential) {
    authtest::Answer a;
    accounts_.client->signInWithCredential(credential, [&a](const AuthUserPtr& u, const AuthError& e) { a = {true, u, e}; });
    EXPECT_TRUE(waitUntil([&] { return a.done; }));
    return a;
  }

  static ConsentPrompt::Answer allow(const QString& email, const QString& given = "Amy", const QString& family = "Lo") {
    return {ConsentPrompt::Outcome::Allowed, {email, given, family}};
  }

  QTemporaryDir dir_;
  // Initialised from dir_.path(), so dir_ has to be declared above it.
  authtest::Accounts accounts_{dir_.path()};
  std::unique_ptr<LocalIdentityProvider> provider_;
  std::unique_ptr<service::ServiceStandIn> standIn_;
  std::unique_ptr<service::EmbeddedServiceTransport> transport_;
  // Declared before the two sessions that are given it, so it is still alive when they are
  // destroyed.
  ScriptedPrompt prompt_;
  std::unique_ptr<LocalWebAuthSession> session_;
  std::unique_ptr<LocalGoogleSignInClient> google_;
};

}  // namespace

TEST_F(ProviderSessionsTest, AppleAnswersThroughTheServiceWithNamesOnTheFirstAuthorisationOnly) {
  testsupport::LogCapture log;
  // The two spellings must count as one person; otherwise the second authorisation would be a
  // first one again and bring the names back.
  prompt_.answers = {allow("Amy@Example.com"), allow("amy@example.com")};
  const WebAuthSession::Result first = run(authorizeUrl("S-1", sha256Hex("raw"), true));
  ASSERT_EQ(first.errorCode, 0) << first.errorText.toStdString();
  ASSERT_EQ(prompt_.requests.size(), 1u);
  EXPECT_EQ(prompt_.requests[0].provider, ConsentPrompt::Provider::Apple);
  EXPECT_TRUE(prompt_.requests[0].emailHint.isEmpty());
  EXPECT_EQ(first.callbackUrl.scheme(), "nivora-test");
  const QUrlQuery fields(first.callbackUrl);
  EXPECT_EQ(fields.queryItemValue("state"), "S-1");
  EXPECT_FALSE(fields.queryItemValue("code").isEmpty());
  // The user field is JSON inside a URL query, so it has to be fully percent-decoded before it can
  // be parsed.
  const QJsonObject user = QJsonDocument::fromJson(fields.queryItemValue("user", QUrl::FullyDecoded).toUtf8()).object();
  EXPECT_EQ(user.value("name").toObject().value("firstName").toString(), "Amy");
  EXPECT_EQ(user.value("name").toObject().value("lastName").toString(), "Lo");

  // The identity token carries the nonce's hash: the raw nonce signs in, another does not.
  const QByteArray idToken = fields.queryItemValue("id_token", QUrl::FullyDecoded).toLatin1();
  // Tried first with the same token that succeeds next, which also shows that a refused attempt
  // does not use the token up.
  EXPECT_EQ(signIn({"apple", idToken, "wrong", {}}).error.code, kInvalidCredential);
  const authtest::Answer signedIn = signIn({"apple", idToken, "raw", {}});
  ASSERT_TRUE(signedIn.error.isNone());
  EXPECT_EQ(signedIn.user->email(), "amy@example.com");

  const WebAuthSession::Result second = run(authorizeUrl("S-2", sha256Hex("raw2"), true));
  ASSERT_EQ(second.errorCode, 0);
  EXPECT_FALSE(QUrlQuery(second.callbackUrl).hasQueryItem("user")) << "names only on the first authorisation";
  // A different token and nonce, yet the same uid: the account is found by the subject, not by
  // anything particular to one authorisation.
  EXPECT_EQ(signIn({"apple", QUrlQuery(second.callbackUrl).queryItemValue("id_token", QUrl::FullyDecoded).toLatin1(),
                    "raw2", {}})
                .user->uid(),
            signedIn.user->uid());

  // The code is the one apple-revoke accepts for this account.
  EXPECT_EQ(provider_->redeemAppleCode(QUrlQuery(second.callbackUrl).queryItemValue("code")),
            provider_->subjectFor(LocalIdentityProvider::Kind::Apple, "amy@example.com"));

  EXPECT_FALSE(log.contains(QString::fromLatin1(idToken)));
  EXPECT_FALSE(log.contains(QStringLiteral("S-1")));
}

TEST_F(ProviderSessionsTest, CancelClosingAndRefusedAddresses) {
  prompt_.answers = {{ConsentPrompt::Outcome::Cancelled, {}}, {ConsentPrompt::Outcome::Closed, {}}};
  const WebAuthSession::Result cancelled = run(authorizeUrl("S-3", sha256Hex("n"), false));
  ASSERT_EQ(cancelled.errorCode, 0);
  // Cancelling is an answer: it travels back through the callback address with an error field and
  // the caller's state, and errorCode stays 0.
  EXPECT_EQ(QUrlQuery(cancelled.callbackUrl).queryItemValue("error"), "user_cancelled_authorize");
  EXPECT_EQ(QUrlQuery(cancelled.callbackUrl).queryItemValue("state"), "S-3");
  EXPECT_FALSE(QUrlQuery(cancelled.callbackUrl).hasQueryItem("id_token"));
  const WebAuthSession::Result closed = run(authorizeUrl("S-4", sha256Hex("n"), false));
  // Closing the prompt is not an answer, so there is an error code and no callback address.
  EXPECT_EQ(closed.errorCode, 1);
  EXPECT_TRUE(closed.callbackUrl.isEmpty());

  struct Case {
    const char* what;
    std::function<void(QUrlQuery&)> change;
    // Defaults to the accepted scheme, so only the last row differs in it.
    QString scheme = "nivora-test";
  };
  // Makes an edit of one query field. The old entry is removed first because QUrlQuery allows
  // duplicate keys, and adding alone would leave the right value in place beside the wrong one. A
  // null value only removes: set("state", nullptr) sends no state at all. The captured pointers
  // are string literals, which live as long as the program.
  auto set = [](const char* name, const char* value) {
    return [name, value](QUrlQuery& q) {
      q.removeAllQueryItems(name);
      if (value) q.addQueryItem(name, value);
    };
  };
  const Case cases[] = {
      {"another client", set("client_id", "someone.else")},
      {"no client", set("client_id", nullptr)},
      {"another redirect", set("redirect_uri", "https://evil.example/apple-sign-in-return")},
      {"response type code only", set("response_type", "code")},
      {"response mode query", set("response_mode", "query")},
      {"no state", set("state", nullptr)},
      {"another callback scheme", nullptr, "other-scheme"},
  };
  // Two by now, from the cancelled and the closed run; it must still be two after the table, so
  // the address is checked before the prompt is shown.
  const size_t asked = prompt_.requests.size();
  for (const Case& c : cases) {
    const WebAuthSession::Result r = run(authorizeUrl("S", sha256Hex("n"), true, c.change), c.scheme);
    EXPECT_EQ(r.errorCode, LocalWebAuthSession::kInvalidRequest) << c.what;
    EXPECT_TRUE(r.callbackUrl.isEmpty()) << c.what;
  }
  EXPECT_EQ(prompt_.requests.size(), asked) << "a refused address asks nobody";
}

TEST_F(ProviderSessionsTest, GoogleUsesTheHintAndBindsTheAccessTokenToTheIdToken) {
  // Used up in call order: the successful sign-in, the two in the loop below, then the one that
  // supplies a foreign access token.
  prompt_.answers = {allow("bo@example.com", "Bo", "Ek"), {ConsentPrompt::Outcome::Closed, {}},
                     {ConsentPrompt::Outcome::Cancelled, {}}, allow("bo@example.com")};
  const GoogleSignInClient::Result ok = runGoogle("bo@example.com");
  EXPECT_EQ(prompt_.requests.back().provider, ConsentPrompt::Provider::Google);
  EXPECT_EQ(prompt_.requests.back().emailHint, "bo@example.com");
  ASSERT_TRUE(ok.errorDomain.isEmpty());
  EXPECT_EQ(ok.givenName, "Bo");
  EXPECT_EQ(ok.familyName, "Ek");
  // Elements of a braced list are evaluated from left to right, so the first call meets Closed and
  // the second Cancelled. Unlike the Apple session, this client reports both in the same way.
  for (const auto& closedOrCancelled : {runGoogle(QString()), runGoogle(QString())}) {
    EXPECT_EQ(closedOrCancelled.errorDomain, LocalGoogleSignInClient::kErrorDomain);
    EXPECT_EQ(closedOrCancelled.errorCode, -5);
    EXPECT_TRUE(closedOrCancelled.idToken.isEmpty());
  }
  // The same person again, so the access token differs from the first only in belonging to another
  // sign-in.
  const GoogleSignInClient::Result other = runGoogle(QString());
  // Both tokens are genuine and name the same account, so the refusal can only come from their not
  // having been issued together.
  EXPECT_EQ(signIn({"google", ok.idToken, {}, other.accessToken}).error.code, kInvalidCredential);
  const authtest::Answer signedIn = signIn({"google", ok.idToken, {}, ok.accessToken});
  ASSERT_TRUE(signedIn.error.isNone());
  EXPECT_EQ(signedIn.user->providerIds(), QStringList{"google"});
}
