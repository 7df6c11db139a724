// Typing into a word of a row being edited, offscreen at 1440 x 900: each keystroke goes from its
// key event through the editing rules (the gate, the hand-off, the typing attributes) into the
// row's editor, and the window repaints what changed. Word editing's own work on the words is not
// part of it: this is the view's share.
#include "../BenchMain.h"
#include "../BenchSpin.h"
#include "BenchTranscript.h"

#include "state/AppState.h"
#include "state/LaunchTables.h"
#include "state/TextMetrics.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "transcript/KeyHandlerNeighbours.h"
#include "transcript/QBRowText.h"
#include "transcript/QBTableViewTranscript.h"
#include "transcript/QBTextView.h"
#include "transcript/TextViewEditing.h"
#include "transcript/TranscriptController.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTextEdit>

#include <algorithm>

namespace {

// Word editing takes every change and asks nothing more.
struct TakingNeighbours : KeyHandlerNeighbours {};

struct Editing {
  AppState state;
  TranscriptController controller{state};
  QBTableViewTranscript table;
  TakingNeighbours neighbours;
  TextViewEditing editing{state, neighbours};
  QBTextView* view = nullptr;

  // Arg 0: the first range (about 60 words); 1: the single range with no paragraph break.
  explicit Editing(bool singleRange) {
    loadBenchTranscript(state, singleRange);
    if (singleRange)
      for (const QBWordPtr& w : *state.words()) w->setNewParagraph(false);
    LaunchTables::applyTextColors(state);
    TextMetrics::applyDisplay(state);
    table.resize(1440, 900);
    table.setController(&controller, &state);
    table.setTextViewEditing(&editing);
    controller.setTableHost(&table);
    table.show();
    if (!benchsupport::spinUntil([&] { return table.testAttribute(Qt::WA_Mapped); })) qFatal("the table never showed");
    view = table.textViewAtRow(1, true);
    // An edit of a word on the first screen, opened as word editing opens one.
    const auto& words = view->rowText()->words();
    const QBWordPtr& word = words.at(std::min<size_t>(words.size() / 2, 40));
    state.setIsEditing(true);
    state.setCurrentTextView(view);
    view->setCharacterLocks(word->characterStart(), view->textLength() - (word->characterEnd() + 1));
    view->setSelectable(true);
    view->setEditable(true);
    view->setSelectedRange({word->characterEnd() + 1, 0});
    view->focus();
    paint();
  }
  void paint() { QCoreApplication::sendPostedEvents(&table, QEvent::UpdateRequest); }
  void key(int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(view->editor(), &press);
  }
};

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// 200 keystrokes: 100 letters typed at the end of the word, then 100 backspaces taking them out
// again, each to its repainted row.
void BM_KeystrokeToRepaintedRow(benchmark::State& s) {
  Editing e(s.range(0) == 1);
  const qint64 length = e.view->textLength();
  double worst = 0, total = 0;
  int keystrokes = 0;
  for (auto _ : s) {
    QElapsedTimer pass;
    pass.start();
    for (int k = 0; k < 200; ++k) {
      QElapsedTimer t;
      t.start();
      if (k < 100)
        e.key(Qt::Key_A + k % 26, QString(QChar(u'a' + k % 26)));
      else
        e.key(Qt::Key_Backspace, QString());
      e.paint();
      const double each = ms(t);
      worst = std::max(worst, each);
      total += each;
      ++keystrokes;
    }
    s.SetIterationTime(ms(pass) / 1000);
  }
  if (e.view->textLength() != length) qFatal("the typed text was not taken out again");
  s.counters["keystrokes"] = keystrokes / double(s.iterations());
  s.counters["mean_ms"] = total / keystrokes;
  s.counters["worst_ms"] = worst;
  s.counters["row_chars"] = double(length);
  s.counters["editor_chars"] = double(e.view->editorSpan().length);
}

}  // namespace

BENCHMARK(BM_KeystrokeToRepaintedRow)->ArgName("single")->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QApplication>(argc, argv); }
