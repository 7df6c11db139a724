#pragma once

#include "AccountRules.h"
#include "AuthClient.h"
#include "AuthListeners.h"
#include "IdToken.h"
#include "LocalAccountStore.h"
#include "LocalIdentityProvider.h"

#include "platform/system/MainQueue.h"

#include <QObject>
#include <map>
#include <optional>

namespace auth {

// Accounts kept on this computer (LocalAccountStore). Passwords are checked on a worker thread;
// every answer comes back on the main thread. A signed-in session has a 32-byte secret (the store
// keeps its SHA-256) from which ID tokens are issued, each valid for an hour and refreshed five
// minutes before it expires; a session whose secret the store no longer knows ends at its next
// refresh. With persistence on, the session is kept in <folder>/session.json (mode 0600) and
// restored by `start`.
class LocalAuthClient final : public QObject, public AuthClient {
  Q_OBJECT

 public:
  struct Options {
    QString folder;        // the account folder, <data>/Auth
    QString outboxFolder;  // where password-reset messages are left, <data>/Outbox
    QString audience;      // the project the tokens are for
    Clock clock;           // epoch milliseconds; the system clock when empty
  };

  static constexpr int kMaxFailedAttempts = auth::kMaxFailedAttempts;
  static constexpr qint64 kLockoutMs = auth::kLockoutMs;
  static constexpr qint64 kRefreshBeforeExpiryMs = 5 * 60 * 1000;
  // How soon a refresh is tried again when the account file could not be read.
  static constexpr qint64 kRetryMs = 30 * 1000;
  static constexpr qint64 kResetCodeLifetimeMs = auth::kResetCodeLifetimeMs;

  explicit LocalAuthClient(Options options, QObject* parent = nullptr);
  ~LocalAuthClient() override;

  // Opens the account store and restores the kept session, handing its token to the token
  // observer. Call once, before the first listener is added. False when the account file cannot
  // be opened (then every request fails).
  bool start();

  QString sessionFilePath() const;
  LocalAccountStore& accountStore() { return store_; }
  const QString& audience() const { return options_.audience; }

  // Issues a new token when the current one expires within five minutes, or ends the session when
  // the store no longer knows it. A timer runs it; tests call it after moving their clock.
  void refreshIdTokenIfDue();

  ListenerHandle addStateDidChangeListener(StateListener listener) override;
  void removeStateDidChangeListener(ListenerHandle handle) override;
  void setIdTokenObserver(TokenObserver observer) override { tokenObserver_ = std::move(observer); }
  void createUser(const QString& email, const QString& password, UserCompletion completion) override;
  void signIn(const QString& email, const QString& password, UserCompletion completion) override;
  void sendPasswordReset(const QString& email, ErrorCompletion completion) override;

  // The providers whose tokens `signInWithCredential` accepts.
  void setProviderTrusts(std::vector<ProviderTrust> trusts) { trusts_ = std::move(trusts); }
  // Signs in the provider account of the credential's (provider, subject), making it on its first
  // sign-in. A token failing any check gives 17108; an address that already belongs to an account
  // not made with this provider gives 17107: a provider sign-in asks for no password and must
  // never reach such an account.
  void signInWithCredential(const ProviderCredential& credential, UserCompletion completion);
  AuthUserPtr currentUser() const override { return session_ ? session_->user : nullptr; }
  QByteArray idToken() const override { return session_ ? session_->token : QByteArray(); }
  void getIdToken(TokenCompletion completion) override;
  void setPersistence(bool remember) override;
  bool signOut(AuthError* error = nullptr) override;

 private:
  using Account = LocalAccountStore::Account;
  struct Session {
    AuthUserPtr user;
    QByteArray secret;
    QByteArray token;
    qint64 expiresAtMs = 0;
  };

  qint64 now() const;
  void answer(const UserCompletion& completion, const AuthUserPtr& user, int code);
  void startSession(const LocalAccountStore::Account& account, const UserCompletion& completion);
  void beginSession(const LocalAccountStore::Account& account, QByteArray secret);
  void issueToken();
  void endSession();
  void notifyListeners();
  bool writeSessionFile();
  bool deleteSessionFile();
  // `*unreadable`: the account file could not be asked about the session.
  std::optional<Session> readSessionFile(QString* why, bool* unreadable);

  Options options_;
  LocalAccountStore store_;
  bool started_ = false;
  bool remember_ = false;
  std::optional<Session> session_;
  TokenObserver tokenObserver_;
  AuthListeners listeners_{this};
  MainQueue::Token refreshTimer_;
  std::vector<ProviderTrust> trusts_;
};

}  // namespace auth
