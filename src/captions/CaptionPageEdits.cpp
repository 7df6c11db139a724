// The hand edits of caption pages: merges, splits, line moves and the nudge after a split.
#include "CaptionEditingController.h"

#include "QBCaptionsManager.h"
#include "captions/CaptionDisplayView.h"
#include "captions/CaptionEditingHost.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/system/UndoManager.h"
#include "state/AppState.h"
#include "state/ViewingModes.h"

#include <algorithm>

// Carries one edit to finishCaptionPageEdit. The snapshots are taken before a page is changed,
// because undo restores from them; the page lists and the action name are filled in once the
// change has succeeded.
struct CaptionEditingController::PageEdit {
  QBCaptionPageSnapshots snapshots;
  QBCaptionPagePtr emptied;                 // removed from the pages when it ends without lines
  std::vector<QBCaptionPagePtr> added;      // saved as added, reading speed recomputed
  std::vector<QBCaptionPagePtr> updated;    // saved as updated in this order, when they keep lines
  QStringList deleteUUIDs;                  // what undo deletes
  QString actionName;
  bool releasesTiming = false;              // a reset: issue marks and the highlight, not the move flags
};

namespace {

// Gives null for a null page and for a page without words, so callers can go on without checking
// the page first.
QBWordPtr firstWordOf(const QBCaptionPagePtr& page) {
  const QList<QBWordPtr> words = page ? page->words() : QList<QBWordPtr>{};
  return words.isEmpty() ? nullptr : words.first();
}
QBWordPtr lastWordOf(const QBCaptionPagePtr& page) {
  const QList<QBWordPtr> words = page ? page->words() : QList<QBWordPtr>{};
  return words.isEmpty() ? nullptr : words.last();
}

// Gives -1 for a null page, for a missing page list and for a page that is not in the list. A
// result of 0 or more therefore also proves that captionPages() may be dereferenced.
int64_t indexOfPage(const AppState& ad, const QBCaptionPagePtr& page) {
  if (!page || !ad.captionPages()) return -1;
  const std::vector<QBCaptionPagePtr>& pages = *ad.captionPages();
  const auto it = std::find(pages.begin(), pages.end(), page);
  return it == pages.end() ? -1 : int64_t(it - pages.begin());
}

// The seam's timing parameters under the open file's caption settings.
struct SeamParameters {
  int64_t minGap = 0;
  int64_t shotChangeBoundary = 0;
  int64_t minDuration = 0;
};
// Without an open file or without settings the three values stay 0; otherwise they are converted
// to frames, the unit the seam calls are given.
SeamParameters seamParameters(const AppState& ad) {
  SeamParameters p;
  const QBFilePtr& file = ad.currentFile();
  const QBCaptionSettingsPtr settings = file ? file->captionSettings() : nullptr;
  if (!settings) return p;
  p.minGap = ad.convertFramesForHighFrameRate(settings->minGapFrames());
  p.shotChangeBoundary = ad.convertFramesForHighFrameRate(settings->shotChangeBoundaryFrames());
  // Seconds become whole milliseconds first, and the cast drops the fraction: 0.8335 s gives 833.
  p.minDuration = ad.convertMillisecondsToFrames(qint64(settings->minCaptionDurationSeconds() * 1000));
  return p;
}

}  // namespace

// Looks up the speaker range at the start time of both words. Two words without a range count as
// sharing a speaker, while a range on one side only counts as a difference. A null word is treated
// like a word without a range.
bool CaptionEditingController::captionWordsShareSpeaker(const QBWordPtr& a, const QBWordPtr& b) const {
  const QBSpeakerRangePtr ra = a ? captionsManager_.speakerRangeAtTime(a->start()) : nullptr;
  const QBSpeakerRangePtr rb = b ? captionsManager_.speakerRangeAtTime(b->start()) : nullptr;
  if (!ra && !rb) return true;
  if (!ra || !rb) return false;
  return ra->speaker() == rb->speaker();
}

// Gives -1 when there is no display player, and the current time in milliseconds otherwise.
qint64 CaptionEditingController::undoSeekTime() const {
  return captionsManager_.displayPlayer() ? ad_.convertCMTimeToMilliseconds(captionsManager_.playerCurrentTime()) : -1;
}

