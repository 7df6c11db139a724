#pragma once

#include <QObject>

class AppState;
class UserDefaults;

// The signed-in account: the sign-in state listener, log out, resetting the user's data and
// closing the account.
class AccountController : public QObject {
  Q_OBJECT

 public:
  AccountController(AppState& ad, UserDefaults& defaults, QObject* parent = nullptr);

  // Starts listening to the sign-in state; called once, last in the launch.
  void setupUserObservers();
  bool isListening() const { return listening_; }
  void resetUserDataAndTerminateApp(bool terminate);
  void deleteUserDataFromPrefs();
  void closeAccount();
  void showManageAccount();

 signals:
  // The sign-in state is known: with a user the files list follows, without one the sign-in screen.
  void signInStateChanged(bool hasUser);
  void terminationConfirmed();

 private:
  AppState& ad_;
  UserDefaults& defaults_;
  bool listening_ = false;
};
