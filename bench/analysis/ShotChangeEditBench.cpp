// A hand move of one shot change in the caption benchmarks' two-hour file (about 2,000 pages after
// the full build, about 1,500 shot changes): both passes over the pages for illegal edges (before
// and after the move), the new sorted list, the save of the whole list to the open file's node in
// an in-memory store, and the undo registration. The moved shot change goes back and forth
// between two frames, so every iteration does the same work; the undo manager keeps its 20 steps.
// Part of analysis_bench (its main makes the application object): --benchmark_filter=MoveShotChange.

#include "CaptionBenchFile.h"
#include "analysis/ShotChangesController.h"
#include "analysis/ShotChangesHost.h"
#include "cloud/OpenFileController.h"
#include "model/QBFile.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/UndoManager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLoggingCategory>

namespace {

// A window that answers nothing: an offer to fix timing is left unanswered.
class SilentHost : public ShotChangesHost {
 public:
  int openShotChangeDetectionSheet(std::function<void()>) override { return 0; }
  void setShotChangeDetectionProgress(int, double) override {}
  void endShotChangeDetectionSheet(int, int) override {}
  void showShotChangeDetectionFailedAlert() override {}
  void showShotChangeTimingFixAlert(std::function<void()>) override { ++offers; }
  void seekPlayerToTime(const MediaTime&) override {}
  bool isTimelineHidden() const override { return false; }
  int offers = 0;
};

void BM_MoveShotChange(benchmark::State& state) {
  // Every save logs a line; not what is measured.
  QLoggingCategory::setFilterRules(QStringLiteral("nivora.openfile.info=false"));
  const GeneratedTranscript t = generateTranscript(20261216, TranscriptShape{});
  captionbench::OpenFile open(t, state.range(0));
  open.manager.createAllCaptionPages();
  open.state.currentFile()->setUuid(QStringLiteral("bench"));
  open.state.currentFile()->setHasTranscript(true);

  auto store = std::make_shared<clouddb::MemoryStore>();
  clouddb::Database db(store, QStringLiteral("bench"));
  db.setPrincipal(clouddb::Principal::service());
  open.state.setTranscriptsMetadataRef(db.reference("transcripts"));
  OpenFileController openFile(open.state, OpenFileController::Services{});
  UndoManager undo;
  undo.setLevelsOfUndo(20);
  SilentHost host;
  ShotChangesController controller(open.state);
  controller.setServices({&undo, &open.manager, nullptr, &host});
  QObject::connect(&controller, &ShotChangesController::saveShotChangesRequested, &openFile,
                   &OpenFileController::saveShotChangesToFirebase);

  // A shot change in the middle of the file, moved one frame on and back.
  const std::vector<qint64> frames = *open.state.shotChangeFrames();
  const qint64 from = frames[frames.size() / 2];
  bool forward = true;
  for (auto _ : state) {
    if (forward) controller.moveShotChangeFromFrame(from, from + 1);
    else controller.moveShotChangeFromFrame(from + 1, from);
    forward = !forward;
    state.PauseTiming();
    QCoreApplication::processEvents();  // the store's acknowledgements
    state.ResumeTiming();
  }
  state.counters["pages"] = double(open.state.captionPages()->size());
  state.counters["shot_changes"] = double(frames.size());
  state.counters["fix_offers"] = double(host.offers);
}

BENCHMARK(BM_MoveShotChange)->ArgName("fps")->Arg(25)->Arg(5994)->Unit(benchmark::kMillisecond);

}  // namespace
