// The timeline over the two-hour file of the caption benchmarks (18,000 words, about 300 speaker
// ranges, the caption engine's pages) with a combined waveform of 50 values a second, bound to the
// timeline view 1920 points wide:
// - one caption view of three lines drawn at a pixel scale of 2;
// - a redraw of the visible span (1920 x 134 points) at scales 1 and 2, at four places of the file,
//   from cached pictures and with every view marked;
// - ten minutes at play speed (60 ticks a second, each moving the timeline and painting the span),
//   a backward scrub over those ten minutes and jumps between the start and the end: the longest
//   frame, the longest re-tile and the most scene objects alive at once;
// - a full reload of the item tiles where the words are densest;
// - the hover swept over the densest span;
// - the boundary popover's prefetch (around the frame before a boundary and the frame at it: 13
//   frames) over the generated 1080p file whose frames differ by colour, to the first and to the
//   last thumbnail stored, with the generator just made or already reading;
// - warming the seam previews of word seams where the words are densest (every split within three
//   words each way tried and the pages put back);
// - one snapped page edge and one snapped join from the context a drag takes at its press;
// - one move step of each kind of caption boundary drag (line split, word seam, join, single
//   edge), paint excluded, and a single edge drag's commit and its undo (in memory: no store).
// Per-iteration times give the mean, the 99th percentile and the longest (counters in ms).

#include "BenchMain.h"
#include "CaptionBenchFile.h"
#include "CaptionTranscriptGenerator.h"

#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "captions/CaptionEditingController.h"
#include "platform/system/UndoManager.h"
#include "timeline/QBCaptionBoundaryDrag.h"
#include "timeline/QBTimeline.h"
#include "timeline/QBTimelineCaptionView.h"
#include "timeline/QBTimelineManager.h"
#include "timeline/QBTimelineWaveformTileLayer.h"
#include "timeline/TimelineFrameImages.h"

#include "platform/media/MediaAsset.h"
#include "MediaFixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QPainter>

#include <algorithm>
#include <ctime>
#include <cmath>

using captionbench::OpenFile;

namespace {

struct Timings {
  std::vector<double> ms;
  void add(double v) { ms.push_back(v); }
  double mean() const {
    double sum = 0;
    for (double v : ms) sum += v;
    return ms.empty() ? 0 : sum / double(ms.size());
  }
  double percentile(double p) const {
    if (ms.empty()) return 0;
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, size_t(std::ceil(p * double(sorted.size()))) - 1)];
  }
  double max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
  void report(benchmark::State& state, const std::string& prefix = "") const {
    state.counters[prefix + "mean_ms"] = mean();
    state.counters[prefix + "p99_ms"] = percentile(0.99);
    state.counters[prefix + "max_ms"] = max();
  }
};

