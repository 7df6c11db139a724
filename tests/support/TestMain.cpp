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
  TestApplication app(argc, argv);
  TestApplication::setApplicationName(QStringLiteral("Nivora"));
  TestApplication::setOrganizationName(QStringLiteral("Nivora"));
  return RUN_ALL_TESTS();
}
