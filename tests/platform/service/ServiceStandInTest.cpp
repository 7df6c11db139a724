#include "platform/auth/IdToken.h"
#include "platform/auth/LocalIdentityProvider.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/service/ServiceStandIn.h"
#include "platform/service/UserIdToken.h"
#include "platform/system/MainQueue.h"

#include "../auth/AuthTestSupport.h"
#include "support/FileModes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

namespace {

using service::ServiceRequest;
using service::ServiceResponse;

class ServiceStandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The accounts' clock starts at the main queue's current time and afterwards moves only when a
    // test changes it.
    accounts_.now = MainQueue::now();
    ASSERT_TRUE(accounts_.client->start());
    ann_ = accounts_.create("ann@example.com", "correct horse").user;
    ASSERT_TRUE(ann_);
  }

  service::ServiceStandIn::Options options() {
    service::ServiceStandIn::Options o;
    o.accounts = &accounts_.client->accountStore();
    o.verifier = auth::makeIdTokenVerifier(accounts_.client->accountStore().signingKeys().publicKey,
                                           accounts_.client->audience(), [this] { return accounts_.now; });
    o.bannedDomains = {"Banned.Example"};
    return o;
  }

  static ServiceRequest check(const QString& email) {
    ServiceRequest r;
    r.path = "check-existing-user";
    r.query = {{"email", email}};
    return r;
  }

  // A null bearer leaves the header out altogether, which differs from sending "Bearer " with
  // nothing after it.
  static ServiceRequest customToken(const QByteArray& bearer) {
    ServiceRequest r;
    r.method = "POST";
    r.path = "app-custom-token";
    if (!bearer.isNull()) r.headers = {{"Authorization", "Bearer " + bearer}};
    return r;
  }

  static QJsonObject object(const ServiceResponse& r) { return QJsonDocument::fromJson(r.body).object(); }

  QTemporaryDir dir_;
  // Declared after dir_ because its initializer uses that folder's path; destruction runs in
  // reverse, so the accounts go before their folder is removed.
  authtest::Accounts accounts_{dir_.path()};
  auth::AuthUserPtr ann_;
};

TEST_F(ServiceStandInTest, TheEmailCheckAnswersFromTheAccountStore) {
  service::ServiceStandIn standIn(options());
  struct Case {
    QString email;
    int status;
    bool exists;
    bool banned;
  };
  // The leading space and the capitals must not hide Ann's account. The part from the at sign on
  // is 12 characters, so 308 letters make an address of 320, still accepted, and 309 make 321,
  // refused with 400.
  for (const Case& c : {Case{" Ann@Example.com", 200, true, false}, Case{"bob@example.com", 200, false, false},
                        Case{"bob@banned.example", 200, false, true},
                        Case{QString(308, QChar(u'a')) + "@example.com", 200, false, false},
                        Case{QString(309, QChar(u'a')) + "@example.com", 400, false, false}}) {
    SCOPED_TRACE(c.email.left(40).toStdString());
    const ServiceResponse r = standIn.handle(check(c.email));
    EXPECT_EQ(r.status, c.status);
    // Only a 200 carries the answer fields, so the refused address has no body to compare.
    if (c.status != 200) continue;
    EXPECT_EQ(object(r).value("user_exists").toBool(), c.exists);
    EXPECT_EQ(object(r).value("banned_domain").toBool(), c.banned);
    EXPECT_EQ(object(r).value("providers").toArray(), c.exists ? QJsonArray{"password"} : QJsonArray());
  }
  ServiceRequest noEmail = check("x");
  noEmail.query.clear();
  EXPECT_EQ(standIn.handle(noEmail).status, 400);
  ServiceRequest other = check("x");
  // This request keeps the default GET. AppleRevokeTest sends the same path as a POST and gets
  // 204, 400 or 401, but here it must be unknown.
  other.path = "apple-revoke";
  EXPECT_EQ(standIn.handle(other).status, 404);
}

