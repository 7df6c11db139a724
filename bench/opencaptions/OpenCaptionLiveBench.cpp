// The live layer's work on the main thread for a frame whose caption state is already on screen,
// as during a still stretch of playback: a page of the two-hour transcript at 1920 x 1080 in
// Social Bro, its bake cached, the next frame prepared.

#include "OpenCaptionBenchFile.h"
#include "model/QBCaptionLine.h"
#include "model/QBFile.h"
#include "opencaptions/QBOpenCaptionMetalLayer.h"
#include "opencaptions/QBOpenCaptionTiming.h"
#include "platform/media/MediaComposition.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

using openbench::OpenCaptionFile;

namespace {

// Stands in for the real screen: every texture counts as presented and hiding does nothing, so the
// figures hold no cost of showing a picture.
class NoScreen : public QBOpenCaptionPresenter {
 public:
  bool presentTexture(const QBOpenCaptionTexture&) override { return true; }
  void setPresentedHidden(bool) override {}
};

void BM_OpenLiveUnchangedFrame(benchmark::State& state) {
  const GeneratedTranscript t = generateTranscript(20261216, TranscriptShape{});
  OpenCaptionFile file(t, "open-social-bro");
  auto asset = MediaComposition::composition();
  asset->addMutableTrack(MediaType::Video)->naturalSize = QSizeF(1920, 1080);
  file.open.state.currentFile()->setAsset(asset);
  OpenCaptionSide side(file.open.manager);
  file.open.manager.setOpenLayoutEngine(&side);
  const std::vector<QBCaptionPagePtr> pages = file.pagesLaidOut(side);
  file.open.state.setCaptionPages(pages);
  side.recomputeTimingForCaptionPages(pages);
  QBCaptionPagePtr page;
  // Starts at the middle of the transcript and stops at the first page with two caption lines and
  // open timing; if there is none, page stays null and the run is skipped below.
  for (size_t i = pages.size() / 2; i < pages.size() && !page; ++i)
    if (pages[i]->captionLines().size() == 2 && pages[i]->openTiming()) page = pages[i];
  if (!page) {
    state.SkipWithError("no two-line page");
    return;
  }
  NoScreen screen;
  QBOpenCaptionMetalLayer& layer = side.openCaptionLayer();
  layer.setPresenter(&screen);
  layer.setFrame(QRectF(0, 0, 1920, 1080));
  const QBOpenCaptionPageTiming& timing = *page->openTiming();
  // Halfway through the page's rest, in milliseconds: a rest from 4000 to 6000 gives 5000/1000, or
  // 5 s.
  const MediaTime time = MediaTime::make((timing.restStartMs + timing.restEndMs) / 2, 1000);
  // This first call stays outside the measured loop. Events then run for up to 30 s until the
  // layer reports itself prepared, so the loop doesn't pay for the first preparation.
  layer.displayCaptionPage(page, time);
  QElapsedTimer waited;
  waited.start();
  while (!layer.prepared() && waited.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // The null check also guards the counter after the loop, which reads through lastFrameState().
  if (!layer.prepared() || !layer.lastFrameState()) {
    state.SkipWithError("nothing prepared");
    return;
  }
  for (auto _ : state) layer.displayCaptionPage(page, time);
  state.counters["inks"] = double(layer.lastFrameState()->inkOpacities.size());
}

}  // namespace

BENCHMARK(BM_OpenLiveUnchangedFrame)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return openbench::runWithFonts(argc, argv); }