double elapsedMs(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

// The main thread's own processor time in ms: a frame's work without the time the shared machine
// gave to others.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The open file with its pages, a palette for its speakers, a combined waveform and the timeline
// bound to its view.
struct TimelineFile {
  explicit TimelineFile(int64_t maxLines = 2)
      : transcript(generateTranscript(20261216, TranscriptShape{})), open(transcript, 25) {
    open.state.currentFile()->captionSettings()->setMaxLinesPerPage(maxLines);
    const QStringList colors{QStringLiteral("red"), QStringLiteral("blue"), QStringLiteral("green"), QStringLiteral("orange")};
    open.state.setSpeakerColorPalette({{colors[0], QBColor{0.9, 0.2, 0.2, 1}},
                                       {colors[1], QBColor{0.2, 0.4, 0.9, 1}},
                                       {colors[2], QBColor{0.2, 0.8, 0.3, 1}},
                                       {colors[3], QBColor{0.9, 0.6, 0.1, 1}}});
    int next = 0;
    for (const QBSpeakerRangePtr& range : transcript.ranges)
      if (range->speaker() && range->speaker()->color().isEmpty()) range->speaker()->setColor(colors[next++ % colors.size()]);
    open.state.setBrandColor(QBColor{0.18, 0.5, 0.92, 1});
    open.state.setCaptionsManager(&open.manager);
    open.state.setTimelineManager(&timeline);
    open.manager.createAllCaptionPages();
    std::vector<float> values(size_t(transcript.durationMs / 20 + 1));
    for (size_t i = 0; i < values.size(); ++i) values[i] = 20.0f + 15.0f * float(std::sin(double(i) / 4.0));
    open.state.setWaveformCombinedData(QByteArray(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * 4)));
    open.state.setWaveformCombinedSampleCount(qint64(values.size()));
    open.state.setWaveformCombinedMax(35.0f);
    view.resize(1920, 160);
    view.setManager(&timeline);
    timeline.setAd(&open.state);
    timeline.bindTimeline(&view, &view, nullptr, nullptr);
    open.manager.setTimelineViews(&timeline);
    timeline.resetTimelineStateForCurrentFile();
    timeline.setAudioChannel(nullptr);
    // What the caption build left for the event loop is not the timeline's.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  int64_t durationMs() const { return transcript.durationMs; }
  void placeAt(int64_t ms) {
    timeline.invalidateTimelinePosition();
    timeline.updateTimelinePosition(MediaTime::make(ms, 1000));
  }
  // The waveform tiles of the span, drawn now (their background drawing is not what is measured).
  void drawWaveformTiles() {
    for (const auto& [index, layer] : timeline.timelineWaveformTileLayersVisible())
      if (layer->image().isNull()) layer->drawWaveform();
  }
  void paint(QImage& image, double scale) {
    QPainter painter(&image);
    view.paintScene(painter, QRectF(0, 0, 1920, 160), scale);
  }
  void markAll() {
    for (const auto& [index, tile] : timeline.timelineTilesVisible())
      for (QBTimelineItemView* item : tile->views()) item->update();
  }

  GeneratedTranscript transcript;
  OpenFile open;
  QBTimelineManager timeline;
  QBTimeline view;
};

QImage canvas(double scale) {
  QImage image(QSize(1920, 160) * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  return image;
}

// One caption view of three lines, with its word boxes on the timeline, drawn again at scale 2.
void BM_CaptionViewThreeLines(benchmark::State& state) {
  TimelineFile file(3);
  QBCaptionPagePtr page;
  for (const QBCaptionPagePtr& p : *file.open.state.captionPages())
    if (p->captionLines().size() == 3 && p->start() > 600000) {
      page = p;
      break;
    }
  if (!page) {
    state.SkipWithError("no three-line page");
    return;
  }
  file.placeAt(page->start());
  auto* view = qobject_cast<QBTimelineCaptionView*>(page->timelineCaptionView().data());
  view->image(2);  // the process's first text drawing sets up the font; not measured
  Timings t;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    view->update();
    benchmark::DoNotOptimize(view->image(2).constBits());
    t.add(elapsedMs(timer));
  }
  t.report(state);
  state.counters["width_pt"] = view->frame().width();
  state.counters["words"] = double(page->words().size());
}

// The visible span painted at four places, from cached pictures (arg 1 = 0) or with every view
// marked (arg 1 = 1), at a scale of arg 0.
void BM_RedrawVisibleSpan(benchmark::State& state) {
  const double scale = double(state.range(0));
  const bool marked = state.range(1) != 0;
  TimelineFile file;
  QImage image = canvas(scale);
  const int64_t places[] = {0, file.durationMs() / 3, 2 * file.durationMs() / 3, file.durationMs()};
  Timings t;
  for (auto _ : state) {
    for (const int64_t at : places) {
      state.PauseTiming();
      file.placeAt(at);
      file.drawWaveformTiles();
      file.paint(image, scale);  // the pictures of this place drawn once
      if (marked) file.markAll();
      state.ResumeTiming();
      QElapsedTimer timer;
      timer.start();
      file.paint(image, scale);
      t.add(elapsedMs(timer));
    }
  }
  t.report(state);
}

// One tick: the timeline moved to a time, the waveform pictures drawn in the background set back,
// the span painted. Each run starts from a timeline already on screen.
struct Run {
  Timings frames;
  Timings frameCpu;
  Timings retiles;
  int64_t maxLiveItems = 0;
};

void tick(TimelineFile& file, QImage& image, int64_t ms, Run& run) {
  QElapsedTimer timer;
  timer.start();
  const double cpuStart = threadCpuMs();
  const double major = file.timeline.lastMajorOrigin();
  file.timeline.updateTimelinePosition(MediaTime::make(ms, 1000));
  const bool retiled = file.timeline.lastMajorOrigin() != major;
  const double retileMs = elapsedMs(timer);
  QCoreApplication::processEvents();
  file.paint(image, 1);
  run.frames.add(elapsedMs(timer));
  run.frameCpu.add(threadCpuMs() - cpuStart);

  if (retiled) run.retiles.add(retileMs);
  run.maxLiveItems = std::max(run.maxLiveItems, file.timeline.liveItemCount());
}

void report(benchmark::State& state, const Run& run) {
  state.counters["frame_mean_ms"] = run.frames.mean();
  state.counters["frame_p99_ms"] = run.frames.percentile(0.99);
  state.counters["frame_max_ms"] = run.frames.max();
  state.counters["frame_max_at"] =
      double(std::max_element(run.frames.ms.begin(), run.frames.ms.end()) - run.frames.ms.begin());
  state.counters["frames_over_16ms"] =
      double(std::count_if(run.frames.ms.begin(), run.frames.ms.end(), [](double v) { return v > 16; }));
  state.counters["retiles"] = double(run.retiles.ms.size());
  state.counters["retile_max_ms"] = run.retiles.max();
  state.counters["live_items_max"] = double(run.maxLiveItems);
  state.counters["frame_cpu_p99_ms"] = run.frameCpu.percentile(0.99);
  state.counters["frame_cpu_max_ms"] = run.frameCpu.max();
}

// Ticks from a timeline on screen at `fromMs`: tick i goes to `timeAt(file, i)`.
void runTicks(benchmark::State& state, int64_t fromMs, int64_t ticks, int64_t (*timeAt)(const TimelineFile&, int64_t)) {
  TimelineFile file;
  QImage image = canvas(1);
  Run run;
  for (auto _ : state) {
    file.placeAt(fromMs);
    file.paint(image, 1);
    for (int64_t i = 0; i < ticks; ++i) tick(file, image, timeAt(file, i), run);
  }
  report(state, run);
}

// Ten minutes from 00:30:00 at 60 ticks a second.
void BM_PlayTenMinutes(benchmark::State& state) {
  runTicks(state, 1800000, 600 * 60 + 1, [](const TimelineFile&, int64_t i) { return 1800000 + i * 1000 / 60; });
}

// From 00:40:00 ten minutes back in ten seconds of scrubbing.
void BM_ScrubBackwardTenMinutes(benchmark::State& state) {
  runTicks(state, 2400000, 601, [](const TimelineFile&, int64_t i) { return 2400000 - i * 1000; });
}

// Twenty jumps between the start and the end, from the middle.
void BM_JumpsBetweenStartAndEnd(benchmark::State& state) {
  runTicks(state, 3600000, 20, [](const TimelineFile& file, int64_t i) { return i % 2 ? file.durationMs() : 0; });
}

// A full reload of the item tiles (as after any change of caption pages) with the span painted
// again, where the words are densest.
// The 6.4 s a 1920-point span shows at 25 fps, holding the most words: its first word and the count.
std::pair<size_t, size_t> densestSpan(const std::vector<QBWordPtr>& words) {
  size_t best = 0;
  size_t bestCount = 0;
  for (size_t i = 0, j = 0; i < words.size(); ++i) {
    while (j < words.size() && words[j]->start() < words[i]->start() + 6400) ++j;
    if (j - i > bestCount) {
      bestCount = j - i;
      best = i;
    }
  }
  return {best, bestCount};
}

void BM_FullReloadDensest(benchmark::State& state) {
  TimelineFile file;
  const std::vector<QBWordPtr>& words = *file.open.state.words();
  const auto [best, bestCount] = densestSpan(words);
  file.placeAt(words[best]->start() + 3200);
  QImage image = canvas(1);
  file.drawWaveformTiles();
  file.paint(image, 1);
  Timings reload;
  Timings withPaint;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    file.timeline.reloadTimelineItems();
    reload.add(elapsedMs(timer));
    file.paint(image, 1);
    withPaint.add(elapsedMs(timer));
    state.PauseTiming();
    QCoreApplication::sendPostedEvents();  // the old tiles are freed on the next turn
    state.ResumeTiming();
  }
  reload.report(state, "reload_");
  withPaint.report(state, "with_paint_");
  state.counters["words_in_span"] = double(bestCount);
  state.counters["live_items"] = double(file.timeline.liveItemCount());
}

