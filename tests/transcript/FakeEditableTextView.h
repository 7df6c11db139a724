/*
 * Gives the text editing and key handling code partners that live in memory. The text view keeps
 * its text, locks and selection as plain values; insertText() asks the attached TextViewEditing
 * for permission, changes the text through replaceCharacters(), which reports the change back, and
 * then moves the caret. A test must set the editing pointer for this to happen. The neighbours
 * class answers from public fields and keeps each request in a list or counter that the test can
 * read.
 */
#pragma once

#include "transcript/EditableTextView.h"
#include "transcript/KeyHandlerNeighbours.h"
#include "transcript/TextViewEditing.h"

#include <functional>
#include <ostream>
#include <set>
#include <vector>

// A row text view in memory: its text, locks, selection and typing attributes. Typed text goes
// through the editing rules as the real view's does.
class FakeEditableTextView : public EditableTextView {
 public:
  FakeEditableTextView(QString text, qint64 lower, qint64 upper) : text_(std::move(text)), lower_(lower), upper_(upper) {}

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
  void styleRange(QBTextRun, const EditTypingAttributes&) override {}
  bool characterHasBackground(qint64 index) const override { return backgrounds.contains(index); }
  EditTypingAttributes typingAttributes() const override { return typing_; }
  void setTypingAttributes(const EditTypingAttributes& attributes) override { typing_ = attributes; }
  void replaceCharacters(QBTextRun run, const QString& text) override {
    text_.replace(run.location, run.length, text);
    // The text is already changed when the rules are told. They get the new run and the growth:
    // three characters at 5 replaced by two give the run (5, 2) and a change of -1. This path asks
    // no permission.
    if (editing) editing->textDidChange(*this, {run.location, text.size()}, text.size() - run.length);
  }
  bool insertText(const QString& text) override {
    // Copied, because the calls below receive the view and may move its selection.
    const QBTextRun at = selected_;
    if (!editing || !editing->shouldChangeText(*this, at, text)) return false;
    replaceCharacters(at, text);
    // Typing two characters over (5, 3) leaves the caret at (7, 0). This is set last and replaces
    // any selection made during the change notice.
    selected_ = {at.location + text.size(), 0};
    return true;
  }
  QBTextRun selectedRange() const override { return selected_; }
  void setSelectedRange(QBTextRun run) override { selected_ = run; }
  void focus() override {}
  qint64 row() const override { return 1; }
  bool isCurrentTextView() const override { return current; }
  // An unset function counts as inside the edit, so a test supplies one only when clicks outside
  // matter.
  bool pointIsOutsideEdit(QPointF p) const override { return outside && outside(p); }

  // Not owned. While it is null, insertText() refuses and returns false, but replaceCharacters()
  // still changes the text without telling anyone.
  TextViewEditing* editing = nullptr;
  bool current = true;
  std::set<qint64> backgrounds;
  std::function<bool(QPointF)> outside;

 private:
  QString text_;
  qint64 lower_;
  qint64 upper_;
  bool editable_ = false;
  bool selectable_ = false;
  EditTypingAttributes typing_;
  QBTextRun selected_;
};

// The application around the key handler and the editing view, recording what it was asked.
class FakeKeyNeighbours : public KeyHandlerNeighbours {
 public:
  bool hasSelectedWords() const override { return selectedWords; }
  bool viewerShowing() const override { return viewer; }
  bool animationPreviewUp() const override { return preview; }
  bool templateBrowserVisible() const override { return templateBrowser; }
  void readControlStates(KeyState& state) const override { state.customWordsEditMode = customWordsEditMode; }
  bool pendingFilesSelected() const override { return pendingSelected; }
  void setRemoveFilesButtonEnabled(bool enabled) override { removeButton.push_back(enabled); }
  void perform(const KeyCommand& command) override { performed.push_back(command); }
  void beep() override { ++beeps; }
  void showPasteLimitErrorMessage() override { ++pasteLimitAlerts; }
  void willEditText(EditableTextView& view, QBTextRun range, const QString& replacement) override {
    // Takes the text as it is now, so a test can tell whether the hand-off came before or after
    // the view was changed.
    handOffs.push_back({view.text(), range, replacement});
  }

  struct HandOff {
    QString textAtHandOff;
    QBTextRun range;
    QString replacement;
  };
  bool selectedWords = true;
  bool viewer = false;
  bool preview = false;
  bool templateBrowser = false;
  bool customWordsEditMode = false;
  bool pendingSelected = false;
  std::vector<bool> removeButton;
  std::vector<KeyCommand> performed;
  int beeps = 0;
  int pasteLimitAlerts = 0;
  std::vector<HandOff> handOffs;
};

// GoogleTest looks for PrintTo() to show a value when an expectation fails, so a mismatch reads as
// location and length.
inline void PrintTo(const QBTextRun& run, std::ostream* os) { *os << "(" << run.location << ", " << run.length << ")"; }
inline void PrintTo(const KeyCommand& c, std::ostream* os) {
  *os << "{kind " << c.kind << ", offset " << c.offset << ", flag " << c.flag << ", \"" << c.text.toStdString() << "\"}";
}
