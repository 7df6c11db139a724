// Words overrides and custom pages on the two-hour file (about 2,000 pages at 25 fps) with its pages
// on the SQLite store: an override created over a page in the middle of the file and removed again
// (the freed words laid out anew), and a custom page's text edited; each timed from the editor's
// Done (the operation's call) to its return, which includes the store's update being sent and the
// caption at the player's time drawn again. The store's acknowledgements are waited for outside
// the timing.

#include "../BenchMain.h"
#include "BenchSpin.h"
#include "CaptionBenchFile.h"
#include "CaptionBenchStore.h"
#include "CaptionEditingBenchWindow.h"
#include "CaptionTranscriptGenerator.h"
#include "captions/CaptionDisplayView.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionEditingHost.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBWord.h"
#include "platform/system/UndoManager.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

struct OverriddenFile : CaptionEditingBenchFile {
  OverriddenFile() : CaptionEditingBenchFile(QStringLiteral("words_overrides")) {
    open.state.setCaptionWordsOverrides(std::vector<QBCaptionWordsOverridePtr>{});
  }
  // Outside the timing: the store's acknowledgements, and no undo history kept.
  void settleUntimed(benchmark::State& state) {
    state.PauseTiming();
    stored.settle();
    undo.removeAllActions();
    state.ResumeTiming();
  }
  // A page in the middle of the file with words, the player paused on it.
  QBCaptionPagePtr middlePage() {
    for (size_t i = pages().size() / 2; i < pages().size(); ++i) {
      const QBCaptionPagePtr& page = pages()[i];
      if (page->words().size() >= 2) {
        player.time = MediaTime::make(page->words().first()->start() + 1, 1000);
        return page;
      }
    }
    return nullptr;
  }

};

void BM_WordsOverrideCreatedAndRemoved(benchmark::State& state) {
  OverriddenFile file;
  double createNs = 0;
  double removeNs = 0;
  for (auto _ : state) {
    const QBCaptionPagePtr page = file.middlePage();
    if (!page) {
      state.SkipWithError("no page in the middle");
      break;
    }
    const QList<QBWordPtr> held = page->words();
    const WordList words(held.begin(), held.end());
    QElapsedTimer timer;
    timer.start();
    file.editing.createWordsOverrideForWords(words, {QBStyledText(QStringLiteral("A caption typed by hand"))}, "");
    const qint64 created = timer.nsecsElapsed();
    if (file.open.state.captionWordsOverrides()->size() != 1) {
      state.SkipWithError("no override was made");
      break;
    }
    state.PauseTiming();
    file.stored.settle();
    state.ResumeTiming();
    timer.restart();
    file.editing.deleteWordsOverride(file.open.state.captionWordsOverrides()->front());
    const qint64 removed = timer.nsecsElapsed();
    createNs += double(created);
    removeNs += double(removed);
    state.SetIterationTime(double(created + removed) / 1e9);
    file.settleUntimed(state);
  }
  const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["pages"] = double(file.pages().size());
  state.counters["create_ms"] = createNs / n / 1e6;
  state.counters["remove_ms"] = removeNs / n / 1e6;
}

void BM_CustomPageEdited(benchmark::State& state) {
  OverriddenFile file;
  // A custom page in the gap after a page in the middle (a gap of 10 frames at least).
  QBCaptionPagePtr custom;
  for (size_t i = file.pages().size() / 2; i + 1 < file.pages().size() && !custom; ++i) {
    const int64_t from = file.pages()[i]->endFrame() + 3;
    const int64_t to = file.pages()[i + 1]->startFrame() - 3;
    if (to - from < 10) continue;
    file.editing.createCustomCaptionPagesWithTexts({QBStyledText(QStringLiteral("[door slams]"))}, from, to);
    for (const QBCaptionPagePtr& page : file.pages())
      if (page->startFrame() == from && page->words().isEmpty()) custom = page;
  }
  if (!custom) {
    state.SkipWithError("no gap for a custom page");
    return;
  }
  file.player.time = MediaTime::make(custom->start() + 1, 1000);
  file.stored.settle();
  double editNs = 0;
  int64_t round = 0;
  for (auto _ : state) {
    const QBStyledText text(QStringLiteral("[door slams]\n(round %1)").arg(++round));
    QElapsedTimer timer;
    timer.start();
    file.editing.updateCustomCaptionPage(custom, text);
    const qint64 edited = timer.nsecsElapsed();
    editNs += double(edited);
    state.SetIterationTime(double(edited) / 1e9);
    file.settleUntimed(state);
  }
  const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["pages"] = double(file.pages().size());
  state.counters["edit_ms"] = editNs / n / 1e6;
}

}  // namespace

BENCHMARK(BM_WordsOverrideCreatedAndRemoved)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomPageEdited)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QGuiApplication>(argc, argv); }
