#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

// The request that asks the service to send the welcome e-mail again: GET
// <api>/resend-welcome-email?token=<the scrambled user id, percent-encoded>, with the user's ID token
// as its bearer credential.
namespace resendwelcome {

QNetworkRequest request(const QUrl& apiBase, const QString& userId, const QByteArray& idToken);
// Only a 2xx answer without a transport error counts; the button is then disabled.
bool succeeded(bool transportError, int httpStatus);

}  // namespace resendwelcome