// The hover over the densest span: the pointer swept across the 1920 points in steps of 3 on each
// of four heights (the word boxes, a line strip, the page connectors, the page strips), each move
// the cursor update with its hover marks and the dwell of the hint bands.
void BM_HoverDensest(benchmark::State& state) {
  TimelineFile file;
  const std::vector<QBWordPtr>& words = *file.open.state.words();
  const auto [best, bestCount] = densestSpan(words);
  file.placeAt(words[best]->start() + 3200);
  std::vector<QPointF> points;
  for (const double y : {37.0, 75.0, 90.0, 113.0})
    for (double x = 0; x < 1920; x += 3) points.emplace_back(x - file.view.origin(), y);
  Timings moves;
  size_t next = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    file.timeline.timelineMouseMovedToPoint(points[next]);
    moves.add(elapsedMs(timer));
    next = (next + 1) % points.size();
  }
  file.timeline.timelineMouseExited();
  moves.report(state);
  state.counters["words_in_span"] = double(bestCount);
}

// The add-words hint following the pointer across the densest span's add-words band once the band
// has dwelt: each point is checked against every word and non-speech page of the two-hour file.
void BM_HoverAddWordsBand(benchmark::State& state) {
  TimelineFile file;
  const std::vector<QBWordPtr>& words = *file.open.state.words();
  const auto [best, bestCount] = densestSpan(words);
  file.placeAt(words[best]->start() + 3200);
  std::vector<QPointF> points;
  for (double x = 0; x < 1920; x += 3) points.emplace_back(x - file.view.origin(), 37.0);
  Timings moves;
  size_t next = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    file.timeline.updateAddWordsHintForTimelinePoint(points[next]);
    moves.add(elapsedMs(timer));
    next = (next + 1) % points.size();
  }
  moves.report(state);
  state.counters["words"] = double(words.size());
}


