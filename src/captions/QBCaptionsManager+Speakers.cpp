// The captions manager keeps the pages in step with speaker changes: a new caption speaker mode, a
// renamed speaker, a range or speaker hidden in captions, and ranges added, moved or given another
// speaker. Each can change which page carries a prefix and how long it is, and so make a first
// line too long. Hand work on pages (hand-set edges and line starts, custom text) is kept: a
// relayout never re-derives a page that bears it.

#include <algorithm>
#include <unordered_set>

#include "captions/CaptionEditingController.h"
#include "captions/CaptionsLog.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionLine.h"
#include "model/QBSpeaker.h"
#include "platform/system/MainQueue.h"
#include "state/AppState.h"

namespace {

// An unset mode counts the same as "none": in either case the callers below skip the work that
// depends on prefixes.
bool isNoneMode(const QString& mode) { return mode.isEmpty() || mode == QLatin1String("none"); }

// The comparison is by pointer, so a page object that a relayout has replaced gives -1 even if its
// successor holds the same words. Callers use that to detect stale pages.
int64_t indexOfPage(const std::vector<QBCaptionPagePtr>& pages, const QBCaptionPagePtr& page) {
  const auto at = std::find(pages.begin(), pages.end(), page);
  return at == pages.end() ? -1 : int64_t(at - pages.begin());
}

}  // namespace

// A word belongs to the range by its start alone, from the range start inclusive to its end
// exclusive, so a word that runs past the end still counts. For a range from 1000 to 3000, words
// starting at 900, 1000, 2990 and 3000 give those at 1000 and 2990. A null range gives an empty
// list.
std::vector<QBWordPtr> QBCaptionsManager::captionRangeWordsForSpeakerRange(const QBSpeakerRangePtr& range) const {
  if (!range) return {};
  const std::vector<QBWordPtr>& words = transcriptWords();
  const int64_t start = range->start();
  const int64_t end = getEndTimeForSpeakerRange(range, speakerRanges());
  // The transcript is ordered by start.
  auto first = std::lower_bound(words.begin(), words.end(), start,
                                [](const QBWordPtr& word, int64_t ms) { return word->start() < ms; });
  std::vector<QBWordPtr> out;
  for (auto it = first; it != words.end() && (*it)->start() < end; ++it) out.push_back(*it);
  return out;
}

// --- Mode change ---

bool QBCaptionsManager::relayoutCaptionPagesForSpeakerModeChangeFromMode(const QString& fromMode,
                                                                         const QString& toMode) {
  // The shared prefix relayout works on source words already prepared and does not prepare them
  // itself, so this must come before it.
  prepareCaptionSourceWordsForLayout();
  std::vector<RangePrefixChange> changes;
  for (const QBSpeakerRangePtr& range : speakerRanges()) {
    const qsizetype before = formattedSpeakerPrefixForRange(range, fromMode).size();
    const qsizetype after = formattedSpeakerPrefixForRange(range, toMode).size();
    // Prefixes are compared by length alone: where the length is equal, the new prefix takes the
    // same number of characters and the line breaks can stay.
    if (before == after) continue;
    std::vector<QBWordPtr> words = captionRangeWordsForSpeakerRange(range);
    if (!words.empty()) changes.push_back({std::move(words), before < after});
  }
  return relayoutCaptionPagesForSpeakerPrefixChanges(changes);
}

// --- The name watch ---

void QBCaptionsManager::observeSpeaker(const QBSpeakerPtr& speaker) {
  // The set keeps the bare address as a key and so does not keep the speaker alive. Adding the
  // same speaker twice has no further effect.
  if (speaker) observedSpeakers_.insert(speaker.get());
}

void QBCaptionsManager::unobserveSpeaker(const QBSpeakerPtr& speaker) {
  // Forgetting a speaker that was never followed is harmless.
  if (speaker) observedSpeakers_.erase(speaker.get());
}

