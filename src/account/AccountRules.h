#pragma once

#include "platform/clouddb/Value.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// The account's settings: where the provider's authorisation page and the service live. All are
// settings, shipped empty; closing an account that signs in with the provider needs them.
struct AccountSettings {
  QUrl appleAuthorizeEndpoint;  // the provider's authorisation page
  QString appleServicesId;      // the client id the provider knows this application by
  QUrl serviceBaseUrl;          // the service's HTTP API; `apple-sign-in-return` lives under it
  QString callbackScheme;       // the address scheme the browser session returns through
  QString appleProviderId = QStringLiteral("apple.com");
  // The account web site (https, no trailing slash); its pages open signed in.
  QString accountSiteBase;
};

namespace service {
struct ServiceResponse;
}

// The account's plain rules, apart from the controller that applies them.
namespace accountrules {

// Shift held alone: no other modifier, keypad included. Caps Lock cannot be seen here and is
// ignored.
bool isShiftAlone(Qt::KeyboardModifiers modifiers);

// The provider whose profile completion a signed-in user without a record resumes: the last entry
// that is not "password"; a null string when there is none.
QString completionProviderId(const QStringList& providerIds);

// The log-out question when imported files wait for transcription.
QString logOutConfirmationMessage(qsizetype importedFiles);
QString logOutConfirmationInformativeText();
// Why the user was logged out, told when the sign-out did not come from the application.
QString loggedOutInformativeText(bool editInProgress);

// The session-statistics record: app type, version, build, the server's time and today's date.
clouddb::Value sessionStatsRecord(const QString& appVersion, const QString& buildVersion, const QDate& today);
// "major_minor_patch", the key statistics are filed under.
QString osVersionKey(qint64 major, qint64 minor, qint64 patch);

// The service's `apple-sign-in-return`, where the provider posts its answer.
QUrl appleRedirectUri(const AccountSettings& settings);
// The provider's authorisation page for a state, an optional nonce hash and, when asked, the name
// and e-mail scopes; an empty URL when the endpoint is not set.
QUrl appleWebAuthorizeURL(const AccountSettings& settings, const QString& state,
                          const std::optional<QString>& nonceHash, bool requestScopes);
// The account button's title: "Loading… ▼" unless both names are set (an empty name counts as
// set; a null one does not), else "First Last ▼".
QString accountButtonTitle(const QString& firstName, const QString& lastName);

// The custom token of an `app-custom-token` answer: status 200 and a JSON object whose "token" is
// a non-empty string; nothing for anything else.
std::optional<QString> customTokenFromResponse(const service::ServiceResponse& response);
// An account-site page, and the same page signed in with a custom token (both inserted as they are).
QString accountSitePage(const QString& base, const QString& path);
QString signedInAccountSitePage(const QString& page, const QString& customToken);

// The query fields of a URL by name: items without a value are skipped, a later item wins.
QMap<QString, QString> queryFieldsOfURL(const QUrl& url);

}  // namespace accountrules
