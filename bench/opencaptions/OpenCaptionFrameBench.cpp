// One caption frame at 1920 x 1080: composing a two-line page of the two-hour transcript from its
// bake and writing the picture into a frame buffer, for every built-in style, at rest and in the
// middle of the page's show.

#include "OpenCaptionBenchFile.h"
#include "model/QBCaptionLine.h"
#include "opencaptions/QBOpenCaptionRenderer.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "opencaptions/QBOpenCaptionTiming.h"

#include <benchmark/benchmark.h>

using openbench::OpenCaptionFile;

namespace {

const QSizeF kFrame(1920, 1080);

// Arguments: the built-in's index in browser order; 0 at rest, 1 mid-show.
void BM_OpenCaptionFrame(benchmark::State& state) {
  const QList<QBOpenCaptionTemplatePtr> builtIns = QBOpenCaptionTemplate::builtInTemplates();
  const QString uuid = builtIns.at(qsizetype(state.range(0)))->uuid();
  const GeneratedTranscript t = generateTranscript(20261216, TranscriptShape{});
  OpenCaptionFile file(t, uuid.toLatin1().constData());
  OpenCaptionSide side(file.open.manager);
  const std::vector<QBCaptionPagePtr> pages = file.pagesLaidOut(side);
  file.open.state.setCaptionPages(pages);
  // The first page of two lines from the middle of the file (one-line styles: any page).
  QBCaptionPagePtr page;
  for (size_t i = pages.size() / 2; i < pages.size() && !page; ++i)
    if (pages[i]->captionLines().size() == 2) page = pages[i];
  if (!page && !pages.empty()) page = pages[pages.size() / 2];
  if (!page) {
    state.SkipWithError("no page");
    return;
  }
  side.recomputeTimingForCaptionPages(pages);
  const QBOpenCaptionTemplatePtr style = file.open.state.currentFile()->openCaptionSettings();
  const QBOpenCaptionPageBakePtr bake = side.openRenderer().bakeCaptionPage(*page, *style, kFrame);
  if (!bake || !page->openTiming()) {
    state.SkipWithError("no bake or timing");
    return;
  }
  const QBOpenCaptionPageTiming& timing = *page->openTiming();
  const QBOpenCaptionFrameState frameState =
      state.range(1) == 0 ? bake->frameStateWithTiming(nullptr, 0)
                          : bake->frameStateWithTiming(&timing, (timing.showStartMs + timing.showEndMs) / 2);
  QImage frame(kFrame.toSize(), QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::black);
  for (auto _ : state) {
    const QBOpenCaptionImage picture = QBOpenCaptionRenderer::imageForBake(bake.get(), &frameState, style.get(), kFrame);
    picture.drawOnto(frame);
    benchmark::DoNotOptimize(frame.constBits());
  }
  state.SetLabel(uuid.toStdString() + (state.range(1) == 0 ? " rest" : " mid-show"));
  state.counters["inks"] = double(bake->inks.size());
}

void everyBuiltIn(benchmark::internal::Benchmark* b) {
  for (int64_t i = 0; i < 24; ++i)
    for (int64_t moment : {0, 1}) b->Args({i, moment});
}

}  // namespace

BENCHMARK(BM_OpenCaptionFrame)->Apply(everyBuiltIn)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return openbench::runWithFonts(argc, argv); }
