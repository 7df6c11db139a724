#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>

struct NotificationAction {
  QString identifier;
  QString title;
};

struct NotificationCategory {
  QString identifier;
  QList<NotificationAction> actions;
};

struct Notification {
  QString identifier;          // filled in by the notifier when empty
  QString categoryIdentifier;  // may be empty: a notification without actions
  QString title;
  QString body;
  QVariantMap userInfo;
};

// Shows notifications somewhere the user sees them. The presenter reports the user's response
// through respond(identifier, action); "default" stands for a click on the notification itself.
class NotificationPresenter {
 public:
  virtual ~NotificationPresenter() = default;
  // Returns false when the notification could not be shown.
  virtual bool present(const Notification& notification, const QList<NotificationAction>& actions) = 0;
  // Whether the user lets notifications show as alerts (banners); the desktop's service does.
  virtual bool alertsEnabled() const { return true; }
  std::function<void(const QString& identifier, const QString& action)> respond;
};

// What the user allows: notifications at all (there is somewhere to show them), and as alerts.
struct NotificationSettings {
  bool authorized = false;
  bool alertsEnabled = false;
};

// User notifications: categories with their actions, a user-information map per notification,
// and one signal for every response. Notifications show while the application is in front too.
class Notifier : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kDefaultAction = "default";
  static constexpr const char* kExportCompleteCategory = "ExportComplete";
  static constexpr const char* kShowAction = "Show";

  static Notifier& shared();

  explicit Notifier(QObject* parent = nullptr);
  ~Notifier() override;

  void setCategories(const QList<NotificationCategory>& categories);
  QList<NotificationCategory> categories() const { return categories_.values(); }

  // Replaces the presenter; with none, posting is a logged no-op.
  void setPresenter(std::unique_ptr<NotificationPresenter> presenter);
  NotificationPresenter* presenter() const { return presenter_.get(); }
  NotificationSettings settings() const;

  // Posts a notification; returns its identifier (empty when nothing could show it).
  QString post(Notification notification);

  // The user answered notification `identifier` with `action`.
  void handleResponse(const QString& identifier, const QString& action);

  // The desktop's notification service on the session bus, or nothing where there is no bus.
  static std::unique_ptr<NotificationPresenter> makeDesktopPresenter();

 signals:
  void responded(const QString& category, const QString& action, const QVariantMap& userInfo);

 private:
  QHash<QString, NotificationCategory> categories_;
  QHash<QString, Notification> delivered_;
  std::unique_ptr<NotificationPresenter> presenter_;
  quint64 counter_ = 0;
};