TEST_F(ServiceStandInTest, CustomTokensNeedAGoodIdTokenAndAreSingleUseForFiveMinutes) {
  VirtualClock clock(accounts_.now);
  service::ServiceStandIn standIn(options());
  // The ID token below belongs to whoever is signed in, so the test first makes sure that this is
  // Ann.
  ASSERT_EQ(accounts_.signIn("ann@example.com", "correct horse").user->uid(), ann_->uid());
  const QByteArray idToken = accounts_.client->idToken();
  QByteArray forged = idToken;
  // Changes one character of the signature, the last part of the token, and the condition
  // guarantees a real change. The very last character is avoided because it can hold spare bits
  // that a decoder ignores, which might leave the signature as it was.
  forged[forged.size() - 3] = forged[forged.size() - 3] == 'A' ? 'B' : 'A';
  testsupport::LogCapture log;
  // The three cases are a missing header, a token that cannot be parsed, and a well-formed one
  // whose signature no longer matches.
  for (const QByteArray& bad : {QByteArray(), QByteArray("x.y.z"), forged}) {
    EXPECT_EQ(standIn.handle(customToken(bad)).status, 401);
  }
  const ServiceResponse issued = standIn.handle(customToken(idToken));
  ASSERT_EQ(issued.status, 200);
  const QString token = object(issued).value("token").toString();
  // 32 bytes make 43 characters in the URL-safe alphabet without padding, so the token can go into
  // an address without escaping, as the next check confirms.
  EXPECT_EQ(QByteArray::fromBase64(token.toLatin1(), QByteArray::Base64UrlEncoding).size(), 32);
  EXPECT_FALSE(token.contains('+') || token.contains('/') || token.contains('='));
  EXPECT_EQ(standIn.redeemCustomToken(token), ann_->uid());
  // The first redemption uses the token up, so the second finds nothing even though no time has
  // passed.
  EXPECT_FALSE(standIn.redeemCustomToken(token)) << "single use";

  const QString late = object(standIn.handle(customToken(idToken))).value("token").toString();
  // The clock moves by exactly the lifetime, and the token must already be dead: it is valid for
  // less than that time, not up to and including it.
  clock.advance(service::ServiceStandIn::kCustomTokenLifetimeMs);
  EXPECT_FALSE(standIn.redeemCustomToken(late)) << "expired";

  // The log names the path and the status, never the token.
  EXPECT_TRUE(log.contains(QStringLiteral("app-custom-token 200")));
  EXPECT_FALSE(log.contains(idToken));
  EXPECT_FALSE(log.contains(token));
}

TEST_F(ServiceStandInTest, TheWelcomeMailIsResentOnlyToItsOwnSignedInUser) {
  // Under this umask, new folders and files would normally get 0755 and 0644. The 0700 and 0600
  // expected at the end therefore show that the modes are set on purpose and do not depend on the
  // user's umask.
  const testsupport::ScopedUmask umask(022);
  QTemporaryDir data;
  const QDir outbox(data.filePath("Outbox"));
  service::ServiceStandIn::Options o = options();
  o.outboxFolder = outbox.path();
  service::ServiceStandIn standIn(o);
  ASSERT_EQ(accounts_.signIn("ann@example.com", "correct horse").user->uid(), ann_->uid());
  const QByteArray idToken = accounts_.client->idToken();
  const QString own = service::scrambleUserUUID(ann_->uid());
  // If the uid were not in a form the scrambler knows, every user could end up with the same
  // constant, and the ownership cases below would prove nothing.
  ASSERT_NE(own, service::kUnknownUserIdFormat);
  QString other = ann_->uid();
  // Changing one character gives a uid of the same form that belongs to someone else.
  other[0] = other[0] == u'a' ? u'b' : u'a';
  const auto resend = [](const QByteArray& bearer, std::optional<QString> token) {
    ServiceRequest r;
    r.path = "resend-welcome-email";
    if (token) r.query = {{"token", *token}};
    if (!bearer.isNull()) r.headers = {{"Authorization", "Bearer " + bearer}};
    return r;
  };
  struct Case {
    const char* what;
    ServiceRequest request;
    int status;
  };
  // The rows also fix the order of the checks: a bad credential gives 401 even with the right
  // token, a missing token gives 400, and only then does a token that is not the caller's give
  // 403. The plain uid is refused as well, so only the scrambled form is accepted.
  const std::vector<Case> cases = {
      {"no credential", resend({}, own), 401},
      {"a bad credential", resend("x.y.z", own), 401},
      {"no token", resend(idToken, std::nullopt), 400},
      {"another user's token", resend(idToken, service::scrambleUserUUID(other)), 403},
      {"the plain uid", resend(idToken, ann_->uid()), 403},
      {"its own", resend(idToken, own), 204},
  };
  for (const Case& c : cases) EXPECT_EQ(standIn.handle(c.request).status, c.status) << c.what;
  const QStringList notes = outbox.entryList(QDir::Files);
  // Six requests were handled and one succeeded, so a single note shows that the refused ones
  // wrote nothing.
  ASSERT_EQ(notes.size(), 1);
  QFile note(outbox.filePath(notes.front()));
  ASSERT_TRUE(note.open(QIODevice::ReadOnly));
  EXPECT_TRUE(note.readAll().contains(ann_->uid().toUtf8()));
  // The outbox is in the data folder: the user's alone.
  EXPECT_EQ(testsupport::modeOf(outbox.path()), 0700);
  EXPECT_EQ(testsupport::modeOf(note.fileName()), 0600);
}

