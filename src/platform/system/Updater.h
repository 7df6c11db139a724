#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

// The software-update checker behind "Check for Updates…". It never downloads or runs anything:
// it tells the user which version is running and, where a release page is configured, offers it.
class Updater : public QObject {
  Q_OBJECT

 public:
  explicit Updater(QObject* parent = nullptr);

  static QString runningVersion();
  void setReleasePage(const QUrl& url) { releasePage_ = url; }
  QUrl releasePage() const { return releasePage_; }

  // Emits report() with the text to show, and the page to offer (empty when none is configured).
  void checkForUpdates();

 signals:
  void report(const QString& message, const QUrl& releasePage);

 private:
  QUrl releasePage_;
};
