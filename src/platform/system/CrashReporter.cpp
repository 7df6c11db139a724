/*
 * Keeps one user id in memory for the whole process; each call replaces the last.
 */
#include "CrashReporter.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCrash, "nivora.crash")

CrashReporter& CrashReporter::shared() {
  static CrashReporter instance;
  return instance;
}

void CrashReporter::setUserID(const QString& uid) {
  userID_ = uid;
  qCInfo(lcCrash) << "crash reporter user id set";
}
