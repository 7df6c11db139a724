// Baking one two-line page of the two-hour transcript at 1920 x 1080 in Basic Lines, Social Bro
// and Ransom Note (randomised: the file's draws are made once, then reused as for every other
// page), and timing all pages of the file under Basic Lines.

#include "OpenCaptionBenchFile.h"
#include "model/QBCaptionLine.h"
#include "opencaptions/QBOpenCaptionRenderer.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "opencaptions/QBOpenCaptionTiming.h"

#include <benchmark/benchmark.h>

using openbench::OpenCaptionFile;

namespace {

const char* kStyles[] = {"open-basic-lines", "open-social-bro", "open-ransom-note"};

void BM_OpenBakeTwoLinePage(benchmark::State& state) {
  const GeneratedTranscript t = generateTranscript(20261216, TranscriptShape{});
  OpenCaptionFile file(t, kStyles[state.range(0)]);
  OpenCaptionSide side(file.open.manager);
  const std::vector<QBCaptionPagePtr> pages = file.pagesLaidOut(side);
  file.open.state.setCaptionPages(pages);
  const QBCaptionPagePtr page = openbench::twoLinePageFromMiddle(pages);
  if (!page) {
    state.SkipWithError("no two-line page");
    return;
  }
  const QBOpenCaptionTemplatePtr style = file.open.state.currentFile()->openCaptionSettings();
  const QBOpenCaptionRenderer& renderer = side.openRenderer();
  size_t inks = 0;
  for (auto _ : state) {
    const QBOpenCaptionPageBakePtr bake = renderer.bakeCaptionPage(*page, *style, QSizeF(1920, 1080));
    inks = bake ? bake->inks.size() : 0;
    benchmark::DoNotOptimize(bake);
  }
  state.counters["inks"] = double(inks);
}

void BM_OpenTimingTwoHourFile(benchmark::State& state) {
  const GeneratedTranscript t = generateTranscript(20261216, TranscriptShape{});
  OpenCaptionFile file(t, kStyles[0]);
  OpenCaptionSide side(file.open.manager);
  const std::vector<QBCaptionPagePtr> pages = file.pagesLaidOut(side);
  const QBOpenCaptionTemplatePtr style = file.open.state.currentFile()->openCaptionSettings();
  style->setShowDurationMs(200);
  style->setHideDurationMs(200);
  style->setHoldMs(300);
  style->setShowUnit(0);
  // As in the application, the pages keep their timings until a recompute replaces them, so the
  // previous timings are freed only once the new ones are made.
  for (auto _ : state) {
    side.openTimingModel().recomputeTimingForCaptionPages(pages, style.get());
    benchmark::DoNotOptimize(pages.front()->openTiming());
  }
  state.counters["pages"] = double(pages.size());
  state.counters["words"] = double(t.words.size());
}

}  // namespace

// Argument: 0 Basic Lines, 1 Social Bro, 2 Ransom Note.
BENCHMARK(BM_OpenBakeTwoLinePage)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTimingTwoHourFile)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return openbench::runWithFonts(argc, argv); }
