// Caption settings changes and the Lyrics transition on the two-hour file of the caption
// benchmarks (18,000 words, about 300 speaker ranges, about 1,500 shot changes, 25 fps) over the
// SQLite store: the lines regrouped from three to two to a page, saved whole; and the pages of the
// two-minute Lyrics range laid out again under the other rules, saved in one update. Each is timed
// from the call to its return (the store's write sent); the store's acknowledgements are waited
// for outside the timing.

#include "BenchSpin.h"
#include "CaptionBenchFile.h"
#include "CaptionBenchStore.h"
#include "CaptionTranscriptGenerator.h"
#include "captions/CaptionDisplayView.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionEditingHost.h"
#include "cloud/DatabaseReference.h"
#include "model/QBCaptionPage.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/SqliteStore.h"
#include "platform/system/UndoManager.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using captionbench::OpenFile;
using captionbench::StoredFile;

namespace {

// The player a third into the file, paused.
class Paused : public CaptionDisplayPlayer {
 public:
  double rate() const override { return 0; }
  MediaTime currentTime() const override { return time; }
  MediaTime time = MediaTime::zero();
};

// The generated file in captions mode, its pages built and saved whole to a fresh SQLite store.
struct CaptionedFile {
  explicit CaptionedFile(int64_t linesPerPage)
      : transcript(generateTranscript(20261216, TranscriptShape{})),
        open(transcript, 25),
        stored(open, QStringLiteral("caption_settings")),
        editing(open.state, open.manager) {
    open.state.currentFile()->captionSettings()->setMaxLinesPerPage(linesPerPage);
    open.state.setCurrentMode(QBViewingModeCaptions);
    undo.setLevelsOfUndo(20);
    undo.setGroupsByEvent(false);
    open.state.setUndoManager(&undo);
    editing.setUndoManager(&undo);
    editing.setHost(&window);
    open.manager.setCaptionEditing(&editing);
    player.time = MediaTime::make(transcript.durationMs / 3, 1000);
    open.manager.setDisplayPlayer(&player);
    open.manager.viewerResizedToVideoRect(QRectF(0, 0, 1920, 1080));
    open.manager.createAllCaptionPages();
    editing.saveAllCaptionPages();
    settle();
  }
  void settle() { stored.settle(); }
  const std::vector<QBCaptionPagePtr>& pages() const { return *open.state.captionPages(); }
  int64_t lineCount() const {
    int64_t lines = 0;
    for (const QBCaptionPagePtr& page : pages()) lines += page->captionLines().size();
    return lines;
  }

  GeneratedTranscript transcript;
  OpenFile open;
  StoredFile stored;
  UndoManager undo;
  NoCaptionEditingWindow window;
  CaptionEditingController editing;
  Paused player;
};

// Each iteration: pages of up to three lines laid out and saved (not timed), then the maximum
// lowered to two and the lines regrouped (timed).
void BM_RedistributeThreeToTwoLines(benchmark::State& state) {
  CaptionedFile file(3);
  const auto& settings = file.open.state.currentFile()->captionSettings();
  int64_t pagesBefore = 0;
  int64_t pagesAfter = 0;
  for (auto _ : state) {
    settings->setMaxLinesPerPage(3);
    file.open.manager.rebuildAllCaptionPages();
    file.settle();
    pagesBefore = int64_t(file.pages().size());
    settings->setMaxLinesPerPage(2);
    QElapsedTimer timer;
    timer.start();
    file.open.manager.applyCaptionSettingsChangeForTier(QBCaptionSettingsChangeTierRedistributeLines);
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    pagesAfter = int64_t(file.pages().size());
    file.settle();
  }
  state.counters["pages_before"] = double(pagesBefore);
  state.counters["pages_after"] = double(pagesAfter);
  state.counters["lines"] = double(file.lineCount());
}

// Each iteration gives the two-minute song range another speaker and back: two rebuilds of its
// pages, each timed alone and with the display refresh that follows it; the time is that of one
// rebuild.
void BM_LyricsRangeRebuild(benchmark::State& state) {
  CaptionedFile file(2);
  QBSpeakerRangePtr song;
  QBSpeakerPtr spoken;
  const auto& ranges = *file.open.state.speakerRanges();
  for (size_t i = 0; i < ranges.size(); ++i) {
    if (ranges[i]->speaker() && ranges[i]->speaker()->isLyrics()) {
      song = ranges[i];
      spoken = ranges[i - 1]->speaker();
      break;
    }
  }
  if (!song) qFatal("the generated file has no Lyrics range");
  const QBSpeakerPtr lyrics = song->speaker();
  const int64_t end = QBCaptionsManager::getEndTimeForSpeakerRange(song, ranges);
  WordList words;
  for (const QBWordPtr& word : *file.open.state.words())
    if (word->start() >= song->start() && word->start() < end) words.push_back(word);

  double rebuildNs = 0;
  double transitionNs = 0;
  double prepareNs = 0;
  int64_t rebuilds = 0;
  for (auto _ : state) {
    double iteration = 0;
    for (const QBSpeakerPtr& speaker : {spoken, lyrics}) {
      song->setSpeaker(speaker);
      QElapsedTimer timer;
      timer.start();
      if (!file.open.manager.rebuildCaptionPagesUnderCurrentRegimeForRangeWords(words)) qFatal("nothing rebuilt");
      const qint64 rebuilt = timer.nsecsElapsed();
      file.open.manager.refreshCaptionDisplayAfterSpeakerChange();
      const qint64 transition = timer.nsecsElapsed();
      rebuildNs += double(rebuilt);
      transitionNs += double(transition);
      iteration += double(rebuilt);
      ++rebuilds;
      state.PauseTiming();
      file.settle();
      // The share of the source-word preparation of the whole transcript, which the rebuild runs
      // first.
      timer.restart();
      file.open.manager.prepareCaptionSourceWordsForLayout();
      prepareNs += double(timer.nsecsElapsed());
      state.ResumeTiming();
    }
    state.SetIterationTime(iteration / 2 / 1e9);
  }
  state.counters["range_words"] = double(words.size());
  state.counters["rebuild_ms"] = rebuildNs / double(rebuilds) / 1e6;
  state.counters["with_refresh_ms"] = transitionNs / double(rebuilds) / 1e6;
  state.counters["of_which_preparation_ms"] = prepareNs / double(rebuilds) / 1e6;
}

}  // namespace

BENCHMARK(BM_RedistributeThreeToTwoLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LyricsRangeRebuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
  // The caption layer draws text, which needs a GUI application; no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
