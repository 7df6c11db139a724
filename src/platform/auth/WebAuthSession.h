#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace auth {

// A browser session that signs in on a web page and comes back through the application's callback
// address. Implemented with the provider sign-in; the account logic only starts it.
class WebAuthSession {
 public:
  struct Result {
    QUrl callbackUrl;  // empty when the session ended with an error
    int errorCode = 0;  // 1: the user cancelled
    QString errorText;
  };

  virtual ~WebAuthSession() = default;
  // Opens `url` in a session that shares the browser's stored cookies unless `ephemeral`, and ends
  // when the page sends the browser to `callbackScheme`. The completion runs on the main thread.
  virtual void start(const QUrl& url, const QString& callbackScheme, bool ephemeral,
                     std::function<void(const Result& result)> completion) = 0;
};

}  // namespace auth
