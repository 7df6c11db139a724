/*
 * Works out the data and resource folders afresh on each call, so a changed environment variable
 * takes effect at once. The settings file and the cache folders are built on dataFolder, and
 * asking for either also has the data folder made.
 */
#include "AppPaths.h"

#include "PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace AppPaths {

QString dataFolder() {
  QString folder = qEnvironmentVariable("NIVORA_DATA_DIR");
  if (folder.isEmpty()) {
    folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty()) folder = QDir::homePath() + "/.local/share/Nivora";
  }
  PrivateFiles::makeDataFolder(folder);
  return QDir(folder).absolutePath();
}

QString settingsFile() { return dataFolder() + "/settings.ini"; }

QString cacheFolder(const QString& name) {
  const QString path = dataFolder() + "/" + name;
  PrivateFiles::makeFolder(path);
  return path;
}

QString resourceFolder() {
  const QString fromEnv = qEnvironmentVariable("NIVORA_RESOURCE_DIR");
  // Taken as given, without looking whether the folder exists.
  if (!fromEnv.isEmpty()) return fromEnv;
  // Installed layout: resources beside the executable; build layout: the build's resource folder.
  if (QCoreApplication::instance()) {
    // applicationDirPath needs the application object, so before that exists the build's folder is
    // used.
    const QString beside = QCoreApplication::applicationDirPath() + "/resources";
    if (QDir(beside).exists()) return beside;
  }
#ifdef NIVORA_RESOURCE_DIR
  return QStringLiteral(NIVORA_RESOURCE_DIR);
#else
  return QString();
#endif
}

}  // namespace AppPaths