// Queues a restore of the pages as they were before the edit. deleteUUIDs names pages the edit
// created and recreateUUIDs names pages it removed, so undo reverses both.
void CaptionEditingController::registerPageRestoreStep(const QString& actionName, const QBCaptionPageSnapshots& snapshots,
                                                       const QStringList& deleteUUIDs, const QStringList& recreateUUIDs) {
  if (!undoManager_) return;
  const UndoGroup group(undoManager_, actionName);
  // The closure holds its own copies of the snapshots and lists, as the caller's edit is gone by
  // the time undo runs. seekTime is read now, at registration, and not when undo runs.
  undoManager_->registerUndo(this, [this, snapshots, deleteUUIDs, recreateUUIDs, seekTime = undoSeekTime(),
                                    actionName] {
    pageStore_.restoreCaptionPagesFromSnapshots(snapshots, deleteUUIDs, recreateUUIDs, seekTime, actionName);
  });
}

// A true result also means that the page is not null and is in the current list, so callers may
// then use its index and captionPages() without checking again.
bool CaptionEditingController::isCaptionPageEditable(const QBCaptionPagePtr& page) const {
  return !ad_.isViewingOnly() && indexOfPage(ad_, page) >= 0;
}

// Completes an edit whose changes are already made in the page objects. It first settles which
// pages are gone, then recomputes, saves, registers undo and refreshes the display. Callers must
// return before this point when their change was refused, or an undo step would be registered for
// nothing.
void CaptionEditingController::finishCaptionPageEdit(PageEdit& edit) {
  std::vector<QBCaptionPagePtr> removed;
  // The emptied page is only a candidate: it is removed when it has no lines left, so a move that
  // leaves lines behind keeps its page. The list is changed in a copy and handed back whole
  // through setCaptionPages.
  if (edit.emptied && edit.emptied->captionLines().isEmpty()) {
    removed.push_back(edit.emptied);
    std::vector<QBCaptionPagePtr> pages = *ad_.captionPages();
    std::erase(pages, edit.emptied);
    ad_.setCaptionPages(std::move(pages));
  }
  std::vector<QBCaptionPagePtr> updated;
  // The line moves name the same page as emptied and as updated. Filtering it here keeps a removed
  // page from being saved as an updated one too.
  for (const QBCaptionPagePtr& page : edit.updated)
    if (std::find(removed.begin(), removed.end(), page) == removed.end()) updated.push_back(page);
  for (const QBCaptionPagePtr& page : updated) page->calculateReadingSpeed();
  for (const QBCaptionPagePtr& page : edit.added) page->calculateReadingSpeed();
  if (edit.releasesTiming)
    for (const QBCaptionPagePtr& page : updated) captionsManager_.updateIssueCategoriesForPage(page);
  // Reading speeds, and issue categories after a timing reset, are set before this call, so it
  // receives the pages in their final state.
  saveCaptionPageChanges(removed, edit.added, updated);
  captionsManager_.recalculateCaptionStats();

  // Merging page A into page B makes this list hold A's UUID while deleteUUIDs is empty. A page
  // split is the reverse: nothing to recreate and the new page to delete.
  QStringList recreate;
  for (const QBCaptionPagePtr& page : removed) recreate << page->uuid();
  registerPageRestoreStep(edit.actionName, edit.snapshots, edit.deleteUUIDs, recreate);

  if (edit.releasesTiming) captionsManager_.resetCaptionFastHighlightTiming();
  else captionsManager_.updateWordMoveIndicators();
  reloadCaptionsDisplay();
  refreshCaptionButtons();
}

// Folds the page into the one after it, so the given page is the one that may disappear and the
// next page is the one saved as updated. The words that meet at the seam, the last of this page
// and the first of the next, must share a speaker. Custom pages on either side and the last page
// are left alone.
void CaptionEditingController::mergeCaptionPageWithNext(const QBCaptionPagePtr& page) {
  if (!isCaptionPageEditable(page)) return;
  const int64_t index = indexOfPage(ad_, page);
  if (index + 1 >= int64_t(ad_.captionPages()->size())) return;
  const QBCaptionPagePtr next = ad_.captionPages()->at(size_t(index + 1));
  if (captionsManager_.isCustomCaptionPage(page) || captionsManager_.isCustomCaptionPage(next)) return;
  if (!captionWordsShareSpeaker(lastWordOf(page), firstWordOf(next))) return;
  PageEdit edit;
  // Taken before the merge, since undo needs the earlier state of both pages. If the merge is
  // refused, the snapshots are simply dropped and no undo step exists.
  edit.snapshots = pageStore_.snapshotsForCaptionPages({page, next});
  if (!captionsManager_.mergePageWithNext(page)) return;
  edit.emptied = page;
  edit.updated = {next};
  edit.actionName = tr("Merge Caption Pages");
  finishCaptionPageEdit(edit);
}

