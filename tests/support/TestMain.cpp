#include "LsanSuppressions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

extern "C" const char* __lsan_default_suppressions() { return kNivoraLsanSuppressions; }

int main(int argc, char** argv) {
  // Before any application object: tests never need a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Keep every test run's settings and caches away from the user's own.
  QTemporaryDir dataDir;
  if (!qEnvironmentVariableIsSet("NIVORA_DATA_DIR")) setenv("NIVORA_DATA_DIR", dataDir.path().toUtf8().constData(), 1);
  QStandardPaths::setTestModeEnabled(true);

  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Nivora"));
  QApplication::setOrganizationName(QStringLiteral("Nivora"));
  return RUN_ALL_TESTS();
}
