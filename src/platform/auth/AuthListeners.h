#pragma once

#include "AuthClient.h"

#include <QObject>
#include <map>

namespace auth {

// The state listeners of an authentication client: each hears the user of every change, in the
// order of the changes, on the main thread after the call that caused it; none runs once its
// owner is gone.
class AuthListeners {
 public:
  explicit AuthListeners(QObject* owner) : owner_(owner) {}

  // The listener hears `current` soon, then every notified change.
  AuthClient::ListenerHandle add(AuthClient::StateListener listener, const AuthUserPtr& current);
  void remove(AuthClient::ListenerHandle handle) { listeners_.erase(handle); }
  void notify(const AuthUserPtr& user);

 private:
  QObject* owner_;
  std::map<AuthClient::ListenerHandle, AuthClient::StateListener> listeners_;
  AuthClient::ListenerHandle nextHandle_ = 1;
};

// A request's answer, posted to the main thread so it comes after the call that made it.
void postUserAnswer(QObject* owner, const AuthClient::UserCompletion& completion, const AuthUserPtr& user, int code);
void postErrorAnswer(QObject* owner, const AuthClient::ErrorCompletion& completion, int code);

}  // namespace auth
