// Speaker names in captions on the two-hour file of the caption benchmarks (18,000 words, about 300
// speaker ranges, about 2,300 pages at 25 fps) in captions mode, its pages on a fresh SQLite store,
// through caption editing with its undo manager:
// - the caption speaker mode from "none" to "name" (every page's snapshot, the relayout of every
//   range's first page, the names, statistics and the undo's registration), and its undo (the whole
//   page set made again from the snapshot and saved in one update);
// - one range's name hidden, and that step undone; likewise one speaker's name in all its ranges.
// Each is timed from the call to its return (the store's writes sent); the acknowledgements are
// waited for outside the timing. The counters ending in cpu_ms are the main thread's processor time
// for the same steps.

#include "../BenchMain.h"
#include "CaptionBenchFile.h"
#include "CaptionBenchStore.h"
#include "CaptionTranscriptGenerator.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionEditingHost.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "platform/system/UndoManager.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>

using captionbench::OpenFile;
using captionbench::StoredFile;

namespace {

// The file in captions mode in the speaker mode given, its pages built and saved, caption editing
// wired to the store and the undo manager.
struct CaptionedFile {
  explicit CaptionedFile(const QString& speakerMode)
      : transcript(generateTranscript(20261216, TranscriptShape{})),
        open(transcript, 25),
        stored(open, QStringLiteral("speaker_names")),
        editing(open.state, open.manager) {
    undo.setLevelsOfUndo(20);
    undo.setGroupsByEvent(false);
    open.state.setUndoManager(&undo);
    open.state.setIsViewingOnly(false);
    SpeakerSet speakers;
    for (const QBSpeakerRangePtr& range : *open.state.speakerRanges()) speakers.insert(range->speaker());
    open.state.setSpeakers(std::move(speakers));
    open.state.setSpeakerRangesMetadataRef(stored.db.reference("transcripts/BENCHFILE/speaker_ranges"));
    open.state.setSpeakersMetadataRef(stored.db.reference("transcripts/BENCHFILE/speakers"));
    editing.setHost(&window);
    editing.setUndoManager(&undo);
    open.manager.setCaptionEditing(&editing);
    open.state.setCurrentMode(QBViewingModeCaptions);
    open.state.currentFile()->setCaptionsSpeakerMode(speakerMode);
    open.manager.createAllCaptionPages();
    open.manager.applySpeakerNamesToLoadedCaptionPages();
    editing.saveAllCaptionPages();
    stored.settle();
  }
  ~CaptionedFile() { open.manager.setCaptionEditing(nullptr); }

  // The time `step` takes, in milliseconds; the store takes its writes afterwards. The main
  // thread's processor time for it is added to `cpuMs`: on a shared machine it says what the step
  // costs without the waits for a core.
  double timed(const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = threadCpuMs();
    step();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    cpuMs += threadCpuMs() - cpuBefore;
    stored.settle();
    return ms;
  }
  static double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
  }
  double cpuMs = 0;

  GeneratedTranscript transcript;
  OpenFile open;
  StoredFile stored;
  NoCaptionEditingWindow window;
  UndoManager undo;
  CaptionEditingController editing;
};

// "none" to "name", then its undo; the iteration time is the change's, the undo's a counter.
void BM_SpeakerModeNoneToNameAndUndo(benchmark::State& state) {
  CaptionedFile file(QStringLiteral("none"));
  const size_t pagesBefore = file.open.state.captionPages()->size();
  double changeMs = 0, undoMs = 0, undoCpuMs = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const double change = file.timed([&] { file.editing.changeCaptionsSpeakerMode(QStringLiteral("name")); });
    if (file.open.state.currentFile()->captionsSpeakerMode() != QStringLiteral("name") || !file.undo.canUndo())
      state.SkipWithError("the mode did not change");
    const double cpuBeforeUndo = file.cpuMs;
    undoMs += file.timed([&] { file.undo.undo(); });
    undoCpuMs += file.cpuMs - cpuBeforeUndo;
    if (file.open.state.captionPages()->size() != pagesBefore) state.SkipWithError("the undo did not give the pages back");
    changeMs += change;
    ++runs;
    state.SetIterationTime(change / 1e3);
  }
  state.counters["change_ms"] = changeMs / double(runs);
  state.counters["undo_ms"] = undoMs / double(runs);
  state.counters["change_cpu_ms"] = (file.cpuMs - undoCpuMs) / double(runs);
  state.counters["undo_cpu_ms"] = undoCpuMs / double(runs);
  state.counters["ranges"] = double(file.open.state.speakerRanges()->size());
  state.counters["pages"] = double(pagesBefore);
}

// `hide` hides a name in captions, then that step is undone; the iteration time is both together.
void hideAndUndo(benchmark::State& state, CaptionedFile& file, const std::function<void()>& hide,
                 const std::function<bool()>& shownAgain) {
  double hideMs = 0, undoMs = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const double hidden = file.timed(hide);
    const double back = file.timed([&] { file.undo.undo(); });
    if (!shownAgain()) state.SkipWithError("the undo did not show the name again");
    hideMs += hidden;
    undoMs += back;
    ++runs;
    state.SetIterationTime((hidden + back) / 1e3);
  }
  state.counters["hide_ms"] = hideMs / double(runs);
  state.counters["undo_ms"] = undoMs / double(runs);
  state.counters["cpu_ms"] = file.cpuMs / double(runs);
  state.counters["pages"] = double(file.open.state.captionPages()->size());
}

// A range in the middle of the file.
void BM_HideOneRangeNameAndUndo(benchmark::State& state) {
  CaptionedFile file(QStringLiteral("name"));
  const std::vector<QBSpeakerRangePtr>& ranges = *file.open.state.speakerRanges();
  const QBSpeakerRangePtr range = ranges[ranges.size() / 2];
  hideAndUndo(
      state, file, [&] { file.editing.changeSpeakerRangeCaptionVisibility(range, true); },
      [&] { return !range->hideInCaptions(); });
}

// One of the four speakers, in all of its ranges.
void BM_HideOneSpeakerNameAndUndo(benchmark::State& state) {
  CaptionedFile file(QStringLiteral("name"));
  const QBSpeakerPtr speaker = file.open.state.speakerRanges()->front()->speaker();
  int64_t ranges = 0;
  for (const QBSpeakerRangePtr& range : *file.open.state.speakerRanges()) ranges += range->speaker() == speaker;
  hideAndUndo(
      state, file, [&] { file.editing.changeSpeakerCaptionVisibility(speaker, true); },
      [&] { return !speaker->hideInCaptions(); });
  state.counters["ranges"] = double(ranges);
}

}  // namespace

BENCHMARK(BM_SpeakerModeNoneToNameAndUndo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HideOneRangeNameAndUndo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_HideOneSpeakerNameAndUndo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QGuiApplication>(argc, argv); }
