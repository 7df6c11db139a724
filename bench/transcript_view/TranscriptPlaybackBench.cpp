// Forward playback over the seeded two-hour transcript: the current-word highlight called once per
// video frame, as the playback tick calls it, against a table that keeps every cell.
#include "CaptionTranscriptGenerator.h"
#include "state/AppState.h"
#include "state/TextMetrics.h"
#include "model/QBFile.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "transcript/TranscriptController.h"
#include "transcript/TranscriptNeighbours.h"
#include "transcript/TranscriptTableHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>

namespace {

// The table's answers without widgets: row offsets are prefix sums, overlays are recorded.
class BenchTable : public TranscriptTableHost {
 public:
  // Reads each row height once, so the controller's state must hold its ranges and words before
  // the table is built. Since tops_ starts with 0 and gains one running sum per row, it has one
  // entry more than there are rows: heights 30 and 50 give 0, 30, 80.
  explicit BenchTable(TranscriptController& c) : c_(c) {
    tops_.push_back(0);
    for (qint64 row = 0; row < c.numberOfRows(); ++row) tops_.push_back(tops_.back() + c.heightOfRow(row));
  }
  qint64 numberOfRows() const override { return static_cast<qint64>(tops_.size()) - 1; }
  std::vector<qint64> rowsWithViews() const override { return {}; }
  void refreshSpeakerRow(qint64) override {}
  void redrawSpeakerRow(qint64) override {}
  void noteHeightsOfRowsChanged(const std::vector<qint64>&) override {}
  void reloadWordsRows(const std::vector<qint64>&) override {}
  void reloadData() override {}
  // Row r spans tops_[r] to tops_[r + 1], so row must lie between 0 and numberOfRows() - 1;
  // nothing is clamped here.
  QRectF rectOfRow(qint64 row) override { return QRectF(0, tops_[row], 510, tops_[row + 1] - tops_[row]); }
  void makeViewAtRow(qint64) override {}
  double visibleHeight() const override { return 800; }
  // The pointer is only a row number in disguise and must not be dereferenced. Adding 1 keeps row
  // 0 from looking like a null view; rowOfTextView takes it off again, so null maps to -1.
  QBTextView* textViewAtRow(qint64 row, bool) override { return reinterpret_cast<QBTextView*>(row + 1); }
  qint64 rowOfTextView(const QBTextView* view) const override { return reinterpret_cast<qint64>(view) - 1; }
  void removeHighlight(QBTextView*) override {}
  void setHighlightedRange(QBTextView*, QBTextRun run, const QColor&) override { drawn = run; }
  void setGroupIndicatorRanges(QBTextView*, const std::vector<QBTextRun>&, const QColor&) override {}
  void setBeforeFirstWordIndicatorShown(qint64, bool) override {}
  double textTopInRow(qint64) const override { return 0; }
  QRectF visibleRect() const override { return QRectF(0, offset, 510, 800); }
  // Returns the first row and a count, not a last row: rows 3 to 5 come back as {3, 3}. The max
  // keeps the count at 1 or more.
  std::pair<qint64, qint64> rowsInRect(const QRectF& rect) override {
    const qint64 first = rowAtY(rect.top());
    const qint64 last = std::max(first, rowAtY(rect.bottom()));
    return {first, last - first + 1};
  }
  // Finds the first offset greater than y and steps back one. With offsets 0, 30, 80, y = 30 gives
  // row 1, the row that starts there; y = 200 is clamped to row 1 and a negative y to row 0. The
  // clamp needs at least one row.
  qint64 rowAtY(double y) override {
    const auto at = std::upper_bound(tops_.begin(), tops_.end(), y);
    return std::clamp<qint64>(at - tops_.begin() - 1, 0, numberOfRows() - 1);
  }
  // The stored offset feeds visibleRect, so the next frame sees the table where this scroll left
  // it.
  void scrollToPoint(const QPointF& p) override { offset = p.y(); }
  double centringHeight() const override { return 700; }
  double speakerRangeControlsY() const override { return controls; }
  void setSpeakerRangeControlsY(double y) override { controls = y; }

