#pragma once

#include <QString>

// Keeps the signed-in user's id for crash reports. The id is recorded, never logged.
class CrashReporter {
 public:
  static CrashReporter& shared();
  void setUserID(const QString& uid);
  QString userID() const { return userID_; }

 private:
  QString userID_;
};