// The mirror of mergeCaptionPageWithNext: the seam is now the first word of this page and the last
// word of the previous one, and the previous page survives. The first page has nothing before it,
// so index 0 returns.
void CaptionEditingController::mergeCaptionPageWithPrevious(const QBCaptionPagePtr& page) {
  if (!isCaptionPageEditable(page)) return;
  const int64_t index = indexOfPage(ad_, page);
  if (index <= 0) return;
  const QBCaptionPagePtr previous = ad_.captionPages()->at(size_t(index - 1));
  if (captionsManager_.isCustomCaptionPage(page) || captionsManager_.isCustomCaptionPage(previous)) return;
  if (!captionWordsShareSpeaker(firstWordOf(page), lastWordOf(previous))) return;
  PageEdit edit;
  edit.snapshots = pageStore_.snapshotsForCaptionPages({page, previous});
  if (!captionsManager_.mergePageWithPrevious(page)) return;
  edit.emptied = page;
  edit.updated = {previous};
  edit.actionName = tr("Merge Caption Pages");
  finishCaptionPageEdit(edit);
}

// Starts a new page at the word and keeps the given page for what comes before. Both are saved,
// the new one as added, and undo deletes the new one by its UUID.
void CaptionEditingController::splitCaptionPageAtLineForWord(const QBWordPtr& word, const QBCaptionPagePtr& page) {
  if (!word || !isCaptionPageEditable(page)) return;
  PageEdit edit;
  edit.snapshots = pageStore_.snapshotsForCaptionPages({page});
  const QBCaptionPagePtr made = captionsManager_.splitPageAtWord(word);
  if (!made) return;
  const SeamParameters seam = seamParameters(ad_);
  captionsManager_.snapShotChangeTransitionFromPage(page, made, seam.minGap, seam.shotChangeBoundary, seam.minDuration);
  // The seam between the two pages is settled before the new page enters the list, and the end of
  // the old page is rederived only afterwards, when its new neighbour is in place. The flags false
  // and true leave the start alone and ask for the end.
  insertCaptionPageAtCorrectPosition(made);
  captionsManager_.rederiveTimingForCaptionPage(page, false, true, {});
  edit.added = {made};
  edit.updated = {page};
  edit.deleteUUIDs = {made->uuid()};
  edit.actionName = tr("Split Caption Page");
  finishCaptionPageEdit(edit);
}

// Changes lines within one page, so there is no neighbour to snapshot, no seam to adjust and no
// page to delete on undo.
void CaptionEditingController::splitCaptionLineAtWord(const QBWordPtr& word, const QBCaptionPagePtr& page) {
  if (!word || !isCaptionPageEditable(page)) return;
  PageEdit edit;
  edit.snapshots = pageStore_.snapshotsForCaptionPages({page});
  if (!captionsManager_.splitLineAtWord(word)) return;
  edit.updated = {page};
  edit.actionName = tr("Split Caption Line");
  finishCaptionPageEdit(edit);
}

// Hands the first line to the page before. A page with a single line is left empty by this and is
// then removed in finishCaptionPageEdit.
void CaptionEditingController::moveLineToPreviousPageFromPage(const QBCaptionPagePtr& page) {
  if (!isCaptionPageEditable(page) || page->captionLines().isEmpty()) return;
  const int64_t index = indexOfPage(ad_, page);
  if (index <= 0) return;
  const QBCaptionPagePtr previous = ad_.captionPages()->at(size_t(index - 1));
  const QBCaptionLinePtr& line = page->captionLines().first();
  const QBWordPtr moving = line && !line->words().isEmpty() ? line->words().first() : nullptr;
  const QBWordPtr before = lastWordOf(previous);
  // A missing word on either side stops the move here. The merges are looser, because
  // captionWordsShareSpeaker accepts two null words as a match.
  if (!moving || !before || !captionWordsShareSpeaker(before, moving)) return;
  PageEdit edit;
  edit.snapshots = pageStore_.snapshotsForCaptionPages({page, previous});
  if (!captionsManager_.moveFirstLineOfPageToPreviousPage(page)) return;
  // Seam timing is adjusted only while both pages remain. When the page has lost its last line it
  // is about to be removed, and there is no seam left between the two.
  if (!page->captionLines().isEmpty()) {
    const SeamParameters seam = seamParameters(ad_);
    captionsManager_.snapShotChangeTransitionFromPage(previous, page, seam.minGap, seam.shotChangeBoundary,
                                                      seam.minDuration);
    captionsManager_.adjustCrossPageMoveSeamFromPage(previous, page);
  }
  edit.emptied = page;
  // Both pages are listed whether or not this one is now empty, as finishCaptionPageEdit takes out
  // a removed page itself.
  edit.updated = {previous, page};
  edit.actionName = tr("Move Line to Previous Page");
  finishCaptionPageEdit(edit);
}

