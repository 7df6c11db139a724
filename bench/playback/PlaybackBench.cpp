// Exact seeks in a 1080p25 H.264 file with a key frame every 2 s (50 frames): the picture of frames
// 2, 12, 25, 37 and 49 after a key frame, through one open video decoder as the main player seeks
// (the seek and the picture it hands out next). Every position is repeated; the median of each is
// reported.
//
// Forward frame steps while paused in the same file: 25 presses of the next-frame button from 2 s
// on, each timed from the press until the seek has landed and the output holds the new frame. With
// a gap of 0 the presses follow each other at once; with 40 ms between them (the pace of a held
// key) the pictures decoded ahead serve the steps. The mean and the slowest step are reported
// (FrameStep/mean_ms, FrameStep/max_ms).
//
// The playback tick of a playing 1080p25 item with a stereo track: the real main player, its video
// output and the level meter reading every track's peak, in transcript mode. The ticks run a few
// milliseconds apart while the item plays; the mean and the 99th percentile of one tick are
// reported (Tick/mean_us, Tick/p99_us).
//
//   playback_bench [--benchmark_repetitions=N] [google benchmark options]

#include "state/AppState.h"
#include "state/DefaultsKeys.h"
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

#include "../BenchSpin.h"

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

// The state and settings of a video file open in transcript mode, playing at 100 %.
struct VideoFileOpen {
  VideoFileOpen() {
    defaults.registerDefaults({{DefaultsKeys::QBPlaybackRate, qint64(100)}});
    ad.setCurrentMode(QBViewingModeTranscript);
    file->setHasVideo(true);
    file->setHasTranscript(true);
    ad.setCurrentFile(file);
  }
  QTemporaryDir dir;
  UserDefaults defaults{dir.filePath(QStringLiteral("defaults.ini"))};
  AppState ad;
  QBFilePtr file = std::make_shared<QBFile>();
};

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
  VideoFileOpen open;
  AppState& ad = open.ad;
  UserDefaults& defaults = open.defaults;
  const QBFilePtr& file = open.file;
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

// Counts the landed steps: the frame step resets the highlight timing once its seek has landed.
class StepCounting : public PlaybackNeighbourStandIns {
 public:
  int landed = 0;
  void resetWordFastHighlightTiming() override { ++landed; }
};

void frameSteps(benchmark::State& state) {
  const int gapMs = static_cast<int>(state.range(0));
  VideoFileOpen open;
  AppState& ad = open.ad;
  UserDefaults& defaults = open.defaults;
  StepCounting steps;
  PlaybackController playback(ad, defaults);
  playback.setNeighbours(steps.all());
  playback.setUpPlaybackOfAsset(MediaAsset::assetWithPath(g_input), {QStringLiteral("tracks")});
  playback.displayLink()->stop();
  if (!benchsupport::spinUntil([&] { return playback.durationSeconds() > 0; })) {
    state.SkipWithError("the item never became ready");
    return;
  }
  std::vector<double> samples;
  for (auto _ : state) {
    state.PauseTiming();
    bool sought = false;
    playback.player()->seekToTime(MediaTime::make(2, 1), MediaTime::zero(), MediaTime::zero(),
                                  [&](bool) { sought = true; });
    benchsupport::spinUntil([&] { return sought; });
    double total = 0;
    for (int i = 0; i < 25; ++i) {
      if (gapMs > 0) benchsupport::spinUntil([] { return false; }, gapMs);
      const int before = steps.landed;
      const MediaTime target = MediaTime::add(playback.currentTime(), MediaTime::make(1, 25));
      const auto start = std::chrono::steady_clock::now();
      playback.buttonPressedNextVideoFrame();
      const bool shown = benchsupport::spinUntil([&] {
        if (steps.landed == before) return false;
        const auto frame = playback.videoOutput()->copyPixelBufferForItemTime(target);
        return frame && frame->time == target;
      });
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!shown) {
        state.SkipWithError("a step never showed its frame");
        return;
      }
      samples.push_back(seconds);
      total += seconds;
    }
    state.SetIterationTime(total);
    state.ResumeTiming();
  }
  state.counters["mean_ms"] = 1e3 * std::accumulate(samples.begin(), samples.end(), 0.0) / double(samples.size());
  state.counters["max_ms"] = 1e3 * *std::max_element(samples.begin(), samples.end());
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
  for (int gapMs : {0, 40}) {
    benchmark::RegisterBenchmark("FrameStep/paused1080p25/gapMs", frameSteps)
        ->Arg(gapMs)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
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
