// The captions manager over the whole page list: pages with edges too near a cut and their fix,
// the seams that caption editing and the timeline settle, the issue marks and statistics, the
// word move flags, and the full rebuild.

#include "state/AppState.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionMoveIndicators.h"
#include "captions/CaptionPageOrder.h"
#include "captions/CaptionTimelineViews.h"
#include "captions/OpenCaptionEngine.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/system/UndoManager.h"

#include <algorithm>

namespace {

const std::vector<QBCaptionPagePtr> kNoPages;

// The page's place in the list; -1 when it is not there.
int64_t indexOfPage(const std::vector<QBCaptionPagePtr>& pages, const QBCaptionPagePtr& page) {
  const auto it = std::find(pages.begin(), pages.end(), page);
  return it == pages.end() ? -1 : it - pages.begin();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shot changes and seams

std::vector<QBCaptionPagePtr> QBCaptionsManager::captionPagesWithIllegalShotChangeEdges() const {
  const QBCaptionTiming timing = captionTiming();
  const QBFilePtr& file = ad_.currentFile();
  if (!file || !file->captionSettings() || timing.shotChangeBoundaryFrames < 1 || !timing.hasUsableFrameDuration()) {
    return {};
  }
  std::vector<QBCaptionPagePtr> illegal;
  for (const QBCaptionPagePtr& page : ad_.captionPages() ? *ad_.captionPages() : kNoPages) {
    if (!timing.startFrameIsShotClear(page->startFrame()) || !timing.endFrameIsShotClear(page->endFrame())) {
      illegal.push_back(page);
    }
  }
  return illegal;
}

void QBCaptionsManager::fixShotChangeTimingForPages(const std::vector<QBCaptionPagePtr>& pages) {
  const QBFilePtr& file = ad_.currentFile();
  const QBCaptionTiming timing = captionTiming();
  if (!file || !file->captionSettings() || pages.empty() || timing.shotChangeBoundaryFrames <= 0 ||
      !timing.hasUsableFrameDuration()) {
    return;
  }
  const std::vector<QBCaptionPagePtr>& all = ad_.captionPages() ? *ad_.captionPages() : kNoPages;
  for (const QBCaptionPagePtr& page : pages) {
    const int64_t i = indexOfPage(all, page);
    if (i < 0) continue;
    const auto at = static_cast<size_t>(i);
    const int64_t previousEnd = at > 0 ? all[at - 1]->endFrame() : 0;
    const int64_t nextStart = at + 1 < all.size() ? all[at + 1]->startFrame() : kUnknownNextFrame;
    std::vector<QBCaptionPagePtr> one{page};
    timing.applyShotChangeBoundaryAdjustments(one, previousEnd, nextStart, timing.minGapFrames,
                                              timing.shotChangeBoundaryFrames, timing.minDurationFrames);
  }
  if (captionEditing_) captionEditing_->reloadTimelineItems();
  displayCaptionPageAtTime(playerCurrentTime(), true);
}

void QBCaptionsManager::snapShotChangeTransitionFromPage(const QBCaptionPagePtr& a, const QBCaptionPagePtr& z,
                                                         int64_t minGapFrames, int64_t shotChangeBoundary,
                                                         int64_t minDuration) const {
  if (a && z) captionTiming().snapShotChangeTransition(*a, *z, minGapFrames, shotChangeBoundary, minDuration);
}

void QBCaptionsManager::resolveIllegalShotChangeEdgesFromPage(const QBCaptionPagePtr& a, const QBCaptionPagePtr& z,
                                                              int64_t minGapFrames, int64_t shotChangeBoundary,
                                                              int64_t minDuration) const {
  if (a && z) captionTiming().resolveIllegalShotChangeEdges(*a, *z, minGapFrames, shotChangeBoundary, minDuration);
}

void QBCaptionsManager::adjustCrossPageMoveSeamFromPage(const QBCaptionPagePtr& a, const QBCaptionPagePtr& z) const {
  const QBCaptionTiming timing = captionTiming();
  const std::vector<QBCaptionPagePtr>& all = ad_.captionPages() ? *ad_.captionPages() : kNoPages;
  // Without Z, A is bounded by the page after it, or by the end of the media; without A, Z by the
  // page before it, or by frame 0.
  int64_t nextStart = 0;
  if (a && !z) {
    const int64_t i = indexOfPage(all, a);
    if (i >= 0 && static_cast<size_t>(i) + 1 < all.size()) {
      nextStart = all[static_cast<size_t>(i) + 1]->startFrame();
    } else {
      const QBFilePtr& file = ad_.currentFile();
      nextStart = timing.millisecondsToFrames(file ? file->duration() : 0);
    }
  }
  int64_t previousEnd = 0;
  if (z && !a) {
    const int64_t i = indexOfPage(all, z);
    if (i > 0) previousEnd = all[static_cast<size_t>(i) - 1]->endFrame();
  }
  timing.adjustCrossPageMoveSeam(a.get(), z.get(), nextStart, previousEnd);
}

// ---------------------------------------------------------------------------------------------
// Issues and statistics

void QBCaptionsManager::updateIssueCategoriesForPage(const QBCaptionPagePtr& page) const {
  if (!page) return;
  const std::vector<QBCaptionPagePtr>& all = ad_.captionPages() ? *ad_.captionPages() : kNoPages;
  const int64_t i = indexOfPage(all, page);
  const QBCaptionPage* previous = i > 0 ? all[static_cast<size_t>(i) - 1].get() : nullptr;
  page->setIssueCategories(captionTiming().issueCategoriesForPage(*page, previous));
}

void QBCaptionsManager::recalculateCaptionPageIssues() {
  // One timing for all pages, and each page's place known from the walk: a look-up per page
  // would make every refresh quadratic in the number of pages.
  const QBCaptionTiming timing = captionTiming();
  const std::vector<QBCaptionPagePtr>& all = ad_.captionPages() ? *ad_.captionPages() : kNoPages;
  std::vector<QBCaptionPagePtr> withIssues;
  for (size_t i = 0; i < all.size(); ++i) {
    const QBCaptionPagePtr& page = all[i];
    page->setIssueCategories(timing.issueCategoriesForPage(*page, i > 0 ? all[i - 1].get() : nullptr));
    if (page->issueCategories() != 0) withIssues.push_back(page);
  }
  pagesWithIssues_ = std::move(withIssues);
}

void QBCaptionsManager::recalculateCaptionStats() {
  if (relayoutRunInProgress()) return;  // the relayout refreshes once when it ends
  const std::vector<QBCaptionPagePtr>& all = ad_.captionPages() ? *ad_.captionPages() : kNoPages;
  // 1.
  if (isCaptionTypeOpen() && openLayoutEngine_) {
    openLayoutEngine_->recomputeTimingForCaptionPages(all);
    openLayoutEngine_->invalidateOpenCaptionBakes();
  }
  // 2.
  recalculateReadingSpeedStats();
  // 3.-4.
  recalculateCaptionPageIssues();
  if (captionEditing_) captionEditing_->refreshCaptionIssuesButton();
}

void QBCaptionsManager::recalculateReadingSpeedStats() {
  const std::vector<QBCaptionPagePtr>& all = ad_.captionPages() ? *ad_.captionPages() : kNoPages;
  // Sung lines are not read at a speed. Without a Lyrics range no page is sung, and the walk only
  // reads two numbers of each page.
  const std::vector<QBSpeakerRangePtr>& ranges = speakerRanges();
  const bool anySung = std::any_of(ranges.begin(), ranges.end(), [](const QBSpeakerRangePtr& range) {
    return range && range->speaker() && range->speaker()->isLyrics();
  });
  if (!anySung || isCaptionTypeOpen()) {
    ad_.setCaptionStats(QBCaptionStats::statsFromCaptionPages(all));
    return;
  }
  // A page is sung when the range holding its first word is: the pages and the ranges both run in
  // time order, so the range is found by stepping on from the last one rather than by a search.
  std::vector<QBCaptionPagePtr> measured;
  measured.reserve(all.size());
  size_t next = 0;  // the first range that starts after the last time looked at
  for (const QBCaptionPagePtr& page : all) {
    // The first word read in place: no reference of it is taken.
    const QBWord* first = nullptr;
    for (const QBCaptionLinePtr& line : page->captionLines()) {
      if (line && !line->words().isEmpty()) {
        first = line->words().first().get();
        break;
      }
    }
    if (!first) {
      measured.push_back(page);
      continue;
    }
    const qint64 time = first->start();
    if (next > 0 && ranges[next - 1]->start() > time) next = 0;  // out of order: from the start
    while (next < ranges.size() && ranges[next]->start() <= time) ++next;
    const QBSpeakerRangePtr& range = next > 0 ? ranges[next - 1] : nullptr;
    if (!(range && range->speaker() && range->speaker()->isLyrics())) measured.push_back(page);
  }
  ad_.setCaptionStats(QBCaptionStats::statsFromCaptionPages(measured));
}

void QBCaptionsManager::recalculateCaptionStatsForChangedPages(const std::vector<QBCaptionPagePtr>& changed) {
  if (relayoutRunInProgress()) return;
  // Open captions time every page anew.
  if (isCaptionTypeOpen()) return recalculateCaptionStats();
  const std::vector<QBCaptionPagePtr>& all = ad_.captionPages() ? *ad_.captionPages() : kNoPages;
  recalculateReadingSpeedStats();
  // A page's issues are judged on the page and the one before it: the changed pages and the page
  // after each are marked again. The statistics sum every page's speeds, so they are taken whole
  // (two numbers a page) rather than corrected, which would round differently.
  std::vector<size_t> places;
  for (const QBCaptionPagePtr& page : changed) {
    const int64_t i = captionpages::placeOfCaptionPage(all, page.get());
    if (i < 0) continue;
    places.push_back(static_cast<size_t>(i));
    if (static_cast<size_t>(i) + 1 < all.size()) places.push_back(static_cast<size_t>(i) + 1);
  }
  std::sort(places.begin(), places.end());
  places.erase(std::unique(places.begin(), places.end()), places.end());
  const QBCaptionTiming timing = captionTiming();
  for (const size_t i : places)
    all[i]->setIssueCategories(timing.issueCategoriesForPage(*all[i], i > 0 ? all[i - 1].get() : nullptr));
  std::vector<QBCaptionPagePtr> withIssues;
  for (const QBCaptionPagePtr& page : all)
    if (page->issueCategories() != 0) withIssues.push_back(page);
  pagesWithIssues_ = std::move(withIssues);
  if (captionEditing_) captionEditing_->refreshCaptionIssuesButton();
}

// ---------------------------------------------------------------------------------------------
// Word move flags

bool QBCaptionsManager::captionPageHasMoveIndicatorReaderAtIndex(int64_t index) const {
  const std::vector<QBCaptionPagePtr>& all = ad_.captionPages() ? *ad_.captionPages() : kNoPages;
  if (index < 0 || static_cast<size_t>(index) >= all.size()) return false;
  const QBCaptionPagePtr& page = all[static_cast<size_t>(index)];
  QObject* view = page->timelineCaptionView();
  if (view && timelineViews_ && timelineViews_->isViewInHierarchy(view)) return true;
  const QBWordPtr& word = ad_.currentWord();
  return word && word->captionPage() == page;
}

void QBCaptionsManager::updateWordMoveIndicators() {
  if (relayoutRunInProgress()) return;  // the relayout refreshes once when it ends
  const std::vector<QBCaptionPagePtr>& all = ad_.captionPages() ? *ad_.captionPages() : kNoPages;
  const bool noLimit = maxCharsPerLine() < 1;
  if ((isCaptionTypeOpen() || !noLimit) && !all.empty()) {
    // The count is read again after each page.
    for (int64_t i = 0; ad_.captionPages() && static_cast<size_t>(i) < ad_.captionPages()->size(); ++i) {
      if (captionPageHasMoveIndicatorReaderAtIndex(i)) ensureMoveIndicatorsForCaptionPageAtIndex(i);
    }
    return;
  }
  for (const QBCaptionPagePtr& page : all) {
    moveindicators::clearFlags(*page);
    QObject* view = page->timelineCaptionView();
    if (view && timelineViews_ && timelineViews_->isViewInHierarchy(view)) timelineViews_->setViewNeedsDisplay(view);
  }
}

void QBCaptionsManager::ensureMoveIndicatorsForCaptionPage(const QBCaptionPagePtr& page) {
  if (!page || !ad_.captionPages()) return;
  const int64_t i = indexOfPage(*ad_.captionPages(), page);
  if (i >= 0) ensureMoveIndicatorsForCaptionPageAtIndex(i);
}

void QBCaptionsManager::ensureMoveIndicatorsForCaptionPageAtIndex(int64_t index) {
  if (maxCharsPerLine() <= 0 && !isCaptionTypeOpen()) return;
  const std::vector<QBCaptionPagePtr>& all = ad_.captionPages() ? *ad_.captionPages() : kNoPages;
  if (index < 0 || static_cast<size_t>(index) >= all.size()) return;
  computeMoveIndicatorsForCaptionPageAtIndex(index);
  QObject* view = all[static_cast<size_t>(index)]->timelineCaptionView();
  if (view && timelineViews_ && timelineViews_->isViewInHierarchy(view)) timelineViews_->setViewNeedsDisplay(view);
}

void QBCaptionsManager::computeMoveIndicatorsForCaptionPageAtIndex(int64_t index) {
  const std::vector<QBCaptionPagePtr>& all = ad_.captionPages() ? *ad_.captionPages() : kNoPages;
  if (index < 0 || static_cast<size_t>(index) >= all.size()) return;
  moveindicators::Rules rules;
  rules.maxCharactersPerLine = maxCharsPerLine();
  rules.open = isCaptionTypeOpen();
  rules.openWouldOverflow = [this](const QBCaptionLine& line, const std::vector<QBWordPtr>& words) {
    return openLayoutEngine_ && openLayoutEngine_->receivingLineWouldOverflowWithWords(line, words);
  };
  rules.speakerAtTime = [this](int64_t milliseconds) -> QBSpeakerPtr {
    const QBSpeakerRangePtr range = speakerRangeAtTime(milliseconds);
    return range ? range->speaker() : nullptr;
  };
  moveindicators::computeForPageAtIndex(all, static_cast<size_t>(index), rules);
}

// ---------------------------------------------------------------------------------------------
// The full rebuild

void QBCaptionsManager::rebuildAllCaptionPages() { rebuildAllCaptionPagesFromSnapshots(std::nullopt, true); }

void QBCaptionsManager::rebuildAllCaptionPagesFromSnapshots(const std::optional<QVariantMap>& snapshots,
                                                            bool clearingUndoHistory) {
  if (!snapshots) {
    rebuildAllCaptionPagesReplacingWith(nullptr, clearingUndoHistory);
    return;
  }
  rebuildAllCaptionPagesReplacingWith(
      [&] {
        if (captionEditing_) captionEditing_->replaceAllCaptionPagesFromSnapshots(*snapshots);
      },
      clearingUndoHistory);
}

void QBCaptionsManager::rebuildAllCaptionPagesReplacingWith(const std::function<void()>& replacePages,
                                                            bool clearingUndoHistory) {
  // 1.
  if (clearingUndoHistory && ad_.undoManager()) ad_.undoManager()->removeAllActions();
  // 2.
  if (timelineViews_) {
    for (const QBCaptionPagePtr& page : ad_.captionPages() ? *ad_.captionPages() : kNoPages) {
      if (QObject* view = page->timelineCaptionView()) timelineViews_->removeViewFromTimeline(view);
    }
  }
  // 3.
  if (replacePages) {
    replacePages();
  } else {
    createAllCaptionPages();
  }
  // 4.
  recalculateCaptionStats();
  if (captionEditing_) {
    captionEditing_->saveAllCaptionPages();
    captionEditing_->reloadTimelineItems();
  }
  displayCaptionPageAtTime(playerCurrentTime(), true);
  if (captionEditing_) {
    captionEditing_->refreshCaptionButtons();
    captionEditing_->refreshCaptionControlsPanelVisibility();
  }
}