// The mirror of moveLineToPreviousPageFromPage for the last line. The speaker check uses the last
// word of that line and the first word of the next page, and the seam calls take this page as the
// earlier one.
void CaptionEditingController::moveLineToNextPageFromPage(const QBCaptionPagePtr& page) {
  if (!isCaptionPageEditable(page) || page->captionLines().isEmpty()) return;
  const int64_t index = indexOfPage(ad_, page);
  if (index + 1 >= int64_t(ad_.captionPages()->size())) return;
  const QBCaptionPagePtr next = ad_.captionPages()->at(size_t(index + 1));
  const QBCaptionLinePtr& line = page->captionLines().last();
  const QBWordPtr moving = line && !line->words().isEmpty() ? line->words().last() : nullptr;
  const QBWordPtr after = firstWordOf(next);
  if (!moving || !after || !captionWordsShareSpeaker(moving, after)) return;
  PageEdit edit;
  edit.snapshots = pageStore_.snapshotsForCaptionPages({page, next});
  if (!captionsManager_.moveLastLineOfPageToNextPage(page)) return;
  if (!page->captionLines().isEmpty()) {
    const SeamParameters seam = seamParameters(ad_);
    captionsManager_.snapShotChangeTransitionFromPage(page, next, seam.minGap, seam.shotChangeBoundary,
                                                      seam.minDuration);
    captionsManager_.adjustCrossPageMoveSeamFromPage(page, next);
  }
  edit.emptied = page;
  edit.updated = {page, next};
  edit.actionName = tr("Move Line to Next Page");
  finishCaptionPageEdit(edit);
}

namespace {

// Finds the line that contains the word, skipping null lines, and gives -1 when none does. The
// page is dereferenced unchecked, so callers confirm it with isCaptionPageEditable first.
int64_t indexOfLineHolding(const QBCaptionPagePtr& page, const QBWordPtr& word) {
  const QList<QBCaptionLinePtr> lines = page->captionLines();
  for (int64_t i = 0; i < lines.size(); ++i)
    if (lines[i] && lines[i]->words().contains(word)) return i;
  return -1;
}

}  // namespace

// Moves a word down one line, which from the last line means into the next page. The page is read
// from the word before the move, because the word may belong to another page afterwards.
void CaptionEditingController::moveWordToNextLine(const QBWordPtr& word) {
  if (!word || !word->canMoveToNextLine()) return;
  const QBCaptionPagePtr page = word->captionPage();
  if (!isCaptionPageEditable(page)) return;
  const int64_t index = indexOfPage(ad_, page);
  const bool lastLine = indexOfLineHolding(page, word) == page->captionLines().size() - 1;
  // A neighbour is set only when the word is in the last line and a later page exists. With three
  // lines and the word in the second, next stays null and the edit concerns this page alone.
  const QBCaptionPagePtr next =
      lastLine && index + 1 < int64_t(ad_.captionPages()->size()) ? ad_.captionPages()->at(size_t(index + 1)) : nullptr;
  PageEdit edit;
  // Once the word can cross the seam, both pages have to be in the snapshots, or undo would
  // restore only one side of the move.
  edit.snapshots = pageStore_.snapshotsForCaptionPages(next ? std::vector{page, next} : std::vector{page});
  if (!captionsManager_.applyMoveWordToNextLine(word)) return;
  if (next && !page->captionLines().isEmpty()) {
    const SeamParameters seam = seamParameters(ad_);
    captionsManager_.snapShotChangeTransitionFromPage(page, next, seam.minGap, seam.shotChangeBoundary,
                                                      seam.minDuration);
    captionsManager_.adjustCrossPageMoveSeamFromPage(page, next);
  }
  // Only a move across the seam can mark this page for removal; a move between its own lines
  // leaves emptied null.
  if (next) edit.emptied = page;
  edit.updated = next ? std::vector{page, next} : std::vector{page};
  edit.actionName = QStringLiteral("Move Words Between Lines");
  finishCaptionPageEdit(edit);
}

