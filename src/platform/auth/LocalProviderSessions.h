#pragma once

#include "GoogleSignInClient.h"
#include "LocalIdentityProvider.h"
#include "WebAuthSession.h"

#include <QObject>
#include <QSet>
#include <QUrl>
#include <functional>

namespace service {
class ServiceTransport;
}

namespace auth {

// Asks the person at this computer which identity to sign in with. It says plainly that no Apple
// or Google account is contacted. A dialog in the application; tests script it.
class ConsentPrompt {
 public:
  enum class Provider { Apple, Google };
  struct Request {
    Provider provider = Provider::Apple;
    QString emailHint;  // prefilled; empty for none
  };
  enum class Outcome {
    Allowed,
    Cancelled,  // the prompt's Cancel button
    Closed,     // the prompt closed without an answer
  };
  struct Answer {
    Outcome outcome = Outcome::Closed;
    LocalIdentityProvider::Identity identity;
  };

  virtual ~ConsentPrompt() = default;
  // The answer comes on the main thread, on a later turn than the call.
  virtual void ask(const Request& request, std::function<void(const Answer& answer)> done) = 0;
};

// Sign in with Apple played on this computer, in place of the browser session. It checks the
// authorisation address, asks the consent prompt, and posts the provider's answer to the
// service's `apple-sign-in-return`, whose answer is the callback address the session ends with.
class LocalWebAuthSession final : public QObject, public WebAuthSession {
  Q_OBJECT

 public:
  struct Expected {
    QString clientId;     // the Apple services id
    QUrl redirectUri;     // the service's apple-sign-in-return
    QString callbackScheme;
  };

  // Session error codes besides 1 (cancelled): the address was refused, or the service failed.
  static constexpr int kInvalidRequest = 2;
  static constexpr int kServiceFailed = 3;

  LocalWebAuthSession(LocalIdentityProvider& provider, ConsentPrompt& prompt, service::ServiceTransport& transport,
                      Expected expected, QObject* parent = nullptr);

  void start(const QUrl& url, const QString& callbackScheme, bool ephemeral,
             std::function<void(const Result& result)> completion) override;

 private:
  void post(const QByteArray& form, std::function<void(const Result& result)> completion);

  LocalIdentityProvider& provider_;
  ConsentPrompt& prompt_;
  service::ServiceTransport& transport_;
  Expected expected_;
  // Subjects that have authorised once: the provider sends the names only the first time.
  QSet<QString> authorised_;
};

// Google sign-in played on this computer with the same prompt, prefilled with the hint.
class LocalGoogleSignInClient final : public QObject, public GoogleSignInClient {
  Q_OBJECT

 public:
  static constexpr char kErrorDomain[] = "nivora.google-sign-in";
  static constexpr int kCancelled = -5;

  LocalGoogleSignInClient(LocalIdentityProvider& provider, ConsentPrompt& prompt, QObject* parent = nullptr);

  void signIn(QWindow* presentingWindow, const QString& loginHint,
              std::function<void(const Result& result)> completion) override;
  void signOut() override {}

 private:
  LocalIdentityProvider& provider_;
  ConsentPrompt& prompt_;
};

}  // namespace auth
