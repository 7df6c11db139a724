/*
 * Asks the settings portal one blocking D-Bus question and reads a boolean out of the reply. No
 * session bus, an error reply or a value of another type all end in false.
 */
#include "DesktopMotion.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

namespace desktopmotion {

namespace {

// The portal wraps the value in one or two variants, depending on its version.
QVariant unwrapped(QVariant value) {
  // Stops at the first value that is not a QDBusVariant, and after three layers in any case.
  for (int i = 0; i < 3 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>(); ++i) {
    value = value.value<QDBusVariant>().variant();
  }
  return value;
}

}  // namespace

bool animationsDisabled(int timeoutMs) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage read = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                     QStringLiteral("/org/freedesktop/portal/desktop"),
                                                     QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
  read << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations");
  // Holds the calling thread for up to timeoutMs; a timeout comes back as an error message, which
  // the next check rejects.
  const QDBusMessage reply = bus.call(read, QDBus::Block, timeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  const QVariant value = unwrapped(reply.arguments().constFirst());
  // Only a real boolean counts, so a text "false" leaves animations on.
  return value.typeId() == QMetaType::Bool && !value.toBool();
}

}  // namespace desktopmotion
