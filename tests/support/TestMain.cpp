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
#include <QThreadPool>
#if NIVORA_TEST_APPLICATION >= 2
// Owned threads live in the platform layer: the model's tests can start none.
#include "platform/system/OwnedThread.h"
#endif
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <set>
#include <string>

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

// CTest runs a program once per suite it found in the sources and names them in
// NIVORA_TEST_SUITES. A suite it missed would never run, and a name it read where no suite is
// would run nothing: either stops the run here with the reason.
bool suitesMatchRegistration() {
  const QByteArray known = qgetenv("NIVORA_TEST_SUITES");
  if (known.isNull()) return true;
  std::set<std::string> registered;
  for (const QByteArray& name : known.split(',')) registered.insert(name.toStdString());
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  bool ok = true;
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    // "Suite", "Prefix/Suite" (parameterised), "Suite/0" (typed), "Prefix/Suite/0".
    const QByteArray name = unit.GetTestSuite(i)->name();
    bool found = false;
    for (const QByteArray& part : name.split('/')) found = found || registered.count(part.toStdString()) != 0;
    if (!found) {
      std::cerr << "The suite " << name.constData()
                << " was not found in the program's sources when CTest registered its suites: "
                   "declare it with TEST, TEST_F, TEST_P or TYPED_TEST at the start of a line.\n";
      ok = false;
    }
  }
  return ok;
}

// After the run: a registered name under which nothing ran was read where no suite is.
bool ranSomething() {
  if (qgetenv("NIVORA_TEST_SUITES").isNull() || ::testing::UnitTest::GetInstance()->test_to_run_count() > 0) return true;
  std::cerr << "No test matches this suite's filter: is the name read from the sources a suite?\n";
  return false;
}

// After the last test nothing a test started may still run: a detection, a generator, a task of
// the shared thread pool. Such work would report to objects the tests have destroyed, and the leak
// check at exit would wait on it forever. Waits a short while for work that is ending, then names
// what is left.
bool nothingLeftRunning() {
  QStringList names;
  bool threadsEnded = true;
#if NIVORA_TEST_APPLICATION >= 2
  threadsEnded = waitForOwnedThreadsToEnd(std::chrono::seconds(15));
  names = runningOwnedThreads();
#endif
  const bool poolIdle = QThreadPool::globalInstance()->waitForDone(15000);
  if (threadsEnded && poolIdle) return true;
  std::cerr << "Still running after the last test:";
  for (const QString& name : names) std::cerr << "\n  " << name.toStdString();
  if (!poolIdle) {
    std::cerr << "\n  " << QThreadPool::globalInstance()->activeThreadCount()
              << " busy thread(s) of the shared thread pool";
  }
  std::cerr << "\nA test that starts work must end it (cancel, then wait) before it ends.\n";
  return false;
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
  if (!suitesMatchRegistration()) return 1;
  TestApplication app(argc, argv);
  TestApplication::setApplicationName(QStringLiteral("Nivora"));
  TestApplication::setOrganizationName(QStringLiteral("Nivora"));
  const int result = RUN_ALL_TESTS();
  if (!nothingLeftRunning()) {
    // Leave at once: the exit's destructors and leak check would wait on the threads still running.
    std::fflush(nullptr);
    std::cerr.flush();
    std::_Exit(1);
  }
  return ranSomething() ? result : 1;
}
