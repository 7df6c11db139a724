// Decoding one hour of stereo 48 kHz audio and mixing it to mono through the tap mixer, side by
// side with the ffmpeg command doing the same work (`ffmpeg -i in -ac 1 -f f32le out`).
//
// Both sides run as whole processes and their output is treated alike: written to /dev/null, or
// written to a pipe that this program reads and throws away in the same way for both. Our side is
// this program started again with `--mix-to in out`, which reads through the mix reader and writes
// 32-bit float mono samples as ffmpeg does. The two run alternately, a few rounds each; the fastest
// round of each side counts (wall time, and processor time of the process, which a busy machine
// disturbs less). Prints both and their ratio.
//
// A third figure, the mixer inside this process without any output, shows what the reading and
// mixing cost alone.

#include "model/QBAudioChannel.h"
#include "platform/media/AudioReaders.h"
#include "playback/QBAudioTapMixer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

QString g_input;
int g_seconds = 3600;
int g_rounds = 3;

bool makeInput(const QString& path, int seconds) {
  QProcess p;
  p.start("ffmpeg", {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                     QString("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds), "-f", "lavfi", "-i",
                     QString("sine=frequency=1000:sample_rate=48000:duration=%1").arg(seconds), "-filter_complex",
                     "[0:a][1:a]join=inputs=2:channel_layout=stereo", "-c:a", "pcm_s16le", path});
  return p.waitForFinished(-1) && p.exitCode() == 0;
}

// Reads `input` through a tap mixer with mono downmix (as the conversion for upload does) and hands
// each block of mono float samples to `sink`. Returns the frames read, -1 on a failure.
template <typename Sink>
int64_t mixToMono(const QString& input, Sink&& sink) {
  auto asset = MediaAsset::assetWithPath(input);
  auto tracks = asset->tracksWithMediaType(MediaType::Audio);
  if (tracks.empty()) return -1;
  auto track = tracks.front();
  QList<QBAudioChannelPtr> channels;
  for (uint32_t i = 0; i < track->channelCount; ++i) channels.push_back(std::make_shared<QBAudioChannel>());
  auto mixer = QBAudioTapMixer::initWithAudioAssetTrack(track, channels);
  auto mix = std::make_shared<AudioMix>();
  mix->inputParameters.push_back(mixer->mixInputParameters());
  AudioMixReader reader(asset, {track}, mix, 48000, 1);
  if (!reader.startReading()) return -1;
  constexpr int64_t kBlock = 4096;
  std::vector<float> block(kBlock);
  int64_t frames = 0;
  while (int64_t n = reader.readNextBlock(block.data(), kBlock)) {
    frames += n;
    sink(block.data(), n);
  }
  return reader.status() == MediaReaderStatus::Completed ? frames : -1;
}

// `--mix-to in out`: our side as a process of its own. Output goes out in 128 KB writes, as a
// program writing a stream does (ffmpeg writes 32 KB at a time).
int mixToFile(const char* input, const char* output) {
  const int fd = std::strcmp(output, "-") == 0 ? STDOUT_FILENO : ::open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return 2;
  std::vector<float> pending;
  pending.reserve(32768);
  bool ok = true;
  auto flush = [&] {
    const char* p = reinterpret_cast<const char*>(pending.data());
    size_t left = pending.size() * sizeof(float);
    while (ok && left > 0) {
      const ssize_t n = ::write(fd, p, left);
      if (n <= 0) ok = false;
      else p += n, left -= static_cast<size_t>(n);
    }
    pending.clear();
  };
  const int64_t frames = mixToMono(QString::fromLocal8Bit(input), [&](const float* x, int64_t n) {
    pending.insert(pending.end(), x, x + n);
    if (pending.size() >= 32768) flush();
  });
  flush();
  if (fd != STDOUT_FILENO) ::close(fd);
  return frames >= 0 && ok ? 0 : 1;
}

struct ProcessTimes {
  double wall = 0, cpu = 0;
  bool ok = false;
};

// Runs a program; its standard output goes to /dev/null, or (pipe) into a pipe read here in 1 MB
// reads and thrown away. Returns wall time and the process's user + system time.
ProcessTimes runProcess(const std::vector<std::string>& args, bool pipeOutput) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int fds[2] = {-1, -1};
  if (pipeOutput) {
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (pipeOutput) ::close(fds[1]);
  if (spawned != 0) {
    if (pipeOutput) ::close(fds[0]);
    return {};
  }
  if (pipeOutput) {
    std::vector<char> sink(1 << 20);
    while (::read(fds[0], sink.data(), sink.size()) > 0) {
    }
    ::close(fds[0]);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  ProcessTimes t;
  t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  t.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  t.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return t;
}

struct SideBySide {
  ProcessTimes mixer{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), true};
  ProcessTimes ffmpeg = mixer;
};
SideBySide g_devNull, g_pipe;

void keepFastest(ProcessTimes& best, const ProcessTimes& t) {
  best.wall = std::min(best.wall, t.wall);
  best.cpu = std::min(best.cpu, t.cpu);
  best.ok = best.ok && t.ok;
}

void BM_SideBySide(benchmark::State& state, bool pipeOutput) {
  SideBySide& result = pipeOutput ? g_pipe : g_devNull;
  const std::string self = QCoreApplication::applicationFilePath().toStdString();
  const std::string in = g_input.toStdString();
  const std::string out = pipeOutput ? "-" : "/dev/null";
  for (auto _ : state) {
    // Alternate, so that a change in the machine's load falls on both sides.
    for (int round = 0; round < g_rounds; ++round) {
      keepFastest(result.ffmpeg, runProcess({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", in, "-ac",
                                             "1", "-f", "f32le", "-y", out},
                                            pipeOutput));
      keepFastest(result.mixer, runProcess({self, "--mix-to", in, out}, pipeOutput));
    }
    state.SetIterationTime(result.mixer.wall);
  }
  state.counters["mixer_wall_s"] = result.mixer.wall;
  state.counters["ffmpeg_wall_s"] = result.ffmpeg.wall;
  state.counters["ratio_wall"] = result.mixer.wall / result.ffmpeg.wall;
  state.counters["mixer_cpu_s"] = result.mixer.cpu;
  state.counters["ffmpeg_cpu_s"] = result.ffmpeg.cpu;
  state.counters["ratio_cpu"] = result.mixer.cpu / result.ffmpeg.cpu;
  if (!result.mixer.ok || !result.ffmpeg.ok) state.SkipWithError("a process failed");
}

double g_inProcessSeconds = 0;

void BM_MixerInProcess(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int64_t frames = mixToMono(g_input, [](const float* x, int64_t) { benchmark::DoNotOptimize(x); });
    g_inProcessSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["frames"] = static_cast<double>(frames);
  }
}

