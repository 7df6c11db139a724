#pragma once

#include "platform/service/ServiceTransport.h"

#include <QByteArray>
#include <QString>

// The request that asks the service to send the welcome e-mail again: GET resend-welcome-email with
// the scrambled user id as its token (the transport percent-encodes every query field) and the
// user's ID token as its bearer credential.
namespace resendwelcome {

service::ServiceRequest request(const QString& userId, const QByteArray& idToken);
// Only a 2xx answer counts; the button is then disabled.
bool succeeded(const service::ServiceResponse& response);

}  // namespace resendwelcome
