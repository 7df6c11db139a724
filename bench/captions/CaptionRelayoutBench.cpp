// The relayout after word edits on the two-hour file (18,000 words, about 300 ranges, about 1,500
// shot changes) with its pages saved to the SQLite store in a temporary folder: one word retyped
// in the middle, one word typed as two, and every word of a page deleted, each timed from the
// call of relayoutCaptionPagesForEditedWords to its return (the incremental preparation, the
// relayout, the store's update sent and the refreshes). The store's acknowledgements and the
// edit's reversal are waited for outside the timing; the whole-file statistics refresh that the
// relayout ends with is also timed alone, outside, for the share it takes. And the source-word
// preparation for one retyped word, incremental and full.

#include "BenchMain.h"
#include "BenchSpin.h"
#include "CaptionBenchFile.h"
#include "CaptionBenchStore.h"
#include "CaptionTranscriptGenerator.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionEditingHost.h"
#include "cloud/DatabaseReference.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBWord.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/SqliteStore.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using captionbench::OpenFile;
using captionbench::StoredFile;

namespace {

// The generated file at a frame rate, its pages built and saved whole to a fresh SQLite store,
// with caption editing saving through the page store.
struct SavedFile {
  explicit SavedFile(int64_t fps)
      : transcript(generateTranscript(20261217, TranscriptShape{})),
        open(transcript, fps),
        stored(open, QStringLiteral("caption_relayout")),
        editing(open.state, open.manager) {
    editing.setHost(&window);
    open.manager.setCaptionEditing(&editing);
    open.manager.createAllCaptionPages();
    open.manager.recalculateCaptionStats();
    editing.saveAllCaptionPages();
    settle();
  }
  void settle() { stored.settle(); }
  const std::vector<QBCaptionPagePtr>& pages() const { return *open.state.captionPages(); }
  const std::vector<QBWordPtr>& words() const { return *open.state.words(); }
  qsizetype indexOf(const QBWordPtr& word) const {
    return std::find(words().begin(), words().end(), word) - words().begin();
  }
  // Times one relayout; false when it changed no page.
  bool relayout(const std::vector<QBWordPtr>& edited, double& totalNs) {
    QElapsedTimer timer;
    timer.start();
    const bool changed = open.manager.relayoutCaptionPagesForEditedWords(edited);
    totalNs += double(timer.nsecsElapsed());
    return changed;
  }

