// The words the caption toolbar acts on, highlighted on the timeline, and the drag selection over
// word boxes.

#include "timeline/QBTimelineManager.h"

#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionPage.h"
#include "model/QBWord.h"
#include "state/AppState.h"
#include "timeline/QBTimelineCaptionView.h"
#include "timeline/TimelineNeighbours.h"

#include <algorithm>
#include <cmath>

// Recolours the word boxes that the caption toolbar applies to, and turns a drag across word boxes
// into a selection inside one speaker range. A drag runs through begin, continue and end: begin
// stores the anchor, continue maps the pointer to a word and selects the run between them, and end
// drops the anchor and confirms the selection. Continue does nothing without an anchor, so begin
// has to come first. The highlight is refreshed by comparing the words wanted now with those kept
// in contextHighlightedWords_ from the last pass.
void QBTimelineManager::refreshCaptionContextHighlight() {
  if (!ad_) return;
  const CaptionEditingController* editing = ad_->captionsManager() ? ad_->captionsManager()->captionEditing() : nullptr;
  const QBWordPtr contextWord = editing && editing->captionToolbarContextPage() ? ad_->currentWord() : nullptr;
  WordList wanted;
  // The sources are ranked, not merged: a pending anchor hides a multiple selection, which in turn
  // hides the toolbar's context word.
  if (const QBWordPtr anchor = pendingDragSelectionAnchorWord()) wanted = {anchor};
  else if (neighbours()->hasMultipleWordsSelected()) wanted = neighbours()->getSelectedWords();
  else if (contextWord) wanted = {contextWord};

  QList<QBTimelineItemView*> captionViews;
  // Colours one word box and notes its caption view once, so a page with many changed words gets a
  // single update at the end.
  const auto fill = [&](const QBWordPtr& word, const QBColor& color) {
    if (!word) return;
    if (auto* view = qobject_cast<QBTimelineWordView*>(word->timelineWordView().data())) view->setFillColor(color);
    else return;  // no view: nothing to fill, the word keeps its membership
    if (const QBCaptionPagePtr page = word->captionPage()) {
      if (auto* view = qobject_cast<QBTimelineItemView*>(page->timelineCaptionView().data());
          view && !captionViews.contains(view))
        captionViews.append(view);
    }
  };
  // Going from {A, B} to {B, C} resets A and then fills B and C. The stored list may be replaced
  // only after this loop has read it.
  for (const QBWordPtr& word : contextHighlightedWords_)
    if (std::find(wanted.begin(), wanted.end(), word) == wanted.end()) fill(word, QBTimelineCaptionView::regularFillColor);
  for (const QBWordPtr& word : wanted) fill(word, QBTimelineCaptionView::highlightFillColor);
  contextHighlightedWords_ = wanted;
  for (QBTimelineItemView* view : captionViews) view->update();
}

// Records the press only. Until the pointer reaches another word nothing is selected, so for a
// plain click endWordDragSelection returns false.
void QBTimelineManager::beginPotentialWordDragSelectionFromWord(const QBWordPtr& word) {
  dragSelectAnchorWord_ = word;
  dragSelectionActive_ = false;
}

void QBTimelineManager::continueWordDragSelectionToTimelineX(double x) {
  const QBWordPtr anchor = dragSelectAnchorWord_;
  if (!anchor || !ad_ || ad_->isViewingOnly() || ad_->captionEditorPopoverOpen() || isPlaying() || !ad_->words()) return;
  const double pointsPerSecond = ad_->convertCMTimeToPoints(MediaTime::make(1, 1));
  if (pointsPerSecond <= 0) return;
  // At 50 points per second, x = 125 becomes 2500 ms.
  const auto ms = static_cast<int64_t>(std::llround(x / pointsPerSecond * 1000));
  const std::vector<QBWordPtr>& words = *ad_->words();

  // The word under the pointer: left of the anchor the first that ends after it, else the last
  // that starts at or before it.
  std::ptrdiff_t target = -1;
  // In a gap both rules choose the neighbour nearer the anchor, so a word joins only once the
  // pointer reaches it. With words at 0-400 and 600-900 and the anchor at 1000, 500 ms picks the
  // second word. The binary search in the other branch needs the words sorted by start.
  if (ms < anchor->start()) {
    const auto found = std::find_if(words.begin(), words.end(), [ms](const QBWordPtr& w) { return w->end() > ms; });
    if (found != words.end()) target = found - words.begin();
  } else {
    const auto after = std::upper_bound(words.begin(), words.end(), ms,
                                        [](int64_t value, const QBWordPtr& w) { return value < w->start(); });
    target = (after - words.begin()) - 1;
  }
  if (target < 0) return;

  // The run stays in the anchor's speaker range: walk back towards the anchor until it is reached.
  const QBSpeakerRangePtr anchorRange = neighbours()->speakerRangeForWord(anchor);
  if (neighbours()->speakerRangeForWord(words[static_cast<size_t>(target)]) != anchorRange) {
    // With the anchor at index 10, its range covering 8 to 12 and the pointer on 15, the walk
    // tries 14 and 13 and stops at 12.
    const int step = words[static_cast<size_t>(target)]->start() <= anchor->start() ? 1 : -1;
    for (;;) {
      target += step;
      if (target < 0 || target >= static_cast<std::ptrdiff_t>(words.size())) return;
      if (neighbours()->speakerRangeForWord(words[static_cast<size_t>(target)]) == anchorRange) break;
    }
  }
  const QBWordPtr& found = words[static_cast<size_t>(target)];
  if (found == anchor) {
    // Movement within the anchor before the drag has left it changes nothing.
    if (dragSelectionActive_) {
      // Back on the anchor: it alone is selected.
      neighbours()->clearSelection();
      neighbours()->highlightFromWord(anchor, anchor, true, false);
    }
    return;
  }
  const bool before = found->start() < anchor->start();
  const QBWordPtr first = before ? found : anchor;
  const QBWordPtr last = before ? anchor : found;
  dragSelectionActive_ = true;
  // The run goes earliest word first, whichever way the drag moves. The last argument stays false
  // here, leaving the player to be located once, when the drag ends.
  neighbours()->highlightFromWord(first, last, true, false);
  ad_->setSelectionWordStart(first);
  ad_->setSelectionWordEnd(last);
  neighbours()->refreshEditingOptions();
  neighbours()->refreshSpeakerRangeChangesAllowed();
  neighbours()->refreshCaptionButtons();
}

bool QBTimelineManager::endWordDragSelection() {
  dragSelectAnchorWord_.reset();
  if (!dragSelectionActive_) return false;
  dragSelectionActive_ = false;
  // Returning to the anchor leaves the drag active with a single word selected, so the flag alone
  // does not prove that there is a run to confirm.
  if (!neighbours()->hasMultipleWordsSelected()) return false;
  // The selection again, which also locates the player to it.
  if (ad_) neighbours()->highlightFromWord(ad_->selectionWordStart(), ad_->selectionWordEnd(), true, true);
  return true;
}
