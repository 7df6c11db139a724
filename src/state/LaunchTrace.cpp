/*
 * Keeps the launch steps in order; their debug lines stay off at the category's default level.
 */
#include "LaunchTrace.h"

Q_LOGGING_CATEGORY(lcLaunch, "nivora.launch", QtInfoMsg)

void LaunchTrace::record(const QString& step) {
  steps_.append(step);
  qCDebug(lcLaunch).noquote() << step;
}
