#include "intake/ResendWelcomeEmail.h"

#include "platform/service/UserIdToken.h"

#include <QUrlQuery>

namespace resendwelcome {

QNetworkRequest request(const QUrl& apiBase, const QString& userId, const QByteArray& idToken) {
  QUrl url = apiBase;
  QString path = url.path();
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  url.setPath(path + QStringLiteral("resend-welcome-email"));
  // The scrambled id is percent-encoded whole, so no character of it can end or extend the query.
  const QByteArray token = QUrl::toPercentEncoding(service::scrambleUserUUID(userId));
  url.setQuery(QByteArrayLiteral("token=") + token, QUrl::StrictMode);
  QNetworkRequest request(url);
  request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + idToken);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  return request;
}

bool succeeded(bool transportError, int httpStatus) { return !transportError && httpStatus >= 200 && httpStatus <= 299; }

}  // namespace resendwelcome
