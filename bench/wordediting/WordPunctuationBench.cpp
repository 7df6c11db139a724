// A full stop put on a word in the middle of the seeded two-hour transcript whose next word then
// takes a capital: from the command to the return of the one update of the transcript node (the
// store's answer is not awaited, as the command does not await it). Undo between runs puts the
// two texts back, outside the timing.
#include "BenchCommandFile.h"
#include "BenchEditHost.h"

#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "transcript/SpeakerRangeEdits.h"
#include "transcript/WordCaseCommands.h"
#include "transcript/WordPunctuationCommands.h"
#include "transcript/WordRecordStore.h"
#include "transcript/WordRecordWriter.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// The index of a word of the middle ending in no mark, followed in its range by a word starting in
// lower case; 0 when there is none.
size_t plainWordInTheMiddle(const AppState& ad) {
  const WordList& words = *ad.words();
  const auto rangeOf = [&ad](const QBWordPtr& word) {
    return speakerrangeedits::speakerRangeAtTime(*ad.speakerRanges(), word->start());
  };
  for (size_t i = words.size() / 2; i + 1 < words.size(); ++i) {
    const QString& name = words[i]->name();
    const QString& next = words[i + 1]->name();
    if (!name.isEmpty() && name.back().isLetter() && !next.isEmpty() && next.front().isLower() &&
        rangeOf(words[i]) == rangeOf(words[i + 1]))
      return i;
  }
  return 0;
}

void BM_FullStopCapitalisingTheNextWord(benchmark::State& s) {
  BenchCommandFile file;
  AppState& ad = file.ad;
  UndoManager& undo = file.undo;
  BenchEditHost host;
  WordRecordStore records(ad, host, undo);
  const WordCommandContext context{ad, host, undo, {}, records};
  WordCaseCommands caseCommands(context);
  WordPunctuationCommands::Hooks hooks;
  hooks.changeNextWordCase = [&caseCommands](const QBWordPtr& next, wordcase::NextWordCase kind,
                                             WordRecordWriter& writer) {
    return caseCommands.changeNextWordCase(next, kind, writer);
  };
  WordPunctuationCommands commands(context, std::move(hooks));

  const size_t at = plainWordInTheMiddle(ad);
  if (at == 0) return s.SkipWithError("no plain word before a lower-case word");
  const QBWordPtr word = (*ad.words())[at];
  const QBWordPtr next = (*ad.words())[at + 1];
  host.word = word;
  host.range = speakerrangeedits::speakerRangeAtTime(*ad.speakerRanges(), word->start());
  const QString before = word->name();
  for (auto _ : s) {
    commands.editWords({word}, QStringLiteral("."));
    s.PauseTiming();
    if (word->name() != before + '.' || !next->name().front().isUpper())
      s.SkipWithError("the full stop was not put on or the next word kept its case");
    undo.undo();
    QCoreApplication::processEvents();  // the store's acknowledgements
    s.ResumeTiming();
  }
  s.counters["words"] = double(ad.words()->size());
}

BENCHMARK(BM_FullStopCapitalisingTheNextWord)->Unit(benchmark::kMillisecond);

}  // namespace