// The 1080p file whose frames show their numbers, at 25 fps, as the thumbnails see it.
class ColourFramesHost : public TimelineFrameImagesHost {
 public:
  explicit ColourFramesHost(MediaAssetPtr asset) : asset_(std::move(asset)) {}
  MediaAssetPtr currentAsset() const override { return asset_; }
  MediaTime timeForFrame(int64_t frame) const override { return MediaTime::make(frame, 25); }
  QSize dualPreviewPixelSize() const override { return {960, 540}; }
  bool hasOpenFile() const override { return true; }
  bool isPlaying() const override { return false; }
  bool isCaptionsMode() const override { return true; }
  std::pair<int64_t, int64_t> visibleFrameRange() const override { return {0, 99}; }
  std::vector<std::pair<int64_t, int64_t>> captionPageFrames() const override { return {}; }
  std::vector<int64_t> shotChangeFrames() const override { return {}; }

 private:
  MediaAssetPtr asset_;
};

// Prefetches around the frame before a boundary and the frame at it, as the boundary popover does
// (13 frames), and waits for every thumbnail: the times to the first and to the last, in ms.
std::pair<double, double> prefetchAroundBoundary(TimelineFrameImages& images, int64_t boundary) {
  const size_t wanted = images.thumbnailCache().count() + 13;
  double first = -1;
  double last = -1;
  QElapsedTimer timer;
  QEventLoop loop;
  const QMetaObject::Connection stored = QObject::connect(&images, &TimelineFrameImages::thumbnailStored, [&] {
    if (first < 0) first = elapsedMs(timer);
    if (images.thumbnailCache().count() >= wanted) {
      last = elapsedMs(timer);
      loop.quit();
    }
  });
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  timer.start();
  images.prefetchThumbnailsForBoundaryFrame(boundary - 1);
  images.prefetchThumbnailsForBoundaryFrame(boundary);
  if (images.thumbnailFramesPending().size() != 13) return {-1, -1};
  loop.exec();
  QObject::disconnect(stored);
  return {first, last};
}