bool QBCaptionsManager::isObservingSpeaker(const QBSpeakerPtr& speaker) const {
  return speaker && observedSpeakers_.count(speaker.get()) != 0;
}

void QBCaptionsManager::speakerNameDidChange(const QBSpeakerPtr& speaker, const QString& oldName) {
  // Whether the speaker is followed is decided now, not when the posted call runs, so ending the
  // watch in between does not cancel a relayout already queued.
  if (!isObservingSpeaker(speaker)) return;
  // The renaming code finishes its turn (its own undo, its writes) before the pages move.
  MainQueue::post(this, [this, weak = std::weak_ptr<QBSpeaker>(speaker), oldName] {
    // If the speaker is gone by then, lock() gives null. The relayout still drops the pending
    // snapshot and then returns.
    relayoutCaptionPagesForRenamedSpeaker(weak.lock(), oldName);
  });
}

// --- First page, anchors and hand work ---

QBCaptionPagePtr QBCaptionsManager::firstCaptionPageForRangeWords(const std::vector<QBWordPtr>& words) const {
  if (!ad_.captionPages()) return nullptr;
  const std::vector<QBCaptionPagePtr>& pages = *ad_.captionPages();
  for (const QBWordPtr& word : words) {
    // Overridden words are passed over, and so is a word whose page is no longer in the current
    // list. The result is the page of the first word that passes both tests, or null when none
    // does.
    if (!word || word->isOverridden()) continue;
    const QBCaptionPagePtr page = word->captionPage();
    if (page && indexOfPage(pages, page) >= 0) return page;
  }
  return nullptr;
}

std::vector<QBWordPtr> QBCaptionsManager::firstPageAnchorWordsForRangeWords(const std::vector<QBWordPtr>& words) const {
  const QBCaptionPagePtr first = firstCaptionPageForRangeWords(words);
  // With no page to narrow to, all the words are returned, so the relayout still has something to
  // work from.
  if (!first) return words;
  std::vector<QBWordPtr> anchors;
  std::unordered_set<const QBWord*> seen;
  for (const QBWordPtr& word : words) {
    if (word && word->captionPage() == first && seen.insert(word.get()).second) anchors.push_back(word);
  }
  return anchors;
}

// A null page counts as hand work, so a caller that asks before re-deriving leaves it alone.
// Otherwise one hand-set edge, one hand-set line start or custom text is enough.
bool QBCaptionsManager::captionPageCarriesHandProvenance(const QBCaptionPagePtr& page) const {
  if (!page) return true;
  return page->manualTimingAdjustments() != 0 || !page->manualLineStartUUIDs().isEmpty() || isCustomCaptionPage(page);
}

// --- Prefix change and overflow absorption ---

bool QBCaptionsManager::relayoutCaptionPagesForSpeakerPrefixChangeInRangeWords(const std::vector<QBWordPtr>& words,
                                                                               bool prefixLengthened) {
  return relayoutCaptionPagesForSpeakerPrefixChanges({{words, prefixLengthened}});
}

