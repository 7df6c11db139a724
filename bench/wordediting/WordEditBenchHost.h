/*
 * Lets word-editing code run on a plain string in place of a widget. The host hands out the view,
 * word and range that a benchmark has put in its fields, and the edit then reads and changes the
 * view's text, locks, selection and typing attributes as stored values. Styling, focus and
 * playback requests have no effect.
 */
#pragma once

// The row's text view and the editing host of the word-editing benchmarks: a row in memory, one
// selected word, panels and player that do nothing.

#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "transcript/EditableTextView.h"
#include "transcript/WordEditingHost.h"

#include <QString>

namespace wordeditbench {

// The row's text view in memory: text, locks, caret and typing attributes.
class RowView : public EditableTextView {
 public:
  explicit RowView(QString text) : text_(std::move(text)) {}
  qint64 lowerCharacterLock() const override { return lower_; }
  qint64 upperCharacterLock() const override { return upper_; }
  // Stores both locks as given; neither is checked against the text or moved when the text
  // changes.
  void setCharacterLocks(qint64 lower, qint64 upper) override {
    lower_ = lower;
    upper_ = upper;
  }
  QString text() const override { return text_; }
  bool isEditable() const override { return editable_; }
  void setEditable(bool editable) override { editable_ = editable; }
  bool isSelectable() const override { return selectable_; }
  void setSelectable(bool selectable) override { selectable_ = selectable; }
  void styleRange(QBTextRun, const EditTypingAttributes&) override {}
  bool characterHasBackground(qint64) const override { return false; }
  EditTypingAttributes typingAttributes() const override { return typing_; }
  void setTypingAttributes(const EditTypingAttributes& attributes) override { typing_ = attributes; }
  // Replaces run.length characters from run.location: on "one two", location 4 and length 3 with
  // "six" give "one six". Selection and locks stay as they were, so the caller has to set them
  // afterwards.
  void replaceCharacters(QBTextRun run, const QString& text) override { text_.replace(run.location, run.length, text); }
  // Returns false and leaves the text alone, so replaceCharacters is the one way to change it
  // after construction.
  bool insertText(const QString&) override { return false; }
  QBTextRun selectedRange() const override { return selected_; }
  void setSelectedRange(QBTextRun run) override { selected_ = run; }
  bool pointIsOutsideEdit(QPointF) const override { return false; }
  void focus() override {}
  // Row 1 is the words row of the first range, as range i has its words at row 2 * i + 1.
  qint64 row() const override { return 1; }
  bool isCurrentTextView() const override { return true; }

 private:
  QString text_;
  // Both locks start at -1, before the first character position.
  qint64 lower_ = -1, upper_ = -1;
  bool editable_ = false, selectable_ = false;
  EditTypingAttributes typing_;
  QBTextRun selected_;
};

// One selected word of one row; the panels and the player do nothing.
class BenchHost : public WordEditingHost {
 public:
  EditableTextView* currentTextView() const override { return view; }
  WordList selectedWords() const override { return {word}; }
  bool hasMultipleWordsSelected() const override { return false; }
  void clearSelection() override {}
  QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr&) const override { return range; }
  void reloadWordsRow(qint64) override {}
  double playerRate() const override { return 0; }
  void stopPlayback() override {}
  void resumePlayback() override {}
  // The callback is dropped, so nothing that waits for the seek is run.
  void seekToMilliseconds(qint64, std::function<void()>) override {}
  void setSpeakersPanelEditable(bool) override {}
  void refreshSpeakerRangeChangesAllowed() override {}
  void refreshOverrideControls() override {}
  void reopenWordsOverrideForWord(const QBWordPtr&) override {}
  void setEditButtonOn(bool) override {}
  void refreshEditingOptions() override {}
  void setSearchFieldEnabled(bool) override {}
  void resetFocus() override {}
  void setArrowCursor() override {}
  void askToRetryOfflineCommit(std::function<void(bool)>) override {}
  void showWordEditingError(const QString&) override {}
  QString signedInUid() const override { return {}; }

  // A plain pointer that the host does not delete; the view must outlive its use here.
  EditableTextView* view = nullptr;
  QBWordPtr word;
  QBSpeakerRangePtr range;
};

}  // namespace wordeditbench
