// Word text tests and caption page figures over a two-hour transcript of about 18,000 words:
// caption layout, exports and navigation ask these of every word.

#include "model/QBCaptionContext.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBText.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"

#include <benchmark/benchmark.h>

#include <QStringList>

namespace {

// Words, texts and pages are built before the timed loops, so the figures cover the calls on them
// and not their allocation. The text comes from one fixed sequence, which keeps runs comparable.
// Results are summed or memory is clobbered so that the compiler cannot drop the work. Throughput
// counts words or conversions, except for reading speed, where an item is a page.
constexpr int kWords = 18000;

QStringList transcriptTexts() {
  static const QStringList pool = {
      QStringLiteral("so"),     QStringLiteral("we"),        QStringLiteral("went"),   QStringLiteral("to"),
      QStringLiteral("the"),    QStringLiteral("market,"),   QStringLiteral("and"),    QStringLiteral("Mr."),
      QStringLiteral("Smith"),  QStringLiteral("said:"),     QStringLiteral("\u201CWell,"), QStringLiteral("yes.\u201D"),
      QStringLiteral("$100?"),  QStringLiteral("(maybe)"),   QStringLiteral("it\u2019s"), QStringLiteral("done\u2026"),
      QStringLiteral("t.ex."),  QStringLiteral("\u00BFQu\u00E9?"), QStringLiteral("okay!"), QStringLiteral("right\u2014")};
  QStringList texts;
  texts.reserve(kWords);
  // 7 shares no factor with the pool's 20 entries, so the steps 0, 7, 14, 1, 8 and so on reach
  // every entry before repeating. A pool size divisible by 7 would leave most entries unused.
  for (int i = 0; i < kWords; ++i) texts << pool[(i * 7) % pool.size()];
  return texts;
}

void BM_SetName(benchmark::State& state) {
  const QStringList texts = transcriptTexts();
  std::vector<QBWordPtr> words;
  for (int i = 0; i < kWords; ++i) words.push_back(std::make_shared<QBWord>());
  for (auto _ : state) {
    for (int i = 0; i < kWords; ++i) words[i]->setName(texts[i]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_SetName)->Unit(benchmark::kMillisecond);

void BM_SentenceAndPauseTests(benchmark::State& state) {
  const QStringList texts = transcriptTexts();
  for (auto _ : state) {
    int64_t n = 0;
    for (const QString& t : texts) {
      // Each test adds 0 or 1 to the sum, so every result is used.
      n += qbtext::hasStoppingPunctuation(t);
      n += qbtext::hasPausingPunctuation(t);
      n += qbtext::hasPausingOrStoppingPunctuation(t);
      n += qbtext::stripTrailingPunctuation(t).size();
      n += qbtext::extractLeadingPunctuation(t).size();
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_SentenceAndPauseTests)->Unit(benchmark::kMillisecond);

class BenchContext : public QBCaptionContext {
 public:
  int64_t convertFramesToMilliseconds(int64_t frame) const override {
    // One frame lasts 1001/30000 s (29.97 frames per second), so frame 30 falls at 1001 ms.
    return qbtime::convertFramesToMilliseconds(frame, MediaTime::make(1001, 30000));
  }
  bool cpsIncludesSpacesAndPunctuation() const override { return false; }
};

void BM_ReadingSpeedOfAllPages(benchmark::State& state) {
  const QStringList texts = transcriptTexts();
  auto ctx = std::make_shared<BenchContext>();
  std::vector<QBCaptionPagePtr> pages;
  // kWords must stay a multiple of 6, or the last page would index past the texts. 18000 words
  // give 3000 pages.
  for (int i = 0; i < kWords; i += 6) {  // two lines of three words
    auto page = std::make_shared<QBCaptionPage>(ctx);
    for (int l = 0; l < 2; ++l) {
      auto line = std::make_shared<QBCaptionLine>(ctx);
      for (int w = 0; w < 3; ++w) {
        auto word = std::make_shared<QBWord>();
        word->setNameCaption(texts[i + l * 3 + w]);
        word->setCaptionPage(page);
        line->words().append(word);
      }
      page->captionLines().append(line);
    }
    page->setStartFrame(i * 10);
    // Six words at 10 frames each make 60 frames, about two seconds, so each page ends where the
    // next starts: 0 to 60, then 60 to 120.
    page->setEndFrame(i * 10 + 60);
    pages.push_back(page);
  }
  for (auto _ : state) {
    for (const QBCaptionPagePtr& page : pages) page->calculateReadingSpeed();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pages.size()));
}
BENCHMARK(BM_ReadingSpeedOfAllPages)->Unit(benchmark::kMillisecond);

void BM_MillisecondsToFrames(benchmark::State& state) {
  const MediaTime fd = MediaTime::make(1001, 30000);
  for (auto _ : state) {
    int64_t sum = 0;
    // Steps of 400 ms give 18000 conversions across two hours. One step is about 11.99 frames, so
    // most inputs fall between whole frames.
    for (int64_t ms = 0; ms < kWords * 400; ms += 400) sum += qbtime::convertMillisecondsToFrames(ms, fd);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_MillisecondsToFrames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
