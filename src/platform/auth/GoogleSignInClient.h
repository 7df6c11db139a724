#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QWindow;

namespace auth {

// The provider's own sign-in window, for accounts that sign in with Google. Implemented with the
// provider sign-ins; until then the application has none and never starts one.
class GoogleSignInClient {
 public:
  struct Result {
    QByteArray idToken;  // empty when the sign-in gave none
    QByteArray accessToken;
    QString givenName;
    QString familyName;
    QString errorDomain;  // empty on success
    int errorCode = 0;    // -5 in the client's own domain: the user cancelled
    QString errorText;
  };

  virtual ~GoogleSignInClient() = default;
  // Opens the sign-in over `presentingWindow`, the address field filled with `loginHint` when it is
  // not empty. The completion runs on the main thread.
  virtual void signIn(QWindow* presentingWindow, const QString& loginHint,
                      std::function<void(const Result& result)> completion) = 0;
  virtual void signOut() = 0;
};

}  // namespace auth
