// Exact seeks in a 1080p25 H.264 file with a key frame every 2 s (50 frames): the picture of frames
// 2, 12, 25, 37 and 49 after a key frame, through one open video decoder as the main player seeks
// (the seek and the picture it hands out next). Every position is repeated; the median of each is
// reported.
//
// The playback tick of a playing 1080p25 item with a stereo track: the real main player, its video
// output and the level meter reading every track's peak, in transcript mode. The ticks run a few
// milliseconds apart while the item plays; the mean and the 99th percentile of one tick are
// reported (Tick/mean_us, Tick/p99_us).
//
//   playback_bench [--benchmark_repetitions=N] [google benchmark options]

#include "app/state/AppState.h"
#include "app/state/DefaultsKeys.h"
#include "model/QBAudioChannel.h"
#include "model/QBFile.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/internal/VideoTrackDecoder.h"
#include "platform/system/UserDefaults.h"
#include "playback/PlaybackController.h"
#include "playback/PlaybackNeighbourStandIns.h"
#include "playback/QBAudioTapMixer.h"
#include "playback/QBDisplayLink.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <thread>

#include <sched.h>

namespace {

QString g_input;
QString g_playing;

bool runFfmpeg(const QStringList& args) {
  QProcess p;
  p.start("ffmpeg", QStringList{"-y", "-hide_banner", "-loglevel", "error"} + args);
  return p.waitForFinished(-1) && p.exitCode() == 0;
}

bool makeInput(const QString& path) {
  return runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=6", "-c:v", "libx264", "-preset",
                    "veryfast", "-g", "50", "-keyint_min", "50", "-sc_threshold", "0", "-pix_fmt", "yuv420p", path});
}

bool makePlayingInput(const QString& path) {
  return runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=12", "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=48000:duration=12", "-c:v", "libx264", "-preset", "veryfast",
                    "-g", "50", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", "-shortest", path});
}

bool runEventsUntil(const std::function<bool()>& done) {
  QDeadlineTimer deadline(60000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The level meter of the open file: every track's peak up to the item time, as the audio panel
// reads them on each tick. Everything else stands in.
class MeterReading : public PlaybackNeighbourStandIns {
 public:
  std::vector<QBAudioTapMixerPtr> mixers;
  float loudest = 0;  // the largest peak of any tick, to show the meter was fed
  void updateAudioMeterAtItemTime(double seconds) override {
    float peak = 0;
    for (const QBAudioTapMixerPtr& mixer : mixers) peak = std::max(peak, mixer->outputPeakUpToItemTime(seconds));
    loudest = std::max(loudest, peak);
  }
};

void playingTick(benchmark::State& state) {
  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
  defaults.registerDefaults({{DefaultsKeys::QBPlaybackRate, qint64(100)}});
  AppState ad;
  ad.setCurrentMode(QBViewingModeTranscript);
  auto file = std::make_shared<QBFile>();
  file->setHasVideo(true);
  file->setHasTranscript(true);
  ad.setCurrentFile(file);
  const MediaAssetPtr asset = MediaAsset::assetWithPath(g_playing);
  MeterReading meter;
  auto mix = std::make_shared<AudioMix>();
  for (const AssetTrackPtr& track : asset->tracksWithMediaType(MediaType::Audio)) {
    QList<QBAudioChannelPtr> channels;
    for (uint32_t c = 0; c < track->channelCount; ++c) channels << std::make_shared<QBAudioChannel>();
    meter.mixers.push_back(QBAudioTapMixer::initWithAudioAssetTrack(track, channels));
    mix->inputParameters.push_back(meter.mixers.back()->mixInputParameters());
  }
  file->setAudioMix(mix);
  PlaybackController playback(ad, defaults);
  playback.setNeighbours(meter.all());
  playback.setUpPlaybackOfAsset(asset, {QStringLiteral("tracks")});
  // The ticks are called here, not by the link.
  playback.displayLink()->stop();
  if (!runEventsUntil([&] { return playback.durationSeconds() > 0; })) {
    state.SkipWithError("the item never became ready");
    return;
  }
  playback.playAtChosenRateScrollToGrid(false);
  if (!runEventsUntil([&] { return playback.playerRate() != 0.0; })) {
    state.SkipWithError("the player never started");
    return;
  }

  std::vector<double> samples;
  int64_t frames = 0;
  for (auto _ : state) {
    // The player runs between two refreshes.
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    const double t0 = HostClock::now();
    const int64_t before = ad.lastDisplayedVideoFrame();
    const auto start = std::chrono::steady_clock::now();
    playback.playbackTick(t0, t0 + 1.0 / 60.0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    samples.push_back(seconds);
    if (ad.lastDisplayedVideoFrame() != before) ++frames;
  }
  std::sort(samples.begin(), samples.end());
  state.counters["mean_us"] = 1e6 * std::accumulate(samples.begin(), samples.end(), 0.0) / double(samples.size());
  state.counters["p99_us"] = 1e6 * samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
  state.counters["frames_handled"] = double(frames);
  state.counters["played_s"] = playback.currentTimeSeconds();
  state.counters["loudest_peak"] = meter.loudest;
}

void exactSeek(benchmark::State& state) {
  const int64_t frame = 50 + state.range(0);  // the key frame at 2 s, then this many frames on
  const MediaTime t = MediaTime::make(frame, 25);
  auto asset = MediaAsset::assetWithPath(g_input);
  const auto videos = asset->tracksWithMediaType(MediaType::Video);
  if (videos.empty()) {
    state.SkipWithError("no video track");
    return;
  }
  const AssetTrack& track = *videos.front();
  media_internal::VideoTrackDecoder decoder(track, track.naturalSize.toSize());
  for (auto _ : state) {
    const bool sought = decoder.seek(t, MediaTime::zero());
    auto frame = sought ? decoder.next() : std::nullopt;
    if (!frame || frame->time != t) {
      state.SkipWithError("the exact frame was not returned");
      break;
    }
    benchmark::DoNotOptimize(frame->image.constBits());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The display link reads the screens; no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QTemporaryDir dir;
  g_input = dir.filePath("gop50-1080p25.mp4");
  g_playing = dir.filePath("playing-1080p25.mp4");
  if (!makeInput(g_input) || !makePlayingInput(g_playing)) {
    std::fprintf(stderr, "cannot make the input with ffmpeg\n");
    return 1;
  }
  // The cores this process may run on (fewer than the machine's under taskset).
  cpu_set_t cpus;
  const int usable = sched_getaffinity(0, sizeof(cpus), &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
  std::printf("cores: %d of %u\n", usable, std::thread::hardware_concurrency());
  for (int after : {2, 12, 25, 37, 49}) {
    benchmark::RegisterBenchmark("ExactSeek/framesAfterKeyFrame", exactSeek)
        ->Arg(after)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(4)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  }
  benchmark::RegisterBenchmark("Tick/playing1080p25", playingTick)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond)
      ->Iterations(1500);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
