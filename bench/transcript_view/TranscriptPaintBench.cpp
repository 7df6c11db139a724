// The transcript table on screen (offscreen, 1440 x 900) over the seeded two-hour transcript of the
// caption benchmarks and its single-range shape: scrolling with painting, a word change with its
// repaint, a one-word edit to its repainted row. The main is TranscriptViewBench.cpp's.
#include "../BenchSpin.h"
#include "BenchTranscript.h"

#include "state/AppState.h"
#include "state/LaunchTables.h"
#include "state/TextMetrics.h"
#include "model/MediaTime.h"
#include "model/QBFile.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "transcript/QBRowText.h"
#include "transcript/QBTableViewTranscript.h"
#include "transcript/QBTextView.h"
#include "transcript/TranscriptController.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>

#include <algorithm>

namespace {

struct Shown {
  AppState state;
  TranscriptController controller{state};
  QBTableViewTranscript table;
  explicit Shown(bool singleRange) {
    loadBenchTranscript(state, singleRange);
    LaunchTables::applyTextColors(state);
    table.resize(1440, 900);
    table.setController(&controller, &state);
    controller.setTableHost(&table);
    table.show();
    // Painting starts once the window is mapped.
    if (!benchsupport::spinUntil([&] { return table.testAttribute(Qt::WA_Mapped); })) qFatal("the table never showed");
    paint();
  }
  // Paints what changed (the dirty region only) now, as the next frame would.
  void paint() { QCoreApplication::sendPostedEvents(&table, QEvent::UpdateRequest); }
};

// Counts the paint events of a widget, to report that the measured steps did paint.
struct PaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// Top to bottom, three lines a step, each step painted. Arg: 0 the 300-range transcript, 1 one range.
void BM_ScrollTopToBottomPainted(benchmark::State& s) {
  Shown shown(s.range(0) == 1);
  QScrollBar* bar = shown.table.verticalScrollBar();
  const int step = int(3 * shown.state.lineHeightDisplay());
  double worst = 0, total = 0;
  int steps = 0;
  for (auto _ : s) {
    bar->setValue(0);
    shown.paint();
    QElapsedTimer pass;
    pass.start();
    for (int y = step; y <= bar->maximum(); y += step) {
      QElapsedTimer t;
      t.start();
      bar->setValue(y);
      shown.paint();
      const double each = ms(t);
      worst = std::max(worst, each);
      total += each;
      ++steps;
    }
    s.SetIterationTime(ms(pass) / 1000);
  }
  s.counters["steps"] = steps / double(s.iterations());
  s.counters["mean_ms"] = total / steps;
  s.counters["worst_ms"] = worst;
}

// The current word moves to the next word of the first row (the controller's highlight at the
// word's start, without scrolling): the old word drawn plain, the new one in the brand colour,
// and the row repainted.
void BM_WordChangeRepainted(benchmark::State& s) {
  Shown shown(s.range(0) == 1);
  const QBFilePtr& file = shown.state.currentFile();
  file->setHasLoadedTranscript(true);
  file->setHasTranscript(true);
  file->setHasLoadedTimecode(true);
  file->setHasLocatedToLastMediaTime(true);
  QBTextView* view = shown.table.textViewAtRow(1, true);
  PaintCounter counter;
  view->installEventFilter(&counter);
  const auto& words = shown.state.speakerRanges()->front()->text()->words();
  const size_t count = std::min<size_t>(words.size(), 40);
  size_t i = 0;
  for (auto _ : s) {
    const QBWordPtr& w = words[i++ % count];
    QElapsedTimer t;
    t.start();
    shown.controller.highlightWordAtTime(MediaTime::make(w->start(), 1000), false, false, false);
    shown.paint();
    s.SetIterationTime(ms(t) / 1000);
  }
  if (shown.state.currentWord() != words[(i - 1) % count]) qFatal("the highlight did not follow the words");
  s.counters["row_paints"] = double(counter.paints) / double(s.iterations());
}

// One word renamed in the first row's range: its text rebuilt (only the changed paragraph laid
// out again), the row reloaded and painted. Arg: 0 a range of about 60 words, 1 the single range.
void BM_OneWordChangeRepaintedRow(benchmark::State& s) {
  Shown shown(s.range(0) == 1);
  const QBSpeakerRangePtr range = shown.state.speakerRanges()->front();
  const QBWordPtr word = range->text()->words().at(range->text()->words().size() / 2);
  const QString name = word->name();
  bool flip = false;
  for (auto _ : s) {
    word->setName(flip ? name : name + QStringLiteral("s"));
    flip = !flip;
    QElapsedTimer t;
    t.start();
    shown.state.removeRowHeight(range->uuid());
    shown.table.noteHeightsOfRowsChanged({1});
    shown.table.reloadWordsRows({1});
    shown.paint();
    s.SetIterationTime(ms(t) / 1000);
  }
  s.counters["words"] = double(range->text()->words().size());
}

}  // namespace

BENCHMARK(BM_ScrollTopToBottomPainted)->ArgName("single")->Arg(0)->Arg(1)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordChangeRepainted)->ArgName("single")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneWordChangeRepaintedRow)->ArgName("single")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
