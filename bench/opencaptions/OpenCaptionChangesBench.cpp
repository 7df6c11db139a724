// The open-caption style changes and previews over the two-hour transcript: one step of the style
// preview (a two-line page laid out again and baked at 1920 x 1080), a hover preview switching
// between two templates, a change that lays every page out again with its undo, and the style
// handlers: a live drag step and a colour-well change (each with the page at the playhead baked
// again at 1920 x 1080), and the restyle applied on release with its save and the panel's refresh.

#include "CaptionBenchStore.h"
#include "OpenCaptionBenchFile.h"
#include "captions/CaptionDisplayView.h"
#include "captions/CaptionEditingController.h"
#include "model/QBCaptionLine.h"
#include "opencaptions/OpenCaptionStyleHandlers.h"
#include "opencaptions/OpenCaptionStyleRefresh.h"
#include "opencaptions/QBOpenCaptionRenderer.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"

#include <benchmark/benchmark.h>

using openbench::OpenCaptionFile;

namespace {

// A paused player in the middle of the file whose seeks never land: the hover preview's layout
// and loop bounds are measured, not the playback.
class StillPlayer : public CaptionDisplayPlayer {
 public:
  explicit StillPlayer(MediaTime t) : time_(t) {}
  double rate() const override { return 0; }
  MediaTime currentTime() const override { return time_; }

 private:
  MediaTime time_;
};

// The file laid out by the full build in Basic Lines, with the open half and caption editing
// wired as in the application (no store).
struct LaidOutFile {
  explicit LaidOutFile(const GeneratedTranscript& t) : file(t, "open-basic-lines"), side(file.open.manager),
                                                       editing(file.open.state, file.open.manager) {
    undo.setGroupsByEvent(false);
    file.open.state.setUndoManager(&undo);
    file.open.manager.setOpenLayoutEngine(&side);
    file.open.manager.setCaptionEditing(&editing);
    file.open.manager.prepareCaptionSourceWordsForLayout();
    file.open.manager.createAllCaptionPages();
    file.open.manager.recalculateCaptionStats();
  }
  ~LaidOutFile() {
    file.open.manager.setCaptionEditing(nullptr);
    file.open.manager.setOpenLayoutEngine(nullptr);
  }
  QBCaptionsManager& manager() { return file.open.manager; }
  OpenCaptionFile file;
  OpenCaptionSide side;
  CaptionEditingController editing;
  UndoManager undo;
};

void BM_OpenStylePreviewStep(benchmark::State& state) {
  const GeneratedTranscript t = generateTranscript(20261216, TranscriptShape{});
  LaidOutFile f(t);
  const std::vector<QBCaptionPagePtr>& pages = *f.file.open.state.captionPages();
  const QBCaptionPagePtr page = openbench::twoLinePageFromMiddle(pages);
  if (!page) {
    state.SkipWithError("no two-line page");
    return;
  }
  // A dragged text size: the page's words are broken into lines again.
  const QBOpenCaptionTemplatePtr style = f.manager().openCaptionTemplate()->copy();
  style->setTextSize(style->textSize() * 1.1);
  size_t inks = 0;
  for (auto _ : state) {
    const QBOpenCaptionPageBakePtr bake = f.side.scratchBakeForCaptionPageAtSize(page, style, QSizeF(1920, 1080));
    inks = bake ? bake->inks.size() : 0;
    benchmark::DoNotOptimize(bake);
  }
  state.counters["inks"] = double(inks);
}

void BM_OpenHoverPreviewSwitch(benchmark::State& state) {
  const GeneratedTranscript t = generateTranscript(20261216, TranscriptShape{});
  LaidOutFile f(t);
  StillPlayer player(MediaTime::make(t.durationMs / 2, 1000));
  f.manager().setDisplayPlayer(&player);
  const QBOpenCaptionTemplatePtr a = QBOpenCaptionTemplate::builtInTemplateWithUUID(QStringLiteral("open-social-bro"));
  const QBOpenCaptionTemplatePtr b = QBOpenCaptionTemplate::builtInTemplateWithUUID(QStringLiteral("open-ransom-note"));
  bool first = true;
  for (auto _ : state) {
    // Arg 0: the first hover (ended, untimed, after each run); 1: a switch to the other template.
    if (state.range(0) == 1) {
      f.manager().showOpenCaptionTemplateHoverPreview(first ? a : b);
    } else {
      f.manager().showOpenCaptionTemplateHoverPreview(a);
      state.PauseTiming();
      f.manager().hideOpenCaptionTemplateHoverPreview();
      state.ResumeTiming();
    }
    first = !first;
  }
  // The pages the loop plays.
  f.manager().showOpenCaptionTemplateHoverPreview(a);
  state.counters["pages"] = double(f.side.hoverPreviewPages().value_or(std::vector<QBCaptionPagePtr>{}).size());
  f.manager().hideOpenCaptionTemplateHoverPreview();
  f.manager().setDisplayPlayer(nullptr);
}

void BM_OpenRelayoutApplyAndUndo(benchmark::State& state) {
  const GeneratedTranscript t = generateTranscript(20261216, TranscriptShape{});
  LaidOutFile f(t);
  const QBOpenCaptionTemplatePtr before = f.manager().openCaptionTemplate()->copy();
  const QBOpenCaptionTemplatePtr wider = before->copy();
  wider->setTracking(wider->tracking() + 0.05);  // changes every word's width: tier 2
  const bool timesUndo = state.range(0) == 1;
  for (auto _ : state) {
    if (timesUndo) state.PauseTiming();
    {
      const UndoGroup group(&f.undo, "Tracking");
      f.manager().applyOpenCaptionTemplate(wider, QStringLiteral("Tracking"));
    }
    if (timesUndo) state.ResumeTiming(); else state.PauseTiming();
    f.undo.undo();
    if (!timesUndo) state.ResumeTiming();
    f.undo.removeAllActions();
  }
  state.counters["pages"] = double(f.file.open.state.captionPages()->size());
}

// The laid-out file in its store, paused on a two-line page from the middle, with the style
// handlers as the panel reaches them and the panel's refresh answer worked out at every refresh.
struct StyledFile {
  explicit StyledFile(const GeneratedTranscript& t)
      : laidOut(t), store(laidOut.file.open, QStringLiteral("stylehandlersbench")),
        page(openbench::twoLinePageFromMiddle(*laidOut.file.open.state.captionPages())),
        player(MediaTime::make(page ? page->startFrame() * 40 + 200 : 0, 1000)),
        handlers(laidOut.file.open.state, laidOut.manager()) {
    laidOut.manager().setDisplayPlayer(&player);
    laidOut.manager().displayCaptionPageAtTime(player.currentTime(), true);
    handlers.setPrimaryButtonQuery([this] { return buttonDown; });
    QObject::connect(&laidOut.editing, &CaptionEditingController::captionControlsPanelVisibilityRefreshRequested, &laidOut.editing,
                     [this] {
                       const openCaptionStyleRefresh::Result r =
                           openCaptionStyleRefresh::refresh(openCaptionStyleRefresh::inputsFromState(laidOut.file.open.state));
                       benchmark::DoNotOptimize(&r);
                       ++refreshes;
                     });
  }
  ~StyledFile() { laidOut.manager().setDisplayPlayer(nullptr); }
  // The page at the playhead drawn again as the live layer does after its bakes were dropped.
  size_t bakePage() {
    const QBOpenCaptionPageBakePtr bake =
        laidOut.side.openRenderer().bakeCaptionPage(*page, *laidOut.manager().openCaptionTemplate(), QSizeF(1920, 1080));
    return bake ? bake->inks.size() : 0;
  }
  static StyleControlInput field(double value) {
    StyleControlInput in;
    in.kind = StyleControlInput::Kind::Field;
    in.number = value;
    return in;
  }