bool QBCaptionsManager::relayoutCaptionPagesForSpeakerPrefixChanges(const std::vector<RangePrefixChange>& changes) {
  if (!ad_.captionPages() || ad_.captionPages()->empty()) return false;
  // The first pages of different ranges are different pages, so their relayouts are independent:
  // one relayout takes every range's first-page words, and the statistics and move flags, which
  // each step would otherwise compute over all pages, are refreshed once at the end.
  struct Start {
    // Points into the caller's vector, which must stay unchanged until this method returns.
    const RangePrefixChange* change;
    QBCaptionPagePtr page;
    bool mayAbsorb;
  };
  std::vector<Start> starts;
  std::vector<QBWordPtr> anchors;
  for (const RangePrefixChange& change : changes) {
    if (change.words.empty()) continue;
    const QBCaptionPagePtr first = firstCaptionPageForRangeWords(change.words);
    // The page and its hand-work state are taken before the relayout, which can bind the words to
    // other pages. A range without a first page is still recorded, but mayAbsorb is then false, so
    // a null page does not reach the overflow step.
    starts.push_back({&change, first, first && !captionPageCarriesHandProvenance(first)});
    const std::vector<QBWordPtr> onFirst = firstPageAnchorWordsForRangeWords(change.words);
    anchors.insert(anchors.end(), onFirst.begin(), onFirst.end());
  }
  if (starts.empty()) return false;
  // The depth stays raised over both the relayout and the overflow steps. Any early return added
  // before the matching decrement would leave it raised for good.
  ++relayoutRunDepth_;
  bool changed = relayoutCaptionPagesForEditedWordsUsingPreparedSourceWords(anchors, {});
  if (changed) {
    for (const Start& start : starts) {
      // Overflow is looked at just for a prefix that grew, on a page free of hand work that is
      // still in the list. If the relayout has replaced that page, there is nothing left to absorb
      // from it.
      if (!start.change->prefixLengthened || !start.mayAbsorb ||
          indexOfPage(*ad_.captionPages(), start.page) < 0)
        continue;
      // The issue flags must be brought up to date with the new prefix before they are tested on
      // the next line.
      updateIssueCategoriesForPage(start.page);
      if (start.page->issueCategories() & (QBCaptionIssueCategoryLineLength | QBCaptionIssueCategoryTooManyLines))
        rederiveCaptionPagesAbsorbingPrefixOverflowFromPage(start.page, start.change->words);
    }
  }
  --relayoutRunDepth_;
  if (changed) {
    recalculateCaptionStats();
    updateWordMoveIndicators();
  }
  return changed;
}

// Finds the smallest number k of leading chain pages whose words fit again into at most k pages,
// and replaces just those. Say the chain has three pages: the first page's words now need two
// pages, so k becomes 2; if the words of the first two fit into two, these are replaced and the
// third stays. Returns false when the page is not in the list or no layout comes out.
bool QBCaptionsManager::rederiveCaptionPagesAbsorbingPrefixOverflowFromPage(const QBCaptionPagePtr& page,
                                                                            const std::vector<QBWordPtr>& words) {
  if (!ad_.captionPages()) return false;
  // A copy, so that the index and the neighbouring pages stay fixed while trials run.
  const std::vector<QBCaptionPagePtr> all = *ad_.captionPages();
  const int64_t a = indexOfPage(all, page);
  if (a < 0) return false;

  // The chain: the page, then the machine-made pages of the range that follow it.
  std::unordered_set<const QBWord*> rangeWords;
  for (const QBWordPtr& word : words) rangeWords.insert(word.get());
  std::vector<QBCaptionPagePtr> chain{page};
  for (size_t i = size_t(a) + 1; i < all.size(); ++i) {
    const QBCaptionPagePtr& next = all[i];
    const QBWordPtr firstWord = next->firstWord();
    // The chain must be unbroken: the first page with hand work, without words or starting outside
    // the range ends it, even if suitable pages follow.
    if (captionPageCarriesHandProvenance(next) || !firstWord || !rangeWords.count(firstWord.get())) break;
    chain.push_back(next);
  }

  // The trial pages must fit between their neighbours: -1 stands for no page before.
  const int64_t previousEnd = a == 0 ? -1 : all[size_t(a) - 1]->end();
  auto giveWordsBack = [&] {
    for (const QBCaptionPagePtr& old : chain) rebindWordsForCaptionPage(old);
  };
  std::vector<QBCaptionPagePtr> made;
  size_t k = 1;
  for (;; ++k) {
    std::vector<QBWordPtr> trialWords;
    for (size_t c = 0; c < k; ++c) {
      const QList<QBWordPtr> held = chain[c]->words();
      trialWords.insert(trialWords.end(), held.cbegin(), held.cend());
    }
    const size_t nextIndex = size_t(a) + k;
    // The upper limit is the start of the first page outside the trial, so it moves later as k
    // grows.
    const int64_t nextStart = nextIndex < all.size() ? all[nextIndex]->start() : kUnknownNextFrame;
    made = createCaptionPagesForWords(trialWords, previousEnd, nextStart);
    // At the full chain the result is taken even if it has more pages than before, such as three
    // becoming four. The exit comes before the words are given back, so the accepted pages keep
    // their words.
    if ((!made.empty() && made.size() <= k) || k == chain.size()) break;
    // The trial bound the words to its own pages.
    giveWordsBack();
  }

  // An empty result does not meet the fit test, so this is reached after the whole chain was
  // tried. The words must return to the old pages, which stay in the list.
  if (made.empty()) {
    giveWordsBack();
    const QBWordPtr firstWord = page->firstWord();
    qCWarning(lcCaptions).noquote()
        << QStringLiteral("caption prefix re-derivation: no layout from '%1' — pages kept (expected unreachable)")
               .arg(firstWord ? firstWord->nameCaption() : QString());
    return false;
  }

  const std::vector<QBCaptionPagePtr> replaced(chain.begin(), chain.begin() + int64_t(k));
  replaceCaptionPagesAtIndex(a, replaced, made);
  return true;
}

