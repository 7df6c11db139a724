// Closed-caption layout of a two-hour transcript: the words are cut into speaker batches by a
// forward-moving range index, each batch into fragments, and the fragment groups are laid out into
// pages. Also the worst case: the same words without punctuation or long pauses in one speaker
// range, so that the whole transcript is a single fragment group.

#include "CaptionTranscriptGenerator.h"
#include "captions/QBCaptionSpeakerPrefixes.h"
#include "captions/QBClosedCaptionLayout.h"
#include "model/QBCaptionPage.h"
#include "model/QBSpeakerRange.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"

#include <benchmark/benchmark.h>

namespace {

MediaTime frameDurationFor(double fps) {
  return fps == 25.0 ? MediaTime::make(1, 25) : MediaTime::make(1001, 60000);
}

QBClosedCaptionLayoutEnvironment environmentFor(double fps) {
  const MediaTime frameDuration = frameDurationFor(fps);
  QBClosedCaptionLayoutEnvironment env;
  env.parameters.maxCharsPerLine = 42;
  env.parameters.maxLinesPerPage = 2;
  env.parameters.maxCharactersPerSecond = 17;
  env.parameters.minCaptionDurationSeconds = 1.0;
  env.parameters.minGapMs = qbtime::convertFramesToMilliseconds(
      qbtime::convertFramesForHighFrameRate(2, frameDuration), frameDuration);
  env.millisecondsToFrames = [frameDuration](int64_t ms) { return qbtime::convertMillisecondsToFrames(ms, frameDuration); };
  return env;
}

// The batch walk of the full build: a range index that only moves forward; words before the
// first range join the first range's batch.
int64_t layOutTranscript(const GeneratedTranscript& t, QBClosedCaptionLayout& layout) {
  std::vector<QBCaptionPagePtr> pages;
  std::vector<QBWordPtr> batch;
  QString prefix;
  QBSpeakerRangePtr previous;
  int64_t rangeIndex = -1;
  auto handOn = [&] {
    if (batch.empty()) return;
    const auto fragments = layout.fragmentSpansForSingleSpeakerWords(batch);
    layout.appendCaptionPagesForFragments(batch, fragments, prefix, pages);
    batch.clear();
  };
  for (const auto& word : t.words) {
    while (rangeIndex + 1 < int64_t(t.ranges.size()) && t.ranges[size_t(rangeIndex + 1)]->start() <= word->start())
      ++rangeIndex;
    const QBSpeakerRangePtr range = rangeIndex >= 0 ? t.ranges[size_t(rangeIndex)] : nullptr;
    if (range != previous && previous) handOn();
    if (range != previous || !previous)
      prefix = QBCaptionSpeakerPrefixes::formattedSpeakerPrefixForRange(range, QStringLiteral("name"), false, {});
    batch.push_back(word);
    previous = range;
  }
  handOn();
  return int64_t(pages.size());
}

void runLayout(benchmark::State& state, const TranscriptShape& shape, double fps) {
  const GeneratedTranscript t = generateTranscript(20261216, shape);
  QBClosedCaptionLayout layout(environmentFor(fps));
  int64_t pages = 0;
  for (auto _ : state) {
    pages = layOutTranscript(t, layout);
    benchmark::DoNotOptimize(pages);
  }
  state.counters["words"] = double(t.words.size());
  state.counters["ranges"] = double(t.ranges.size());
  state.counters["pages"] = double(pages);
}

void BM_RealisticTwoHours(benchmark::State& state) {
  runLayout(state, TranscriptShape{}, state.range(0) == 25 ? 25.0 : 59.94);
}

void BM_WorstCaseSingleGroup(benchmark::State& state) {
  TranscriptShape shape;
  shape.punctuation = false;
  shape.longPauses = false;
  shape.singleRange = true;
  runLayout(state, shape, state.range(0) == 25 ? 25.0 : 59.94);
}

}  // namespace

BENCHMARK(BM_RealisticTwoHours)->Arg(25)->Arg(5994)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorstCaseSingleGroup)->Arg(25)->Arg(5994)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
