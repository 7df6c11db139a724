#include "../BenchMain.h"
#include "BenchTranscript.h"
#include "state/AppState.h"
#include "state/TextMetrics.h"
#include "model/QBFile.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "transcript/QBRowText.h"
#include "transcript/TranscriptController.h"

#include <benchmark/benchmark.h>

#include <QApplication>

namespace {

struct Transcript {
  AppState state;
  TranscriptController controller{state};
  explicit Transcript(bool singleRange) { loadBenchTranscript(state, singleRange); }
  // Every row measured from an empty height cache, as after a text size change.
  void measureAll() {
    state.setRowHeights({});
    for (const auto& range : *state.speakerRanges()) range->setText({});
    for (qint64 row = 0; row < controller.numberOfRows(); ++row) controller.heightOfRow(row);
  }
};

// Arg: 0 the 300-range transcript, 1 the same words in one range.
void BM_BuildAndMeasureAllRows(benchmark::State& s) {
  Transcript t(s.range(0) == 1);
  for (auto _ : s) t.measureAll();
  s.counters["rows"] = static_cast<double>(t.controller.numberOfRows());
}

// One word renamed in a range, then that row rebuilt and measured again (the other paragraphs
// keep their layout). Arg as above; for 0 the range is one of about 60 words.
void BM_OneWordChangeRelayout(benchmark::State& s) {
  Transcript t(s.range(0) == 1);
  t.measureAll();
  const qint64 index = s.range(0) == 1 ? 0 : 10;
  const auto range = t.state.speakerRanges()->at(index);
  const QBWordPtr word = range->text()->words().at(range->text()->words().size() / 2);
  const QString name = word->name();
  bool flip = false;
  for (auto _ : s) {
    word->setName(flip ? name : name + QStringLiteral("s"));
    flip = !flip;
    t.state.removeRowHeight(range->uuid());
    benchmark::DoNotOptimize(t.controller.heightOfRow(2 * index + 1));
  }
  s.counters["words"] = static_cast<double>(range->text()->words().size());
}

}  // namespace

BENCHMARK(BM_BuildAndMeasureAllRows)->ArgName("single")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneWordChangeRelayout)->ArgName("single")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QApplication>(argc, argv); }
