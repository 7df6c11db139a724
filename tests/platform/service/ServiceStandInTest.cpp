#include "platform/auth/IdToken.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/service/ServiceStandIn.h"
#include "platform/system/MainQueue.h"

#include "../auth/AuthTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using service::ServiceRequest;
using service::ServiceResponse;

class ServiceStandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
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

  static ServiceRequest customToken(const QByteArray& bearer) {
    ServiceRequest r;
    r.method = "POST";
    r.path = "app-custom-token";
    if (!bearer.isNull()) r.headers = {{"Authorization", "Bearer " + bearer}};
    return r;
  }

  static QJsonObject object(const ServiceResponse& r) { return QJsonDocument::fromJson(r.body).object(); }

  QTemporaryDir dir_;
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
  for (const Case& c : {Case{" Ann@Example.com", 200, true, false}, Case{"bob@example.com", 200, false, false},
                        Case{"bob@banned.example", 200, false, true},
                        Case{QString(308, QChar(u'a')) + "@example.com", 200, false, false},
                        Case{QString(309, QChar(u'a')) + "@example.com", 400, false, false}}) {
    SCOPED_TRACE(c.email.left(40).toStdString());
    const ServiceResponse r = standIn.handle(check(c.email));
    EXPECT_EQ(r.status, c.status);
    if (c.status != 200) continue;
    EXPECT_EQ(object(r).value("user_exists").toBool(), c.exists);
    EXPECT_EQ(object(r).value("banned_domain").toBool(), c.banned);
    EXPECT_EQ(object(r).value("providers").toArray(), c.exists ? QJsonArray{"password"} : QJsonArray());
  }
  ServiceRequest noEmail = check("x");
  noEmail.query.clear();
  EXPECT_EQ(standIn.handle(noEmail).status, 400);
  ServiceRequest other = check("x");
  other.path = "apple-revoke";
  EXPECT_EQ(standIn.handle(other).status, 404);
}

TEST_F(ServiceStandInTest, CustomTokensNeedAGoodIdTokenAndAreSingleUseForFiveMinutes) {
  VirtualClock clock(accounts_.now);
  service::ServiceStandIn standIn(options());
  ASSERT_EQ(accounts_.signIn("ann@example.com", "correct horse").user->uid(), ann_->uid());
  const QByteArray idToken = accounts_.client->idToken();
  QByteArray forged = idToken;
  forged[forged.size() - 3] = forged[forged.size() - 3] == 'A' ? 'B' : 'A';
  testsupport::LogCapture log;
  for (const QByteArray& bad : {QByteArray(), QByteArray("x.y.z"), forged}) {
    EXPECT_EQ(standIn.handle(customToken(bad)).status, 401);
  }
  const ServiceResponse issued = standIn.handle(customToken(idToken));
  ASSERT_EQ(issued.status, 200);
  const QString token = object(issued).value("token").toString();
  EXPECT_EQ(QByteArray::fromBase64(token.toLatin1(), QByteArray::Base64UrlEncoding).size(), 32);
  EXPECT_FALSE(token.contains('+') || token.contains('/') || token.contains('='));
  EXPECT_EQ(standIn.redeemCustomToken(token), ann_->uid());
  EXPECT_FALSE(standIn.redeemCustomToken(token)) << "single use";

  const QString late = object(standIn.handle(customToken(idToken))).value("token").toString();
  clock.advance(service::ServiceStandIn::kCustomTokenLifetimeMs);
  EXPECT_FALSE(standIn.redeemCustomToken(late)) << "expired";

  // The log names the path and the status, never the token.
  EXPECT_TRUE(log.contains(QStringLiteral("app-custom-token 200")));
  EXPECT_FALSE(log.contains(idToken));
  EXPECT_FALSE(log.contains(token));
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
    app.setIdToken(accounts_.client->idToken());
    const QString uid = ann_->uid();
    // A status the service did not set is left alone; 10 becomes 30.
    bool written = false;
    app.reference("users/" + uid + "/status").setValue(clouddb::Value(qint64(10)),
                                                       [&](const clouddb::Error& e, const clouddb::Reference&) {
                                                         EXPECT_FALSE(e) << e.message.toStdString();
                                                         written = true;
                                                       });
    ASSERT_TRUE(testsupport::waitUntil([&] { return written; }));
    qint64 status = 0;
    app.reference("users/" + uid + "/status").observeEvent(clouddb::EventType::Value, [&](const clouddb::Snapshot& s) {
      status = s.intValue();
    });
    if (verify) {
      EXPECT_TRUE(testsupport::waitUntil([&] { return status == 30; }));
    } else {
      authtest::flushMainQueue();
      authtest::flushMainQueue();
      EXPECT_EQ(status, 10);
    }
    ASSERT_TRUE(accounts_.client->signOut());
    authtest::flushMainQueue();
  }
}

}  // namespace
