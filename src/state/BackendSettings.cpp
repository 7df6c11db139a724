/*
 * Loads the backend settings from a JSON file and checks them value by value. load finds the file
 * and limits its size, then hands the bytes to parse. The first value parse refuses ends the work
 * with a message and no result, so callers never receive half-filled settings. Optional keys that
 * are absent leave the defaults of BackendSettings in place; projectId is required, and so is the
 * url when the store is "server".
 */
#include "BackendSettings.h"

#include "platform/clouddb/RemoteStore.h"

#include "platform/service/NetworkServiceTransport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// In bytes, and checked by load alone; parse takes input of any size.
constexpr qint64 kMaximumFileSize = 64 * 1024;

// The error pointer may be null when the caller wants no message. The std::optional functions
// below ignore the returned false and return std::nullopt themselves.
bool fail(QString* error, const QString& message) {
  if (error) *error = message;
  return false;
}

// A name that is safe as a folder name of the client's cache.
bool isPlainName(const QString& name) {
  // Dots and slashes are outside the set, so ".." and "a/b" are refused, as are an empty name and
  // one of 65 characters. Static, so the pattern is built once.
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
  return pattern.match(name).hasMatch();
}

}  // namespace

// On success `error` is left untouched, so the returned optional tells the outcome, not the
// message. Keys not looked up here are ignored.
std::optional<BackendSettings> BackendSettings::parse(const QByteArray& json, QString* error) {
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
    fail(error, QStringLiteral("backend settings are not a JSON object"));
    return std::nullopt;
  }
  const QJsonObject object = document.object();
  BackendSettings settings;

  const QJsonValue projectId = object.value(QStringLiteral("projectId"));
  if (!projectId.isString() || !isPlainName(projectId.toString())) {
    fail(error, QStringLiteral("backend settings: \"projectId\" must be a plain name"));
    return std::nullopt;
  }
  settings.projectId = projectId.toString();

  // toString() gives an empty text for a value that is not a string, so a number or null matches
  // none of the names and ends in the last branch as an error. Only a key that is absent selects
  // SQLite by default.
  const QJsonValue store = object.value(QStringLiteral("store"));
  if (store.isUndefined()) {
    settings.store = StoreKind::Sqlite;
  } else if (store.toString() == QLatin1String("sqlite")) {
    settings.store = StoreKind::Sqlite;
  } else if (store.toString() == QLatin1String("memory")) {
    settings.store = StoreKind::Memory;
  } else if (store.toString() == QLatin1String("server")) {
    settings.store = StoreKind::Server;
    // Read only for the server store; with the other kinds a url in the file has no effect.
    const QJsonValue url = object.value(QStringLiteral("url"));
    settings.storeUrl = QUrl(url.toString(), QUrl::StrictMode);
    // storeUrl is already set at this point, but a refusal discards the whole settings object, so
    // the unaccepted address does not get out.
    if (!url.isString() || !clouddb::RemoteStore::isAllowedAddress(settings.storeUrl)) {
      fail(error, QStringLiteral("backend settings: \"url\" of the server store must be a wss:// address (ws:// on this "
                                 "computer only)"));
      return std::nullopt;
    }
  } else {
    fail(error, QStringLiteral("backend settings: \"store\" must be \"sqlite\", \"memory\" or \"server\""));
    return std::nullopt;
  }

  const QJsonValue clientName = object.value(QStringLiteral("clientName"));
  if (!clientName.isUndefined()) {
    if (!clientName.isString() || !isPlainName(clientName.toString())) {
      fail(error, QStringLiteral("backend settings: \"clientName\" must be a plain name"));
      return std::nullopt;
    }
    settings.clientName = clientName.toString();
  }

  const QJsonValue service = object.value(QStringLiteral("service"));
  // Absent and "embedded" mean the same: serviceBase keeps its default. A value of another type
  // compares as empty text, enters the branch and is refused by the isString test.
  if (!service.isUndefined() && service.toString() != QLatin1String("embedded")) {
    const QUrl base(service.toString(), QUrl::StrictMode);
    if (!service.isString() || !service::NetworkServiceTransport::isAllowedAddress(base)) {
      fail(error, QStringLiteral("backend settings: \"service\" must be \"embedded\" or an https address"));
      return std::nullopt;
    }
    settings.serviceBase = base;
  }
  const QJsonValue transcription = object.value(QStringLiteral("transcriptionService"));
  if (!transcription.isUndefined() && transcription.toString() != QLatin1String("local")) {
    const QUrl base(transcription.toString(), QUrl::StrictMode);
    // Stricter than the service address above: the scheme must be https, whatever else
    // isAllowedAddress lets through.
    if (!transcription.isString() || base.scheme() != QLatin1String("https") ||
        !service::NetworkServiceTransport::isAllowedAddress(base)) {
      fail(error, QStringLiteral("backend settings: \"transcriptionService\" must be \"local\" or an https address"));
      return std::nullopt;
    }
    settings.transcriptionServiceBase = base;
  }
  // Each key is paired with a pointer to the field it fills, so the three sites share one set of
  // checks. A further site needs only another pair.
  for (const auto& [key, target] : {std::pair{QStringLiteral("productSite"), &settings.productSite},
                                    std::pair{QStringLiteral("accountSite"), &settings.accountSite},
                                    std::pair{QStringLiteral("supportSite"), &settings.supportSite}}) {
    const QJsonValue site = object.value(key);
    // An empty text counts as absent and leaves the field's default; it does not clear it.
    if (site.isUndefined() || site.toString().isEmpty()) continue;
    const QUrl url(site.toString(), QUrl::StrictMode);
    // A bare word is a valid relative QUrl, and "https:/x" is valid without a host, so the scheme
    // and host each need their own test. The text is stored as written in the file, not as QUrl
    // would print it.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
      fail(error, QStringLiteral("backend settings: \"%1\" must be empty or an https address").arg(key));
      return std::nullopt;
    }
    *target = site.toString();
  }
  const QJsonValue host = object.value(QStringLiteral("websiteHost"));
  if (!host.isUndefined() && !(host.isString() && host.toString().isEmpty())) {
    // It goes into exported files as it is, so only a plain host name is taken.
    static const QRegularExpression hostName(
        QStringLiteral("^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    // Each label has 1 to 63 characters (1 + 61 + 1) and neither starts nor ends with a hyphen;
    // the lookahead caps the whole name at 253. A scheme, port or path does not match, because ':'
    // and '/' are not in the pattern.
    if (!host.isString() || !hostName.match(host.toString()).hasMatch()) {
      fail(error, QStringLiteral("backend settings: \"websiteHost\" must be empty or a host name"));
      return std::nullopt;
    }
    settings.websiteHost = host.toString();
  }
  const QJsonValue editors = object.value(QStringLiteral("editors"));
  if (!editors.isUndefined()) {
    const QJsonObject programs = editors.toObject();
    for (auto it = programs.begin(); it != programs.end(); ++it) {
      // Stops at the first unusable entry, which leaves fewer programs copied than the object
      // holds. With three entries and the second one empty, one is copied and 1 != 3 refuses the
      // file below.
      if (!editors.isObject() || !it.value().isString() || it.value().toString().isEmpty()) break;
      settings.editors.insert(it.key(), it.value().toString());
    }
    // The isObject test is needed besides the count: toObject() on another type gives an empty
    // object, and 0 == 0 would pass.
    if (!editors.isObject() || settings.editors.size() != programs.size()) {
      fail(error, QStringLiteral("backend settings: \"editors\" must map application ids to programs"));
      return std::nullopt;
    }
  }
  const QJsonValue banned = object.value(QStringLiteral("bannedDomains"));
  if (!banned.isUndefined()) {
    if (!banned.isArray()) {
      fail(error, QStringLiteral("backend settings: \"bannedDomains\" must be a list"));
      return std::nullopt;
    }
    // Trimmed and lower-cased here, so code that compares against the list should use lower case
    // as well. Entries that are not strings become empty texts.
    for (const QJsonValue& domain : banned.toArray()) settings.bannedDomains << domain.toString().trimmed().toLower();
    // A null QString equals an empty one, so this drops blank and non-string entries without an
    // error, unlike the editors above.
    settings.bannedDomains.removeAll(QString());
  }
  const QJsonValue verify = object.value(QStringLiteral("verifyNewAccounts"));
  // A value of another type is passed over without an error and the default stays.
  if (verify.isBool()) settings.verifyNewAccounts = verify.toBool();
  for (const auto& [key, target] : {std::pair{QStringLiteral("appleServicesId"), &settings.appleServicesId},
                                    std::pair{QStringLiteral("googleClientId"), &settings.googleClientId},
                                    std::pair{QStringLiteral("appleProviderId"), &settings.appleProviderId},
                                    std::pair{QStringLiteral("googleProviderId"), &settings.googleProviderId}}) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined()) continue;
    // Trimming serves only the test for blank text; the stored value keeps any surrounding spaces.
    // The limit counts UTF-16 units.
    if (!value.isString() || value.toString().trimmed().isEmpty() || value.toString().size() > 256) {
      fail(error, QStringLiteral("backend settings: \"%1\" must be a non-empty text").arg(key));
      return std::nullopt;
    }
    *target = value.toString();
  }
  const QJsonValue scheme = object.value(QStringLiteral("callbackScheme"));
  if (!scheme.isUndefined()) {
    // Only the scheme itself, in lower case and without the colon: "myapp" passes, "MyApp" and
    // "myapp:" do not. The length is 1 to 64 characters.
    static const QRegularExpression schemePattern(QStringLiteral("^[a-z][a-z0-9+.-]{0,63}$"));
    if (!scheme.isString() || !schemePattern.match(scheme.toString()).hasMatch()) {
      fail(error, QStringLiteral("backend settings: \"callbackScheme\" must be an address scheme"));
      return std::nullopt;
    }
    settings.callbackScheme = scheme.toString();
  }
  const QJsonValue endpoint = object.value(QStringLiteral("appleAuthorizeEndpoint"));
  if (!endpoint.isUndefined()) {
    const QUrl url(endpoint.toString(), QUrl::StrictMode);
    // Unlike the sites above, an empty text is an error here, since it has no https scheme. QUrl
    // lower-cases the scheme, so "HTTPS" is accepted.
    if (!endpoint.isString() || !url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
      fail(error, QStringLiteral("backend settings: \"appleAuthorizeEndpoint\" must be an https address"));
      return std::nullopt;
    }
    settings.appleAuthorizeEndpoint = url;
  }
  return settings;
}

std::optional<BackendSettings> BackendSettings::load(const QString& resourceFolder, QString* error) {
  QFile file(QDir(resourceFolder).filePath(QString::fromLatin1(kFileName)));
  if (!file.open(QIODevice::ReadOnly)) {
    fail(error, QStringLiteral("backend settings not found at %1").arg(file.fileName()));
    return std::nullopt;
  }
  // Checked before readAll so that an oversized file is not pulled into memory; exactly 65536
  // bytes still pass.
  if (file.size() > kMaximumFileSize) {
    fail(error, QStringLiteral("backend settings file is too large"));
    return std::nullopt;
  }
  return parse(file.readAll(), error);
}
