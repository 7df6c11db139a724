#include "BenchCommandFile.h"
#include "BenchEditHost.h"

#include "model/QBWord.h"
#include "transcript/WordBoundaryCommands.h"
#include "transcript/WordCommandContext.h"
#include "transcript/WordRecordStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

// Joins two words in the middle of the seeded transcript, from the command to the return of its
// database update; the join is undone between iterations.
void BM_JoinWordsInTheMiddle(benchmark::State& s) {
  BenchCommandFile file;
  AppState& state = file.ad;
  UndoManager& undo = file.undo;
  BenchEditHost host;
  WordRecordStore records(state, host, undo);
  WordBoundaryCommands commands(WordCommandContext{state, host, undo, [] {}, records});

  const WordList& words = *state.words();
  const size_t middle = words.size() / 2;
  const WordList pair{words[middle], words[middle + 1]};
  for (auto _ : s) {
    commands.joinWords(pair, QStringLiteral("-"));
    s.PauseTiming();
    if (!pair[1]->deleted()) s.SkipWithError("the words were not joined");
    undo.undo();
    undo.removeAllActions();
    QCoreApplication::processEvents();  // the store's acknowledgements
    s.ResumeTiming();
  }
  s.counters["words"] = static_cast<double>(state.words()->size());
}

}  // namespace

BENCHMARK(BM_JoinWordsInTheMiddle)->Unit(benchmark::kMicrosecond);
