/*
 * Builds the resend request and judges its answer; sending it is left to the caller.
 */
#include "intake/ResendWelcomeEmail.h"

#include "platform/service/UserIdToken.h"

namespace resendwelcome {

service::ServiceRequest request(const QString& userId, const QByteArray& idToken) {
  service::ServiceRequest request;
  request.path = QStringLiteral("resend-welcome-email");
  request.query = {{QStringLiteral("token"), service::scrambleUserUUID(userId)}};
  request.headers = {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + idToken}};
  return request;
}

bool succeeded(const service::ServiceResponse& response) {
  // A status counts only together with an answer: 200 and 299 pass, 304 does not.
  return response.answered() && response.status >= 200 && response.status <= 299;
}

}  // namespace resendwelcome
