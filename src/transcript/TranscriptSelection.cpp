// Word selection: the selected run, its keyboard extension, clicks and drags in a words row and
// the hit tests that turn a point of a row's text into a word.
#include "TranscriptController.h"

#include "state/AppState.h"
#include "state/WordSelection.h"
#include "model/QBSpeakerRange.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"
#include "transcript/EditableTextView.h"
#include "transcript/TranscriptNeighbours.h"
#include "transcript/TranscriptTableHost.h"

#include <algorithm>

bool TranscriptController::hasMultipleWordsSelected() const { return wordselection::hasMultipleWordsSelected(ad_); }

WordList TranscriptController::getSelectedWords() const { return wordselection::selectedWords(ad_); }

// Empties the two ends only. A press calls this and the drag after it still needs
// selectionWordMouseDown.
void TranscriptController::clearSelection() {
  ad_.setSelectionWordStart({});
  ad_.setSelectionWordEnd({});
  if (n_) {
    n_->refreshOverrideControls();
    n_->refreshCaptionButtons();
  }
  emit selectionCleared();
}

// Draws the run from one word to the other, given in either order, and moves the player to its
// start when asked. It does not set the selection's ends; callers do that. Both words must lie in
// one speaker range whose row has a text view, or nothing happens, not even a pause.
void TranscriptController::highlightFromWord(const QBWordPtr& a, const QBWordPtr& b, bool isForced, bool shouldLocate) {
  if (!a || !b || !table_) return;
  const QBSpeakerRangePtr range = speakerRangeAtTime(a->start());
  if (!range || range != speakerRangeAtTime(b->start())) return;
  const qint64 rangeIndex = indexOfSpeakerRange(range);
  // Words rows are the odd ones: speaker range 3 is drawn in row 7.
  QBTextView* view = rangeIndex < 0 ? nullptr : table_->textViewAtRow(2 * rangeIndex + 1, false);
  if (!view) return;
  const QBWordPtr& first = b->characterStart() < a->characterStart() ? b : a;
  const QBWordPtr& last = first == b ? a : b;

  // Remembers that the player was running, so that the locate below can resume it; without a
  // locate it stays paused.
  bool playing = false;
  if (n_->openCaptionAnimationPreviewUp()) {
    n_->hideOpenCaptionAnimationPreview();
  } else if (n_->playerRate() != 0) {
    n_->pausePlayer();
    playing = true;
  }
  if (shouldLocate && qbtime::convertCMTimeToMilliseconds(n_->playerTime()) != first->start()) {
    ad_.resetWordFastHighlightTiming();
    n_->locateMediaFileToMilliseconds(first->start(), false, playing, playing);
    // The playback tick draws the word as current once the new frame shows.
    if (!isForced && a == b) return;
  }

  removeCurrentHighlight();
  if (ad_.currentTextView()) adoptCurrentTextView(view, "highlightFromWord:toWord:isForced:shouldLocate:",
                                                  "*****\nin highlightFromWord:toWord:isForced self.currentTextView reassigned to: ", false);
  // characterEnd is the word's last character, hence the + 1: words at 6 to 10 and 12 to 16 give a
  // run at 6 of length 11.
  const QBTextRun run{first->characterStart(), last->characterEnd() - first->characterStart() + 1};
  if (runFitsView(view, run, "highlightFromWord")) {
    table_->setHighlightedRange(view, run, brandColour());
    applyGroupIndicatorForSelectionFromWord(first, last, view);
  }
  n_->refreshOverrideControls();
  n_->refreshWordAttributeButtons();
}

// Moves one end of the selection by `offset` words in the transcript's order. With no selection
// yet, both ends start at the current word; without a current word nothing happens.
void TranscriptController::moveSelectionEnd(bool movesFirst, qint64 offset) {
  if (!ad_.selectionWordStart() || !ad_.selectionWordEnd()) {
    ad_.setSelectionWordStart(ad_.currentWord());
    ad_.setSelectionWordEnd(ad_.currentWord());
  }
  const QBWordPtr moving = movesFirst ? ad_.selectionWordStart() : ad_.selectionWordEnd();
  if (!moving || !ad_.selectionWordStart() || !ad_.selectionWordEnd()) return;
  const qint64 index = indexOfWord(moving);
  if (index < 0) return;
  const qint64 j = index + offset;
  const auto& words = *ad_.words();
  if (j < 0 || j > static_cast<qint64>(words.size()) - 1) return;
  // The selection never crosses a speaker range.
  if (speakerRangeAtTime(words[j]->start()) != speakerRangeAtTime(moving->start())) return;
  if (movesFirst)
    ad_.setSelectionWordStart(words[j]);
  else
    ad_.setSelectionWordEnd(words[j]);
  // Shrunk past its other end, the selection turns round: its ends swap and the keys go on
  // moving the same word, now the other end.
  if (ad_.selectionWordStart()->start() > ad_.selectionWordEnd()->start()) {
    const QBWordPtr start = ad_.selectionWordStart();
    ad_.setSelectionWordStart(ad_.selectionWordEnd());
    ad_.setSelectionWordEnd(start);
    ad_.setSelectionExtensionDirection(-ad_.selectionExtensionDirection());
  }
  // Forced, so that a selection shrunk to a single word is still drawn at once if the player has
  // to move.
  highlightFromWord(ad_.selectionWordStart(), ad_.selectionWordEnd(), true);
  n_->refreshEditingOptions();
  n_->refreshSpeakerRangeChangesAllowed();
  n_->refreshCaptionButtons();
}

