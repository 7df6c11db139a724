/*
 * Reads look in the QSettings file first and in the registered defaults second; the typed getters
 * go through objectForKey and fall back to a neutral value when the type does not fit. Writes go
 * through setObject and removeObject, which make the file private first, then compare the
 * effective value before and after and emit valueChanged only on a difference. observe filters
 * that one signal by key.
 */
#include "UserDefaults.h"

#include "AppPaths.h"
#include "PrivateFiles.h"

#include <QDir>

namespace {
std::unique_ptr<UserDefaults>& sharedInstance() {
  static std::unique_ptr<UserDefaults> instance;
  return instance;
}
}  // namespace

UserDefaults& UserDefaults::standard() {
  auto& instance = sharedInstance();
  if (!instance) {
    instance = std::make_unique<UserDefaults>(AppPaths::settingsFile());
  }
  return *instance;
}

// The previous instance is destroyed here, so references taken from standard() earlier must not be
// used afterwards. After a null pointer, the next standard() opens the application's settings file
// again.
void UserDefaults::setStandard(std::unique_ptr<UserDefaults> defaults) { sharedInstance() = std::move(defaults); }

UserDefaults::UserDefaults(const QString& path, QObject* parent)
    : QObject(parent), settings_(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

UserDefaults::~UserDefaults() = default;

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
  for (auto it = defaults.begin(); it != defaults.end(); ++it) {
    const QVariant before = objectForKey(it.key());
    registered_.insert(it.key(), it.value());
    // A key with its own value hides the default, so a new default changes nothing its readers
    // see.
    if (!hasOwnValue(it.key()) && before != it.value()) emit valueChanged(it.key());
  }
}

bool UserDefaults::hasOwnValue(const QString& key) const { return settings_->contains(key); }

QVariant UserDefaults::objectForKey(const QString& key) const {
  if (settings_->contains(key)) return settings_->value(key);
  return registered_.value(key);
}

bool UserDefaults::boolForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  // An INI file gives values back as strings, and QVariant's own conversion would call "no" true.
  // Here "yes", "true" and "2" are true, while "no" and "0" are false.
  if (v.typeId() == QMetaType::QString) {
    const QString s = v.toString().toLower();
    return s == "true" || s == "yes" || s.toLongLong() != 0;
  }
  return v.toBool();
}

qint64 UserDefaults::integerForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  bool ok = false;
  const qint64 i = v.toLongLong(&ok);
  if (ok) return i;
  const double d = v.toDouble(&ok);
  // Text such as "3.7" fails as an integer and arrives here, where the cast cuts it to 3. The
  // bounds keep the cast within qint64, as converting a larger double is undefined; such values
  // give 0.
  if (ok && d >= -9.2e18 && d <= 9.2e18) return static_cast<qint64>(d);
  if (v.typeId() == QMetaType::Bool) return v.toBool() ? 1 : 0;
  return 0;
}

double UserDefaults::doubleForKey(const QString& key) const {
  bool ok = false;
  const double d = objectForKey(key).toDouble(&ok);
  return ok ? d : 0.0;
}

QString UserDefaults::stringForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  if (!v.isValid() || v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantList) return QString();
  return v.toString();
}

QByteArray UserDefaults::dataForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

QVariantList UserDefaults::arrayForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  if (v.typeId() == QMetaType::QVariantList) return v.toList();
  // A list of strings can come back from QSettings as a QStringList, so it is converted element by
  // element and callers see one list type.
  if (v.typeId() == QMetaType::QStringList) {
    QVariantList out;
    for (const auto& s : v.toStringList()) out << s;
    return out;
  }
  return {};
}

void UserDefaults::setObject(const QString& key, const QVariant& value) {
  if (!value.isValid()) {
    removeObject(key);
    return;
  }
  const QVariant before = objectForKey(key);
  makeFilePrivate();
  settings_->setValue(key, value);
  if (before != value) emit valueChanged(key);
}

void UserDefaults::removeObject(const QString& key) {
  if (!settings_->contains(key)) return;
  const QVariant before = objectForKey(key);
  makeFilePrivate();
  settings_->remove(key);
  // Removal uncovers the registered default: removing 5 over a default of 3 is a change, removing
  // 5 over a default of 5 is not.
  if (before != objectForKey(key)) emit valueChanged(key);
}

QMetaObject::Connection UserDefaults::observe(const QString& key, QObject* context, std::function<void()> handler) {
  return connect(this, &UserDefaults::valueChanged, context, [key, handler = std::move(handler)](const QString& changed) {
    if (changed == key) handler();
  });
}

void UserDefaults::makeFilePrivate() {
  // QSettings writes a new file with the umask's mode, and later saves keep the mode the file
  // has: the file is made 0600 before the first change that it will save.
  if (fileMadePrivate_) return;
  // Only success is remembered, so a failed attempt is repeated at the next change.
  fileMadePrivate_ = PrivateFiles::makeFile(settings_->fileName());
}

void UserDefaults::synchronize() { settings_->sync(); }

QString UserDefaults::fileName() const { return settings_->fileName(); }