  LaidOutFile laidOut;
  captionbench::StoredFile store;
  QBCaptionPagePtr page;
  StillPlayer player;
  OpenCaptionStyleHandlers handlers;
  bool buttonDown = false;
  int refreshes = 0;
};

void BM_OpenStyleLiveDragStep(benchmark::State& state) {
  const GeneratedTranscript t = generateTranscript(20261216, TranscriptShape{});
  StyledFile f(t);
  if (!f.page) {
    state.SkipWithError("no two-line page");
    return;
  }
  f.buttonDown = true;
  size_t inks = 0;
  bool up = false;
  for (auto _ : state) {
    // One step of a shadow-size drag: the template changed in place, the bakes dropped, the page
    // at the playhead drawn again.
    f.handlers.handle(QStringLiteral("captionShadowSizeChanged"), StyledFile::field(up ? 0.12 : 0.1));
    inks = f.bakePage();
    up = !up;
  }
  state.counters["inks"] = double(inks);
}

void BM_OpenStyleColourWellChange(benchmark::State& state) {
  const GeneratedTranscript t = generateTranscript(20261216, TranscriptShape{});
  StyledFile f(t);
  if (!f.page) {
    state.SkipWithError("no two-line page");
    return;
  }
  // The delayed apply waits on this clock and never runs: only the change itself is measured.
  VirtualClock clock;
  size_t inks = 0;
  int i = 0;
  for (auto _ : state) {
    StyleControlInput in;
    in.kind = StyleControlInput::Kind::Well;
    in.tag = 0;
    in.colour = colorWith255sRGB(255, (i++ * 7) % 256, 0, 1);
    f.handlers.handle(QStringLiteral("captionColorChanged"), in);
    inks = f.bakePage();
  }
  state.counters["inks"] = double(inks);
}

void BM_OpenStyleRestyleApplyOnRelease(benchmark::State& state) {
  const GeneratedTranscript t = generateTranscript(20261216, TranscriptShape{});
  StyledFile f(t);
  if (!f.page) {
    state.SkipWithError("no two-line page");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    f.buttonDown = true;
    f.handlers.handle(QStringLiteral("captionFillChanged"), StyledFile::field(0.55));
    f.buttonDown = false;
    state.ResumeTiming();
    // The release: the apply with its undo step, the save of the caption settings, the redraw at
    // the playhead and the panel's refresh.
    {
      const UndoGroup group(&f.laidOut.undo, "Fill");
      f.handlers.handle(QStringLiteral("captionFillChanged"), StyledFile::field(0.55));
    }
    state.PauseTiming();
    f.laidOut.undo.undo();
    f.laidOut.undo.removeAllActions();
    f.store.settle();
    state.ResumeTiming();
  }
  state.counters["refreshes"] = double(f.refreshes);
}

}  // namespace

BENCHMARK(BM_OpenStyleLiveDragStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenStyleColourWellChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenStyleRestyleApplyOnRelease)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenStylePreviewStep)->Unit(benchmark::kMillisecond);
// Argument: 0 a first hover, 1 a switch.
BENCHMARK(BM_OpenHoverPreviewSwitch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Argument: 0 the apply, 1 its undo.
BENCHMARK(BM_OpenRelayoutApplyAndUndo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) { return openbench::runWithFonts(argc, argv); }
