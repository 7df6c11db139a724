// Speaker operations on the two-hour file of the caption benchmarks (18,000 words, about 300
// speaker ranges, 25 fps, speaker names in captions) in captions mode, its pages on a fresh SQLite
// store: moving a range start two words later and merging the speaker nearest 50 ranges into
// another, renaming the speaker nearest 100 ranges to a longer name, each with its undo. Timed from the call to its return: the ranges' change set, the
// snapshot of every page, the engine's relayout of the changed ranges' pages, their store update
// (sent) and the undo registration; the undo is timed alike. The transcript's reload on the next
// turn is left out (no views); the store's acknowledgements are waited for outside the timing.
// Also twelve words typed into a gap, with the undo and the redo of the add.

#include "../BenchMain.h"
#include "CaptionBenchFile.h"
#include "CaptionBenchStore.h"
#include "CaptionTranscriptGenerator.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionEditingHost.h"
#include "captions/CaptionPageStore.h"
#include "model/QBCaptionPage.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/system/UndoManager.h"
#include "timeline/AddWordsEdits.h"
#include "timeline/AddWordsSession.h"
#include "transcript/SpeakersController.h"
#include "transcript/SpeakersHost.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

using captionbench::OpenFile;
using captionbench::StoredFile;

namespace {

// The caption side of the speakers host, as the window wires it; the views are left out.
class CaptionsOnlySpeakersHost : public SpeakersHost {
 public:
  CaptionsOnlySpeakersHost(CaptionEditingController& editing, QBCaptionsManager& manager)
      : editing_(editing), manager_(manager) {}
  void finishEditingIfNecessary() override {}
  bool hasMultipleWordsSelected() const override { return false; }
  WordList getSelectedWords() const override { return {}; }
  void clearSelection() override {}
  void reloadTranscriptTable(const QBSpeakerRangePtr&) override {}
  void openSpeakerMenuAtRangeIndex(qint64) override {}
  void reloadSpeakersTable() override {}
  void refreshSpeakersWithAnimation() override {}
  void rebuildSearchSpeakerMenu() override {}
  void refreshSpeakerModePopUpForCurrentFile() override {}
  void buildVisibilityMenu() override {}
  void changeSpeakerRangeCaptionVisibility(const QBSpeakerRangePtr& range, bool hidden) override {
    editing_.changeSpeakerRangeCaptionVisibility(range, hidden);
  }
  CaptionPagesSnapshot snapshotsForAllCaptionPages() override {
    return editing_.pageStore().sharedSnapshotsForAllCaptionPages();
  }
  CaptionPagesSnapshot snapshotsForCaptionPagesNearTimes(qint64 startMs, qint64 endMs) override {
    return editing_.pageStore().sharedSnapshotsForCaptionPagesNearTimes(startMs, endMs, CaptionPageStore::kRelayoutReach);
  }
  void relayoutCaptionPagesForSpeakerRange(const QBSpeakerRangePtr& range) override {
    manager_.relayoutCaptionPagesForSpeakerRange(range);
  }
  void relayoutCaptionPagesForSpeakerRanges(const std::vector<QBSpeakerRangePtr>& ranges) override {
    manager_.relayoutCaptionPagesForSpeakerRanges(ranges);
  }
  void relayoutCaptionPagesForLyricsTransitionWithRangeWords(const WordList& words) override {
    manager_.relayoutCaptionPagesForLyricsTransitionWithRangeWords(words);
  }
  bool relayoutCaptionPagesForEditedWords(const WordList& words) override {
    QElapsedTimer timer;
    timer.start();
    const bool changed = editing_.relayoutCaptionPagesForWords(words);
    relayoutNs += double(timer.nsecsElapsed());
    return changed;
  }
  // The time spent in the engine's relayout of edited words, for the benchmarks that report it apart.
  double relayoutNs = 0;
  void refreshCaptionDisplayAfterSpeakerChange() override { manager_.refreshCaptionDisplayAfterSpeakerChange(); }
  void reloadCaptionsDisplay() override { editing_.reloadCaptionsDisplay(); }
  void rebuildAllCaptionPages() override { manager_.rebuildAllCaptionPages(); }
  void updateNameCaptionForWords(const WordList& words) override { editing_.updateNameCaptionForWords(words); }
  void deleteWordsOverride(const QBCaptionWordsOverridePtr&) override {}
  void registerCaptionPageRestore(const CaptionPagesSnapshot& before, qint64 seekTime, const QString& actionName,
                                  bool registersReverseRestore) override {
    editing_.pageStore().registerCaptionPageRestore(before, seekTime, actionName, registersReverseRestore);
  }
  qint64 playerCurrentTimeMilliseconds() const override { return 0; }
  void locateMediaFileToMilliseconds(qint64, std::function<void()> completion) override {
    if (completion) completion();
  }
  void highlightWordAtPlayerTime() override {}
  void showAlert(const QString&, const QString&, const QString&, const QStringList&, std::function<void(int)>) override {}
  std::optional<HighlightPlace> highlightPlaceInRangeAtIndex(qint64) const override { return std::nullopt; }
  void changeNextSpeakerRangeStartToCurrentWord() override {}
  void resetFocus() override {}
  void updateCurrentFileTimestamp() override {}