void CaptionEditingController::moveWordToPreviousLine(const QBWordPtr& word) {
  if (!word || !word->canMoveToPreviousLine()) return;
  const QBCaptionPagePtr page = word->captionPage();
  if (!isCaptionPageEditable(page)) return;
  const int64_t index = indexOfPage(ad_, page);
  const bool firstLine = indexOfLineHolding(page, word) == 0;
  const QBCaptionPagePtr previous = firstLine && index > 0 ? ad_.captionPages()->at(size_t(index - 1)) : nullptr;
  PageEdit edit;
  edit.snapshots = pageStore_.snapshotsForCaptionPages(previous ? std::vector{previous, page} : std::vector{page});
  if (!captionsManager_.applyMoveWordToPreviousLine(word)) return;
  if (previous && !page->captionLines().isEmpty()) {
    const SeamParameters seam = seamParameters(ad_);
    captionsManager_.snapShotChangeTransitionFromPage(previous, page, seam.minGap, seam.shotChangeBoundary,
                                                      seam.minDuration);
    captionsManager_.adjustCrossPageMoveSeamFromPage(previous, page);
  }
  if (previous) edit.emptied = page;
  edit.updated = previous ? std::vector{previous, page} : std::vector{page};
  edit.actionName = QStringLiteral("Move Words Between Lines");
  finishCaptionPageEdit(edit);
}

// Gives up a line start that was fixed by hand. A word without a UUID, or one that is not in the
// page's list of manual starts, returns early and leaves no undo step.
void CaptionEditingController::releaseManualLineStartForWord(const QBWordPtr& word) {
  const QBCaptionPagePtr page = word ? word->captionPage() : nullptr;
  if (!page || word->uuid().isEmpty() || !isCaptionPageEditable(page) ||
      !page->manualLineStartUUIDs().contains(word->uuid()))
    return;
  PageEdit edit;
  edit.snapshots = pageStore_.snapshotsForCaptionPages({page});
  // The entry has to go before the reflow, so that the lines are rebuilt from a list without it.
  // removeAll also clears repeated entries.
  page->manualLineStartUUIDs().removeAll(word->uuid());
  captionsManager_.reflowLinesForCaptionPage(page);
  edit.updated = {page};
  edit.actionName = tr("Reset Custom Start Word");
  finishCaptionPageEdit(edit);
}

// Clears the manual marks asked for and derives those times again. A side counts only when it is
// both requested and marked, so a call for an unmarked side changes nothing and registers no undo.
void CaptionEditingController::releaseManualTimingAdjustmentForPage(const QBCaptionPagePtr& page, bool releaseStart,
                                                                    bool releaseEnd) {
  if (!isCaptionPageEditable(page)) return;
  const uint64_t bits = page->manualTimingAdjustments();
  const bool start = releaseStart && (bits & QBManualTimingAdjustmentStart);
  const bool end = releaseEnd && (bits & QBManualTimingAdjustmentEnd);
  if (!start && !end) return;
  PageEdit edit;
  edit.snapshots = pageStore_.snapshotsForCaptionPages({page});
  const uint64_t released = (start ? uint64_t(QBManualTimingAdjustmentStart) : 0) |
                            (end ? uint64_t(QBManualTimingAdjustmentEnd) : 0);
  // Only the released bits are cleared: with both marks set and just the start released, the end
  // mark stays. This comes before the rederive call, which then meets the page without the
  // released marks.
  page->setManualTimingAdjustments(bits & ~released);
  captionsManager_.rederiveTimingForCaptionPage(page, start, end, {page});
  edit.updated = {page};
  edit.releasesTiming = true;
  // When both sides are released at once, the action carries the start's name.
  edit.actionName = start ? tr("Reset Custom Start Time") : tr("Reset Custom End Time");
  finishCaptionPageEdit(edit);
}

