// Recognition speed of the local transcription service: English speech made by espeak-ng, ten
// minutes by default (NIVORA_BENCH_SECONDS sets another length), through the PocketSphinx
// recogniser on one thread. Reports the real-time factor: processing time over audio time.
#include "../BenchMain.h"
#include "localservice/PocketSphinxRecognizer.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

using namespace localservice;

namespace {

// Speech is synthesised once, repeated to the wanted length and then recognised in a timed pass.
// speech() returns its samples in memory, or an empty vector when no audio could be made, which
// the benchmark reports as a skip. A second of silence goes through the recogniser first, so the
// timed pass finds its model loaded. The rate here must match the one passed to ffmpeg as text,
// since lengths in seconds are worked out from it.
constexpr int kRate = 16000;

std::vector<float> speech(qint64 seconds) {
  const QString text = QStringLiteral(
      "Editors turn the speech in their media into a transcript. Each word carries its time, so a caption "
      "follows the voice, and a cut in the text becomes a cut in the picture. The service listens to the "
      "uploaded audio, writes the words it hears, and marks a new paragraph after a long pause.");
  QTemporaryDir dir;
  const QString wav = dir.filePath(QStringLiteral("s.wav"));
  const QString raw = dir.filePath(QStringLiteral("s.raw"));
  // When a tool is missing no raw file appears, so the open below fails and the caller gets an
  // empty vector.
  QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-w"), wav, text});
  QProcess::execute(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), wav,
                                               QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
                                               QStringLiteral("16000"), QStringLiteral("-f"), QStringLiteral("s16le"), raw});
  QFile file(raw);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  std::vector<float> passage(static_cast<size_t>(bytes.size()) / 2);
  const auto* pcm = reinterpret_cast<const int16_t*>(bytes.constData());
  // Scales 16-bit samples to the range from -1 up to just under 1: 16384 becomes 0.5.
  for (size_t i = 0; i < passage.size(); ++i) passage[i] = float(pcm[i]) / 32768.0f;
  passage.insert(passage.end(), kRate / 2, 0.0f);  // a breath between repetitions
  std::vector<float> audio;
  const size_t total = static_cast<size_t>(seconds) * kRate;
  while (!passage.empty() && audio.size() < total) {
    // The last copy is cut to fit. A 25 s passage filling 60 s goes in as 25, 25 and 10 s.
    audio.insert(audio.end(), passage.begin(), passage.begin() + std::min(passage.size(), total - audio.size()));
  }
  return audio;
}

void BM_RecognizeSpeech(benchmark::State& state) {
  const char* env = std::getenv("NIVORA_BENCH_SECONDS");
  // Text that is not a number parses as 0 and is raised to one second.
  const qint64 seconds = env ? std::max<qint64>(1, QByteArray(env).toLongLong()) : 600;
  const std::vector<float> audio = speech(seconds);
  if (audio.empty()) {
    state.SkipWithError("espeak-ng and ffmpeg are needed (scripts/setup)");
    return;
  }
  PocketSphinxRecognizer recognizer;
  const std::atomic<bool> cancel{false};
  recognizer.recognize(std::vector<float>(kRate, 0.0f), {QStringLiteral("en-US"), {}, false}, cancel);  // loads the model
  size_t words = 0;
  double processing = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    words = recognizer.recognize(audio, {QStringLiteral("en-US"), {}, false}, cancel).size();
    processing += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double audioSeconds = double(audio.size()) / kRate;
  state.counters["audio_s"] = audioSeconds;
  state.counters["words"] = double(words);
  // Average seconds per pass over seconds of audio: 300 s spent on 600 s gives 0.5, and below 1 is
  // faster than real time.
  state.counters["real_time_factor"] = processing / double(state.iterations()) / audioSeconds;
}
BENCHMARK(BM_RecognizeSpeech)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QCoreApplication>(argc, argv); }