TEST_F(ServiceStandInTest, TheEmbeddedTransportAnswersOnALaterTurnWithoutTheAddressInTheLog) {
  service::ServiceStandIn standIn(options());
  service::EmbeddedServiceTransport transport(standIn);
  testsupport::LogCapture log;
  std::optional<ServiceResponse> response;
  transport.send(check("ann@example.com"), [&](const ServiceResponse& r) { response = r; });
  EXPECT_FALSE(response) << "never within the call";
  ASSERT_TRUE(testsupport::waitUntil([&] { return response.has_value(); }));
  EXPECT_EQ(response->status, 200);
  EXPECT_TRUE(object(*response).value("user_exists").toBool());
  EXPECT_TRUE(log.contains(QStringLiteral("check-existing-user 200")));
  EXPECT_FALSE(log.contains(QStringLiteral("ann@")));
}

TEST_F(ServiceStandInTest, ASignedInAccountAtStatusTenIsRaisedToThirtyUnlessTheSettingKeepsIt) {
  for (const bool verify : {true, false}) {
    SCOPED_TRACE(verify);
    auto store = std::make_shared<clouddb::MemoryStore>(options().verifier);
    clouddb::Database app(store, "app");
    clouddb::Database serviceRole(store, "service");
    serviceRole.setPrincipal(clouddb::Principal::service());
    auto o = options();
    o.verifyNewAccounts = verify;
    service::ServiceStandIn standIn(o);
    standIn.watchSignIns(*accounts_.client, serviceRole);

    ASSERT_TRUE(accounts_.signIn("ann@example.com", "correct horse").user);
    // Without the token, the write below would not be made as this user.
    app.setIdToken(accounts_.client->idToken());
    const QString uid = ann_->uid();
    // A status the service did not set is left alone; 10 becomes 30.
    bool written = false;
    app.reference("users/" + uid + "/status").setValue(clouddb::Value(qint64(10)),
                                                       [&](const clouddb::Error& e, const clouddb::Reference&) {
                                                         EXPECT_FALSE(e) << e.message.toStdString();
                                                         written = true;
                                                       });
    // The write must be confirmed before the status is observed, or a value of 0 could simply mean
    // that it had not arrived yet.
    ASSERT_TRUE(testsupport::waitUntil([&] { return written; }));
    qint64 status = 0;
    app.reference("users/" + uid + "/status").observeEvent(clouddb::EventType::Value, [&](const clouddb::Snapshot& s) {
      status = s.intValue();
    });
    if (verify) {
      // The raise comes on some later turn, so the test waits for 30 and does not expect it at
      // once.
      EXPECT_TRUE(testsupport::waitUntil([&] { return status == 30; }));
    } else {
      // Nothing signals that a raise did not happen. Flushing the queue twice gives one the chance
      // to run before the status is checked to be still 10.
      authtest::flushMainQueue();
      authtest::flushMainQueue();
      EXPECT_EQ(status, 10);
    }
    ASSERT_TRUE(accounts_.client->signOut());
    authtest::flushMainQueue();
  }
}

}  // namespace

