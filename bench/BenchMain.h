#pragma once

#include <QGuiApplication>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <type_traits>

namespace benchsupport {

// Runs the registered benchmarks inside an application of type App (QCoreApplication,
// QGuiApplication or QApplication). Programs that draw text or build widgets get the offscreen
// platform unless one is set: no display is needed to measure.
template <class App>
int runBenchmarks(int argc, char** argv) {
  if constexpr (std::is_base_of_v<QGuiApplication, App>) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  App app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace benchsupport
