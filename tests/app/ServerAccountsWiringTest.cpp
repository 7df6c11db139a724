// The application on a networked store: it signs in with the accounts the store's server keeps (an
// account made on another computer), and its database then acts for that user through the gateway.
#include "AppOnTemporaryData.h"

#include "platform/auth/LocalAccountStore.h"
#include "platform/auth/RemoteAuthClient.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/service/ServiceStandIn.h"
#include "storeserver/gateway/AccountServer.h"
#include "storeserver/gateway/GatewayConfig.h"
#include "storeserver/gateway/StoreGateway.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using testsupport::waitUntil;

// The server's account store with an outage switch: while it is down every read and write fails,
// as they do when the server's database is out of reach.
class SwitchableAccountStore final : public auth::AccountStore {
 public:
  explicit SwitchableAccountStore(auth::AccountStore& inner) : inner_(inner) {}
  bool down = false;

  bool isOpen() const override { return inner_.isOpen(); }
  const auth::SigningKeyPair& signingKeys() const override { return inner_.signingKeys(); }
  auth::Lookup<Account> accountByEmail(const QString& email) override {
    return down ? auth::Lookup<Account>::failure() : inner_.accountByEmail(email);
  }
  auth::Lookup<Account> accountByUid(const QString& uid) override {
    return down ? auth::Lookup<Account>::failure() : inner_.accountByUid(uid);
  }
  InsertResult insertAccount(const Account& account) override {
    return down ? InsertResult::Failed : inner_.insertAccount(account);
  }
  auth::Lookup<SignInAttempts> signInAttempts(const QString& uid, const QString& address) override {
    return down ? auth::Lookup<SignInAttempts>::failure() : inner_.signInAttempts(uid, address);
  }
  bool setSignInAttempts(const QString& uid, const QString& address, const SignInAttempts& attempts) override {
    return !down && inner_.setSignInAttempts(uid, address, attempts);
  }
  bool addSession(const QByteArray& secretHash, const QString& uid, qint64 nowMs) override {
    return !down && inner_.addSession(secretHash, uid, nowMs);
  }
  auth::Lookup<QString> sessionUid(const QByteArray& secretHash) override {
    return down ? auth::Lookup<QString>::failure() : inner_.sessionUid(secretHash);
  }
  bool removeSession(const QByteArray& secretHash) override { return !down && inner_.removeSession(secretHash); }
  bool removeSessionsOf(const QString& uid) override { return !down && inner_.removeSessionsOf(uid); }
  bool addResetCode(const QByteArray& codeHash, const QString& uid, const QString& address, qint64 nowMs,
                    qint64 expiresMs) override {
    return !down && inner_.addResetCode(codeHash, uid, address, nowMs, expiresMs);
  }
  auth::Lookup<ResetCodeCounts> liveResetCodes(const QString& uid, const QString& address, qint64 nowMs) override {
    return down ? auth::Lookup<ResetCodeCounts>::failure() : inner_.liveResetCodes(uid, address, nowMs);
  }

 private:
  auth::AccountStore& inner_;
};