  GeneratedTranscript transcript;
  OpenFile open;
  StoredFile stored;
  NoCaptionEditingWindow window;
  CaptionEditingController editing;
};

void report(benchmark::State& state, const SavedFile& file, double totalNs, int incremental) {
  const double n = double(state.iterations());
  state.counters["relayout_ms"] = totalNs / n / 1e6;
  state.counters["pages"] = double(file.pages().size());
  state.counters["incremental"] = double(incremental) / n;
}

// A word in the middle retyped, its text alternating between a longer one and its own.
void BM_RetypedWordInTheMiddle(benchmark::State& state) {
  SavedFile file(state.range(0));
  const QBWordPtr word = file.words()[file.words().size() / 2];
  const QString own = word->name();
  double totalNs = 0;
  double statsNs = 0;
  int incremental = 0;
  bool longer = true;
  for (auto _ : state) {
    word->setName(longer ? QStringLiteral("extraordinarily") : own);
    longer = !longer;
    word->setPlacedByCurrentEdit(true);
    if (!file.relayout({word}, totalNs)) state.SkipWithError("no page changed");
    word->setPlacedByCurrentEdit(false);
    incremental += file.open.manager.lastSourcePreparationWasIncremental() ? 1 : 0;
    state.PauseTiming();
    QElapsedTimer stats;
    stats.start();
    file.open.manager.recalculateCaptionStats();
    statsNs += double(stats.nsecsElapsed());
    file.settle();
    state.ResumeTiming();
  }
  report(state, file, totalNs, incremental);
  state.counters["whole_stats_refresh_ms"] = statsNs / double(state.iterations()) / 1e6;
}

// A word in the middle typed as two: the second half becomes a new word on the same page. Outside
// the timing the new word is deleted again and the pages follow.
void BM_WordTypedAsTwo(benchmark::State& state) {
  SavedFile file(state.range(0));
  const QBWordPtr word = file.words()[file.words().size() / 2];
  const QString own = word->name();
  const int64_t end = word->end();
  double totalNs = 0;
  double ignored = 0;
  int incremental = 0;
  int serial = 0;
  for (auto _ : state) {
    const QBCaptionPagePtr page = word->captionPage();
    auto second = std::make_shared<QBWord>();
    second->setUuid(QStringLiteral("typed-%1").arg(serial++));
    second->setName(QStringLiteral("again"));
    second->setStart((word->start() + end) / 2);
    second->setEnd(end);
    word->setEnd(second->start());
    word->setName(QStringLiteral("over"));
    file.open.state.insertWord(file.indexOf(word) + 1, second);
    for (const QBWordPtr& w : {word, second}) {
      w->setPlacedByCurrentEdit(true);
      w->setEditHomedCaptionPage(page);
    }
    if (!file.relayout({word, second}, totalNs)) state.SkipWithError("no page changed");
    incremental += file.open.manager.lastSourcePreparationWasIncremental() ? 1 : 0;
    state.PauseTiming();
    for (const QBWordPtr& w : {word, second}) {
      w->setPlacedByCurrentEdit(false);
      w->setEditHomedCaptionPage(nullptr);
    }
    std::vector<QBWordPtr> words = file.words();
    std::erase(words, second);
    second->setDeleted(true);
    file.open.state.setWords(std::move(words));
    word->setEnd(end);
    word->setName(own);
    file.relayout({word, second}, ignored);
    file.settle();
    state.ResumeTiming();
  }
  report(state, file, totalNs, incremental);
}

// Every word of a page in the middle deleted; outside the timing they come back (a new page for
// them) and the store settles.
void BM_PageWordsDeleted(benchmark::State& state) {
  SavedFile file(state.range(0));
  double totalNs = 0;
  double ignored = 0;
  int incremental = 0;
  const QBWordPtr anchor = file.words()[file.words().size() / 2];
  for (auto _ : state) {
    const QBCaptionPagePtr page = anchor->captionPage();
    if (!page) {
      state.SkipWithError("the word has no page");
      break;
    }
    const QList<QBWordPtr> gone = page->words();
    const qsizetype at = file.indexOf(gone.first());
    std::vector<QBWordPtr> words = file.words();
    words.erase(words.begin() + at, words.begin() + at + gone.size());
    for (const QBWordPtr& word : gone) word->setDeleted(true);
    file.open.state.setWords(std::move(words));
    const std::vector<QBWordPtr> edited(gone.begin(), gone.end());
    if (!file.relayout(edited, totalNs)) state.SkipWithError("no page changed");
    incremental += file.open.manager.lastSourcePreparationWasIncremental() ? 1 : 0;
    state.PauseTiming();
    words = file.words();
    words.insert(words.begin() + at, gone.begin(), gone.end());
    for (const QBWordPtr& word : gone) word->setDeleted(false);
    file.open.state.setWords(std::move(words));
    file.relayout(edited, ignored);
    file.settle();
    state.ResumeTiming();
  }
  report(state, file, totalNs, incremental);
}

// The source-word preparation alone for one retyped word in the middle, the incremental one and
// the full one it replaces.
void BM_PreparationForOneRetypedWord(benchmark::State& state) {
  SavedFile file(25);
  const QBWordPtr word = file.words()[file.words().size() / 2];
  const QString own = word->name();
  const bool incremental = state.range(0) == 1;
  bool longer = true;
  for (auto _ : state) {
    word->setName(longer ? QStringLiteral("extraordinarily") : own);
    longer = !longer;
    if (incremental) {
      file.open.manager.prepareCaptionSourceWordsForEditedWords(std::span<const QBWordPtr>(&word, 1));
    } else {
      file.open.manager.prepareCaptionSourceWordsForLayout();
    }
  }
  state.counters["incremental"] = file.open.manager.lastSourcePreparationWasIncremental() ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_RetypedWordInTheMiddle)->Arg(25)->Arg(5994)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_WordTypedAsTwo)->Arg(25)->Arg(5994)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_PageWordsDeleted)->Arg(25)->Arg(5994)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_PreparationForOneRetypedWord)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QGuiApplication>(argc, argv); }