namespace {

// A stand-in with the Apple stand-in behind `apple-revoke`, and an account that signs in with it.
class AppleRevokeTest : public ServiceStandInTest {
 protected:
  // The base set-up comes first because the provider is built on its account store. The client
  // must be told to trust the provider before the first Apple sign-in, or it would have no reason
  // to accept the provider's tokens. Amy signs in last and so is the current user when a test
  // begins.
  void SetUp() override {
    ServiceStandInTest::SetUp();
    auth::LocalIdentityProvider::Settings s;
    s.appleServicesId = "app.nivora.signin";
    s.googleClientId = "nivora-google";
    s.clock = [this] { return accounts_.now; };
    provider_ = std::make_unique<auth::LocalIdentityProvider>(accounts_.client->accountStore(), s);
    ASSERT_TRUE(provider_->open());
    accounts_.client->setProviderTrusts(auth::providerTrusts(*provider_));
    bob_ = signInWithApple("bob@example.com");
    amy_ = signInWithApple("amy@example.com");
    ASSERT_TRUE(bob_ && amy_);
  }

  // The token holds the SHA-256 of the nonce and the credential the plain nonce, so the client can
  // hash the one and compare it with the other. The result is null if the sign-in fails, which
  // SetUp checks.
  auth::AuthUserPtr signInWithApple(const QString& email) {
    authtest::Answer a;
    const auth::ProviderCredential credential{"apple", provider_->appleIdToken({email, {}, {}}, auth::sha256Hex("n")), "n", {}};
    accounts_.client->signInWithCredential(credential, [&a](const auth::AuthUserPtr& u, const auth::AuthError& e) {
      a = {true, u, e};
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return a.done; }));
    return a.user;
  }

  service::ServiceStandIn::Options options() {
    service::ServiceStandIn::Options o = ServiceStandInTest::options();
    o.identityProvider = provider_.get();
    o.callbackScheme = "nivora-test";
    return o;
  }

  // A code is issued for the address's Apple subject whether or not that address has signed in
  // with Apple, which lets a test get one for Ann, who has only a password.
  QString codeFor(const QString& email) {
    return provider_->issueAppleCode(provider_->subjectFor(auth::LocalIdentityProvider::Kind::Apple, email));
  }

  // Builds on customToken for the POST method and the bearer header, including the rule that a
  // null bearer sends no header.
  static ServiceRequest revoke(const QByteArray& bearer, const QByteArray& body) {
    ServiceRequest r = customToken(bearer);
    r.path = "apple-revoke";
    r.body = body;
    return r;
  }
  static QByteArray codeBody(const QString& code) {
    return QJsonDocument(QJsonObject{{"code", code}}).toJson(QJsonDocument::Compact);
  }

  // As a member of the derived class, it is destroyed before the base's accounts_, whose store it
  // was built on.
  std::unique_ptr<auth::LocalIdentityProvider> provider_;
  auth::AuthUserPtr bob_, amy_;
};

}  // namespace

