#pragma once

#include "platform/auth/GoogleSignInClient.h"
#include "platform/auth/WebAuthSession.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The plain rules of signing in with Apple or Google on the sign-in screen: the nonce, what a
// Sign in with Apple callback or a Google answer leads to, and the names a provider sends. The
// screen applies them.
namespace providersignin {

// 32 characters, one per random byte: the byte modulo 64 picks a character of the digits, the
// letters of both cases, '-' and '_'. The bytes must come from a generator that cannot fail
// silently (the screen takes them from libsodium's randombytes_buf).
constexpr int kNonceLength = 32;
QString nonceFromBytes(const QByteArray& randomBytes);

// The names of a provider's `user` field.
struct Names {
  QString givenName;
  QString familyName;
  bool operator==(const Names& o) const = default;
};
// A `user` field holds a JSON object whose "name" is an object of "firstName" and "lastName". Only
// texts of at most 16 KiB are read, and only when the object and its "name" hold strings alone;
// anything else gives no names. A missing name part is empty.
constexpr qsizetype kMaxUserFieldBytes = 16 * 1024;
std::optional<Names> namesFromUserField(const QString& userField);

// What the end of a Sign in with Apple web session leads to.
struct AppleCallback {
  enum class Kind {
    SignIn,       // go on to the backend sign-in with `idToken` and `names`
    EndSilently,  // back to the e-mail step, no alert; `logLine` when there is one
    Failed,       // back to the e-mail step with the alert showing `message`
  };
  Kind kind = Kind::EndSilently;
  QString message;
  QString logLine;  // never quotes the callback address, a token or a code
  QString idToken;
  std::optional<Names> names;
};
AppleCallback decideAppleCallback(const auth::WebAuthSession::Result& result, const QString& expectedState,
                                  bool nonceWaiting);

// What a Google sign-in's answer leads to.
struct GoogleAnswer {
  enum class Kind { SignIn, Cancelled, Failed };
  Kind kind = Kind::Failed;
  QString message;  // the error's description; empty when there is none
};
GoogleAnswer decideGoogleAnswer(const auth::GoogleSignInClient::Result& result, const QString& clientErrorDomain);

}  // namespace providersignin
