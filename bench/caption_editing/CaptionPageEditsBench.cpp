// The caption toolbar's edits on the two-hour file (about 2,000 pages at 25 fps) with its pages on
// the SQLite store: a merge with the next page, a line moved to the next page and words moved to
// the previous line, each on a page in the middle of the file, timed from the toolbar action to its
// return (the store's update sent, the caption at the player's time drawn again, the toolbar's new
// state computed); and the undo of each, timed the same way. The store's acknowledgements are
// waited for outside the timing.

#include "../BenchMain.h"
#include "BenchSpin.h"
#include "CaptionBenchFile.h"
#include "CaptionBenchStore.h"
#include "CaptionEditingBenchWindow.h"
#include "CaptionTranscriptGenerator.h"
#include "captions/CaptionDisplayView.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionEditingHost.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBWord.h"
#include "platform/system/UndoManager.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

struct EditedFile : CaptionEditingBenchFile {
  EditedFile() : CaptionEditingBenchFile(QStringLiteral("caption_page_edits")) {}

  // Paused on the word, its page shown; the toolbar refreshed.
  void pauseOn(const QBWordPtr& word) {
    open.state.setCurrentWord(word);
    open.state.setIsAfterCurrentWord(false);
    player.time = MediaTime::make(word->start() + 1, 1000);
    open.manager.displayCaptionPageAtTime(player.time, true);
    editing.refreshCaptionButtons();
  }
  // From the middle on, the first page where `choose` picks a word the toolbar can act on.
  bool pauseInTheMiddleWhere(const std::function<QBWordPtr(const QBCaptionPagePtr&)>& choose,
                             const std::function<bool(const captiontoolbar::CaptionToolbarState&)>& offered) {
    for (size_t i = pages().size() / 2; i + 1 < pages().size(); ++i) {
      const QBWordPtr word = choose(pages()[i]);
      if (!word) continue;
      pauseOn(word);
      if (offered(editing.captionToolbarState())) return true;
    }
    return false;
  }
};

QBWordPtr lastLineWord(const QBCaptionPagePtr& page, bool first) {
  if (page->captionLines().size() < 2) return nullptr;
  const QList<QBWordPtr>& words = page->captionLines().last()->words();
  if (words.isEmpty()) return nullptr;
  return first ? words.first() : words.last();
}

// Paused in the middle of the file on a word `choose` picks where `offered` says the toolbar can
// act; then each iteration is the action and its undo, each timed to its return.
void runToolbarEdit(benchmark::State& state, const std::function<QBWordPtr(const QBCaptionPagePtr&)>& choose,
                    const std::function<bool(const captiontoolbar::CaptionToolbarState&)>& offered,
                    void (CaptionEditingController::*action)(), const char* actionName) {
  EditedFile file;
  if (!file.pauseInTheMiddleWhere(choose, offered)) {
    state.SkipWithError("the toolbar offers this nowhere in the middle");
    return;
  }
  const QBWordPtr word = file.open.state.currentWord();
  double editNs = 0;
  double undoNs = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    (file.editing.*action)();
    const qint64 edited = timer.nsecsElapsed();
    if (file.undo.undoActionName() != QString::fromLatin1(actionName)) {
      state.SkipWithError("the toolbar did not act");
      break;
    }
    timer.restart();
    file.undo.undo();
    const qint64 undone = timer.nsecsElapsed();
    editNs += double(edited);
    undoNs += double(undone);
    state.SetIterationTime(double(edited + undone) / 1e9);
    state.PauseTiming();
    file.stored.settle();
    file.undo.removeAllActions();
    file.pauseOn(word);
    state.ResumeTiming();
  }
  const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["pages"] = double(file.pages().size());
  state.counters["edit_ms"] = editNs / n / 1e6;
  state.counters["undo_ms"] = undoNs / n / 1e6;
}

QBWordPtr lastWordOfLastLine(const QBCaptionPagePtr& page) { return lastLineWord(page, false); }
QBWordPtr firstWordOfLastLine(const QBCaptionPagePtr& page) { return lastLineWord(page, true); }

void BM_MergeWithNextCaption(benchmark::State& state) {
  runToolbarEdit(state, lastWordOfLastLine, [](const auto& s) { return s.mergePageNext.enabled; },
                 &CaptionEditingController::mergeCaptionPageNext, "Merge Caption Pages");
}

void BM_MoveLineToNextCaption(benchmark::State& state) {
  runToolbarEdit(state, lastWordOfLastLine, [](const auto& s) { return s.moveLineToNextPage.enabled; },
                 &CaptionEditingController::moveLineToNextPage, "Move Line to Next Page");
}

void BM_MoveWordToPreviousLine(benchmark::State& state) {
  runToolbarEdit(state, firstWordOfLastLine, [](const auto& s) { return s.moveWordPreviousLine.enabled; },
                 &CaptionEditingController::moveWordToPreviousCaptionLine, "Move Words Between Lines");
}

}  // namespace

BENCHMARK(BM_MergeWithNextCaption)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveLineToNextCaption)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveWordToPreviousLine)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QGuiApplication>(argc, argv); }
