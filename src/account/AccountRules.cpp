/*
 * Puts together the texts, database records and web addresses the account logic needs, and takes
 * apart answers that come back. Nothing here keeps state: each result comes from the arguments
 * alone. For a signed-in web page, customTokenFromResponse() yields the token, accountSitePage()
 * the plain address, and signedInAccountSitePage() joins the two. appleWebAuthorizeURL() likewise
 * builds on appleRedirectUri().
 */
#include "AccountRules.h"

#include "platform/service/ServiceTransport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace accountrules {

bool isShiftAlone(Qt::KeyboardModifiers modifiers) { return modifiers == Qt::ShiftModifier; }

QString completionProviderId(const QStringList& providerIds) {
  // The signed index lets the loop end at -1, so an empty list falls through to the null string.
  // With "google.com", "password" the result is "google.com".
  for (qsizetype i = providerIds.size() - 1; i >= 0; --i) {
    if (providerIds[i] != QLatin1String("password")) return providerIds[i];
  }
  return QString();
}

QString logOutConfirmationMessage(qsizetype importedFiles) {
  if (importedFiles == 1) return QStringLiteral("You have 1 imported file.\n\nAre you sure you want to log out?");
  return QStringLiteral("You have %1 imported files.\nAre you sure you want to log out?").arg(importedFiles);
}

QString logOutConfirmationInformativeText() { return QStringLiteral("Imported files are removed on log out."); }

QString loggedOutInformativeText(bool editInProgress) {
  // Has no closing full stop, because the return below adds either the clause about the edit or
  // the stop itself.
  const QString text = QStringLiteral(
      "The account's password was changed or its access was revoked. Log in again to continue. Your work was saved "
      "as you went");
  return text + (editInProgress ? QStringLiteral(", apart from the edit in progress.") : QStringLiteral("."));
}

// "date_ms" is a marker the database server fills in on writing, while "date" comes from the
// caller, so around midnight the two can name different days.
clouddb::Value sessionStatsRecord(const QString& appVersion, const QString& buildVersion, const QDate& today) {
  return clouddb::Value(clouddb::Value::Object{
      {QStringLiteral("app_type"), clouddb::Value(QStringLiteral("Direct"))},
      {QStringLiteral("app_version"), clouddb::Value(appVersion)},
      {QStringLiteral("build_version"), clouddb::Value(buildVersion)},
      {QStringLiteral("date_ms"), clouddb::Value::serverTimestamp()},
      {QStringLiteral("date"), clouddb::Value(today.toString(QStringLiteral("yyyy-MM-dd")))},
  });
}

// The parts are not padded, so keys do not sort by version as text: "14_10_0" comes before
// "14_9_0".
QString osVersionKey(qint64 major, qint64 minor, qint64 patch) {
  return QStringLiteral("%1_%2_%3").arg(major).arg(minor).arg(patch);
}

QUrl appleRedirectUri(const AccountSettings& settings) {
  QUrl redirect = settings.serviceBaseUrl;
  // Adds a slash only where the base path lacks one: "/api" and "/api/" both give
  // "/api/apple-sign-in-return".
  redirect.setPath(redirect.path() + (redirect.path().endsWith(QLatin1Char('/')) ? "" : "/") +
                   QStringLiteral("apple-sign-in-return"));
  return redirect;
}

QUrl appleWebAuthorizeURL(const AccountSettings& settings, const QString& state,
                          const std::optional<QString>& nonceHash, bool requestScopes) {
  if (!settings.appleAuthorizeEndpoint.isValid() || settings.appleAuthorizeEndpoint.isEmpty()) return QUrl();
  const QUrl redirect = appleRedirectUri(settings);
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("client_id"), settings.appleServicesId);
  query.addQueryItem(QStringLiteral("redirect_uri"), redirect.toString());
  query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code id_token"));
  // Apple requires form_post once name or e-mail scopes are requested; the answer then arrives as
  // a POST to the redirect address, not in its query.
  query.addQueryItem(QStringLiteral("response_mode"), QStringLiteral("form_post"));
  query.addQueryItem(QStringLiteral("state"), state);
  if (requestScopes) query.addQueryItem(QStringLiteral("scope"), QStringLiteral("name email"));
  if (nonceHash) query.addQueryItem(QStringLiteral("nonce"), *nonceHash);
  QUrl url = settings.appleAuthorizeEndpoint;
  // The query is already percent-encoded, the space in "code id_token" being %20, so strict mode
  // takes it without corrections. Any query on the endpoint setting is replaced.
  url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
  return url;
}

QString accountButtonTitle(const QString& firstName, const QString& lastName) {
  if (firstName.isNull() || lastName.isNull()) return QStringLiteral("Loading\u2026 \u25BC");
  return firstName + QLatin1Char(' ') + lastName + QStringLiteral(" \u25BC");
}

std::optional<QString> customTokenFromResponse(const service::ServiceResponse& response) {
  if (!response.answered() || response.status != 200 || response.body.isEmpty()) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(response.body, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  // A missing "token" gives an undefined value, which the string test below also turns down.
  const QJsonValue token = doc.object().value(QStringLiteral("token"));
  if (!token.isString() || token.toString().isEmpty()) return std::nullopt;
  return token.toString();
}

QString accountSitePage(const QString& base, const QString& path) { return base + QLatin1Char('/') + path; }

QString signedInAccountSitePage(const QString& page, const QString& customToken) {
  // Browsers keep the part after '#' to themselves, so the token is not sent to the web server
  // with the page request.
  return page + QStringLiteral("#token=") + customToken;
}

QMap<QString, QString> queryFieldsOfURL(const QUrl& url) {
  QMap<QString, QString> fields;
  if (!url.hasQuery()) return fields;
  // Splits before decoding, so an encoded '&' or '=' stays inside its value: "a=x%26y&b&c=1=2"
  // gives a as "x&y" and c as "1=2", and skips b. A '+' is not turned into a space.
  for (const QString& item : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
    const qsizetype equals = item.indexOf(QLatin1Char('='));
    if (equals < 0) continue;  // an item without a value
    fields.insert(QUrl::fromPercentEncoding(item.left(equals).toUtf8()),
                  QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8()));
  }
  return fields;
}

}  // namespace accountrules
