#pragma once

#include "platform/system/Notifier.h"

#include <QIcon>
#include <QObject>
#include <QString>

class QSystemTrayIcon;

// Shows notifications as tray messages where the desktop has a tray but no notification service.
// A click on the message answers the last one shown with the default action.
class TrayNotificationPresenter : public QObject, public NotificationPresenter {
  Q_OBJECT

 public:
  explicit TrayNotificationPresenter(QObject* parent = nullptr);
  ~TrayNotificationPresenter() override;
  static bool isAvailable();
  // The tray entry's icon: the application's, else a standard information icon.
  static QIcon icon();
  bool present(const Notification& notification, const QList<NotificationAction>& actions) override;

 private:
  QSystemTrayIcon* tray_;
  QString lastIdentifier_;
};
