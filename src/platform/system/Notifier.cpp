/*
 * Hands each notification to a presenter, remembers the ones it accepted, and turns the user's
 * answer into one signal carrying the category and user information it was posted with. Two
 * lookups link an answer to its notification: the desktop presenter maps the service's number to
 * an identifier, and the notifier maps that identifier to the stored notification. Categories are
 * read at posting time, so they must be set before a post that needs their actions.
 */
#include "Notifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QLoggingCategory>
#include <QUuid>

Q_LOGGING_CATEGORY(lcNotify, "nivora.notify")

namespace {

// Presents through org.freedesktop.Notifications and listens for its ActionInvoked signal.
class DesktopPresenter : public QObject, public NotificationPresenter {
  Q_OBJECT

 public:
  DesktopPresenter() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kService),
                QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
  }

  bool present(const Notification& n, const QList<NotificationAction>& actions) override {
    QDBusInterface iface(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kService),
                         QDBusConnection::sessionBus());
    if (!iface.isValid()) {
      qCInfo(lcNotify) << "no notification service; not shown:" << n.title;
      return false;
    }
    // The service takes one flat list of identifier and label pairs: an action (Show, Open) gives
    // default, an empty label, Show, Open.
    QStringList actionList{QString::fromLatin1(Notifier::kDefaultAction), QString()};
    for (const auto& a : actions) actionList << a.identifier << a.title;
    // Waits for the reply, since the number in it is what a later ActionInvoked carries. The 0
    // asks for a new notification instead of replacing one.
    QDBusReply<uint> reply = iface.call(QStringLiteral("Notify"), QCoreApplication::applicationName(), 0u, QString(),
                                        n.title, n.body, actionList, QVariantMap(), -1);
    if (!reply.isValid()) {
      qCInfo(lcNotify) << "notification not shown:" << reply.error().message();
      return false;
    }
    ids_.insert(reply.value(), n.identifier);
    return true;
  }

 private slots:
  void onActionInvoked(uint id, const QString& action) {
    const auto it = ids_.find(id);
    // Numbers not handed out to this presenter are ignored, and calling an empty respond would
    // throw.
    if (it == ids_.end() || !respond) return;
    respond(it.value(), action);
  }

 private:
  static constexpr const char* kService = "org.freedesktop.Notifications";
  static constexpr const char* kPath = "/org/freedesktop/Notifications";
  QHash<uint, QString> ids_;
};

}  // namespace

Notifier& Notifier::shared() {
  static Notifier* instance = new Notifier();  // lives for the process; the presenter may hold bus objects
  return *instance;
}

Notifier::Notifier(QObject* parent) : QObject(parent) {}

Notifier::~Notifier() = default;

void Notifier::setCategories(const QList<NotificationCategory>& categories) {
  categories_.clear();
  for (const auto& c : categories) categories_.insert(c.identifier, c);
}

void Notifier::setPresenter(std::unique_ptr<NotificationPresenter> presenter) {
  presenter_ = std::move(presenter);
  if (presenter_) {
    // Capturing this holds because the notifier owns the presenter.
    presenter_->respond = [this](const QString& identifier, const QString& action) { handleResponse(identifier, action); };
  }
}

NotificationSettings Notifier::settings() const {
  return {presenter_ != nullptr, presenter_ && presenter_->alertsEnabled()};
}

QString Notifier::post(Notification notification) {
  if (notification.identifier.isEmpty()) {
    notification.identifier = QStringLiteral("n%1-%2").arg(++counter_).arg(QUuid::createUuid().toString(QUuid::Id128));
  }
  if (!presenter_) {
    qCInfo(lcNotify) << "notifications unavailable; not shown:" << notification.title;
    return QString();
  }
  // An unknown or empty category yields no actions, and the notification is still presented.
  const QList<NotificationAction> actions = categories_.value(notification.categoryIdentifier).actions;
  if (!presenter_->present(notification, actions)) return QString();
  delivered_.insert(notification.identifier, notification);
  return notification.identifier;
}

void Notifier::handleResponse(const QString& identifier, const QString& action) {
  const auto it = delivered_.find(identifier);
  if (it == delivered_.end()) return;
  // Copied before the erase, which ends the entry's life. Erasing before the signal means a second
  // answer to the same identifier finds nothing, even one made from a connected slot.
  const Notification n = it.value();
  delivered_.erase(it);
  emit responded(n.categoryIdentifier, action, n.userInfo);
}

std::unique_ptr<NotificationPresenter> Notifier::makeDesktopPresenter() {
  if (!QDBusConnection::sessionBus().isConnected()) {
    qCInfo(lcNotify) << "no session bus; notifications are logged only";
    // The null result can go straight to setPresenter: post then logs and returns an empty
    // identifier.
    return nullptr;
  }
  return std::make_unique<DesktopPresenter>();
}

#include "Notifier.moc"

#include "moc_Notifier.cpp"
