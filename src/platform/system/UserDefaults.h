#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>

// The application's settings: values the user or the program set, over a registration domain of
// defaults. Registered values are never written to disk; reading a key that has no value of its
// own gives the registered one. Every change of a key's effective value emits valueChanged(key).
//
// Values are QVariant: booleans, integers, doubles, strings, byte arrays, lists and dictionaries
// (QVariantMap), the last being how per-file local data is stored.
class UserDefaults : public QObject {
  Q_OBJECT

 public:
  // The shared instance, backed by the application's own settings file.
  static UserDefaults& standard();
  // Replaces the shared instance (tests point it at a temporary file). Takes ownership.
  static void setStandard(std::unique_ptr<UserDefaults> defaults);

  // Settings in an INI file at `path`; used by tests and by standard().
  explicit UserDefaults(const QString& path, QObject* parent = nullptr);
  ~UserDefaults() override;

  void registerDefaults(const QVariantMap& defaults);
  QVariant registeredValue(const QString& key) const { return registered_.value(key); }

  QVariant objectForKey(const QString& key) const;
  bool hasOwnValue(const QString& key) const;

  bool boolForKey(const QString& key) const;
  qint64 integerForKey(const QString& key) const;
  double doubleForKey(const QString& key) const;
  QString stringForKey(const QString& key) const;
  QByteArray dataForKey(const QString& key) const;
  QVariantMap dictionaryForKey(const QString& key) const;
  QVariantList arrayForKey(const QString& key) const;

  void setObject(const QString& key, const QVariant& value);
  void setBool(const QString& key, bool value) { setObject(key, value); }
  void setInteger(const QString& key, qint64 value) { setObject(key, value); }
  void setDouble(const QString& key, double value) { setObject(key, value); }
  void setString(const QString& key, const QString& value) { setObject(key, value); }
  void removeObject(const QString& key);

  // Calls `handler` whenever the effective value of `key` changes, for as long as `context` lives.
  QMetaObject::Connection observe(const QString& key, QObject* context, std::function<void()> handler);

  void synchronize();
  QString fileName() const;

 signals:
  void valueChanged(const QString& key);

 private:
  void makeFilePrivate();

  std::unique_ptr<QSettings> settings_;
  QVariantMap registered_;
  bool fileMadePrivate_ = false;
};
