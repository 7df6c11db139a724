#include "LsanSuppressions.h"

#include <gtest/gtest.h>

// The application object of the layer under test: a test program links no Qt module above the
// library it tests (1: QtCore, 2: QtGui, 3: QtWidgets).
#if NIVORA_TEST_APPLICATION == 3
#include <QApplication>
using TestApplication = QApplication;
#elif NIVORA_TEST_APPLICATION == 2
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

extern "C" const char* __lsan_default_suppressions() { return kNivoraLsanSuppressions; }

namespace {

// The offscreen platform with one screen of the given size (default 1920 by 1200), described in a
// configuration file in `folder`.
QByteArray offscreenPlatform(const QString& folder, const QByteArray& size) {
  int width = 1920;
  int height = 1200;
  const QList<QByteArray> parts = size.split('x');
  if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0) {
    width = parts[0].toInt();
    height = parts[1].toInt();
  }
  QFile config(QDir(folder).filePath(QStringLiteral("offscreen.json")));
  if (!config.open(QIODevice::WriteOnly)) return QByteArrayLiteral("offscreen");
  config.write(QStringLiteral(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": true,)"
                              R"( "screens": [{"name": "", "x": 0, "y": 0, "width": %1, "height": %2,)"
                              R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(width)
                   .arg(height)
                   .toUtf8());
  config.close();
  return "offscreen:configfile=" + config.fileName().toUtf8();
}

}  // namespace

int main(int argc, char** argv) {
  // Keep every test run's settings and caches away from the user's own.
  QTemporaryDir dataDir;
  // Before any application object: tests never need a display. The offscreen screen is one the
  // application supports (its own default, 800 by 600, is below the minimum and would open the
  // resolution warning over whatever a test is doing); NIVORA_TEST_SCREEN ("WIDTHxHEIGHT") picks
  // another size for the tests of small displays.
  setenv("QT_QPA_PLATFORM", offscreenPlatform(dataDir.path(), qgetenv("NIVORA_TEST_SCREEN")).constData(), 1);
  if (!qEnvironmentVariableIsSet("NIVORA_DATA_DIR")) setenv("NIVORA_DATA_DIR", dataDir.path().toUtf8().constData(), 1);
  QStandardPaths::setTestModeEnabled(true);

  ::testing::InitGoogleTest(&argc, argv);
  TestApplication app(argc, argv);
  TestApplication::setApplicationName(QStringLiteral("Nivora"));
  TestApplication::setOrganizationName(QStringLiteral("Nivora"));
  return RUN_ALL_TESTS();
}
