/*
 * Delivers sign-in state and completion results through the main queue instead of calling back
 * directly, so a caller finishes its own work before its callbacks run. Listeners are kept by
 * handle and looked up again when a queued call runs, which lets one be removed in the meantime.
 */
#include "AuthListeners.h"

#include "platform/system/MainQueue.h"

#include <vector>

namespace auth {

AuthClient::ListenerHandle AuthListeners::add(AuthClient::StateListener listener, const AuthUserPtr& current) {
  const AuthClient::ListenerHandle handle = nextHandle_++;
  listeners_.emplace(handle, std::move(listener));
  MainQueue::post(owner_, [this, handle, current] {
    auto it = listeners_.find(handle);
    if (it != listeners_.end()) it->second(current);
  });
  return handle;
}

void AuthListeners::notify(const AuthUserPtr& user) {
  // Each listener hears the user of this change, even when a later change follows in the same turn.
  MainQueue::post(owner_, [this, user] {
    // The handles are collected first because a listener may add or remove listeners while it
    // runs, which could invalidate an iterator over the map.
    std::vector<AuthClient::ListenerHandle> handles;
    for (const auto& [handle, listener] : listeners_) handles.push_back(handle);
    for (const AuthClient::ListenerHandle handle : handles) {
      auto it = listeners_.find(handle);
      if (it != listeners_.end()) {
        // The copy keeps the function alive if the listener removes itself during its own call.
        const AuthClient::StateListener listener = it->second;
        listener(user);
      }
    }
  });
}

void postUserAnswer(QObject* owner, const AuthClient::UserCompletion& completion, const AuthUserPtr& user, int code) {
  const AuthError error = code ? AuthError::make(code) : AuthError();
  MainQueue::post(owner, [completion, user, error] {
    if (completion) completion(user, error);
  });
}

void postErrorAnswer(QObject* owner, const AuthClient::ErrorCompletion& completion, int code) {
  const AuthError error = code ? AuthError::make(code) : AuthError();
  MainQueue::post(owner, [completion, error] {
    if (completion) completion(error);
  });
}

}  // namespace auth
