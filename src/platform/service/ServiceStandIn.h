#pragma once

#include "ServiceTransport.h"

#include "platform/auth/AuthClient.h"
#include "platform/clouddb/Database.h"

#include <QObject>
#include <QStringList>
#include <map>

namespace auth {
class LocalAccountStore;
class LocalIdentityProvider;
}

namespace service {

// The service's HTTP API answered inside this process, over the accounts of this computer: the
// e-mail check and the account site's custom tokens. It opens no socket, so no other user of the
// computer can ask it about accounts.
//
// No mail leaves this computer, so an account's address cannot be confirmed by mail: the stand-in
// counts a new account as verified as soon as it is signed in, raising users/<uid>/status from 10
// to 30 with the service role. `verifyNewAccounts` off keeps the status at 10.
class ServiceStandIn : public QObject {
  Q_OBJECT

 public:
  struct Options {
    auth::LocalAccountStore* accounts = nullptr;
    // Checks the Bearer ID token of a request as the store checks its clients' tokens.
    clouddb::IdTokenVerifier verifier;
    // Domains whose addresses may not make new accounts (lower case); none by default.
    QStringList bannedDomains;
    bool verifyNewAccounts = true;
    // The Apple stand-in whose authorisation codes `apple-revoke` accepts; none: every code fails.
    auth::LocalIdentityProvider* identityProvider = nullptr;
    // The scheme of the address `apple-sign-in-return` sends the browser session back to.
    QString callbackScheme;
    // Where `resend-welcome-email` leaves its message; by default <data>/Outbox.
    QString outboxFolder;
    // The accounts kept by a networked store's server, asked instead of `accounts` for the e-mail
    // check: `done(answered, exists, provider)`, answered false when the server could not be asked.
    std::function<void(const QString& email, std::function<void(bool, bool, const QString&)> done)> lookUpAccount;
  };

  static constexpr int kMaxEmailLength = 320;
  static constexpr qint64 kCustomTokenLifetimeMs = 5 * 60 * 1000;
  static constexpr qsizetype kMaxFormBytes = 64 * 1024;

  explicit ServiceStandIn(Options options, QObject* parent = nullptr);
  ~ServiceStandIn() override;

  // Answers one request at once.
  ServiceResponse handle(const ServiceRequest& request);
  // Answers one request, the e-mail check later when the accounts are asked elsewhere.
  void handle(const ServiceRequest& request, std::function<void(const ServiceResponse&)> done);

  // Follows the signed-in account through `auth` and raises its status through `serviceDatabase`,
  // a client acting with the service role. Both outlive the stand-in.
  void watchSignIns(auth::AuthClient& auth, clouddb::Database& serviceDatabase);

  // What the account site does with a custom token: the uid it was issued for, once, while valid.
  std::optional<QString> redeemCustomToken(const QString& token);

 private:
  ServiceResponse checkExistingUser(const ServiceRequest& request);
  ServiceResponse existingUserAnswer(const QString& email, bool exists, const QString& provider) const;
  ServiceResponse appCustomToken(const ServiceRequest& request);
  ServiceResponse appleSignInReturn(const ServiceRequest& request);
  ServiceResponse appleRevoke(const ServiceRequest& request);
  ServiceResponse resendWelcomeEmail(const ServiceRequest& request);
  std::optional<QString> bearerUid(const ServiceRequest& request) const;
  void followUser(const auth::AuthUserPtr& user);

  struct IssuedToken {
    QString uid;
    qint64 expiresMs = 0;
  };

  Options options_;
  std::map<QString, IssuedToken> customTokens_;
  auth::AuthClient* auth_ = nullptr;
  auth::AuthClient::ListenerHandle listener_ = 0;
  clouddb::Database* serviceDatabase_ = nullptr;
  clouddb::Reference statusRef_;
  QString followedUid_;
};

// Hands each request to the stand-in and answers on a later turn of the main loop.
class EmbeddedServiceTransport final : public ServiceTransport {
 public:
  explicit EmbeddedServiceTransport(ServiceStandIn& standIn) : standIn_(standIn) {}
  void send(const ServiceRequest& request, Completion completion) override;

 private:
  ServiceStandIn& standIn_;
};

}  // namespace service
