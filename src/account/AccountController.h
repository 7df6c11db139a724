#pragma once

#include "AccountRules.h"

#include "platform/auth/AuthClient.h"
#include "platform/clouddb/Database.h"

#include <QObject>
#include <functional>
#include <memory>

class AppState;
class UserDefaults;
class AccountHost;

namespace auth {
class WebAuthSession;
}
namespace service {
class ServiceTransport;
}

// The signed-in account: the sign-in state listener, log out, resetting the user's data, the
// session statistics and closing the account. Its effects on the window and on other subsystems go
// through AccountHost.
class AccountController : public QObject {
  Q_OBJECT

 public:
  // What the account logic works with. Without an authentication client nobody ever signs in:
  // the listener reports "no user" once.
  struct Services {
    auth::AuthClient* auth = nullptr;
    AccountHost* host = nullptr;
    // Hands each new ID token to the database, and drops it once a signed-out user's presence is gone.
    clouddb::Database* database = nullptr;
    // The keyboard modifiers held now (the application's by default).
    std::function<Qt::KeyboardModifiers()> modifiers;
    service::ServiceTransport* transport = nullptr;
    // Requests to the account web site (its `app-custom-token`).
    service::ServiceTransport* accountSiteTransport = nullptr;
    std::function<std::unique_ptr<auth::WebAuthSession>()> makeWebAuthSession;
    AccountSettings settings;
    // Today's date for the statistics (the local date by default).
    std::function<QDate()> today;
  };

  AccountController(AppState& ad, UserDefaults& defaults, QObject* parent = nullptr);
  ~AccountController() override;

  void setServices(Services services);

  // Starts listening to the sign-in state; called once, last in the launch.
  void setupUserObservers();
  bool isListening() const { return listening_; }
  void resetUserDataAndTerminateApp(bool terminate);
  void deleteUserDataFromPrefs();

  void logOut();
  void logOutFinish();
  void logSessionStatsIfNeeded();
  void closeAccount();
  void closeAccountFinish();
  void showManageAccount();
  // Opens a page of the account site signed in, or its fallback (the plain page for a password
  // account, else an alert).
  void openAccountSitePath(const QString& path);

  // Keeps the client's persistence equal to "QBRememberMe"; the sign-in screen calls it before
  // every sign-in, and a change of the default applies it at once.
  void applyRememberMe();

 signals:
  // The sign-in state is known: with a user the files list follows, without one the sign-in screen.
  void signInStateChanged(bool hasUser);
  void terminationConfirmed();

 private:
  void userReported(const auth::AuthUserPtr& user);
  void signedIn(const auth::AuthUserPtr& user);
  void signedOut();
  void launchStatusRead(const clouddb::Snapshot* snapshot, const clouddb::Error* error);
  void statusChanged(const clouddb::Snapshot& snapshot);
  void installUserObservers();
  void customWordsRefresh();
  void closeAccountAfterWebSession(const QUrl& callback, int errorCode, const QString& errorText);
  void revokeAppleGrant(const QString& code);
  void closeAccountFailedWithText(const QString& text);
  void dropTokenIfSignedOut();
  clouddb::Reference userReference(const QString& child) const;

  AppState& ad_;
  UserDefaults& defaults_;
  Services services_;
  bool listening_ = false;
  QString closeAccountAppleWebState_;
  std::unique_ptr<auth::WebAuthSession> appleWebAuthSession_;
};