void printSide(const char* name, const SideBySide& r) {
  if (r.mixer.wall == std::numeric_limits<double>::max()) return;  // not run (filtered out)
  std::printf("  %-22s mixer %7.3f s  ffmpeg %7.3f s  ratio %5.3f   |  processor time: mixer %7.3f s  ffmpeg %7.3f s  ratio %5.3f\n",
              name, r.mixer.wall, r.ffmpeg.wall, r.mixer.wall / r.ffmpeg.wall, r.mixer.cpu, r.ffmpeg.cpu,
              r.mixer.cpu / r.ffmpeg.cpu);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--mix-to") == 0) {
    QCoreApplication app(argc, argv);
    return mixToFile(argv[2], argv[3]);
  }
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (qEnvironmentVariableIntValue("NIVORA_BENCH_SECONDS") > 0) g_seconds = qEnvironmentVariableIntValue("NIVORA_BENCH_SECONDS");
  if (qEnvironmentVariableIntValue("NIVORA_BENCH_ROUNDS") > 0) g_rounds = qEnvironmentVariableIntValue("NIVORA_BENCH_ROUNDS");
  QTemporaryDir dir;
  g_input = dir.filePath("hour.wav");
  if (!makeInput(g_input, g_seconds)) {
    std::fprintf(stderr, "could not make the input with ffmpeg\n");
    return 1;
  }
  benchmark::RegisterBenchmark("MonoDownmix/1h_stereo_48k/both_to_dev_null", BM_SideBySide, false)
      ->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
  benchmark::RegisterBenchmark("MonoDownmix/1h_stereo_48k/both_to_a_pipe", BM_SideBySide, true)
      ->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
  benchmark::RegisterBenchmark("MonoDownmix/1h_stereo_48k/mixer_in_process_no_output", BM_MixerInProcess)
      ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\n%d s of stereo 48 kHz audio decoded and mixed to mono (fastest of %d rounds each, run alternately):\n",
              g_seconds, g_rounds);
  printSide("both to /dev/null", g_devNull);
  printSide("both to a pipe", g_pipe);
  std::printf("  mixer in this process, no output: %.3f s\n", g_inProcessSeconds);
  std::printf("  target: ratio 1.0 or less\n");
  benchmark::Shutdown();
  return 0;
}
