// Exact seeks in a 1080p25 H.264 file with a key frame every 2 s (50 frames): the picture of frames
// 2, 12, 25, 37 and 49 after a key frame, through one open video decoder as the main player seeks
// (the seek and the picture it hands out next). Every position is repeated; the median of each is
// reported.
//
//   playback_bench [--benchmark_repetitions=N] [google benchmark options]

#include "platform/media/MediaAsset.h"
#include "platform/media/internal/VideoTrackDecoder.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <thread>

#include <sched.h>

namespace {

QString g_input;

bool makeInput(const QString& path) {
  QProcess p;
  p.start("ffmpeg", {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                     "testsrc2=size=1920x1080:rate=25:duration=6", "-c:v", "libx264", "-preset", "veryfast", "-g",
                     "50", "-keyint_min", "50", "-sc_threshold", "0", "-pix_fmt", "yuv420p", path});
  return p.waitForFinished(-1) && p.exitCode() == 0;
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
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  g_input = dir.filePath("gop50-1080p25.mp4");
  if (!makeInput(g_input)) {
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
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
