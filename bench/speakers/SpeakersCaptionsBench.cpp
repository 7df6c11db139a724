// Speaker operations on the two-hour file of the caption benchmarks (18,000 words, about 300
// speaker ranges, 25 fps, speaker names in captions) in captions mode, its pages on a fresh SQLite
// store: moving a range start two words later and merging the speaker nearest 50 ranges into
// another, renaming the speaker nearest 100 ranges to a longer name, each with its undo. Timed from the call to its return: the ranges' change set, the
// snapshot of every page, the engine's relayout of the changed ranges' pages, their store update
// (sent) and the undo registration; the undo is timed alike. The transcript's reload on the next
// turn is left out (no views); the store's acknowledgements are waited for outside the timing.

#include "../BenchMain.h"
#include "SpeakersCaptionedFile.h"
#include "model/QBCaptionPage.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

using speakerbench::CaptionedFile;

namespace {

// Runs `change` and then its undo each iteration, reporting both; the iteration time is the
// change's. `check` runs after the undo, outside the timing, and answers an error or nothing.
void timeChangeAndUndo(benchmark::State& s, CaptionedFile& file, const std::function<void()>& change,
                       const std::function<const char*()>& check) {
  double changeNs = 0, undoNs = 0;
  int64_t runs = 0;
  for (auto _ : s) {
    QElapsedTimer timer;
    timer.start();
    change();
    const double changed = double(timer.nsecsElapsed());
    file.stored.settle();
    timer.restart();
    file.undo.undo();
    const double undone = double(timer.nsecsElapsed());
    file.stored.settle();
    QCoreApplication::processEvents();
    if (const char* error = check()) s.SkipWithError(error);
    changeNs += changed;
    undoNs += undone;
    ++runs;
    s.SetIterationTime(changed / 1e9);
  }
  if (runs == 0) return;
  s.counters["change_ms"] = changeNs / double(runs) / 1e6;
  s.counters["undo_ms"] = undoNs / double(runs) / 1e6;
  s.counters["pages"] = double(file.open.state.captionPages()->size());
  s.counters["ranges"] = double(file.ranges().size());
}

void BM_MoveRangeStartInCaptionsMode(benchmark::State& s) {
  CaptionedFile file;
  const QBSpeakerRangePtr middle = file.ranges()[file.ranges().size() / 2];
  const qint64 start = middle->start();
  const WordList& words = *file.open.state.words();
  const auto first = std::find_if(words.begin(), words.end(), [&](const QBWordPtr& w) { return w->start() >= start; });
  const QBWordPtr target = *(first + 2);
  const size_t pageCount = file.open.state.captionPages()->size();
  timeChangeAndUndo(
      s, file, [&] { file.speakers.changeSpeakerRangeStartToWord(middle, target); },
      [&]() -> const char* {
        if (middle->start() != start) return "the undo did not move the start back";
        if (file.open.state.captionPages()->size() != pageCount) return "the undo did not restore the pages";
        return nullptr;
      });
}

// The speakers (all but Lyrics), the one whose range count is nearest `count` first.
std::vector<QBSpeakerPtr> speakersByNearnessToRangeCount(const CaptionedFile& file, qint64 count) {
  std::vector<QBSpeakerPtr> speakers;
  for (const QBSpeakerPtr& speaker : *file.open.state.speakers())
    if (!speaker->isLyrics()) speakers.push_back(speaker);
  std::sort(speakers.begin(), speakers.end(), [count](const QBSpeakerPtr& a, const QBSpeakerPtr& b) {
    return std::abs(a->rangeCount() - count) < std::abs(b->rangeCount() - count);
  });
  return speakers;
}

void BM_MergeSpeakerInCaptionsMode(benchmark::State& s) {
  CaptionedFile file;
  const std::vector<QBSpeakerPtr> speakers = speakersByNearnessToRangeCount(file, 50);
  const QBSpeakerPtr merged = speakers.front();
  const QBSpeakerPtr into = speakers.back();
  const size_t rangeCount = file.ranges().size();
  const size_t pageCount = file.open.state.captionPages()->size();
  s.counters["merged_ranges"] = double(merged->rangeCount());
  timeChangeAndUndo(
      s, file, [&] { file.speakers.mergeSpeakerIntoSpeaker(merged, into); },
      [&]() -> const char* {
        if (file.ranges().size() != rangeCount) return "the undo did not bring the ranges back";
        if (file.open.state.captionPages()->size() != pageCount) return "the undo did not restore the pages";
        return nullptr;
      });
}

// Renaming the speaker nearest 100 ranges to a longer name: the engine's snapshot before the
// rename, the rename, and on the next turn the relayout of the first pages of its ranges with the
// registration of the caption-aware undo; the undo restores the name and the pages.
void BM_RenameSpeakerInCaptionsMode(benchmark::State& s) {
  CaptionedFile file;
  const std::vector<QBSpeakerPtr> speakers = speakersByNearnessToRangeCount(file, 100);
  const QBSpeakerPtr renamed = speakers.front();
  file.open.manager.observeSpeaker(renamed);
  const QString name = renamed->name();
  const QString longer = name + QStringLiteral(" the Younger");
  const size_t pageCount = file.open.state.captionPages()->size();
  s.counters["renamed_ranges"] = double(renamed->rangeCount());
  timeChangeAndUndo(
      s, file,
      [&] {
        file.speakers.editSpeakerNameFinish(renamed, longer);
        QCoreApplication::processEvents();
      },
      [&]() -> const char* {
        if (renamed->name() != name) return "the undo did not give the name back";
        if (file.open.state.captionPages()->size() != pageCount) return "the undo did not restore the pages";
        return nullptr;
      });
}

}  // namespace

BENCHMARK(BM_RenameSpeakerInCaptionsMode)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveRangeStartInCaptionsMode)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeSpeakerInCaptionsMode)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QGuiApplication>(argc, argv); }
