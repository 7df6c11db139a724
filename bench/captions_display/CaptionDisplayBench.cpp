// The caption display on every playback tick over the pages of a two-hour file (about 2,400
// pages at 25 fps): consecutive playing frames, as playback runs, and random seeks, each of
// which searches. The closed layer sits over a 1920 x 1080 video, so a tick that reaches a new
// page also draws it. And the drawing of a two-line page at 1920 x 1080, with and without counts.

#include "../BenchMain.h"
#include "CaptionBenchFile.h"
#include "CaptionTranscriptGenerator.h"
#include "captions/CaptionDisplayView.h"
#include "captions/QBCaptionLayer.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBStyledText.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <random>

#include <benchmark/benchmark.h>

using captionbench::OpenFile;

namespace {

class Playing : public CaptionDisplayPlayer {
 public:
  double rate() const override { return 1; }
  MediaTime currentTime() const override { return MediaTime::zero(); }
};

// The file's pages, built once, shown while playing over a 1920 x 1080 video (a new page is drawn)
// or over none (the display's own work alone).
struct DisplayedFile {
  DisplayedFile(int64_t fps, bool drawn)
      : transcript(generateTranscript(20261216, TranscriptShape{})), open(transcript, fps) {
    open.manager.createAllCaptionPages();
    open.manager.setDisplayPlayer(&player);
    if (drawn) open.manager.viewerResizedToVideoRect(QRectF(0, 0, 1920, 1080));
    frameDuration = captionbench::frameDurationFor(fps);
    const auto& pages = *open.state.captionPages();
    firstFrame = pages.front()->startFrame();
    lastFrame = pages.back()->endFrame();
  }
  MediaTime timeOfFrame(int64_t frame) const { return MediaTime::multiply(frameDuration, frame); }
  size_t pageCount() const { return open.state.captionPages()->size(); }

  GeneratedTranscript transcript;
  OpenFile open;
  Playing player;
  MediaTime frameDuration;
  int64_t firstFrame = 0;
  int64_t lastFrame = 0;
};

// 10,000 consecutive frames from a tenth into the file, again and again: one call per iteration.
void BM_DisplayPlayingFrames(benchmark::State& state) {
  DisplayedFile file(state.range(0), state.range(1) != 0);
  const int64_t start = file.firstFrame + (file.lastFrame - file.firstFrame) / 10;
  const int64_t searchesBefore = file.open.manager.captionPageSearchCount();
  const int64_t drawsBefore = file.open.manager.captionLayer()->displayCount();
  int64_t i = 0;
  for (auto _ : state) {
    file.open.manager.displayCaptionPageAtTime(file.timeOfFrame(start + i % 10000), false);
    ++i;
  }
  state.counters["pages"] = double(file.pageCount());
  state.counters["searches_per_10k"] =
      double(file.open.manager.captionPageSearchCount() - searchesBefore) * 10000.0 / double(std::max<int64_t>(i, 1));
  state.counters["draws_per_10k"] =
      double(file.open.manager.captionLayer()->displayCount() - drawsBefore) * 10000.0 / double(std::max<int64_t>(i, 1));
}

// A seek to a random frame of the file on every call: each one searches.
void BM_DisplayRandomSeeks(benchmark::State& state) {
  DisplayedFile file(state.range(0), state.range(1) != 0);
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int64_t> frames(file.firstFrame, file.lastFrame);
  std::vector<MediaTime> times;
  for (int n = 0; n < 4096; ++n) times.push_back(file.timeOfFrame(frames(random)));
  size_t i = 0;
  for (auto _ : state) file.open.manager.displayCaptionPageAtTime(times[i++ % times.size()], false);
  state.counters["pages"] = double(file.pageCount());
}

// One two-line page at 1920 x 1080: mode 0 (the page) or 1 (with counts).
void BM_DrawTwoLinePage(benchmark::State& state) {
  const GeneratedTranscript none = generateTranscript(1, TranscriptShape{.wordCount = 10, .rangeCount = 1, .lyricsMs = 0});
  OpenFile open(none, 25);
  QBCaptionLayer& layer = *open.manager.captionLayer();
  auto page = std::make_shared<QBCaptionPage>(open.manager.captionContext());
  for (const char* text : {"Where the river bends, the old mill", "still turns every morning."}) {
    auto line = std::make_shared<QBCaptionLine>(open.manager.captionContext());
    line->setCustomText(QBStyledText(QString::fromUtf8(text)));
    page->captionLines().append(line);
  }
  page->setPosition(1);
  layer.setCaptionPage(page);
  layer.setDisplayMode(state.range(0));
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    layer.drawInContext(painter, QSizeF(1920, 1080));
  }
}

}  // namespace

BENCHMARK(BM_DisplayPlayingFrames)->ArgNames({"fps", "drawn"})->ArgsProduct({{25, 5994}, {1, 0}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayRandomSeeks)->ArgNames({"fps", "drawn"})->ArgsProduct({{25, 5994}, {1, 0}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawTwoLinePage)->ArgName("mode")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QGuiApplication>(argc, argv); }
