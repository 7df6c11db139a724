// The vertical offset's live edit over the two-hour transcript: one drag step (the page's offset
// changed in place, every bake dropped, the page baked again at 1920 x 1080 as the live layer
// draws it next) and the release that ends a drag (the page's record compared, saved and its
// restore registered as one undo step).

#include "OpenCaptionBenchFile.h"
#include "captions/CaptionDisplayView.h"
#include "captions/CaptionEditingController.h"
#include "model/QBTimeConversions.h"
#include "opencaptions/OpenCaptionLayoutControls.h"
#include "opencaptions/QBOpenCaptionRenderer.h"
#include "platform/system/UndoManager.h"

#include <benchmark/benchmark.h>

using openbench::OpenCaptionFile;

namespace {

const char* kStyles[] = {"open-social-bro", "open-ransom-note"};

// A paused player on the page, so that each redraw finds it again.
class StillPlayer : public CaptionDisplayPlayer {
 public:
  double rate() const override { return 0; }
  MediaTime currentTime() const override { return time; }
  MediaTime time = MediaTime::zero();
};

// The file laid out in a style, its two-line page from the middle shown, caption editing and the
// undo manager wired as in the application (no store: the save sends nothing).
struct OffsetBench {
  OffsetBench(const GeneratedTranscript& t, const char* style)
      : file(t, style), side(file.open.manager), editing(file.open.state, file.open.manager),
        controls(file.open.state, file.open.manager) {
    undo.setGroupsByEvent(false);
    file.open.state.setIsViewingOnly(false);
    file.open.state.setUndoManager(&undo);
    editing.setUndoManager(&undo);
    file.open.manager.setOpenLayoutEngine(&side);
    file.open.manager.setCaptionEditing(&editing);
    const std::vector<QBCaptionPagePtr> pages = file.pagesLaidOut(side);
    file.open.state.setCaptionPages(pages);
    page = openbench::twoLinePageFromMiddle(pages);
    if (page && page->uuid().isEmpty()) page->setUuid(createUUID());
    if (page) player.time = MediaTime::make((page->startFrame() + page->endFrame()) / 2 * 40, 1000);
    file.open.manager.setDisplayPlayer(&player);
    file.open.manager.displayCaptionPageAtTime(player.time, true);
  }
  ~OffsetBench() {
    file.open.manager.setDisplayPlayer(nullptr);
    file.open.manager.setCaptionEditing(nullptr);
    file.open.manager.setOpenLayoutEngine(nullptr);
  }
  OpenCaptionFile file;
  OpenCaptionSide side;
  CaptionEditingController editing;
  UndoManager undo;
  OpenCaptionLayoutControls controls;
  StillPlayer player;
  QBCaptionPagePtr page;
};

void BM_OpenVerticalOffsetDragStep(benchmark::State& state) {
  const GeneratedTranscript t = generateTranscript(20261216, TranscriptShape{});
  OffsetBench b(t, kStyles[state.range(0)]);
  if (!b.page || b.file.open.manager.currentCaptionPage() != b.page) {
    state.SkipWithError("no two-line page shown");
    return;
  }
  b.controls.setPrimaryButtonQuery([] { return true; });
  const QBOpenCaptionTemplatePtr style = b.file.open.state.currentFile()->openCaptionSettings();
  int64_t offset = 0;
  size_t inks = 0;
  for (auto _ : state) {
    offset = offset == 20 ? 10 : 20;
    b.controls.captionVerticalOffsetChanged(double(offset));
    const QBOpenCaptionPageBakePtr bake = b.side.openRenderer().bakeCaptionPage(*b.page, *style, QSizeF(1920, 1080));
    inks = bake ? bake->inks.size() : 0;
    benchmark::DoNotOptimize(bake);
  }
  state.counters["inks"] = double(inks);
  state.counters["shown"] = b.file.open.manager.currentCaptionPage() == b.page ? 1 : 0;
}

void BM_OpenVerticalOffsetRelease(benchmark::State& state) {
  const GeneratedTranscript t = generateTranscript(20261216, TranscriptShape{});
  OffsetBench b(t, kStyles[0]);
  if (!b.page || b.file.open.manager.currentCaptionPage() != b.page) {
    state.SkipWithError("no two-line page shown");
    return;
  }
  b.controls.setPrimaryButtonQuery([] { return false; });
  int64_t offset = 0;
  for (auto _ : state) {
    offset = offset == 20 ? 10 : 20;
    b.controls.captionVerticalOffsetChanged(double(offset));
    state.PauseTiming();
    b.undo.removeAllActions();
    state.ResumeTiming();
  }
  state.counters["pages"] = double(b.file.open.state.captionPages()->size());
  // One more release, to show that it registers its undo step.
  b.controls.captionVerticalOffsetChanged(double(offset == 20 ? 10 : 20));
  state.counters["undoable"] = b.undo.canUndo() ? 1 : 0;
}

}  // namespace

// Argument: 0 Social Bro, 1 Ransom Note.
BENCHMARK(BM_OpenVerticalOffsetDragStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenVerticalOffsetRelease)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return openbench::runWithFonts(argc, argv); }
