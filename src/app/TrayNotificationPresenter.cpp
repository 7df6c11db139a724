/*
 * Shows a notification as a tray message and remembers its identifier, so that a later click on
 * the message can be answered through respond.
 */
#include "TrayNotificationPresenter.h"

#include <QApplication>
#include <QStyle>
#include <QSystemTrayIcon>

TrayNotificationPresenter::TrayNotificationPresenter(QObject* parent)
    : QObject(parent), tray_(new QSystemTrayIcon(this)) {
  tray_->setIcon(icon());
  // The signal does not say which message was clicked, so the stored identifier is used: after A
  // and then B were shown, a click answers for B.
  connect(tray_, &QSystemTrayIcon::messageClicked, this, [this]() {
    if (!lastIdentifier_.isEmpty() && respond) respond(lastIdentifier_, QString::fromLatin1(Notifier::kDefaultAction));
  });
}

TrayNotificationPresenter::~TrayNotificationPresenter() = default;

QIcon TrayNotificationPresenter::icon() {
  // A tray entry without an icon is not shown at all.
  const QIcon application = QApplication::windowIcon();
  if (!application.isNull()) return application;
  return QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
}

bool TrayNotificationPresenter::isAvailable() {
  return QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages();
}

bool TrayNotificationPresenter::present(const Notification& n, const QList<NotificationAction>&) {
  if (!isAvailable()) return false;
  // Qt shows messages only for a visible tray icon, so show() has to come before showMessage().
  tray_->show();
  lastIdentifier_ = n.identifier;
  tray_->showMessage(n.title, n.body);
  return true;
}

#include "moc_TrayNotificationPresenter.cpp"