// Arg 0: a generator made by the prefetch itself (the file opened for it); 1: a generator that has
// read the start of the file already. The boundary sits at frame 70, 20 frames after a key frame.
void BM_PrefetchThirteenThumbnails1080p(benchmark::State& state) {
  const QString path = mediafixtures::colourFrames1080();
  if (path.isEmpty()) {
    state.SkipWithError("could not make the 1080p file with ffmpeg");
    return;
  }
  Timings first;
  Timings last;
  for (auto _ : state) {
    ColourFramesHost host(MediaAsset::assetWithPath(path));
    TimelineFrameImages images(&host);
    if (state.range(0) == 1) prefetchAroundBoundary(images, 20);
    const auto [toFirst, toLast] = prefetchAroundBoundary(images, 70);
    if (toLast < 0) {
      state.SkipWithError("the prefetch did not deliver 13 thumbnails");
      return;
    }
    first.add(toFirst);
    last.add(toLast);
    state.PauseTiming();
    QCoreApplication::sendPostedEvents();
    state.ResumeTiming();
  }
  first.report(state, "first_");
  last.report(state, "last_");
}

// The pages of the densest span whose seams can be dragged in words: each page with the one after
// it, both with views on the timeline and words on the boundary lines.
std::vector<std::pair<QBCaptionPagePtr, QBCaptionPagePtr>> seamsInView(TimelineFile& file) {
  const std::vector<QBWordPtr>& words = *file.open.state.words();
  const auto [best, bestCount] = densestSpan(words);
  file.placeAt(words[best]->start() + 3200);
  std::vector<std::pair<QBCaptionPagePtr, QBCaptionPagePtr>> seams;
  const std::vector<QBCaptionPagePtr>& pages = *file.open.state.captionPages();
  for (size_t i = 0; i + 1 < pages.size(); ++i) {
    if (!pages[i]->timelineCaptionView() || !pages[i + 1]->timelineCaptionView()) continue;
    if (file.timeline.sharedBoundarySnapStatesForLeftPage(pages[i], pages[i + 1]).size() < 2) continue;
    seams.emplace_back(pages[i], pages[i + 1]);
  }
  return seams;
}

// Warming the previews of a word seam, as resting on it does: on the main thread, every split
// within three words each way applied and the delta-0 split put back (the frames it asks for go to
// a generator thread, none here without a player).
void BM_WarmSeamTwoHourFile(benchmark::State& state) {
  TimelineFile file;
  const auto seams = seamsInView(file);
  if (seams.empty()) {
    state.SkipWithError("no word seams in view");
    return;
  }
  Timings warm;
  Timings cpu;
  size_t next = 0;
  for (auto _ : state) {
    const auto& [left, right] = seams[next];
    QElapsedTimer timer;
    const double cpuStart = threadCpuMs();
    timer.start();
    file.timeline.warmDualPreviewForSeamLeftPage(left, right);
    warm.add(elapsedMs(timer));
    cpu.add(threadCpuMs() - cpuStart);
    next = (next + 1) % seams.size();
  }
  warm.report(state);
  cpu.report(state, "cpu_");
  state.counters["seams"] = double(seams.size());
}

