#pragma once

#include <QHash>
#include <QString>

// A named pasteboard that lives inside this process: a map from type to text. Used to copy and
// paste data the system clipboard has no type for (a pending file's audio configuration).
class InternalPasteboard {
 public:
  static InternalPasteboard& withName(const QString& name);

  void clearContents() { items_.clear(); ++changeCount_; }
  void setString(const QString& value, const QString& type) {
    items_.insert(type, value);
    ++changeCount_;
  }
  QString stringForType(const QString& type) const { return items_.value(type); }
  bool hasType(const QString& type) const { return items_.contains(type); }
  QStringList types() const { return items_.keys(); }
  int changeCount() const { return changeCount_; }
  QString name() const { return name_; }

 private:
  explicit InternalPasteboard(QString name) : name_(std::move(name)) {}
  QString name_;
  QHash<QString, QString> items_;
  int changeCount_ = 0;
};
