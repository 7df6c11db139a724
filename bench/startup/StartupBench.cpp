// The first window: the whole program (`nivora`, offscreen, with a data folder and a home of its
// own) from the start of its process to its first window up and painted, as its start-up probe
// (NIVORA_STARTUP_PROBE) says, beside a minimal Qt Widgets program started the same way (what no
// Qt Widgets program can do without). Each iteration starts both, one after the other; the
// counters are the medians and ranges of each (milliseconds) and the ratio of the medians, and the
// median processor time of each whole process (`*_cpu_ms`, its end included), which a loaded
// machine moves less than the wall time.
// NIVORA_STARTUP_BEFORE names another build of the program to start in the same iterations (a
// before-and-after comparison in one run): its figures come as before_*.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

#include <sys/resource.h>

namespace {

double childrenCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// From the start of the process to its "first window" line; negative when it never came. `cpuMs`
// gets the processor time of the whole process, once it has ended.
double firstWindowMs(const QString& program, const QProcessEnvironment& environment, double* cpuMs = nullptr) {
  const double cpuBefore = childrenCpuMs();
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProgram(program);
  process.setStandardErrorFile(QProcess::nullDevice());
  QElapsedTimer timer;
  timer.start();
  process.start();
  if (!process.waitForStarted(30000)) return -1;
  while (!process.canReadLine()) {
    if (!process.waitForReadyRead(30000)) return -1;
  }
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished(30000);
  }
  if (cpuMs) *cpuMs = childrenCpuMs() - cpuBefore;
  return ms;
}

struct Series {
  std::vector<double> ms;
  void add(double value) { ms.push_back(value); }
  double median() const {
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    return n == 0 ? 0 : n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
  double least() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
  double most() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
  void report(benchmark::State& state, const std::string& name) const {
    state.counters[name + "_median_ms"] = median();
    state.counters[name + "_min_ms"] = least();
    state.counters[name + "_max_ms"] = most();
  }
};

void BM_FirstWindow(benchmark::State& state) {
  QTemporaryDir dir;
  QDir(dir.path()).mkpath(QStringLiteral("home"));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("NIVORA_STARTUP_PROBE"), QStringLiteral("1"));
  environment.insert(QStringLiteral("NIVORA_DATA_DIR"), dir.filePath(QStringLiteral("data")));
  environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
  const QString program = QStringLiteral(NIVORA_EXECUTABLE);
  const QString plainProgram = QStringLiteral(NIVORA_PLAIN_WINDOW);
  const QString beforeProgram = qEnvironmentVariable("NIVORA_STARTUP_BEFORE");
  // The first start makes the data folder and fills the system's caches: not counted.
  if (firstWindowMs(program, environment) < 0 || firstWindowMs(plainProgram, environment) < 0 ||
      (!beforeProgram.isEmpty() && firstWindowMs(beforeProgram, environment) < 0)) {
    state.SkipWithError("a program did not show its first window");
    return;
  }
  Series app, appCpu;
  Series plain, plainCpu;
  Series before, beforeCpu;
  double cpu = 0;
  for (auto _ : state) {
    plain.add(firstWindowMs(plainProgram, environment, &cpu));
    plainCpu.add(cpu);
    if (!beforeProgram.isEmpty()) {
      before.add(firstWindowMs(beforeProgram, environment, &cpu));
      beforeCpu.add(cpu);
    }
    const double ms = firstWindowMs(program, environment, &cpu);
    app.add(ms);
    appCpu.add(cpu);
    state.SetIterationTime(ms / 1000);
  }
  app.report(state, "nivora");
  plain.report(state, "plain");
  state.counters["nivora_cpu_ms"] = appCpu.median();
  state.counters["plain_cpu_ms"] = plainCpu.median();
  state.counters["ratio_to_plain"] = app.median() / plain.median();
  if (!beforeProgram.isEmpty()) {
    before.report(state, "before");
    state.counters["before_cpu_ms"] = beforeCpu.median();
    state.counters["ratio_to_before"] = app.median() / before.median();
  }
}

}  // namespace

BENCHMARK(BM_FirstWindow)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
