/*
 * Turns a small JSON file in the resource folder into a checked BackendSettings value. load()
 * opens the file, refuses an oversized one and hands the bytes to parse(), which checks one field
 * after another and stops at the first bad one. Both answer with either complete settings or
 * nothing plus a message in `error`, so a caller never sees a half-filled result.
 */
#include "BackendSettings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

constexpr qint64 kMaximumFileSize = 64 * 1024;

// `error` may be null; the message is then dropped.
bool fail(QString* error, const QString& message) {
  if (error) *error = message;
  return false;
}

// A name that is safe as a folder name of the client's cache.
bool isPlainName(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
  return pattern.match(name).hasMatch();
}

}  // namespace

std::optional<BackendSettings> BackendSettings::parse(const QByteArray& json, QString* error) {
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
  // Empty input ends here as a parse error, and a valid array such as [1] because its top level is
  // not an object.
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

  const QJsonValue store = object.value(QStringLiteral("store"));
  // A missing key means Sqlite, but a present one must match: null or a number gives an empty
  // toString() and so lands in the error branch.
  if (store.isUndefined()) {
    settings.store = StoreKind::Sqlite;
  } else if (store.toString() == QLatin1String("sqlite")) {
    settings.store = StoreKind::Sqlite;
  } else if (store.toString() == QLatin1String("memory")) {
    settings.store = StoreKind::Memory;
  } else {
    fail(error, QStringLiteral("backend settings: \"store\" must be \"sqlite\" or \"memory\""));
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
  return settings;
}

std::optional<BackendSettings> BackendSettings::load(const QString& resourceFolder, QString* error) {
  QFile file(QDir(resourceFolder).filePath(QString::fromLatin1(kFileName)));
  if (!file.open(QIODevice::ReadOnly)) {
    fail(error, QStringLiteral("backend settings not found at %1").arg(file.fileName()));
    return std::nullopt;
  }
  // Checked before readAll() so that an oversized file is not pulled into memory; 65536 bytes
  // still pass, 65537 do not.
  if (file.size() > kMaximumFileSize) {
    fail(error, QStringLiteral("backend settings file is too large"));
    return std::nullopt;
  }
  return parse(file.readAll(), error);
}