// One step of a boundary drag: the snapped frame of a page edge (Arg 0) or of a join (Arg 1) for a
// pointer swept across the page, from the context taken at the press (its making reported apart).
void BM_SnapEdgeOrJoinTwoHourFile(benchmark::State& state) {
  TimelineFile file;
  const auto seams = seamsInView(file);
  if (seams.empty()) {
    state.SkipWithError("no pages in view");
    return;
  }
  QElapsedTimer pressTimer;
  pressTimer.start();
  const boundarysnap::SnapContext context = file.timeline.boundarySnapContext();
  const double pressMs = elapsedMs(pressTimer);
  const double pointsPerFrame = double(file.open.state.pointsPerFrame());
  Timings steps;
  int64_t sink = 0;
  size_t next = 0;
  int64_t offset = -40;
  for (auto _ : state) {
    const auto& [left, right] = seams[next];
    const double x = double(right->startFrame() + offset) * pointsPerFrame;
    QElapsedTimer timer;
    timer.start();
    if (state.range(0) == 0) {
      sink += file.timeline.snappedPageStripFrameForTimelineX(x, right, QBTimelineCaptionView::RegionStartEdge, context);
    } else {
      sink += file.timeline.snappedJoinFrameForTimelineX(x, left, right, true, context);
    }
    steps.add(elapsedMs(timer));
    if (++offset > 40) {
      offset = -40;
      next = (next + 1) % seams.size();
    }
  }
  benchmark::DoNotOptimize(sink);
  steps.report(state);
  state.counters["press_context_ms"] = pressMs;
  state.counters["source_words"] = double(context.wordEndFrames.size());
  state.counters["cuts"] = double(context.cuts.size());
}

// The timeline point of a caption view's local x at a height of its own (y up from its bottom).
QPointF timelinePointIn(const QBTimelineCaptionView* view, double localX, double localY) {
  const double tileX = view->tile() ? view->tile()->frame().x() : 0;
  return {tileX + view->frame().x() + localX, view->frame().y() + localY};
}

// A drag of each kind in the densest span, pressed where the mode lives; with the points its steps
// alternate between.
struct DragSetup {
  std::unique_ptr<QBCaptionBoundaryDrag> drag;
  QPointF a;
  QPointF b;
};

DragSetup pressForMode(TimelineFile& file, QBCaptionBoundaryDrag::Mode mode) {
  using Mode = QBCaptionBoundaryDrag::Mode;
  const auto seams = seamsInView(file);
  const double ppf = double(file.open.state.pointsPerFrame());
  const qint64 gap = file.timeline.minGapFramesForCaptionEdges();
  for (const auto& [left, right] : seams) {
    auto* view = qobject_cast<QBTimelineCaptionView*>(left->timelineCaptionView().data());
    if (!view) continue;
    QPointF press;
    double from = 0;
    double to = 0;
    switch (mode) {
      case Mode::LineSplit: {
        const QList<QRectF> strips = view->lineStripRects();
        if (strips.size() < 2 || left->words().size() < 4) continue;
        press = timelinePointIn(view, strips[0].right(), 26);
        from = timelinePointIn(view, strips[0].left() + 1, 26).x();
        to = timelinePointIn(view, strips[1].right() - 1, 26).x();
        break;
      }
      case Mode::WordSeam:
        press = timelinePointIn(view, view->lineStripEndX() - 5, 26);
        from = press.x() - 6 * ppf;
        to = press.x() + 12 * ppf;
        break;
      case Mode::Join:
        if (right->startFrame() - left->endFrame() > gap) continue;
        press = timelinePointIn(view, view->pageStripEndX() - 4, 64);
        from = press.x() - 3 * ppf;
        to = press.x() + 3 * ppf;
        break;
      case Mode::SingleEdge:
        // Towards a page far enough for the end to move two and four frames later.
        if (right->startFrame() - left->endFrame() < gap + 5) continue;
        press = timelinePointIn(view, view->pageStripEndX() - 12, 64);
        from = press.x() + 14 + 2 * ppf;
        to = press.x() + 14 + 4 * ppf;
        break;
    }
    std::unique_ptr<QBCaptionBoundaryDrag> drag = QBCaptionBoundaryDrag::begin(file.timeline, view, press);
    if (drag && drag->mode() == mode) return {std::move(drag), QPointF(from, press.y()), QPointF(to, press.y())};
    if (drag) drag->release(press);
  }
  return {};
}