class ServerAccountsWiring : public AppOnTemporaryData {
 protected:
  void SetUp() override {
    AppOnTemporaryData::SetUp();
    // The server's accounts (kept in SQLite here: the calls are the same over any account store).
    ASSERT_TRUE(accounts_.open());
    store_ = std::make_shared<clouddb::MemoryStore>();
    // The gateway on a free port and its accounts on the next one, where the application looks.
    for (int attempt = 0; attempt < 20 && !accountServer_; ++attempt) {
      storeserver::StoreGatewayOptions options;
      options.checkToken = storeserver::makeTokenCheck(accounts_.signingKeys().publicKey, kProject);
      auto gateway = std::make_unique<storeserver::StoreGateway>(store_, options);
      QString problem;
      ASSERT_TRUE(gateway->start(&problem)) << problem.toStdString();
      storeserver::AccountServerOptions accountOptions;
      accountOptions.accounts = &serverAccounts_;
      accountOptions.audience = kProject;
      accountOptions.port = static_cast<quint16>(gateway->url().port() + 1);
      auto server = std::make_unique<storeserver::AccountServer>(accountOptions);
      if (!server->start(&problem)) continue;
      gateway_ = std::move(gateway);
      accountServer_ = std::move(server);
    }
    ASSERT_TRUE(accountServer_);
    QFile shipped(QDir(AppPaths::resourceFolder()).filePath("backend.json"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QByteArray json = shipped.readAll();
    json.replace(R"("store": "sqlite")",
                 QStringLiteral(R"("store": "server", "url": "%1")").arg(gateway_->url().toString()).toUtf8());
    QFile copy(QDir(resources_.path()).filePath("backend.json"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(json);
    copy.close();
    resourceFolder_ = resources_.path();
  }

  // An account made on another computer; its uid.
  QString accountMadeElsewhere() {
    auth::RemoteAuthClient elsewhere({accountServer_->url(), serverData_.path() + "/elsewhere", {}, {}});
    EXPECT_TRUE(elsewhere.start());
    QString uid;
    elsewhere.createUser(kEmail, kPassword, [&](const auth::AuthUserPtr& user, const auth::AuthError&) {
      uid = user ? user->uid() : QStringLiteral("failed");
    });
    EXPECT_TRUE(waitUntil([&] { return !uid.isEmpty(); }));
    EXPECT_NE(uid, QStringLiteral("failed"));
    return uid;
  }

  // The sign-in screen's e-mail check of the running application.
  static service::ServiceResponse checkExistingUser(AppDelegate& app, const QString& email) {
    service::ServiceRequest request;
    request.path = QStringLiteral("check-existing-user");
    request.query = {{QStringLiteral("email"), email}};
    std::optional<service::ServiceResponse> answer;
    app.serviceTransport()->send(request, [&](const service::ServiceResponse& r) { answer = r; });
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
    return answer.value_or(service::ServiceResponse{});
  }

  static constexpr const char* kProject = "nivora-local";
  QTemporaryDir resources_;
  QTemporaryDir serverData_;
  auth::LocalAccountStore accounts_{serverData_.path() + "/Auth"};
  SwitchableAccountStore serverAccounts_{accounts_};
  std::shared_ptr<clouddb::MemoryStore> store_;
  std::unique_ptr<storeserver::StoreGateway> gateway_;
  std::unique_ptr<storeserver::AccountServer> accountServer_;
};

TEST_F(ServerAccountsWiring, AnAccountMadeOnAnotherComputerSignsInAndTheDatabaseActsForIt) {
  const QString uid = accountMadeElsewhere();
  ASSERT_FALSE(HasFailure());

  auto app = launch();
  ASSERT_TRUE(waitUntil([&] { return app->state().hasCheckedAuthOnLaunch(); }));
  // The sign-in screen's e-mail check finds the account on the server, so it asks for the password.
  auto check = [&](const QString& email) { return checkExistingUser(*app, email); };
  const service::ServiceResponse known = check(QStringLiteral(" Ann@Example.com"));
  EXPECT_EQ(known.status, 200);
  EXPECT_EQ(QJsonDocument::fromJson(known.body).object().value("user_exists").toBool(), true);
  EXPECT_EQ(QJsonDocument::fromJson(known.body).object().value("providers").toArray().first().toString(),
            QStringLiteral("password"));
  EXPECT_EQ(QJsonDocument::fromJson(check(QStringLiteral("bob@example.com")).body).object().value("user_exists").toBool(true),
            false);
  auto* remote = dynamic_cast<auth::RemoteAuthClient*>(app->activeAuthClient());
  ASSERT_TRUE(remote) << "a server store signs in with the server's accounts";
  remote->signIn(kEmail, kPassword, {});
  ASSERT_TRUE(waitUntil([&] { return app->state().currentUser() != nullptr; }));
  EXPECT_EQ(app->state().currentUser()->uid(), uid);

  bool written = false;
  clouddb::Error error;
  app->database()->reference("users/" + uid).setValue(namedRecord(), [&](const clouddb::Error& e, const clouddb::Reference&) {
    error = e;
    written = true;
  });
  ASSERT_TRUE(waitUntil([&] { return written; }));
  EXPECT_FALSE(error) << error.message.toStdString();
  EXPECT_EQ(store_->valueAt({"users", uid, "first_name"}), clouddb::Value("Ann"));
}

// While the server's accounts are out of reach the application hears an error, as from a server it
// cannot reach: the e-mail check has no answer (so the sign-in screen shows its error rather than
// offering to make an account the address already has) and a sign-in fails with the connection
// error. Once they are back, so is the account.
TEST_F(ServerAccountsWiring, WhileTheServersAccountsAreOutOfReachTheApplicationHearsAnError) {
  accountMadeElsewhere();
  ASSERT_FALSE(HasFailure());
  auto app = launch();
  ASSERT_TRUE(waitUntil([&] { return app->state().hasCheckedAuthOnLaunch(); }));
  auto* remote = dynamic_cast<auth::RemoteAuthClient*>(app->activeAuthClient());
  ASSERT_TRUE(remote);

  serverAccounts_.down = true;
  EXPECT_EQ(checkExistingUser(*app, QString::fromLatin1(kEmail)).status, 503);
  std::optional<auth::AuthError> error;
  remote->signIn(kEmail, kPassword, [&](const auth::AuthUserPtr&, const auth::AuthError& e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
  EXPECT_EQ(error->code, auth::kInternalError);
  EXPECT_FALSE(app->state().currentUser());

  serverAccounts_.down = false;
  const service::ServiceResponse known = checkExistingUser(*app, QString::fromLatin1(kEmail));
  EXPECT_EQ(known.status, 200);
  EXPECT_TRUE(QJsonDocument::fromJson(known.body).object().value("user_exists").toBool());
}

}  // namespace
