// The captions manager's rebuild of one speaker range's pages under the layout rules that now hold
// for it. A range that becomes a Lyrics range, or stops being one, needs pages made by other rules
// (one page per sung line, or the scored layout), which the incremental relayout cannot turn one
// into the other; so its pages are laid out again from their words, in place, and what the user
// set by hand on them comes over by the words that anchor it.

#include "captions/CaptionEditingController.h"
#include "captions/CaptionsLog.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBWord.h"
#include "state/AppState.h"

#include <algorithm>
#include <unordered_set>

namespace {

QBWordPtr firstWordOfPage(const QBCaptionPage& page) {
  for (const QBCaptionLinePtr& line : page.captionLines()) {
    if (!line->words().isEmpty()) return line->words().first();
  }
  return nullptr;
}

}  // namespace

void QBCaptionsManager::relayoutCaptionPagesForLyricsTransitionWithRangeWords(const std::vector<QBWordPtr>& words) {
  if (words.empty()) return;
  rebuildCaptionPagesUnderCurrentRegimeForRangeWords(words);
  // The caption texts follow the range's new speaker whether or not the pages were replaced.
  refreshCaptionDisplayAfterSpeakerChange();
}

bool QBCaptionsManager::rebuildCaptionPagesUnderCurrentRegimeForRangeWords(const std::vector<QBWordPtr>& words) {
  // 1.
  if (words.empty() || !ad_.captionPages() || ad_.captionPages()->empty()) return false;
  const std::vector<QBCaptionPagePtr> all = *ad_.captionPages();

  // 2. The range pages run from the first to the last page that starts with a range word; a page
  // between them belongs to them whatever its first word.
  std::unordered_set<const QBWord*> rangeWords;
  rangeWords.reserve(words.size());
  for (const QBWordPtr& word : words) rangeWords.insert(word.get());
  int64_t first = -1;
  int64_t last = -1;
  for (size_t p = 0; p < all.size(); ++p) {
    const QBWordPtr word = firstWordOfPage(*all[p]);
    if (!word || !rangeWords.count(word.get())) continue;
    if (first < 0) first = int64_t(p);
    last = int64_t(p);
  }
  if (first < 0) return false;
  const std::vector<QBCaptionPagePtr> rangePages(all.begin() + first, all.begin() + last + 1);

  // 3. Custom text belongs to the user, not to a layout.
  for (const QBCaptionPagePtr& page : rangePages) {
    if (isCustomCaptionPage(page)) {
      qCInfo(lcCaptions).noquote()
          << QStringLiteral("caption regime rebuild: custom page inside the range — pages left as they are");
      return false;
    }
  }

  // 4.
  prepareCaptionSourceWordsForLayout();

  // 5.-6. The carry: page uuid, hand-set start and position by first word, hand-set end by last
  // word, a vertical offset by every word.
  clearManualTimingCarry();
  std::vector<QBWordPtr> pageWords;
  for (const QBCaptionPagePtr& page : rangePages) {
    const QList<QBWordPtr> held = page->words();
    if (held.isEmpty()) continue;
    pageWords.insert(pageWords.end(), held.cbegin(), held.cend());
    const QString firstUUID = held.first()->uuid();
    const QString lastUUID = held.last()->uuid();
    if (!firstUUID.isEmpty()) {
      if (!page->uuid().isEmpty()) pageUUIDForAnchorWordUUID_.insert(firstUUID, page->uuid());
      if (page->manualTimingAdjustments() & QBManualTimingAdjustmentStart)
        manualStartFrameForAnchorWordUUID_.insert(firstUUID, page->startFrame());
      if (page->position() != QBCaptionPositionBottomCenter)
        manualPositionForAnchorWordUUID_.insert(firstUUID, page->position());
    }
    if (!lastUUID.isEmpty() && (page->manualTimingAdjustments() & QBManualTimingAdjustmentEnd))
      manualEndFrameForAnchorWordUUID_.insert(lastUUID, page->endFrame());
    if (page->verticalOffset() != 0) {
      for (const QBWordPtr& word : held) {
        if (!word->uuid().isEmpty()) verticalOffsetForWordUUID_.insert(word->uuid(), page->verticalOffset());
      }
    }
  }

  // 7.
  if (pageWords.empty()) {
    clearManualTimingCarry();
    return false;
  }

  // 8. The neighbours' times in media milliseconds.
  const int64_t previousEnd = first == 0 ? -1 : all[size_t(first) - 1]->end();
  const int64_t nextStart = size_t(last) + 1 == all.size() ? kUnknownNextFrame : all[size_t(last) + 1]->start();

  // 9. The batch layout applies the rules that hold for the range now and takes the carry.
  const std::vector<QBCaptionPagePtr> made = createCaptionPagesForWords(pageWords, previousEnd, nextStart);
  clearManualTimingCarry();

  // 11. Nothing laid out: the words go back to their pages, which stay.
  if (made.empty()) {
    for (const QBCaptionPagePtr& page : rangePages) rebindWordsForCaptionPage(page);
    qCWarning(lcCaptions).noquote()
        << QStringLiteral("caption regime rebuild: no layout produced — pages kept (expected unreachable)");
    return false;
  }

  // 10.
  // A new page that took an old page's uuid replaces that page's record.
  replaceCaptionPagesAtIndex(first, rangePages, made);
  return true;
}

void QBCaptionsManager::replaceCaptionPagesAtIndex(int64_t first, const std::vector<QBCaptionPagePtr>& replaced,
                                                   const std::vector<QBCaptionPagePtr>& made) {
  if (currentCaptionPage_ && std::find(replaced.begin(), replaced.end(), currentCaptionPage_) != replaced.end()) {
    currentCaptionPage_.reset();
    currentCaptionPageIndex_ = -1;
  }
  clearCaptionPageReferencesForPages(replaced);
  const std::vector<QBCaptionPagePtr> all = *ad_.captionPages();
  std::vector<QBCaptionPagePtr> pages;
  pages.reserve(all.size() - replaced.size() + made.size());
  pages.insert(pages.end(), all.begin(), all.begin() + first);
  pages.insert(pages.end(), made.begin(), made.end());
  pages.insert(pages.end(), all.begin() + first + int64_t(replaced.size()), all.end());
  ad_.setCaptionPages(std::move(pages));
  for (const QBCaptionPagePtr& page : made) {
    rebindWordsForCaptionPage(page);
    page->calculateReadingSpeed();
    updateIssueCategoriesForPage(page);
  }
  if (captionEditing_) captionEditing_->saveCaptionPagesRemovingPages(replaced, made);
  resetCaptionFastHighlightTiming();
  recalculateCaptionStats();
  updateWordMoveIndicators();
  if (captionEditing_) captionEditing_->refreshCaptionButtons();
}

void QBCaptionsManager::refreshCaptionDisplayAfterSpeakerChange() {
  if (ad_.currentMode() != QBViewingModeCaptions) return;
  updateNameCaptionForWords(transcriptWords());
  applySpeakerNamesToLoadedCaptionPages();
  updateWordMoveIndicators();
  if (captionEditing_) captionEditing_->reloadTimelineItems();
  displayCaptionPageAtTime(playerCurrentTime(), true);
  if (captionEditing_) captionEditing_->refreshCaptionButtons();
}