  QBTextRun drawn;
  double offset = 0;
  double controls = 0;

 private:
  TranscriptController& c_;
  std::vector<double> tops_;
};

// Reports normal speed, so the controller takes the player as running.
class Playing : public TranscriptNeighbours {
 public:
  double playerRate() const override { return 1; }
};

// Arg: 0 the 300-range transcript, 1 the same words in one range. 10,000 frames at 25 frames a
// second from the tenth minute; the counters split the calls that ended at the cached span from
// those that moved the current word (and drew it).
void BM_ForwardPlayback(benchmark::State& s) {
  TranscriptShape shape;
  shape.singleRange = s.range(0) == 1;
  GeneratedTranscript generated = generateTranscript(7, shape);
  AppState state;
  state.setTextSizeDisplay(14);
  TextMetrics::applyDisplay(state);
  auto file = std::make_shared<QBFile>();
  file->setCaptionType(QStringLiteral("closed"));
  file->setHasLoadedTranscript(true);
  file->setHasTranscript(true);
  file->setHasLoadedTimecode(true);
  file->setHasLocatedToLastMediaTime(true);
  state.setCurrentFile(file);
  state.setCurrentMode(QBViewingModeTranscript);
  state.setSpeakerRanges(std::move(generated.ranges));
  state.setWords(std::move(generated.words));
  for (const auto& w : *state.words()) w->setStatus(QBWordStatusHeard);
  TranscriptController controller(state);
  BenchTable table(controller);
  Playing playing;
  controller.setTableHost(&table);
  controller.setNeighbours(&playing);

  using Clock = std::chrono::steady_clock;
  // The totals run over all iterations. A firstChangeNs of -1 means that no change has been timed
  // yet.
  double fastNs = 0, changeNs = 0, worstChangeNs = 0, firstChangeNs = -1;
  qint64 fastCalls = 0, changeCalls = 0;
  for (auto _ : s) {
    const qint64 startMs = 600000;
    // Takes the highlight back to the tenth minute, so each iteration plays the same stretch; this
    // call stays out of the per-call figures.
    controller.highlightWordAtTime(MediaTime::make(startMs, 1000), true, false, true);
    for (int frame = 1; frame <= 10000; ++frame) {
      const QBWordPtr before = state.currentWord();
      // Leaving a word for the gap behind it keeps currentWord but flips this flag, so both are
      // sampled to detect a change.
      const bool afterBefore = state.isAfterCurrentWord();
      const auto t0 = Clock::now();
      // The start is 600000 * 25 / 1000 = 15000 frames, so frame 1 asks for 15001/25 = 600.04 s
      // and frame 10000 for 1000 s.
      controller.highlightWordAtTime(MediaTime::make(startMs * 25 / 1000 + frame, 25), false, false, true);
      const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
      if (state.currentWord() != before || state.isAfterCurrentWord() != afterBefore) {
        // The first change is included in this sum and in changeCalls; it is left out only of the
        // worst figure.
        changeNs += ns;
        // The first change of the run is kept apart from the worst of the others.
        if (firstChangeNs < 0)
          firstChangeNs = ns;
        else
          worstChangeNs = std::max(worstChangeNs, ns);
        ++changeCalls;
      } else {
        fastNs += ns;
        ++fastCalls;
      }
    }
  }
  s.counters["fast_path_ns"] = fastCalls ? fastNs / fastCalls : 0;
  s.counters["word_change_us"] = changeCalls ? changeNs / changeCalls / 1000 : 0;
  s.counters["word_change_worst_us"] = worstChangeNs / 1000;
  s.counters["first_change_us"] = firstChangeNs / 1000;
  // changeCalls adds up over the iterations, so dividing by them gives the changes of one pass.
  s.counters["changes"] = static_cast<double>(changeCalls) / static_cast<double>(s.iterations());
}

}  // namespace

// Three fixed passes per argument make 30,000 timed highlight calls.
BENCHMARK(BM_ForwardPlayback)->ArgName("single")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
