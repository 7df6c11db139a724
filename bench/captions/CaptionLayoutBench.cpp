// Closed-caption layout of a two-hour transcript: the words are cut into speaker batches by a
// forward-moving range index, each batch into fragments, and the fragment groups are laid out into
// pages. Also the worst case: the same words without punctuation or long pauses in one speaker
// range, so that the whole transcript is a single fragment group. And the full build of all pages
// of the file as the load chain runs it: preparation, layout, lyrics, timing in frames (with the
// shot-change rules and the reading-speed remedies) and the last-line floor; and the refresh of
// statistics and issue marks over the pages it made.

#include "CaptionBenchFile.h"
#include "CaptionTranscriptGenerator.h"
#include "model/QBCaptionPage.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"

#include <benchmark/benchmark.h>

using captionbench::OpenFile;

namespace {

// The batch walk of the full build: a range index that only moves forward; words before the
// first range join the first range's batch. Each batch is cut into fragments and laid out.
int64_t layOutTranscript(const GeneratedTranscript& t, QBCaptionsManager& manager) {
  manager.captionPagesNew() = std::vector<QBCaptionPagePtr>{};
  std::vector<QBWordPtr> batch;
  QString prefix;
  QBSpeakerRangePtr previous;
  int64_t rangeIndex = -1;
  const QString mode = QStringLiteral("name");
  auto handOn = [&] {
    if (batch.empty()) return;
    const auto fragments = manager.createCaptionFragmentsForSingleSpeakerWords(batch);
    manager.appendCaptionPagesForFragments(fragments, prefix);
    batch.clear();
  };
  for (const auto& word : t.words) {
    while (rangeIndex + 1 < int64_t(t.ranges.size()) && t.ranges[size_t(rangeIndex + 1)]->start() <= word->start())
      ++rangeIndex;
    const QBSpeakerRangePtr range = rangeIndex >= 0 ? t.ranges[size_t(rangeIndex)] : nullptr;
    if (range != previous && previous) handOn();
    if (range != previous || !previous) prefix = manager.formattedSpeakerPrefixForRange(range, mode);
    batch.push_back(word);
    previous = range;
  }
  handOn();
  return int64_t(manager.captionPagesNew()->size());
}

void runLayout(benchmark::State& state, const TranscriptShape& shape) {
  const GeneratedTranscript t = generateTranscript(20261216, shape);
  OpenFile open(t, state.range(0));
  int64_t pages = 0;
  for (auto _ : state) {
    pages = layOutTranscript(t, open.manager);
    benchmark::DoNotOptimize(pages);
  }
  state.counters["words"] = double(t.words.size());
  state.counters["ranges"] = double(t.ranges.size());
  state.counters["pages"] = double(pages);
}

void BM_RealisticTwoHours(benchmark::State& state) { runLayout(state, TranscriptShape{}); }

// createAllCaptionPages of a file without pages, as the load chain builds it.
void BM_CreateAllCaptionPages(benchmark::State& state) {
  const GeneratedTranscript t = generateTranscript(20261216, TranscriptShape{});
  OpenFile open(t, state.range(0));
  int64_t pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    open.state.setCaptionPages(std::nullopt);  // dropping the last build's pages is not measured
    state.ResumeTiming();
    open.manager.createAllCaptionPages();
    pages = int64_t(open.state.captionPages()->size());
    benchmark::DoNotOptimize(pages);
  }
  state.counters["words"] = double(t.words.size());
  state.counters["ranges"] = double(t.ranges.size());
  state.counters["shot_changes"] = double(t.shotChangeMs.size());
  state.counters["pages"] = double(pages);
}

// recalculateCaptionStats over the pages of the full build: statistics and every page's issues.
void BM_RecalculateCaptionStats(benchmark::State& state) {
  const GeneratedTranscript t = generateTranscript(20261216, TranscriptShape{});
  OpenFile open(t, state.range(0));
  open.manager.createAllCaptionPages();
  for (auto _ : state) {
    open.manager.recalculateCaptionStats();
    benchmark::DoNotOptimize(open.manager.pagesWithIssues().size());
  }
  state.counters["pages"] = double(open.state.captionPages()->size());
  state.counters["pages_with_issues"] = double(open.manager.pagesWithIssues().size());
}

void BM_WorstCaseSingleGroup(benchmark::State& state) {
  TranscriptShape shape;
  shape.punctuation = false;
  shape.longPauses = false;
  shape.singleRange = true;
  runLayout(state, shape);
}

}  // namespace

BENCHMARK(BM_CreateAllCaptionPages)->ArgName("fps")->Arg(25)->Arg(5994)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecalculateCaptionStats)->ArgName("fps")->Arg(25)->Arg(5994)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealisticTwoHours)->ArgName("fps")->Arg(25)->Arg(5994)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorstCaseSingleGroup)->ArgName("fps")->Arg(25)->Arg(5994)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
