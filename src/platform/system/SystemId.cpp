/*
 * Gives the computer one identifier and keeps it for the life of the process. The argument-free
 * systemId() tries the environment override, then the machine-id files in order, then an id kept
 * in UserDefaults. The first source that yields something wins, so changing that order changes the
 * identity of existing computers.
 */
#include "SystemId.h"

#include "UserDefaults.h"

#include "model/QBTimeConversions.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

namespace SystemId {

namespace {
constexpr char kApplicationString[] = "Nivora presence system id v1";
}

QString derive(const QByteArray& machineId) {
  // Qt takes the message first and the key second, so the machine id is the key. Trimming drops
  // the file's final newline, which would otherwise give another id.
  const QByteArray mac =
      QMessageAuthenticationCode::hash(QByteArray(kApplicationString), machineId.trimmed(), QCryptographicHash::Sha256);
  // 32 hexadecimal digits are the first 16 of the 32 digest bytes.
  return QString::fromLatin1(mac.toHex().left(32)).toUpper();
}

QString systemId(const QStringList& machineIdFiles, UserDefaults& defaults) {
  for (const QString& path : machineIdFiles) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QByteArray id = file.read(4096).trimmed();
    if (!id.isEmpty()) return derive(id);
  }
  QString stored = defaults.stringForKey(kFallbackKey);
  if (stored.size() == 32) return stored;
  stored = createUUID();
  defaults.setString(kFallbackKey, stored);
  defaults.synchronize();
  return stored;
}

std::optional<QString> overridden(const QString& value) {
  static const QRegularExpression form(QStringLiteral("^[0-9A-F]{32}$"));
  if (!form.match(value).hasMatch()) return std::nullopt;
  return value;
}

QString systemId() {
  static const QString cached = [] {
    const QString fromEnvironment = qEnvironmentVariable(kOverrideVariable);
    if (const std::optional<QString> id = overridden(fromEnvironment)) return *id;
    if (!fromEnvironment.isEmpty()) qWarning("%s is not 32 upper-case hexadecimal digits; ignored", kOverrideVariable);
    return systemId({QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")}, UserDefaults::standard());
  }();
  return cached;
}

}  // namespace SystemId
