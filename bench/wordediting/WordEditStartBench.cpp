#include "BenchTranscript.h"
#include "WordEditBenchHost.h"

#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "transcript/EditableTextView.h"
#include "transcript/InPlaceWordEdit.h"
#include "transcript/TranscriptController.h"
#include "transcript/WordEditCommit.h"
#include "transcript/WordEditingHost.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

using wordeditbench::BenchHost;
using wordeditbench::RowView;

// Opens an edit on a word in the middle of the transcript's middle range (Return, then a typed
// letter over the word) and cancels it again between iterations.
void BM_OpenEditInTheMiddle(benchmark::State& s) {
  AppState state;
  loadBenchTranscript(state, false);
  TranscriptController transcript(state);
  const qint64 index = static_cast<qint64>(state.speakerRanges()->size() / 2);
  transcript.createAttributedStringForSpeakerRange(index);
  BenchHost host;
  host.range = state.speakerRanges()->at(static_cast<size_t>(index));
  const auto& rowWords = host.range->text()->words();
  host.word = rowWords.at(rowWords.size() / 2);
  state.setCurrentWord(host.word);
  RowView view(host.range->text()->string());
  host.view = &view;
  NoChangeWordEditCommit commit;
  InPlaceWordEdit edit(state, host, commit);
  const QString typed = s.range(0) ? QStringLiteral("x") : QString();
  for (auto _ : s) {
    edit.editWordsStartWithMode(0, typed);
    s.PauseTiming();
    if (!state.isEditing()) s.SkipWithError("the edit did not open");
    edit.editWordsCancel();
    view.replaceCharacters({0, view.textLength()}, host.range->text()->string());
    QCoreApplication::processEvents();
    s.ResumeTiming();
  }
  s.counters["words"] = static_cast<double>(state.words()->size());
  s.counters["row_words"] = static_cast<double>(rowWords.size());
}

}  // namespace

BENCHMARK(BM_OpenEditInTheMiddle)->ArgName("typed")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