// --- Rename ---

bool QBCaptionsManager::prepareCaptionPageRestoreForRenamedSpeaker(const QBSpeakerPtr& speaker, const QString& toName) {
  // Must run before the new name is set, since it compares the speaker's current name with the
  // coming one and the snapshots must show the pages before the rename. Clearing first means that
  // a false return leaves no snapshot from an earlier rename.
  pendingRenameCaptionPagesBefore_.reset();
  if (!speaker || ad_.currentMode() != QBViewingModeCaptions || speaker->hideInCaptions()) return false;
  const QString mode = file_ ? file_->captionsSpeakerMode() : QString();
  if (isNoneMode(mode)) return false;
  if (formattedSpeakerPrefixForName(speaker->name(), mode).size() == formattedSpeakerPrefixForName(toName, mode).size())
    return false;
  if (!captionEditing_) return false;
  pendingRenameCaptionPagesBefore_ = captionEditing_->snapshotsForAllCaptionPages();
  return true;
}

void QBCaptionsManager::relayoutCaptionPagesForRenamedSpeaker(const QBSpeakerPtr& speaker, const QString& oldName) {
  std::optional<QBCaptionPageSnapshots> before = std::move(pendingRenameCaptionPagesBefore_);
  // A moved-from optional still counts as holding a value, so it has to be reset explicitly. Doing
  // this ahead of the early return keeps the snapshot from being attached to a later rename.
  pendingRenameCaptionPagesBefore_.reset();
  const QString mode = file_ ? file_->captionsSpeakerMode() : QString();
  if (ad_.currentMode() != QBViewingModeCaptions || !speaker || isNoneMode(mode)) return;
  const qsizetype oldLength = formattedSpeakerPrefixForName(oldName, mode).size();
  // The speaker already bears the new name here. With an old prefix of 4 characters and a new one
  // of 7, the change is marked as lengthened and may push words onto later pages; from 7 to 4 it
  // is just laid out again.
  const qsizetype newLength = formattedSpeakerPrefixForName(speaker->name(), mode).size();
  if (!speaker->hideInCaptions() && oldLength != newLength) {
    prepareCaptionSourceWordsForLayout();
    std::vector<RangePrefixChange> changes;
    for (const QBSpeakerRangePtr& range : speakerRanges()) {
      if (range->speaker() != speaker || range->hideInCaptions()) continue;
      std::vector<QBWordPtr> words = captionRangeWordsForSpeakerRange(range);
      if (!words.empty()) changes.push_back({std::move(words), oldLength < newLength});
    }
    relayoutCaptionPagesForSpeakerPrefixChanges(changes);
  }
  // Runs even when no relayout was needed: a new name of equal length leaves the breaks alone, but
  // the pages must still show it.
  applySpeakerNamesToLoadedCaptionPages();
  updateWordMoveIndicators();
  if (captionEditing_) captionEditing_->reloadTimelineItems();
  displayCaptionPageAtTime(playerCurrentTime(), true);
  if (captionEditing_) captionEditing_->refreshCaptionButtons();
  // Comes last, after the pages have changed, and hands over the pages as they were before the
  // rename. Without a snapshot nothing is registered.
  if (before && renamedSpeakerRestoreRegistrar_) renamedSpeakerRestoreRegistrar_(speaker, oldName, *before);
}

