// One hour of stereo 48 kHz audio (a WAV of pink noise) through the conversion a submitted file
// takes (AudioMixReader at 32 kHz mono into the AAC writer, through the pending file's tap mixer),
// and, for comparison, `ffmpeg -i in -ac 1 -ar 32000 -c:a aac -b:a 64k out.m4a` on the same file.
// The counter "ratio" is our time over the encoder's (target: at most 1.1).
#include "../BenchMain.h"
#include "state/AppState.h"
#include "cloud/MediaFileHelpers.h"
#include "intake/AudioConversion.h"
#include "intake/IntakeController.h"
#include "model/QBFilePending.h"
#include "model/QBMediaFile.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Hour {
  QTemporaryDir dir;
  QString wav;
  Hour() {
    wav = dir.filePath("hour.wav");
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "anoisesrc=d=3600:c=pink:r=48000:a=0.3",
                                       "-ac", "2", wav});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) qFatal("ffmpeg could not make the hour of audio");
  }
};

Hour& hour() {
  static Hour h;
  return h;
}

double lastOursSeconds = 0;

void BM_ConvertOneHour(benchmark::State& state) {
  const QString out = hour().dir.filePath("ours.m4a");
  for (auto _ : state) {
    AppState ad;
    IntakeController intake(ad);
    auto pending = std::make_shared<QBFilePending>();
    const MediaAssetPtr asset = MediaAsset::assetWithPath(hour().wav);
    pending->setAsset(asset);
    pending->setMediaFiles({intake.createMediaFileFromAsset(asset)});
    MediaFileHelpers::getMediaFilesOnlineStatus(pending->mediaFiles());
    pending->setName("hour");
    const ConversionSource source = conversionSourceForPendingFile(*pending);
    MediaAudioConverter converter;
    bool done = false, success = false;
    QElapsedTimer timer;
    timer.start();
    converter.start(asset, source, out, {}, [&](bool ok, const std::optional<ConversionError>&) {
      done = true;
      success = ok;
    });
    // The main thread waits in its event loop, as the application's does, rather than spinning.
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!success) qFatal("the conversion failed");
    lastOursSeconds = double(timer.nsecsElapsed()) / 1e9;
    state.SetIterationTime(lastOursSeconds);
  }
}

void BM_EncoderCommandLine(benchmark::State& state) {
  const QString out = hour().dir.filePath("theirs.m4a");
  double seconds = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", hour().wav, "-ac", "1", "-ar", "32000", "-c:a", "aac", "-b:a",
                                       "64k", out});
    if (!p.waitForFinished(3600000) || p.exitCode() != 0) qFatal("ffmpeg failed");
    seconds = double(timer.nsecsElapsed()) / 1e9;
    state.SetIterationTime(seconds);
  }
  if (seconds > 0) state.counters["ratio"] = lastOursSeconds / seconds;
}

}  // namespace

BENCHMARK(BM_ConvertOneHour)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EncoderCommandLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QGuiApplication>(argc, argv); }
