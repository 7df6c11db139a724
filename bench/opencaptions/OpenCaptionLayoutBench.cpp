// Open-caption layout of a two-hour transcript (18,000 words, about 300 speaker ranges) batch by
// batch, as the full build hands the batches over, in the Basic Lines and Basic Words styles:
// with the width cache warm (the engine kept across runs) and cold (a new engine each run). And
// the worst case: the same words without punctuation or long pauses in one speaker range, one
// fragment group of 18,000 words.

#include "CaptionBenchFile.h"
#include "CaptionTranscriptGenerator.h"
#include "model/QBCaptionPage.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "opencaptions/OpenCaptionSide.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

using captionbench::OpenFile;

namespace {

const char* kStyles[] = {"open-basic-lines", "open-basic-words"};

struct OpenCaptionFile {
  OpenCaptionFile(const GeneratedTranscript& t, const char* style) : transcript(t), open(t, 25) {
    open.state.currentFile()->setCaptionType(QStringLiteral("open"));
    open.state.currentFile()->setOpenCaptionSettings(QBOpenCaptionTemplate::builtInTemplateWithUUID(style));
  }
  // The speaker batches of the full build, each with its prefix, to the open layout.
  int64_t layOut(OpenCaptionSide& side) {
    std::vector<QBCaptionPagePtr> pages;
    std::vector<QBWordPtr> batch;
    QString prefix;
    QBSpeakerRangePtr previous;
    int64_t rangeIndex = -1;
    auto handOn = [&] {
      if (!batch.empty()) side.appendCaptionPagesForWords(batch, prefix, pages);
      batch.clear();
    };
    for (const auto& word : transcript.words) {
      while (rangeIndex + 1 < int64_t(transcript.ranges.size()) &&
             transcript.ranges[size_t(rangeIndex + 1)]->start() <= word->start())
        ++rangeIndex;
      const QBSpeakerRangePtr range = rangeIndex >= 0 ? transcript.ranges[size_t(rangeIndex)] : nullptr;
      if (range != previous && previous) handOn();
      if (range != previous || !previous) prefix = open.manager.formattedSpeakerPrefixForRange(range, QStringLiteral("name"));
      batch.push_back(word);
      previous = range;
    }
    handOn();
    return int64_t(pages.size());
  }
  const GeneratedTranscript& transcript;
  OpenFile open;
};

void report(benchmark::State& state, const GeneratedTranscript& t, int64_t pages) {
  state.counters["words"] = double(t.words.size());
  state.counters["ranges"] = double(t.ranges.size());
  state.counters["pages"] = double(pages);
}

void BM_OpenLayoutWarm(benchmark::State& state) {
  const GeneratedTranscript t = generateTranscript(20261216, TranscriptShape{});
  OpenCaptionFile file(t, kStyles[state.range(0)]);
  OpenCaptionSide side(file.open.manager);
  file.layOut(side);  // fills the width cache
  int64_t pages = 0;
  for (auto _ : state) benchmark::DoNotOptimize(pages = file.layOut(side));
  report(state, t, pages);
}

void BM_OpenLayoutCold(benchmark::State& state) {
  const GeneratedTranscript t = generateTranscript(20261216, TranscriptShape{});
  OpenCaptionFile file(t, kStyles[state.range(0)]);
  int64_t pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto side = std::make_unique<OpenCaptionSide>(file.open.manager);  // an empty width cache
    state.ResumeTiming();
    benchmark::DoNotOptimize(pages = file.layOut(*side));
  }
  report(state, t, pages);
}

void BM_OpenLayoutUnpunctuated(benchmark::State& state) {
  TranscriptShape shape;
  shape.punctuation = false;
  shape.longPauses = false;
  shape.singleRange = true;
  shape.lyricsMs = 0;
  const GeneratedTranscript t = generateTranscript(20261216, shape);
  OpenCaptionFile file(t, kStyles[state.range(0)]);
  OpenCaptionSide side(file.open.manager);
  int64_t pages = 0;
  for (auto _ : state) benchmark::DoNotOptimize(pages = file.layOut(side));
  report(state, t, pages);
}

}  // namespace

// Argument: 0 Basic Lines, 1 Basic Words.
BENCHMARK(BM_OpenLayoutWarm)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLayoutCold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenLayoutUnpunctuated)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  // Fonts need the GUI application; no display is needed.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