TEST_F(AppleRevokeTest, TheCodeMustBeThisUsersOwnFreshAndUnspent) {
  service::ServiceStandIn standIn(options());
  ASSERT_EQ(accounts_.client->currentUser()->uid(), amy_->uid());
  const QByteArray amy = accounts_.client->idToken();
  QByteArray forged = amy;
  forged[forged.size() - 3] = forged[forged.size() - 3] == 'A' ? 'B' : 'A';
  const QString spent = codeFor("amy@example.com");
  // A successful revocation is what spends the code, so the same one can be offered again below
  // and must fail.
  ASSERT_EQ(standIn.handle(revoke(amy, codeBody(spent))).status, 204);
  const QString stale = codeFor("amy@example.com");
  accounts_.now += 1;
  const QString justInTime = codeFor("amy@example.com");
  // If the first code is issued at time T, the second is issued at T + 1 and the clock now stands
  // at T plus the lifetime. The first is exactly at its limit and refused, the second is 1 ms
  // short of it and accepted. Amy's ID token has to stay valid over the same span, as the 204 rows
  // show.
  accounts_.now += auth::LocalIdentityProvider::kCodeLifetimeMs - 1;  // `stale` is 10 minutes old
  const QString fresh = codeFor("amy@example.com");

  testsupport::LogCapture log;
  struct Case {
    const char* what;
    QByteArray bearer;
    QByteArray body;
    int status;
  };
  // The codes made inside the table are issued after the clock has moved, so they are fresh. Each
  // of those rows can then fail only for the reason it names: the bearer, or the user the code
  // belongs to.
  const Case cases[] = {
      {"no token", QByteArray(), codeBody(codeFor("amy@example.com")), 401},
      {"forged token", forged, codeBody(codeFor("amy@example.com")), 401},
      {"spent code", amy, codeBody(spent), 400},
      {"code 10 minutes old", amy, codeBody(stale), 400},
      {"another user's code", amy, codeBody(codeFor("bob@example.com")), 400},
      {"a code of the password account's address", amy, codeBody(codeFor("ann@example.com")), 400},
      {"unknown code", amy, codeBody("made-up"), 400},
      {"no code", amy, "{}", 400},
      {"code not a string", amy, R"({"code":42})", 400},
      {"not JSON", amy, "code=x", 400},
      {"fresh code", amy, codeBody(fresh), 204},
      {"code 1 ms short of 10 minutes", amy, codeBody(justInTime), 204},
  };
  for (const Case& c : cases) EXPECT_EQ(standIn.handle(revoke(c.bearer, c.body)).status, c.status) << c.what;
  EXPECT_FALSE(log.contains(fresh));
  EXPECT_FALSE(log.contains(amy));

  // Without the Apple stand-in every code fails.
  service::ServiceStandIn bare(ServiceStandInTest::options());
  // The code is fresh and Amy's own, so the 400 comes from the missing provider alone.
  EXPECT_EQ(bare.handle(revoke(amy, codeBody(codeFor("amy@example.com")))).status, 400);
}

TEST_F(AppleRevokeTest, TheFormPostBecomesTheCallbackAddress) {
  service::ServiceStandIn standIn(options());
  ServiceRequest post;
  post.method = "POST";
  post.path = "apple-sign-in-return";
  post.body = "state=S-1&code=c0de&id_token=a.b.c&user=%7B%22name%22%3A%7B%22firstName%22%3A%22Amy+Jo%22%7D%7D&extra=x";
  const ServiceResponse r = standIn.handle(post);
  ASSERT_EQ(r.status, 200);
  const QUrl callback = QUrl::fromEncoded(r.body);
  EXPECT_EQ(callback.scheme(), "nivora-test");
  EXPECT_EQ(callback.host(), "apple-sign-in");
  const QUrlQuery query(callback);
  EXPECT_EQ(query.queryItemValue("state"), "S-1");
  EXPECT_EQ(query.queryItemValue("code"), "c0de");
  EXPECT_EQ(query.queryItemValue("id_token"), "a.b.c");
  // Full decoding is needed because the default form may leave some characters escaped. QUrlQuery
  // does not turn a plus into a space, so a value copied over unchanged would read Amy+Jo and
  // fail.
  EXPECT_EQ(query.queryItemValue("user", QUrl::FullyDecoded), R"({"name":{"firstName":"Amy Jo"}})");
  // Only known fields are passed on; anything else in the form is dropped.
  EXPECT_FALSE(query.hasQueryItem("extra"));

  // A cancelled sign-in has no code, yet it must still reach the app as a callback, so a code is
  // not required while the state is.
  post.body = "error=user_cancelled_authorize&state=S-2";
  EXPECT_EQ(QUrlQuery(QUrl::fromEncoded(standIn.handle(post).body)).queryItemValue("error"), "user_cancelled_authorize");
  post.body = "code=c0de";
  EXPECT_EQ(standIn.handle(post).status, 400) << "no state";
  // One byte over the limit. This body has no state either, which alone would give 400, so the 413
  // shows that the size is judged first.
  post.body = QByteArray(service::ServiceStandIn::kMaxFormBytes + 1, 'a');
  EXPECT_EQ(standIn.handle(post).status, 413);
  service::ServiceStandIn noScheme(ServiceStandInTest::options());
  post.body = "state=S";
  // Without a callback scheme there is no address to build, so even a form with a state is
  // answered with 503.
  EXPECT_EQ(noScheme.handle(post).status, 503);
}
