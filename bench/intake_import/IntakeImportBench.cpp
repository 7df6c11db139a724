// Importing a batch of 50 generated media files (40 WAV files of speech-length tone, 10 MPEG-4
// files with a picture and sound) into a pending list, with the waveform manager and its 8-thread
// pool as the application has them: from addFilesData to the last row in the list, and the longest
// single turn of the main thread's event loop meanwhile (a stall the user would notice above 16 ms),
// in wall time and in the main thread's processor time (which other programs' load does not inflate).
// The files are copies of two generated ones, so after the first round they are read from memory.
#include "../BenchMain.h"
#include "../BenchSpin.h"

#include "state/AppState.h"
#include "intake/IntakeController.h"
#include "model/QBFilePending.h"
#include "platform/system/UserDefaults.h"
#include "playback/QBWaveformManager.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <ctime>

namespace {

constexpr int kFiles = 50;
constexpr int kVideos = 10;

struct Media {
  QTemporaryDir dir;
  QList<QUrl> urls;
  Media() {
    auto ffmpeg = [](const QStringList& args) {
      QProcess p;
      p.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + args);
      if (!p.waitForFinished(120000) || p.exitCode() != 0) qFatal("ffmpeg failed");
    };
    const QString wav = dir.filePath("tone.wav");
    const QString mp4 = dir.filePath("clip.mp4");
    ffmpeg({"-f", "lavfi", "-i", "sine=f=220:d=20:r=48000", "-ac", "2", wav});
    ffmpeg({"-f", "lavfi", "-i", "testsrc=s=1280x720:r=25:d=20", "-f", "lavfi", "-i", "sine=d=20", "-shortest", "-c:v",
            "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", mp4});
    for (int i = 0; i < kFiles; ++i) {
      const bool video = i % (kFiles / kVideos) == 0;
      const QString copy = dir.filePath(QStringLiteral("file%1.%2").arg(i).arg(video ? "mp4" : "wav"));
      QFile::copy(video ? mp4 : wav, copy);
      urls << QUrl::fromLocalFile(copy);
    }
  }
};

void BM_ImportFiftyFiles(benchmark::State& state) {
  static Media media;
  QTemporaryDir data;
  qputenv("NIVORA_DATA_DIR", data.path().toUtf8());
  UserDefaults defaults(data.filePath("settings.ini"));
  double longestTurnMs = 0;
  double longestTurnCpuMs = 0;
  auto threadCpuMs = [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
  };
  for (auto _ : state) {
    AppState ad;
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    QBWaveformManager waveforms(ad, &pool, &defaults);
    ad.setWaveformManager(&waveforms);
    IntakeController intake(ad);
    intake.setDefaults(&defaults);

    QElapsedTimer timer;
    timer.start();
    intake.addFilesData(intake.createFileDataFromURLs(media.urls), -1);
    QElapsedTimer turn;
    while (intake.batchesInProgress() > 0) {
      turn.start();
      const double cpuStart = threadCpuMs();
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      longestTurnMs = std::max(longestTurnMs, double(turn.nsecsElapsed()) / 1e6);
      longestTurnCpuMs = std::max(longestTurnCpuMs, threadCpuMs() - cpuStart);
    }
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    if (ad.filesPending().size() != size_t(kFiles)) qFatal("not every file was imported");

    // The waveform runs and timecode readers the import started end before the next round.
    waveforms.cancelAllWaveformGeneration();
    pool.waitForDone();
    if (!benchsupport::spinUntil([&] { return ad.timecodeReaders().empty(); })) qFatal("timecode readers hang");
    waveforms.waitForCacheWrites();
    ad.setWaveformManager(nullptr);
  }
  state.counters["files"] = kFiles;
  state.counters["longest_main_turn_ms"] = longestTurnMs;
  state.counters["longest_main_turn_cpu_ms"] = longestTurnCpuMs;
}

}  // namespace

BENCHMARK(BM_ImportFiftyFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QGuiApplication>(argc, argv); }
