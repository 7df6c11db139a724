// Twelve words typed into a gap of the two-hour file in captions mode, with the undo and the redo
// of the add, on the speakers controller as the add-words popover's Add reaches it.

#include "SpeakersCaptionedFile.h"
#include "model/QBWord.h"
#include "timeline/AddWordsEdits.h"
#include "timeline/AddWordsSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

using speakerbench::CaptionedFile;

// Twelve words typed into the widest gap between two words, for the previous word's speaker ("Previous
// Speaker"), then undone and redone: each timed from the call to its return, the engine's relayout
// of the new words' pages reported apart (the add's and the redo's, and each without it).
void BM_AddTwelveWordsThenUndoAndRedoInCaptionsMode(benchmark::State& s) {
  CaptionedFile file;
  const WordList& words = *file.open.state.words();
  size_t widest = 0;
  for (size_t i = 1; i + 1 < words.size(); ++i)
    if (words[i + 1]->start() - words[i]->end() > words[widest + 1]->start() - words[widest]->end()) widest = i;
  const QBWordPtr previous = words[widest];
  const QBWordPtr next = words[widest + 1];
  if (next->start() - previous->end() < 12 * addwords::minimumWordDurationMs) {
    s.SkipWithError("no gap holds twelve words");
    return;
  }
  const size_t wordCount = words.size();
  int64_t made = 0;
  double addNs = 0, undoNs = 0, redoNs = 0, addRelayoutNs = 0, redoRelayoutNs = 0;
  int64_t runs = 0;
  for (auto _ : s) {
    addwords::AddInputs in;
    in.text = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
    in.startMs = previous->end();
    in.endMs = next->start();
    in.tag = addwords::TagPreviousSpeaker;
    in.previousWord = previous;
    in.nextWord = next;
    in.ranges = file.ranges();
    in.newUUID = [&made] { return QStringLiteral("added%1").arg(++made); };
    file.host.relayoutNs = 0;
    QElapsedTimer timer;
    timer.start();
    const bool added = file.speakers.addWordsInGap(AddWordsSession::addedWordsForPlan(addwords::planAddWords(in)));
    const double addTime = double(timer.nsecsElapsed());
    const double addRelayout = file.host.relayoutNs;
    file.host.relayoutNs = 0;
    file.stored.settle();
    QCoreApplication::processEvents();
    timer.restart();
    file.undo.undo();
    const double undoTime = double(timer.nsecsElapsed());
    file.stored.settle();
    QCoreApplication::processEvents();
    timer.restart();
    file.undo.redo();
    const double redoTime = double(timer.nsecsElapsed());
    file.stored.settle();
    QCoreApplication::processEvents();
    const bool addedAgain = file.open.state.words()->size() == wordCount + 12;
    const double redoRelayout = file.host.relayoutNs;
    // Back to the file as it was, outside the timing.
    file.undo.undo();
    file.stored.settle();
    QCoreApplication::processEvents();
    file.undo.removeAllActions();
    if (!added || !addedAgain || file.open.state.words()->size() != wordCount) {
      s.SkipWithError("the words were not added, undone and redone");
      return;
    }
    addNs += addTime;
    undoNs += undoTime;
    redoNs += redoTime;
    addRelayoutNs += addRelayout;
    redoRelayoutNs += redoRelayout;
    ++runs;
    s.SetIterationTime(addTime / 1e9);
  }
  if (runs == 0) return;
  s.counters["add_ms"] = addNs / double(runs) / 1e6;
  s.counters["undo_ms"] = undoNs / double(runs) / 1e6;
  s.counters["redo_ms"] = redoNs / double(runs) / 1e6;
  s.counters["add_relayout_ms"] = addRelayoutNs / double(runs) / 1e6;
  s.counters["redo_relayout_ms"] = redoRelayoutNs / double(runs) / 1e6;
  s.counters["add_apart_ms"] = (addNs - addRelayoutNs) / double(runs) / 1e6;
  s.counters["redo_apart_ms"] = (redoNs - redoRelayoutNs) / double(runs) / 1e6;
  s.counters["gap_ms"] = double(next->start() - previous->end());
}

BENCHMARK(BM_AddTwelveWordsThenUndoAndRedoInCaptionsMode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
