/*
 * Times the opening of an in-place word edit in the middle of a transcript, once without typed
 * text and once with a letter. InPlaceWordEdit works on an in-memory RowView that it reaches
 * through the BenchEditHost. Only the opening is timed: with the clock stopped, each pass checks
 * that the edit is open, cancels it, puts the row's text back and drains the event queue, so that
 * the next pass starts from the same state.
 */
#include "BenchEditHost.h"
#include "BenchTranscript.h"

#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "transcript/EditableTextView.h"
#include "transcript/InPlaceWordEdit.h"
#include "transcript/TranscriptController.h"
#include "transcript/WordEditCommit.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

// The row's text view in memory: text, locks, caret and typing attributes.
class RowView : public EditableTextView {
 public:
  explicit RowView(QString text) : text_(std::move(text)) {}
  qint64 lowerCharacterLock() const override { return lower_; }
  qint64 upperCharacterLock() const override { return upper_; }
  void setCharacterLocks(qint64 lower, qint64 upper) override {
    lower_ = lower;
    upper_ = upper;
  }
  QString text() const override { return text_; }
  bool isEditable() const override { return editable_; }
  void setEditable(bool editable) override { editable_ = editable; }
  bool isSelectable() const override { return selectable_; }
  void setSelectable(bool selectable) override { selectable_ = selectable; }
  // Styling is accepted and dropped, so the benchmark does not measure any text layout.
  void styleRange(QBTextRun, const EditTypingAttributes&) override {}
  bool characterHasBackground(qint64) const override { return false; }
  EditTypingAttributes typingAttributes() const override { return typing_; }
  void setTypingAttributes(const EditTypingAttributes& attributes) override { typing_ = attributes; }
  void replaceCharacters(QBTextRun run, const QString& text) override { text_.replace(run.location, run.length, text); }
  bool insertText(const QString&) override { return false; }
  QBTextRun selectedRange() const override { return selected_; }
  void setSelectedRange(QBTextRun run) override { selected_ = run; }
  bool pointIsOutsideEdit(QPointF) const override { return false; }
  void focus() override {}
  qint64 row() const override { return 1; }
  bool isCurrentTextView() const override { return true; }

 private:
  QString text_;
  qint64 lower_ = -1, upper_ = -1;
  bool editable_ = false, selectable_ = false;
  EditTypingAttributes typing_;
  QBTextRun selected_;
};


// Opens an edit on a word in the middle of the transcript's middle range (Return, then a typed
// letter over the word) and cancels it again between iterations.
void BM_OpenEditInTheMiddle(benchmark::State& s) {
  AppState state;
  loadBenchTranscript(state, false);
  TranscriptController transcript(state);
  const qint64 index = static_cast<qint64>(state.speakerRanges()->size() / 2);
  transcript.createAttributedStringForSpeakerRange(index);
  BenchEditHost host;
  host.range = state.speakerRanges()->at(static_cast<size_t>(index));
  const auto& rowWords = host.range->text()->words();
  host.word = rowWords.at(rowWords.size() / 2);
  state.setCurrentWord(host.word);
  RowView view(host.range->text()->string());
  host.view = &view;
  NoChangeWordEditCommit commit;
  InPlaceWordEdit edit(state, host, commit);
  // Argument 0 opens the edit with no text, argument 1 with "x" typed over the word.
  const QString typed = s.range(0) ? QStringLiteral("x") : QString();
  for (auto _ : s) {
    edit.editWordsStartWithMode(0, typed);
    s.PauseTiming();
    if (!state.isEditing()) s.SkipWithError("the edit did not open");
    edit.editWordsCancel();
    // The view holds its own copy of the row's text, which a typed letter may have changed, so the
    // whole copy is replaced from the range.
    view.replaceCharacters({0, view.textLength()}, host.range->text()->string());
    // Runs whatever opening and cancelling have queued, which would otherwise be left for a later
    // pass.
    QCoreApplication::processEvents();
    s.ResumeTiming();
  }
  s.counters["words"] = static_cast<double>(state.words()->size());
  s.counters["row_words"] = static_cast<double>(rowWords.size());
}

}  // namespace

BENCHMARK(BM_OpenEditInTheMiddle)->ArgName("typed")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
