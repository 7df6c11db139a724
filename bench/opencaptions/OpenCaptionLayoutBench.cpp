// Open-caption layout of a two-hour transcript (18,000 words, about 300 speaker ranges) batch by
// batch, as the full build hands the batches over, in the Basic Lines and Basic Words styles:
// with the width cache warm (the engine kept across runs) and cold (a new engine each run). And
// the worst case: the same words without punctuation or long pauses in one speaker range, one
// fragment group of 18,000 words.

#include "OpenCaptionBenchFile.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

#include <benchmark/benchmark.h>
#include <memory>

using openbench::OpenCaptionFile;

namespace {

const char* kStyles[] = {"open-basic-lines", "open-basic-words"};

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

int main(int argc, char** argv) { return openbench::runWithFonts(argc, argv); }
