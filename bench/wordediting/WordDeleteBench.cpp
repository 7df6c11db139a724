// Deleting the first word of a speaker range in the middle of the seeded two-hour transcript: from
// the command to the return of its one update of the transcript node (the store's answer is not
// awaited, as the command does not await it). The range's start moves to the next word, which may
// take a capital. Undo between runs puts everything back, outside the timing.
#include "BenchCommandFile.h"
#include "BenchEditHost.h"

#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "transcript/SpeakerRangeEdits.h"
#include "transcript/WordCommandContext.h"
#include "transcript/WordRecordStore.h"
#include "transcript/WordDeleteCommands.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// The ranges are found from the shared state, as the application finds them.
class RangeHost : public BenchEditHost {
 public:
  explicit RangeHost(const AppState& ad) : ad_(ad) {}
  QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr& word) const override {
    return speakerrangeedits::speakerRangeAtTime(*ad_.speakerRanges(), word->start());
  }

 private:
  const AppState& ad_;
};

void BM_DeleteFirstWordOfARange(benchmark::State& s) {
  BenchCommandFile file;
  AppState& ad = file.ad;
  UndoManager& undo = file.undo;
  RangeHost host(ad);
  WordRecordStore records(ad, host, undo);
  WordDeleteCommands commands(WordCommandContext{ad, host, undo, {}, records});

  // A range of the middle with at least two words.
  const std::vector<QBSpeakerRangePtr>& ranges = *ad.speakerRanges();
  QBSpeakerRangePtr range;
  WordList rangeWords;
  for (size_t i = ranges.size() / 2; i < ranges.size() && !range; ++i) {
    rangeWords = speakerrangeedits::wordsInSpeakerRange(*ad.words(), ranges[i], ranges);
    if (rangeWords.size() >= 2 && rangeWords.front()->start() == ranges[i]->start()) range = ranges[i];
  }
  if (!range) return s.SkipWithError("no range of two words or more");
  const QBWordPtr first = rangeWords.front();
  const qint64 start = range->start();
  for (auto _ : s) {
    commands.deleteWords({first});
    s.PauseTiming();
    if (!first->deleted() || range->start() == start) s.SkipWithError("the word was not deleted or the range stayed");
    undo.undo();
    undo.removeAllActions();
    QCoreApplication::processEvents();  // the store's acknowledgements and the queued redraws
    s.ResumeTiming();
  }
  s.counters["words"] = double(ad.words()->size());
}

BENCHMARK(BM_DeleteFirstWordOfARange)->Unit(benchmark::kMicrosecond);

}  // namespace
