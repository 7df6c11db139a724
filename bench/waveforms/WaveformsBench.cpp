// Channel waveforms over one hour of stereo 48 kHz audio, as a 16-bit WAV and as AAC in MP4: a
// whole waveform run (reading and levels, on this thread), side by side with the ffmpeg command
// decoding the same file to nothing (`ffmpeg -i in -f null -`) and drawing its own waveform picture
// (`ffmpeg -i in -filter_complex showwavespic -frames:v 1 out.png`). Each side runs a few rounds
// alternately; the fastest round of each counts. Prints the times, the run's speed against real
// time and its ratios to the two commands.
//
// Also: drawing one timeline tile, and building the combined waveform of 2 h x 8 channels.
//
// NIVORA_BENCH_SECONDS shortens the media (default 3600).

#include "state/AppState.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBFile.h"
#include "model/QBMediaFile.h"
#include "playback/QBGenerateWaveform.h"
#include "playback/QBWaveformManager.h"
#include "playback/WaveformLevels.h"
#include "playback/WaveformTile.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <limits>

namespace {

int g_seconds = 3600;
constexpr int kRounds = 3;

bool ffmpeg(const QStringList& args) {
  QProcess p;
  p.start("ffmpeg", QStringList{"-y", "-hide_banner", "-loglevel", "error"} + args);
  return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Speech-band noise under a slow swell, so that the levels vary as they do in speech.
bool makeInput(const QString& path, const QStringList& codec) {
  return ffmpeg(QStringList{"-f", "lavfi", "-i",
                            QString("anoisesrc=color=pink:sample_rate=48000:amplitude=0.3:duration=%1").arg(g_seconds),
                            "-af", "volume='0.5+0.5*sin(t*3)':eval=frame", "-ac", "2"} +
                codec + QStringList{path});
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

template <typename F>
double fastest(F&& f) {
  double best = std::numeric_limits<double>::max();
  for (int i = 0; i < kRounds; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!f()) return -1;
    best = std::min(best, seconds(std::chrono::steady_clock::now() - t0));
  }
  return best;
}

// One whole run over the file's first audio track.
bool runOnce(const QString& path) {
  auto m = std::make_shared<QBMediaFile>();
  auto asset = MediaAsset::assetWithPath(path);
  m->setAsset(asset);
  auto tracks = asset->tracksWithMediaType(MediaType::Audio);
  if (tracks.empty()) return false;
  auto t = std::make_shared<QBAudioTrack>();
  t->setAssetTrack(tracks.front());
  for (uint32_t c = 0; c < tracks.front()->channelCount; ++c) t->audioChannels().append(std::make_shared<QBAudioChannel>());
  m->audioTracks().append(t);
  QBGenerateWaveform run(m, 0, false, nullptr);
  const auto result = run.generate();
  return result.status == MediaReaderStatus::Completed && !result.values.empty() &&
         static_cast<int64_t>(result.values[0].size()) >= int64_t(g_seconds) * 50 - 1;
}

void compare(const char* name, const QString& input, const QString& scratch) {
  const double ours = fastest([&] { return runOnce(input); });
  const double nullOut = fastest([&] { return ffmpeg({"-i", input, "-f", "null", "-"}); });
  const double picture =
      fastest([&] { return ffmpeg({"-i", input, "-filter_complex", "showwavespic", "-frames:v", "1", scratch + "/w.png"}); });
  std::printf("%-4s run %.3f s (%.0fx real time) | ffmpeg -f null %.3f s, ratio %.2f | showwavespic %.3f s, ratio %.2f\n",
              name, ours, g_seconds / ours, nullOut, ours / nullOut, picture, ours / picture);
  std::fflush(stdout);
}

// Timeline tile: one second of a two-hour combined waveform at T = 300 with a timecode ruler.
void BM_DrawOneTile(benchmark::State& state) {
  WaveformTileSnapshot s;
  std::vector<float> values(2 * 3600 * 50);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>((i * 37) % 100);
  s.values = waveform::toBytes(values);
  s.count = static_cast<int64_t>(values.size());
  s.max = 99;
  s.videoFrameDuration = MediaTime::make(1, 25);
  s.durationMs = 2 * 3600 * 1000;
  s.timecode.start = MediaTime::make(90000, 25);
  s.timecode.frameDuration = MediaTime::make(1, 25);
  s.timecode.frameQuanta = 25;
  double x0 = 300 * 1234;
  for (auto _ : state) {
    auto plan = waveformtile::plan(s, x0, 300, 134, 19.5);
    benchmark::DoNotOptimize(waveformtile::render(*plan));
  }
}
BENCHMARK(BM_DrawOneTile)->Unit(benchmark::kMillisecond);

// The combined waveform of 2 h x 8 enabled channels of one open file.
void BM_CombinedWaveform2h8Channels(benchmark::State& state) {
  AppState ad;
  QBWaveformManager manager(ad);
  auto file = std::make_shared<QBFile>();
  auto m = std::make_shared<QBMediaFile>();
  auto t = std::make_shared<QBAudioTrack>();
  const size_t n = 2 * 3600 * 50;
  for (int c = 0; c < 8; ++c) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = -50.0f + static_cast<float>((i * (c + 3)) % 50);
    auto ch = std::make_shared<QBAudioChannel>();
    ch->setWaveformData(waveform::toBytes(v));
    ch->setWaveformSampleCount(static_cast<int64_t>(n));
    t->audioChannels().append(ch);
  }
  m->audioTracks().append(t);
  file->mediaFiles().append(m);
  ad.setCurrentFile(file);
  for (auto _ : state) {
    manager.createCombinedWaveformData();
    benchmark::DoNotOptimize(ad.waveformCombinedMax());
  }
}
BENCHMARK(BM_CombinedWaveform2h8Channels)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (const QByteArray s = qgetenv("NIVORA_BENCH_SECONDS"); !s.isEmpty()) g_seconds = std::max(1, s.toInt());
  benchmark::Initialize(&argc, argv);
  QTemporaryDir dir;
  const QString wav = dir.path() + "/in.wav";
  const QString aac = dir.path() + "/in.mp4";
  std::printf("Making %d s of stereo 48 kHz audio...\n", g_seconds);
  std::fflush(stdout);
  if (!makeInput(wav, {"-c:a", "pcm_s16le"}) || !makeInput(aac, {"-c:a", "aac", "-b:a", "128k"})) {
    std::fprintf(stderr, "ffmpeg could not make the input\n");
    return 1;
  }
  compare("WAV", wav, dir.path());
  compare("AAC", aac, dir.path());
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
