// Shot-change detection over a long file, side by side with the ffmpeg command decoding the same
// file without output (`ffmpeg -v error -i <file> -f null -`): the detection decodes every frame
// (H.264, single pass) or every 20th frame and the spans around cuts (ProRes, two passes), so the
// decode alone is the yardstick. Prints both times, frames per second, the ratio (ffmpeg time over
// detection time; 1 means as fast as the plain decode), the processor time each took (all threads)
// and its ratio (detection over ffmpeg: the share of extra work, whatever else loads the machine),
// and the processor count.
//
// The inputs are made once and kept in the temporary folder: 5 minutes of 1080p25 H.264 (a
// key frame every 250 frames, a moving pattern with light noise, a cut every 4 s) and 1 minute of
// ProRes Proxy. NIVORA_BENCH_SECONDS shortens both.

#include "../BenchMain.h"
#include "analysis/QBShotChangeDetector.h"
#include "state/AppState.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <sys/resource.h>

namespace {

int benchSeconds(int wanted) {
  const int limit = qEnvironmentVariableIntValue("NIVORA_BENCH_SECONDS");
  return limit > 0 ? std::min(limit, wanted) : wanted;
}

QString cachedInput(const QString& name, int seconds, const QStringList& codec) {
  const QString dir = QDir::tempPath() + "/nivora-bench-analysis";
  QDir().mkpath(dir);
  const QString path = QStringLiteral("%1/%2-%3s.%4").arg(dir, QFileInfo(name).completeBaseName()).arg(seconds).arg(QFileInfo(name).suffix());
  if (QFile::exists(path)) return path;
  const QString partial = path + ".partial." + QFileInfo(name).suffix();
  QProcess p;
  QStringList args{"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                   QStringLiteral("testsrc2=s=1920x1080:r=25:d=%1,noise=alls=6:allf=t,hue=h=mod(floor(t/4)*97\\,360)")
                       .arg(seconds)};
  p.start("ffmpeg", args + codec + QStringList{partial});
  if (!p.waitForFinished(-1) || p.exitCode() != 0 || !QFile::rename(partial, path)) return {};
  return path;
}

// Processor time, user and system, of this process (`who` RUSAGE_SELF) or of its waited-for
// children (RUSAGE_CHILDREN).
double cpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ffmpegSeconds(const QString& path, double* cpu) {
  QElapsedTimer timer;
  timer.start();
  const double before = cpuSeconds(RUSAGE_CHILDREN);
  QProcess p;
  p.start("ffmpeg", {"-v", "error", "-i", path, "-f", "null", "-"});
  p.waitForFinished(-1);
  *cpu = cpuSeconds(RUSAGE_CHILDREN) - before;
  return timer.nsecsElapsed() / 1e9;
}

double detectionSeconds(const QString& path, int64_t* cuts, double* cpu) {
  const double before = cpuSeconds(RUSAGE_SELF);
  AppState state;
  auto detector = std::make_shared<QBShotChangeDetector>(state);
  bool done = false;
  QElapsedTimer timer;
  timer.start();
  detector->detectShotChangesInAsset(MediaAsset::assetWithPath(path), {}, {},
                                     [&](const std::optional<std::vector<qint64>>& frames, const auto& error) {
                                       done = true;
                                       *cuts = error ? -1 : int64_t(frames ? frames->size() : 0);
                                     });
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  *cpu = cpuSeconds(RUSAGE_SELF) - before;
  return timer.nsecsElapsed() / 1e9;
}

void compare(benchmark::State& state, const QString& path, int seconds) {
  if (path.isEmpty()) {
    state.SkipWithError("cannot make the input with ffmpeg");
    return;
  }
  for (auto _ : state) {
    double ffmpegCpu = 0;
    const double ffmpeg = ffmpegSeconds(path, &ffmpegCpu);
    int64_t cuts = 0;
    double detectionCpu = 0;
    const double detection = detectionSeconds(path, &cuts, &detectionCpu);
    state.SetIterationTime(detection);
    const double frames = seconds * 25.0;
    state.counters["ffmpeg_s"] = ffmpeg;
    state.counters["detect_s"] = detection;
    state.counters["ffmpeg_fps"] = frames / ffmpeg;
    state.counters["detect_fps"] = frames / detection;
    state.counters["ratio"] = ffmpeg / detection;
    state.counters["ffmpeg_cpu_s"] = ffmpegCpu;
    state.counters["detect_cpu_s"] = detectionCpu;
    state.counters["cpu_ratio"] = detectionCpu / ffmpegCpu;
    state.counters["cuts"] = double(cuts);
    state.counters["processors"] = QThread::idealThreadCount();
  }
}

void BM_H264_1080p25(benchmark::State& state) {
  const int seconds = benchSeconds(300);
  compare(state,
          cachedInput("h264.mp4", seconds,
                      {"-c:v", "libx264", "-preset", "veryfast", "-g", "250", "-pix_fmt", "yuv420p"}),
          seconds);
}

void BM_ProResProxy_1080p25(benchmark::State& state) {
  const int seconds = benchSeconds(60);
  compare(state, cachedInput("prores.mov", seconds, {"-c:v", "prores_ks", "-profile:v", "0", "-pix_fmt", "yuv422p10le"}),
          seconds);
}

BENCHMARK(BM_H264_1080p25)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ProResProxy_1080p25)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QCoreApplication>(argc, argv); }