 private:
  CaptionEditingController& editing_;
  QBCaptionsManager& manager_;
};

// The open file in captions mode with its pages saved, the speakers controller on it.
struct CaptionedFile {
  CaptionedFile()
      : transcript(generateTranscript(20261216, TranscriptShape{})),
        open(transcript, 25),
        stored(open, QStringLiteral("speakers_captions")),
        editing(open.state, open.manager),
        host(editing, open.manager),
        speakers(open.state, undo, open.manager) {
    SpeakerSet all;
    for (const QBSpeakerRangePtr& range : *open.state.speakerRanges()) {
      range->speaker()->setRangeCount(range->speaker()->rangeCount() + 1);
      all.insert(range->speaker());
    }
    open.state.setSpeakers(all);
    open.state.setSpeakersDeleted(SpeakerSet{});
    open.state.setSpeakerRangesDeleted(SpeakerRangeSet{});
    open.state.setWordsDeleted(WordSet{});
    open.state.setSpeakersMetadataRef(stored.db.reference(QStringLiteral("transcripts/BENCHFILE/speakers")));
    open.state.setSpeakerRangesMetadataRef(stored.db.reference(QStringLiteral("transcripts/BENCHFILE/speaker_ranges")));
    open.state.setWordsMetadataRef(stored.db.reference(QStringLiteral("transcripts/BENCHFILE/words")));
    open.state.setUndoManager(&undo);
    open.state.setIsViewingOnly(false);
    open.state.setHasFullAccess(true);
    editing.setHost(&window);
    editing.setUndoManager(&undo);
    open.manager.setCaptionEditing(&editing);
    speakers.setHost(&host);
    open.state.setCurrentMode(QBViewingModeCaptions);
    open.manager.createAllCaptionPages();
    open.manager.applySpeakerNamesToLoadedCaptionPages();
    editing.saveAllCaptionPages();
    stored.settle();
    undo.removeAllActions();
  }
  ~CaptionedFile() {
    speakers.setHost(nullptr);
    open.manager.setCaptionEditing(nullptr);
  }
  const std::vector<QBSpeakerRangePtr>& ranges() const { return *open.state.speakerRanges(); }

  GeneratedTranscript transcript;
  OpenFile open;
  StoredFile stored;
  UndoManager undo;
  NoCaptionEditingWindow window;
  CaptionEditingController editing;
  CaptionsOnlySpeakersHost host;
  SpeakersController speakers;
};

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

BENCHMARK(BM_RenameSpeakerInCaptionsMode)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveRangeStartInCaptionsMode)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeSpeakerInCaptionsMode)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddTwelveWordsThenUndoAndRedoInCaptionsMode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QGuiApplication>(argc, argv); }
