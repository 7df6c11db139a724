/*
 * Reports the running version through a signal, mentioning the release page only when a valid,
 * non-empty address is set; it makes no network request itself.
 */
#include "Updater.h"

#include "Version.h"

Updater::Updater(QObject* parent) : QObject(parent) {}

QString Updater::runningVersion() { return QString::fromLatin1(nivora::kVersionString); }

void Updater::checkForUpdates() {
  const QString message = releasePage_.isValid() && !releasePage_.isEmpty()
                              ? tr("You are running Nivora %1. The release page lists newer versions.").arg(runningVersion())
                              : tr("You are running Nivora %1.").arg(runningVersion());
  emit report(message, releasePage_);
}

#include "moc_Updater.cpp"
