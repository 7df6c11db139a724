// Reading one hour of stereo 48 kHz audio and mixing it to mono through the tap mixer, side by side
// with the ffmpeg command doing the same downmix (`ffmpeg -i in -ac 1 -f f32le -`, output read and
// discarded). Prints both times and their ratio.

#include "model/QBAudioChannel.h"
#include "platform/media/AudioReaders.h"
#include "playback/QBAudioTapMixer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

namespace {

QString g_input;
double g_mixerSeconds = 0, g_ffmpegSeconds = 0;

bool makeInput(const QString& path, int seconds) {
  QProcess p;
  p.start("ffmpeg", {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                     QString("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds), "-f", "lavfi", "-i",
                     QString("sine=frequency=1000:sample_rate=48000:duration=%1").arg(seconds), "-filter_complex",
                     "[0:a][1:a]join=inputs=2:channel_layout=stereo", "-c:a", "pcm_s16le", path});
  return p.waitForFinished(-1) && p.exitCode() == 0;
}

void BM_TapMixerMonoMix(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto asset = MediaAsset::assetWithPath(g_input);
    auto track = asset->tracksWithMediaType(MediaType::Audio).front();
    QList<QBAudioChannelPtr> channels{std::make_shared<QBAudioChannel>(), std::make_shared<QBAudioChannel>()};
    auto mixer = QBAudioTapMixer::initWithAudioAssetTrack(track, channels);
    auto mix = std::make_shared<AudioMix>();
    mix->inputParameters.push_back(mixer->mixInputParameters());
    AudioMixReader reader(asset, {track}, mix, 48000, 1);
    reader.startReading();
    std::vector<float> block(4096);
    int64_t frames = 0;
    while (int64_t n = reader.readNextBlock(block.data(), 4096)) {
      frames += n;
      benchmark::DoNotOptimize(block.data());
    }
    g_mixerSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["frames"] = static_cast<double>(frames);
  }
}

void BM_FfmpegCommandMonoMix(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    QProcess p;
    p.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-i", g_input, "-ac", "1", "-f", "f32le", "-"});
    int64_t bytes = 0;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
      if (p.bytesAvailable() == 0) p.waitForReadyRead(100);
      bytes += p.readAllStandardOutput().size();
    }
    g_ffmpegSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["frames"] = static_cast<double>(bytes / 4);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  QTemporaryDir dir;
  g_input = dir.filePath("hour.wav");
  const int seconds = qEnvironmentVariableIntValue("NIVORA_BENCH_SECONDS") > 0
                          ? qEnvironmentVariableIntValue("NIVORA_BENCH_SECONDS")
                          : 3600;
  if (!makeInput(g_input, seconds)) {
    std::fprintf(stderr, "could not make the input with ffmpeg\n");
    return 1;
  }
  benchmark::RegisterBenchmark("TapMixerMonoMix/1h_stereo_48k", BM_TapMixerMonoMix)
      ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("FfmpegCommandMonoMix/1h_stereo_48k", BM_FfmpegCommandMonoMix)
      ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\n%d s of stereo 48 kHz audio mixed to mono:\n", seconds);
  std::printf("  tap mixer reader     %8.3f s\n", g_mixerSeconds);
  std::printf("  ffmpeg -ac 1 f32le   %8.3f s\n", g_ffmpegSeconds);
  if (g_ffmpegSeconds > 0) std::printf("  ratio (mixer/ffmpeg) %7.3f  (target: 1.0 or less)\n", g_mixerSeconds / g_ffmpegSeconds);
  benchmark::Shutdown();
  return 0;
}