void TranscriptController::changeSelectionStartWordWithOffset(qint64 offset) { moveSelectionEnd(true, offset); }
void TranscriptController::changeSelectionEndWordWithOffset(qint64 offset) { moveSelectionEnd(false, offset); }

// The first key fixes which end moves, and later keys keep to it: after a right, a left takes the
// end back by one word instead of moving the start.
void TranscriptController::extendSelectionByKey(bool left) {
  if (ad_.selectionExtensionDirection() == 0) ad_.setSelectionExtensionDirection(left ? -1 : 1);
  const qint64 offset = left ? -1 : 1;
  if (ad_.selectionExtensionDirection() < 0)
    changeSelectionStartWordWithOffset(offset);
  else
    changeSelectionEndWordWithOffset(offset);
}

// Gives -1 when the row has no text to hit, which wordFromPoint takes as no word.
qint64 TranscriptController::characterIndexAt(const QPointF& point, qint64 rangeIndex) const {
  const QBSpeakerRangePtr range = speakerRangeFromRow(2 * rangeIndex + 1);
  if (rangeIndex < 0 || !range || !range->text() || range->text()->string().isEmpty()) return -1;
  return range->text()->characterIndexAt(point);
}

QBWordPtr TranscriptController::wordFromPoint(const QPointF& point, qint64 rangeIndex) const {
  qint64 c = characterIndexAt(point, rangeIndex);
  if (c < 0) return nullptr;
  // The range and its text exist here: characterIndexAt gives -1 without them.
  const auto& text = *speakerRangeFromRow(2 * rangeIndex + 1)->text();
  // The blank between two words belongs to the word after it.
  if (c < text.string().size() && text.string().at(c) == QLatin1Char(' ')) ++c;
  const auto& words = text.words();
  // A binary search for the first word ending at or after c, so the words must stand in text
  // order. A position past the last word, or before the start of the word found, belongs to none.
  const auto at = std::partition_point(words.begin(), words.end(), [c](const QBWordPtr& w) { return w->characterEnd() < c; });
  if (at == words.end() || (*at)->characterStart() > c) return nullptr;
  return *at;
}

// Tells whether a point lies outside what may be edited now. During an edit each row other than
// the current one is outside; a row without text never is.
bool TranscriptController::pointIsExternal(const QPointF& point, qint64 rangeIndex) const {
  const QBSpeakerRangePtr range = speakerRangeFromRow(2 * rangeIndex + 1);
  if (rangeIndex < 0 || !range || !range->text() || range->text()->string().isEmpty()) return false;
  QBTextView* view = table_ ? table_->textViewAtRow(2 * rangeIndex + 1, false) : nullptr;
  if (ad_.isEditing() && view != ad_.currentTextView()) return true;
  // The row being edited lays its changed text out itself: it knows where its locks fall now.
  if (ad_.isEditing() && view && table_)
    if (const EditableTextView* editable = table_->editableTextView(view)) return editable->pointIsOutsideEdit(point);
  // Without an open edit both locks stand at -1 and no point is outside.
  constexpr qint64 lowerLock = -1, upperLock = -1;
  const qint64 c = characterIndexAt(point, rangeIndex);
  // For a text of 11 characters the upper limit is 12, so every index from -1 to 11 counts as
  // inside.
  return c >= range->text()->string().size() - upperLock || c < lowerLock;
}

void TranscriptController::mouseDownOnTextViewAtPoint(const QPointF& point, qint64 rangeIndex) {
  const QBWordPtr word = wordFromPoint(point, rangeIndex);
  // Stored even when null: a press beside the words leaves no pressed word, and a drag from there
  // then acts on the single word under the pointer.
  ad_.setSelectionWordMouseDown(word);
  if (!word) return;
  n_->resetFocus();
  n_->clearSearchSelectedRow();
  ad_.setSelectionWordMouseUp(word);
  // highlightFromWord can return after its seek, before it removes anything, so the old highlight
  // is taken off here.
  removeCurrentHighlight();
  setCurrentWord(word, indexOfWord(word));
  highlightFromWord(word, word, false);
  // A click makes the word current but selects nothing: the drawing above stays while the ends are
  // emptied.
  clearSelection();
  n_->stopSelectionPlaybackAndHidePlayerLayer(true, n_->selectionPlayerRate() != 0);
  n_->refreshEditingOptions();
  n_->refreshSpeakerRangeChangesAllowed();
}

void TranscriptController::mouseDraggedOnTextViewAtPoint(const QPointF& point, qint64 rangeIndex) {
  if (n_->playerRate() != 0) n_->stopPlayback();
  const QBWordPtr word = wordFromPoint(point, rangeIndex);
  ad_.setSelectionWordMouseUp(word);
  // Off the words, the drag keeps the selection it had reached.
  if (!word) return;
  const QBWordPtr pressed = ad_.selectionWordMouseDown();
  // Back on the pressed word, the drag counts as a click again and drops the selection made on the
  // way.
  if (!pressed || pressed == word) {
    setCurrentWord(word, indexOfWord(word));
    highlightFromWord(word, word, false);
    clearSelection();
  } else {
    // Dragging backwards works too: pressed at 5000 ms and dragged to a word at 3000, the
    // selection starts at 3000 and ends with the pressed word.
    const bool pressedFirst = pressed->start() <= word->start();
    const QBWordPtr& earlier = pressedFirst ? pressed : word;
    const QBWordPtr& later = pressedFirst ? word : pressed;
    highlightFromWord(earlier, later, false);
    ad_.setSelectionWordStart(earlier);
    ad_.setSelectionWordEnd(later);
  }
  n_->refreshEditingOptions();
  n_->refreshSpeakerRangeChangesAllowed();
  n_->refreshCaptionButtons();
}
