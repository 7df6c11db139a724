// The caption page store over the pages of a two-hour file (about 2,000 pages at 25 fps) on the
// SQLite store: the records of every page taken before an edit plus the registration of its undo
// after one page changed; and the undo and redo of a change to two pages, each to the return of
// the store's update and the forced redisplay of the caption at the player's time.

#include "../BenchMain.h"
#include "BenchSpin.h"
#include "CaptionBenchFile.h"
#include "CaptionBenchStore.h"
#include "CaptionTranscriptGenerator.h"
#include "captions/CaptionEditingHost.h"
#include "captions/CaptionPageStore.h"
#include "cloud/DatabaseReference.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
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

// The forced redisplay a restore asks for, as the window's host answers it; nothing else of the
// window is there.
class RedisplayingHost : public NoCaptionEditingWindow {
 public:
  explicit RedisplayingHost(QBCaptionsManager& manager) : manager_(manager) {}
  void reloadCaptionsDisplay() override { manager_.displayCaptionPageAtTime(manager_.playerCurrentTime(), true); }

 private:
  QBCaptionsManager& manager_;
};

// The generated file's pages, built and saved whole to a fresh SQLite store, with the store's undo.
struct SavedFile {
  SavedFile()
      : transcript(generateTranscript(20261216, TranscriptShape{})),
        open(transcript, 25),
        stored(open, QStringLiteral("caption_editing")),
        host(open.manager),
        store(open.state, open.manager) {
    undo.setLevelsOfUndo(20);
    undo.setGroupsByEvent(false);
    open.state.setUndoManager(&undo);
    store.setHost(&host);
    open.manager.createAllCaptionPages();
    open.manager.viewerResizedToVideoRect(QRectF(0, 0, 1920, 1080));
    store.saveAllCaptionPages();
    settle();
  }
  void settle() { stored.settle(); }
  const std::vector<QBCaptionPagePtr>& pages() const { return *open.state.captionPages(); }

  GeneratedTranscript transcript;
  OpenFile open;
  StoredFile stored;
  UndoManager undo;
  RedisplayingHost host;
  CaptionPageStore store;
};

// One iteration: every page's record before the edit, one page's end moved a frame, the
// registration of the restore.
void BM_SnapshotsAndRegistrationAfterOnePageChanged(benchmark::State& state) {
  SavedFile file;
  const QBCaptionPagePtr changed = file.pages()[file.pages().size() / 2];
  int64_t step = 1;
  double snapshotNs = 0;
  double registrationNs = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const QBCaptionPageSnapshots before = file.store.snapshotsForAllCaptionPages();
    snapshotNs += double(timer.nsecsElapsed());
    changed->setEndFrame(changed->endFrame() + step);
    step = -step;
    timer.restart();
    const UndoGroup group(&file.undo, QStringLiteral("Retime"));
    file.store.registerCaptionPageRestoreWithPagesBefore(before, -1, QStringLiteral("Retime"), true);
    registrationNs += double(timer.nsecsElapsed());
  }
  const double n = double(state.iterations());
  state.counters["pages"] = double(file.pages().size());
  state.counters["snapshots_ms"] = snapshotNs / n / 1e6;
  state.counters["registration_ms"] = registrationNs / n / 1e6;
}

// The last word of one page moved to the front of the next, saved and registered; then undo and
// redo again and again, each timed from the call to its return (the store's update sent, the
// caption at the player's time drawn again). The store's acknowledgements are waited for outside.
void BM_UndoAndRedoOfATwoPageChange(benchmark::State& state) {
  SavedFile file;
  const size_t at = file.pages().size() / 2;
  const QBCaptionPagePtr from = file.pages()[at];
  const QBCaptionPagePtr to = file.pages()[at + 1];
  {
    const QBCaptionPageSnapshots before = file.store.snapshotsForAllCaptionPages();
    const UndoGroup group(&file.undo, QStringLiteral("Move Word to Next Line"));
    const QBWordPtr word = from->captionLines().last()->words().takeLast();
    to->captionLines().first()->words().prepend(word);
    word->setCaptionPage(to);
    file.store.saveUpdatedCaptionPages({from, to});
    file.store.registerCaptionPageRestoreWithPagesBefore(before, -1, QStringLiteral("Move Word to Next Line"), true);
  }
  file.settle();
  double undoNs = 0;
  double redoNs = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    file.undo.undo();
    const qint64 undone = timer.nsecsElapsed();
    timer.restart();
    file.undo.redo();
    const qint64 redone = timer.nsecsElapsed();
    undoNs += double(undone);
    redoNs += double(redone);
    state.SetIterationTime(double(undone + redone) / 1e9);
    state.PauseTiming();
    file.settle();
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["undo_ms"] = undoNs / n / 1e6;
  state.counters["redo_ms"] = redoNs / n / 1e6;
}

}  // namespace

BENCHMARK(BM_SnapshotsAndRegistrationAfterOnePageChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoAndRedoOfATwoPageChange)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QGuiApplication>(argc, argv); }
