// The transcript search over the seeded two-hour transcript (18,000 words, 300 speaker ranges):
// one word, one wildcard and a three-term phrase, each a whole search with its excerpts.

#include "CaptionTranscriptGenerator.h"

#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "transcript/TranscriptSearch.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <algorithm>

namespace {

const GeneratedTranscript& transcript() {
  static const GeneratedTranscript t = generateTranscript(7, TranscriptShape{});
  return t;
}

// A word's range by its start, as the speakers panel finds it.
QBSpeakerRangePtr rangeOf(const QBWordPtr& word) {
  const auto& ranges = transcript().ranges;
  const auto after = std::upper_bound(ranges.begin(), ranges.end(), word->start(),
                                      [](int64_t t, const QBSpeakerRangePtr& r) { return t < r->start(); });
  return after == ranges.begin() ? nullptr : *std::prev(after);
}

void runSearch(benchmark::State& state, const QString& text) {
  const auto& words = transcript().words;
  size_t results = 0;
  for (auto _ : state) {
    const transcriptsearch::Outcome outcome = transcriptsearch::search(text, words, rangeOf, nullptr);
    results = outcome.results.size();
    benchmark::DoNotOptimize(outcome.results.data());
  }
  state.counters["results"] = double(results);
}

void BM_SearchOneWord(benchmark::State& state) { runSearch(state, QStringLiteral("river")); }
void BM_SearchWildcard(benchmark::State& state) { runSearch(state, QStringLiteral("bo*s")); }
// Three words that follow each other mid-way through the transcript, so the phrase is found.
void BM_SearchThreeTermPhrase(benchmark::State& state) {
  const auto& words = transcript().words;
  QStringList terms;
  for (size_t i = 9000; i < 9003; ++i) terms << words[i]->nameWithoutPunctuation();
  runSearch(state, terms.join(u' '));
}

}  // namespace

BENCHMARK(BM_SearchOneWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchWildcard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchThreeTermPhrase)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