// The caption editing a drag commits through, without a store.
struct Editing {
  explicit Editing(TimelineFile& file) : editing(file.open.state, file.open.manager) {
    undo.setGroupsByEvent(false);
    file.open.state.setUndoManager(&undo);
    editing.setUndoManager(&undo);
    file.open.manager.setCaptionEditing(&editing);
  }
  UndoManager undo;
  CaptionEditingController editing;
};

// One move step of a boundary drag of the mode (Arg: 0 line split, 1 word seam, 2 join, 3 single
// edge), each step moving the boundary (the pointer alternates between two places): snapping, the
// write into the pages, reading speeds and issue categories, the views laid out again, the forced
// caption display and the popover's frames and offset. Nothing is painted.
void BM_BoundaryDragStep(benchmark::State& state) {
  TimelineFile file;
  Editing editing(file);
  DragSetup setup = pressForMode(file, QBCaptionBoundaryDrag::Mode(state.range(0)));
  if (!setup.drag) {
    state.SkipWithError("no boundary of this kind in view");
    return;
  }
  Timings steps;
  Timings cpu;
  bool atA = false;
  for (auto _ : state) {
    atA = !atA;
    QElapsedTimer timer;
    const double cpuStart = threadCpuMs();
    timer.start();
    setup.drag->move(atA ? setup.a : setup.b);
    steps.add(elapsedMs(timer));
    cpu.add(threadCpuMs() - cpuStart);
  }
  setup.drag->release(atA ? setup.a : setup.b);
  steps.report(state);
  cpu.report(state, "cpu_");
}

// A single edge drag moved three frames: its release (the commit: hand-set bit, save, statistics,
// undo registration and the common ending) and then one undo of it (the pages' restore).
void BM_BoundaryDragCommitAndUndo(benchmark::State& state) {
  TimelineFile file;
  Editing editing(file);
  Timings commit;
  Timings undo;
  for (auto _ : state) {
    state.PauseTiming();
    DragSetup setup = pressForMode(file, QBCaptionBoundaryDrag::Mode::SingleEdge);
    if (!setup.drag) {
      state.SkipWithError("no page edge in view");
      return;
    }
    setup.drag->move(setup.b);
    state.ResumeTiming();
    QElapsedTimer timer;
    timer.start();
    setup.drag->release(setup.b);
    commit.add(elapsedMs(timer));
    timer.restart();
    editing.undo.undo();
    undo.add(elapsedMs(timer));
  }
  if (!editing.undo.canRedo()) state.SkipWithError("the drag committed nothing");
  commit.report(state, "commit_");
  undo.report(state, "undo_");
}
}  // namespace

BENCHMARK(BM_CaptionViewThreeLines)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_RedrawVisibleSpan)->Args({1, 0})->Args({2, 0})->Args({1, 1})->Args({2, 1})->Unit(benchmark::kMillisecond)->Iterations(25);
BENCHMARK(BM_PlayTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ScrubBackwardTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_JumpsBetweenStartAndEnd)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FullReloadDensest)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_HoverDensest)->Unit(benchmark::kMillisecond)->Iterations(2560);
BENCHMARK(BM_HoverAddWordsBand)->Unit(benchmark::kMillisecond)->Iterations(640);
BENCHMARK(BM_PrefetchThirteenThumbnails1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_WarmSeamTwoHourFile)->Unit(benchmark::kMillisecond)->Iterations(500);
BENCHMARK(BM_SnapEdgeOrJoinTwoHourFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20000);
BENCHMARK(BM_BoundaryDragStep)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(2000);
BENCHMARK(BM_BoundaryDragCommitAndUndo)->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QApplication>(argc, argv); }