// --- Range change ---

bool QBCaptionsManager::relayoutCaptionPagesForSpeakerRange(const QBSpeakerRangePtr& range, bool prefixChangeOnly) {
  if (!range || ad_.currentMode() != QBViewingModeCaptions) return false;
  const std::vector<QBWordPtr> words = captionRangeWordsForSpeakerRange(range);
  if (words.empty()) return false;
  const QString mode = file_ ? file_->captionsSpeakerMode() : QString();
  bool changed = false;
  if (isNoneMode(mode)) {
    // Without prefixes only a page that now spans two ranges needs a new layout.
    if (prefixChangeOnly || !captionPageStraddlesSpeakerSeamForWords(words)) {
      updateWordMoveIndicators();
      if (captionEditing_) {
        captionEditing_->reloadTimelineItems();
        captionEditing_->refreshCaptionButtons();
      }
      return false;
    }
    changed = relayoutCaptionPagesForEditedWords(words);
  } else if (prefixChangeOnly) {
    prepareCaptionSourceWordsForLayout();
    // The former prefix is not known here, so any prefix present now is treated as lengthened.
    // That is enough, because the overflow step still checks that the page really breaks a line
    // limit.
    changed = relayoutCaptionPagesForSpeakerPrefixChangeInRangeWords(
        words, !formattedSpeakerPrefixForRange(range, mode).isEmpty());
  } else {
    changed = relayoutCaptionPagesForEditedWords(words);
  }
  if (changed) {
    refreshCaptionDisplayAfterSpeakerChange();
    return true;
  }
  if (std::any_of(words.begin(), words.end(), [](const QBWordPtr& word) { return word->isOverridden(); })) {
    // Custom pages are not laid out, but their prefix follows the ranges.
    applySpeakerNamesToLoadedCaptionPages();
    if (captionEditing_) captionEditing_->reloadTimelineItems();
    displayCaptionPageAtTime(playerCurrentTime(), true);
  }
  // False means that no page was laid out anew; names and display may have been refreshed all the
  // same.
  return false;
}

// Looks for a page, custom ones aside, that both holds one of the given words and spans two
// ranges. The two findings may come from different words and in either order, so both flags are
// kept across the page.
bool QBCaptionsManager::captionPageStraddlesSpeakerSeamForWords(const std::vector<QBWordPtr>& words) const {
  if (!ad_.captionPages()) return false;
  std::unordered_set<const QBWord*> given;
  for (const QBWordPtr& word : words) given.insert(word.get());
  for (const QBCaptionPagePtr& page : *ad_.captionPages()) {
    if (isCustomCaptionPage(page)) continue;
    QBSpeakerRangePtr reference;
    bool straddles = false;
    bool holdsGiven = false;
    for (const QBWordPtr& word : page->words()) {
      if (given.count(word.get())) holdsGiven = true;
      const QBSpeakerRangePtr range = speakerRangeAtTime(word->start());
      // The first range found on the page is the reference, and words outside any range are
      // ignored. Words in no range, A, no range, A, B thus straddle at B, while A, no range, A
      // does not.
      if (!reference) {
        reference = range;
      } else if (range && range != reference) {
        straddles = true;
      }
      if (straddles && holdsGiven) return true;
    }
  }
  return false;
}