// Releases the two manual times that meet at a seam, the end of the earlier page and the start of
// the later one.
void CaptionEditingController::releaseManualTimingAdjustmentsAtSeamFromPage(const QBCaptionPagePtr& earlier,
                                                                            const QBCaptionPagePtr& later) {
  if (!earlier || !later) return;
  const bool bothSet = (earlier->manualTimingAdjustments() & QBManualTimingAdjustmentEnd) &&
                       (later->manualTimingAdjustments() & QBManualTimingAdjustmentStart);
  // With at most one mark set, two single-page calls are enough, since the call for the unmarked
  // side returns without an edit. With both set, one shared edit is used so that a single undo
  // brings both back.
  if (!bothSet) {
    releaseManualTimingAdjustmentForPage(earlier, false, true);
    releaseManualTimingAdjustmentForPage(later, true, false);
    return;
  }
  if (!isCaptionPageEditable(earlier) || !isCaptionPageEditable(later)) return;
  PageEdit edit;
  edit.snapshots = pageStore_.snapshotsForCaptionPages({earlier, later});
  // The flag is widened before it is inverted, so the mask has ones in the upper bits and the
  // other marks survive.
  earlier->setManualTimingAdjustments(earlier->manualTimingAdjustments() & ~uint64_t(QBManualTimingAdjustmentEnd));
  later->setManualTimingAdjustments(later->manualTimingAdjustments() & ~uint64_t(QBManualTimingAdjustmentStart));
  const std::vector<QBCaptionPagePtr> seam{earlier, later};
  // Both marks are already cleared when the first time is derived. The later page's start comes
  // first, so the earlier page's end is derived with that start already renewed.
  captionsManager_.rederiveTimingForCaptionPage(later, true, false, seam);
  captionsManager_.rederiveTimingForCaptionPage(earlier, false, true, seam);
  edit.updated = seam;
  edit.releasesTiming = true;
  edit.actionName = tr("Reset Custom Seam Times");
  finishCaptionPageEdit(edit);
}

void CaptionEditingController::releaseManualTimingAdjustmentsAtSeamAfterPage(const QBCaptionPagePtr& page) {
  const int64_t index = indexOfPage(ad_, page);
  if (index < 0 || index + 1 >= int64_t(ad_.captionPages()->size())) return;
  releaseManualTimingAdjustmentsAtSeamFromPage(page, ad_.captionPages()->at(size_t(index + 1)));
}

// Splits at the current word: a word that begins a line starts a new page, and a word further
// along only breaks its line. The first word of a page returns early, as nothing would be left in
// front of it.
void CaptionEditingController::splitCaptionPage() {
  // A selection that starts and ends on the same word still counts as a single word.
  const bool multipleWordsSelected =
      ad_.selectionWordStart() && ad_.selectionWordEnd() && ad_.selectionWordStart() != ad_.selectionWordEnd();
  const QBWordPtr word = ad_.currentWord();
  const QBCaptionPagePtr page = word ? word->captionPage() : nullptr;
  if (multipleWordsSelected || !page || firstWordOf(page) == word) return;
  const QList<QBCaptionLinePtr> lines = page->captionLines();
  const bool beginsLine = std::any_of(lines.begin(), lines.end(), [&](const QBCaptionLinePtr& line) {
    return line && !line->words().isEmpty() && line->words().first() == word;
  });
  if (beginsLine) splitCaptionPageAtLineForWord(word, page);
  else splitCaptionLineAtWord(word, page);
  nudgePlayheadToCurrentWordPageAfterCaptionEdit();
}

// Moves a paused playhead forward to the landing point of the current word's page, in a captions
// mode only. A page with a manual start is skipped.
void CaptionEditingController::nudgePlayheadToCurrentWordPageAfterCaptionEdit() {
  if (captionsManager_.playerRate() != 0 || !viewing::isModeCaptions(ad_.currentMode())) return;
  const QBWordPtr& word = ad_.currentWord();
  const QBCaptionPagePtr page = word ? word->captionPage() : nullptr;
  // The index test also covers a null page, so it must stay in front of the read of the page's
  // marks.
  if (indexOfPage(ad_, page) < 0 || (page->manualTimingAdjustments() & QBManualTimingAdjustmentStart)) return;
  const qint64 playhead = ad_.convertCMTimeToFloorFrame(captionsManager_.playerCurrentTime());
  if (playhead == QBNotFound) return;
  const qint64 wordStart = ad_.convertMillisecondsToFrames(word->start());
  const qint64 wordEnd = ad_.convertMillisecondsToFrames(word->end());
  const qint64 landing = navigationLandingFrameForCaptionPage(page);
  // The landing frame must fall inside the word, its end excluded, and lie ahead of the playhead.
  // For a word over frames 100 to 112 and a landing at 100, a playhead at 98 is moved, while one
  // at 100 or later stays.
  if (wordStart <= landing && landing < wordEnd && landing > playhead)
    window().seekPlayerForCaptionNavigation(navigationLandingTimeForCaptionPage(page));
}
