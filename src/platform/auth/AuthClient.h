#pragma once

#include "AuthErrors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace auth {

// A signed-in user as the authentication client reports it. Immutable.
class AuthUser {
 public:
  AuthUser(QString uid, QString email, QStringList providerIds)
      : uid_(std::move(uid)), email_(std::move(email)), providerIds_(std::move(providerIds)) {}

  const QString& uid() const { return uid_; }
  const QString& email() const { return email_; }
  // One entry per way the account signs in ("password" for e-mail and password).
  const QStringList& providerIds() const { return providerIds_; }

 private:
  QString uid_;
  QString email_;
  QStringList providerIds_;
};

using AuthUserPtr = std::shared_ptr<const AuthUser>;

// Signing in, out and up. Every callback runs on the main thread, after the call that caused it
// has returned.
class AuthClient {
 public:
  using StateListener = std::function<void(const AuthUserPtr& user)>;
  using ListenerHandle = quint64;
  using UserCompletion = std::function<void(const AuthUserPtr& user, const AuthError& error)>;
  using ErrorCompletion = std::function<void(const AuthError& error)>;
  using TokenObserver = std::function<void(const QByteArray& idToken)>;
  using TokenCompletion = std::function<void(const QByteArray& idToken, const AuthError& error)>;

  virtual ~AuthClient() = default;

  // The listener hears the current user (or none) soon after it is added, then every change of
  // the signed-in user; a refreshed token for the same user is not a change.
  virtual ListenerHandle addStateDidChangeListener(StateListener listener) = 0;
  virtual void removeStateDidChangeListener(ListenerHandle handle) = 0;

  // Hears each new ID token at once: before the completion and the listeners of the sign-in that
  // made it, so whoever acts for the user already holds the token; then every refresh. A sign-out
  // sends nothing: the holder drops the old token once it has finished with that user's data.
  virtual void setIdTokenObserver(TokenObserver observer) = 0;

  // Creates an account without signing in; the completion gets the new account as a user.
  virtual void createUser(const QString& email, const QString& password, UserCompletion completion) = 0;
  virtual void signIn(const QString& email, const QString& password, UserCompletion completion) = 0;
  virtual void sendPasswordReset(const QString& email, ErrorCompletion completion) = 0;

  virtual AuthUserPtr currentUser() const = 0;
  // The signed-in user's current ID token; empty when nobody is signed in.
  virtual QByteArray idToken() const = 0;
  // The token on request, refreshed first when it is due; 17106 when nobody is signed in or the
  // session has ended (which signs the user out).
  virtual void getIdToken(TokenCompletion completion) = 0;

  // Whether the session outlives the program (kept on disk). Set before signing in; changing it
  // while signed in writes or deletes the kept session at once.
  virtual void setPersistence(bool remember) = 0;

  // Fails only when the kept session cannot be deleted; then the user stays signed in.
  virtual bool signOut(AuthError* error = nullptr) = 0;
};

// E-mail addresses in one form everywhere: white space trimmed at both ends, then lower-cased.
QString normalizedEmail(const QString& email);

}  // namespace auth
