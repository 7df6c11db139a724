// Time and peak memory of a transcription job's work on a long upload: the object decoded block
// by block and handed to a recogniser, as the service's job runner does it (transcribeUpload).
//  - BM_DecodeUploadNullRecognizer: three hours of speech (NIVORA_BENCH_LONG_SECONDS sets another
//    length) as the application uploads it (AAC, mono, 32 kHz, 64 kbit/s, in MPEG-4), read to its
//    end by a recogniser that only counts the samples.
//  - BM_RecognizeUploadPocketSphinx: ten minutes (NIVORA_BENCH_SECONDS) through PocketSphinx, whose
//    real-time factor (about a half on a busy machine) makes three hours take an hour and a half.
//  - BM_TranscriptOfThreeHours: what the job holds after recognition, the words of three hours of
//    speech (35,000) and the transcript nodes and update made of them, on top of the decoding.
// Each job runs in a child process (this program with --job), so its peak resident memory
// (getrusage's ru_maxrss) is its own; the media are made by espeak-ng and ffmpeg when the
// benchmark runs.
#include "localservice/JobRunner.h"
#include "localservice/PocketSphinxRecognizer.h"
#include "model/QBTimeConversions.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

using namespace localservice;

namespace {

// Reads every block and hears nothing, or as many words as it is told to, one every 310 ms.
class NullRecognizer final : public SpeechRecognizer {
 public:
  qint64 samples = 0;
  int words = 0;
  bool supportsLanguage(const QString&) const override { return true; }
  using SpeechRecognizer::recognize;
  std::vector<RecognizedWord> recognize(AudioBlocks& audio, const RecognitionRequest&,
                                        const std::atomic<bool>& cancel) override {
    std::vector<float> block;
    while (!cancel && audio.next(block)) samples += qint64(block.size());
    std::vector<RecognizedWord> heard;
    for (int i = 0; i < words; ++i) heard.push_back({QStringLiteral("transcript"), i * 310, i * 310 + 250, 0.9});
    return heard;
  }
};

qint64 secondsFromEnvironment(const char* name, qint64 fallback) {
  const char* value = std::getenv(name);
  return value ? std::max<qint64>(1, QByteArray(value).toLongLong()) : fallback;
}

// `seconds` of espeak-ng speech, the passage repeated, as the application's upload.
QString makeUpload(const QTemporaryDir& dir, qint64 seconds) {
  const QString wav = dir.filePath(QStringLiteral("passage.wav"));
  const QString m4a = dir.filePath(QStringLiteral("upload-%1.m4a").arg(seconds));
  if (QFile::exists(m4a)) return m4a;
  const QString text = QStringLiteral(
      "Editors turn the speech in their media into a transcript. Each word carries its time, so a caption "
      "follows the voice, and a cut in the text becomes a cut in the picture.");
  if (QProcess::execute(QStringLiteral("espeak-ng"),
                        {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-w"), wav, text}) != 0) {
    return {};
  }
  const QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                              QStringLiteral("-stream_loop"), QStringLiteral("-1"), QStringLiteral("-i"), wav,
                              QStringLiteral("-t"), QString::number(seconds), QStringLiteral("-ac"), QStringLiteral("1"),
                              QStringLiteral("-ar"), QStringLiteral("32000"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                              QStringLiteral("-b:a"), QStringLiteral("64k"), QStringLiteral("-f"), QStringLiteral("ipod"), m4a};
  return QProcess::execute(QStringLiteral("ffmpeg"), arguments) == 0 ? m4a : QString();
}

// The job in a child process: what it printed (JSON), or an empty object when it failed.
QJsonObject runChild(const QString& upload, const char* recognizer) {
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--job"), upload, QString::fromLatin1(recognizer)});
  if (!child.waitForFinished(-1) || child.exitCode() != 0) return {};
  return QJsonDocument::fromJson(child.readAllStandardOutput()).object();
}

void report(benchmark::State& state, const QJsonObject& job) {
  if (job.isEmpty() || !job.value(QStringLiteral("error")).toString().isEmpty()) {
    state.SkipWithError(job.isEmpty() ? "the job's process failed"
                                      : qPrintable(job.value(QStringLiteral("error")).toString()));
    return;
  }
  const double audio = job.value(QStringLiteral("audio_s")).toDouble();
  const double seconds = job.value(QStringLiteral("seconds")).toDouble();
  state.SetIterationTime(seconds);
  state.counters["audio_s"] = audio;
  state.counters["job_s"] = seconds;
  state.counters["real_time_factor"] = audio > 0 ? seconds / audio : 0;
  state.counters["peak_rss_MiB"] = job.value(QStringLiteral("max_rss_kib")).toDouble() / 1024.0;
  state.counters["words"] = job.value(QStringLiteral("words")).toDouble();
}

void BM_DecodeUploadNullRecognizer(benchmark::State& state) {
  QTemporaryDir dir;
  const QString upload = makeUpload(dir, secondsFromEnvironment("NIVORA_BENCH_LONG_SECONDS", 3 * 3600));
  if (upload.isEmpty()) {
    state.SkipWithError("espeak-ng and ffmpeg are needed (scripts/setup)");
    return;
  }
  for (auto _ : state) report(state, runChild(upload, "null"));
}
BENCHMARK(BM_DecodeUploadNullRecognizer)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_RecognizeUploadPocketSphinx(benchmark::State& state) {
  QTemporaryDir dir;
  const QString upload = makeUpload(dir, secondsFromEnvironment("NIVORA_BENCH_SECONDS", 600));
  if (upload.isEmpty()) {
    state.SkipWithError("espeak-ng and ffmpeg are needed (scripts/setup)");
    return;
  }
  for (auto _ : state) report(state, runChild(upload, "pocketsphinx"));
}
BENCHMARK(BM_RecognizeUploadPocketSphinx)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_TranscriptOfThreeHours(benchmark::State& state) {
  QTemporaryDir dir;
  const QString upload = makeUpload(dir, secondsFromEnvironment("NIVORA_BENCH_LONG_SECONDS", 3 * 3600));
  if (upload.isEmpty()) {
    state.SkipWithError("espeak-ng and ffmpeg are needed (scripts/setup)");
    return;
  }
  for (auto _ : state) report(state, runChild(upload, "words"));
}
BENCHMARK(BM_TranscriptOfThreeHours)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The child: one job on `upload`, its figures as JSON on standard output.
int runJob(const QString& upload, const QByteArray& which) {
  NullRecognizer null;
  if (which == "words") null.words = 35000;
  PocketSphinxRecognizer sphinx;
  SpeechRecognizer& recognizer = which == "pocketsphinx" ? static_cast<SpeechRecognizer&>(sphinx) : null;
  const std::atomic<bool> cancel{false};
  const auto start = std::chrono::steady_clock::now();
  const Transcription result =
      transcribeUpload(upload, uploadedAudioLoader(), recognizer, {QStringLiteral("en-US"), {}, false}, cancel);
  if (which == "words") {
    // The job's write, as the runner makes it while it still holds the words.
    JobRecord record;
    record.fileKey = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    record.owner = QStringLiteral("AAAAAAABBBBBBBCCCCCCCDDDDDDD");
    const Update update = completionUpdate(record, transcriptFromWords(result.words, [] { return createUUID(); }));
    benchmark::DoNotOptimize(update.size());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const std::unique_ptr<UploadedAudio> probe = uploadedAudioLoader()(upload, nullptr);
  const QJsonObject figures{{QStringLiteral("seconds"), seconds},
                            {QStringLiteral("audio_s"), probe ? double(probe->statedDurationMs()) / 1000.0 : 0.0},
                            {QStringLiteral("max_rss_kib"), double(usage.ru_maxrss)},
                            {QStringLiteral("words"), double(result.words.size())},
                            {QStringLiteral("error"), result.error}};
  std::fputs(QJsonDocument(figures).toJson(QJsonDocument::Compact).constData(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc == 4 && std::strcmp(argv[1], "--job") == 0) return runJob(QString::fromLocal8Bit(argv[2]), argv[3]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
