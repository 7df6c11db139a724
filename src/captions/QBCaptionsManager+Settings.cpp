// The captions manager after a change of the caption settings: the tier of the change and its
// operation (compliance recomputed, lines regrouped into pages, or every page laid out anew), and
// the custom pages and words overrides that open captions cannot keep.

#include "captions/CaptionDisplayView.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionEditingHost.h"
#include "captions/CaptionLayoutEngine.h"
#include "captions/CaptionTimelineViews.h"
#include "captions/QBCaptionsManager.h"
#include "captions/QBClosedCaptionLayout.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"
#include "platform/system/UndoManager.h"
#include "state/AppState.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

QBCaptionSettingsChangeTier QBCaptionsManager::changeTierFromSettings(const QBCaptionSettings* oldSettings,
                                                                      const QString& oldWordsMode,
                                                                      const QString& oldCaptionType,
                                                                      const QBCaptionSettings* newSettings,
                                                                      const QString& newWordsMode,
                                                                      const QString& newCaptionType) {
  return captionsettings::changeTier(oldSettings, oldWordsMode, oldCaptionType, newSettings, newWordsMode,
                                     newCaptionType);
}

void QBCaptionsManager::applyCaptionSettingsChangeForTier(int64_t tier) {
  switch (tier) {
    case QBCaptionSettingsChangeTierRecomputeCompliance:
      recomputeCaptionComplianceForSettingsChange();
      break;
    case QBCaptionSettingsChangeTierRedistributeLines:
      redistributeCaptionLinesAcrossPages();
      break;
    case QBCaptionSettingsChangeTierRebuildAllPages:
      rebuildAllCaptionPages();
      break;
    default:
      break;
  }
}

void QBCaptionsManager::recomputeCaptionComplianceForSettingsChange() {
  // The times stay even where they now break a limit: the issue marks show where.
  if (ad_.captionPages()) {
    for (const QBCaptionPagePtr& page : *ad_.captionPages()) page->calculateReadingSpeed();
  }
  recalculateCaptionStats();
  if (displayView_) displayView_->updateCaptionStatsForPage(currentCaptionPage_);
}

// ---------------------------------------------------------------------------------------------
// Redistribution

namespace {

QBWordPtr firstWordOf(const QBCaptionPage& page) {
  for (const QBCaptionLinePtr& line : page.captionLines()) {
    if (!line->words().isEmpty()) return line->words().first();
  }
  return nullptr;
}

// Where an old line came from: its page and whether it was that page's first or last line.
struct LineOrigin {
  const QBCaptionPagePtr* page = nullptr;
  bool first = false;
  bool last = false;
};

}  // namespace

void QBCaptionsManager::redistributeCaptionLinesAcrossPages() {
  // 1.
  if (!ad_.captionPages() || ad_.captionPages()->empty()) return;
  const std::vector<QBCaptionPagePtr> old = *ad_.captionPages();
  // 2. Regrouped pages cannot be taken back by the edits recorded before them.
  if (ad_.undoManager()) ad_.undoManager()->removeAllActions();
  // 3.
  const QBCaptionTiming timing = captionTiming();
  const int64_t G = timing.minGapFrames;
  const int64_t B = timing.shotChangeBoundaryFrames;
  // The page search scores break weights, pauses and start words: make them current.
  prepareCaptionSourceWordsForLayout();

  // 4.
  std::unordered_map<const QBCaptionLine*, LineOrigin> origins;
  for (const QBCaptionPagePtr& page : old) {
    const QList<QBCaptionLinePtr>& lines = page->captionLines();
    for (qsizetype l = 0; l < lines.size(); ++l)
      origins[lines[l].get()] = LineOrigin{&page, l == 0, l + 1 == lines.size()};
  }

  // 5.
  std::vector<QBCaptionPagePtr> pages;
  pages.reserve(old.size());
  std::unordered_set<const QBCaptionPage*> replaced;
  // The pairs of new pages whose seam lies inside one old page.
  std::vector<std::pair<QBCaptionPagePtr, QBCaptionPagePtr>> innerSeams;
  const QBClosedCaptionLayout closedLayout = closedCaptionLayout();
  QBCaptionLayoutEngine engine(captionLayoutParameters());

  size_t i = 0;
  while (i < old.size()) {
    const QBCaptionPagePtr& head = old[i];
    const QBWordPtr headWord = firstWordOf(*head);
    // 5.1 A custom page, and a page that holds no word, stay as they are.
    if (isCustomCaptionPage(head) || !headWord) {
      pages.push_back(head);
      ++i;
      continue;
    }
    // 5.2 The run: the following pages that start in the same speaker range.
    const QBSpeakerRangePtr range = speakerRangeAtTime(headWord->start());
    size_t end = i + 1;
    while (end < old.size() && !isCustomCaptionPage(old[end])) {
      const QBWordPtr word = firstWordOf(*old[end]);
      if (!word || speakerRangeAtTime(word->start()) != range) break;
      ++end;
    }
    auto keepRun = [&] { pages.insert(pages.end(), old.begin() + i, old.begin() + end); };

    // 5.4 Lyrics pages keep their one page per sung line.
    if (range && range->speaker() && range->speaker()->isLyrics()) {
      keepRun();
      i = end;
      continue;
    }

    // 5.3, 5.5 One line candidate per existing line over the words of the run joined.
    const QString headPrefix = head->captionLines().isEmpty() ? QString() : head->captionLines().first()->speakerName();
    const int64_t S = headPrefix.size();
    std::vector<QBCaptionLinePtr> lines;
    std::vector<QBWordPtr> words;
    bool lineWithoutWords = false;
    for (size_t p = i; p < end; ++p) {
      for (const QBCaptionLinePtr& line : old[p]->captionLines()) {
        if (line->words().isEmpty() || line->isCustom()) lineWithoutWords = true;
        lines.push_back(line);
        words.insert(words.end(), line->words().cbegin(), line->words().cend());
      }
    }
    QBCaptionLayoutResult layout;
    if (!lineWithoutWords) {
      const CaptionLayoutWords layoutWords = QBClosedCaptionLayout::layoutWordsForWords(words);
      QBCaptionLayoutLines candidates;
      int64_t at = 0;
      for (const QBCaptionLinePtr& line : lines) {
        const int64_t last = at + line->words().size() - 1;
        candidates.append(makeLineCandidate(at, last, layoutWords.captionLength(at, last), 0));
        at = last + 1;
      }
      const QBCaptionForcedBreaks forced =
          engine.forcedPageBreakIndexesForFragments(closedLayout.fragmentSpansForSingleSpeakerWords(words), layoutWords);
      QBCaptionLayoutPageMemo memo;
      layout = engine.bestPageLayoutForLines(candidates, layoutWords, forced, nullptr, 0, S, memo);
    }
    qsizetype placed = 0;
    for (const QBCaptionLayoutPageCandidate& candidate : layout.pages) placed += candidate.lines.size();
    // No layout that places every line: the run keeps its pages, so no line or word is lost.
    if (layout.pages.isEmpty() || placed != qsizetype(lines.size())) {
      keepRun();
      i = end;
      continue;
    }

    // 5.6-5.8 Each new page takes the next old lines, the line objects themselves.
    size_t next = 0;
    QBCaptionPagePtr previous;
    for (const QBCaptionLayoutPageCandidate& candidate : layout.pages) {
      auto page = std::make_shared<QBCaptionPage>(context_);
      page->setUuid(createUUID());
      const size_t firstLine = next;
      const size_t lastLine = next + size_t(candidate.lines.size()) - 1;
      const LineOrigin& from = origins.at(lines[firstLine].get());
      const LineOrigin& to = origins.at(lines[lastLine].get());
      const QBCaptionPage& fromPage = **from.page;
      const QBCaptionPage& toPage = **to.page;
      page->setPosition(fromPage.position());
      page->setVerticalOffset(fromPage.verticalOffset() != 0 ? fromPage.verticalOffset() : toPage.verticalOffset());
      for (size_t l = firstLine; l <= lastLine; ++l) {
        const QBCaptionLinePtr& line = lines[l];
        page->captionLines().append(line);
        const QString firstUUID = line->words().first()->uuid();
        if ((*origins.at(line.get()).page)->manualLineStartUUIDs().contains(firstUUID))
          page->manualLineStartUUIDs().append(firstUUID);
        for (const QBWordPtr& word : line->words()) word->setCaptionPage(page);
      }
      // An old edge goes only with the line it bordered.
      uint64_t manual = 0;
      if (from.first) {
        page->setStartFrame(fromPage.startFrame());
        manual |= fromPage.manualTimingAdjustments() & QBManualTimingAdjustmentStart;
      } else {
        page->setStartFrame(timing.firstWordStartFrameForPage(*page));
      }
      if (to.last) {
        page->setEndFrame(toPage.endFrame());
        manual |= toPage.manualTimingAdjustments() & QBManualTimingAdjustmentEnd;
      } else {
        page->setEndFrame(timing.lastWordEndFrameForPage(*page));
      }
      page->setManualTimingAdjustments(manual);
      // A page that does not begin with its old page's first line continues that old page.
      if (previous && !from.first) innerSeams.emplace_back(previous, page);
      pages.push_back(page);
      previous = page;
      next = lastLine + 1;
    }
    for (size_t p = i; p < end; ++p) replaced.insert(old[p].get());
    // 5.9
    i = end;
  }

  // 6. New seams inside an old page are snapped around cuts, then repaired; old seams keep their
  // times.
  for (const auto& [a, z] : innerSeams) snapShotChangeTransitionFromPage(a, z, G, B, 0);
  for (const auto& [a, z] : innerSeams) resolveIllegalShotChangeEdgesFromPage(a, z, G, B, 0);

  // 7.
  for (const QBCaptionPagePtr& page : pages) {
    if (!replaced.count(page.get())) continue;
    page->calculateReadingSpeed();
  }
  for (const QBCaptionPagePtr& page : old) {
    if (!replaced.count(page.get())) continue;
    if (QObject* view = page->timelineCaptionView(); view && timelineViews_) timelineViews_->removeViewFromTimeline(view);
    page->setTimelineCaptionView(nullptr);
  }
  if (currentCaptionPage_ && replaced.count(currentCaptionPage_.get())) {
    currentCaptionPage_.reset();
    currentCaptionPageIndex_ = -1;
  }
  resetCaptionFastHighlightTiming();
  ad_.setCaptionPages(std::move(pages));

  // 8.
  applySpeakerNamesToLoadedCaptionPages();
  updateWordMoveIndicators();
  recalculateCaptionStats();
  if (captionEditing_) {
    captionEditing_->saveAllCaptionPages();
    captionEditing_->reloadTimelineItems();
  }
  displayCaptionPageAtTime(playerCurrentTime(), true);
  if (captionEditing_) captionEditing_->refreshCaptionButtons();
}

// ---------------------------------------------------------------------------------------------
// Custom pages and words overrides

int64_t QBCaptionsManager::customCaptionPageCount() const {
  if (!ad_.captionPages()) return 0;
  int64_t count = 0;
  for (const QBCaptionPagePtr& page : *ad_.captionPages()) count += isCustomCaptionPage(page) ? 1 : 0;
  return count;
}

void QBCaptionsManager::removeCustomCaptionPagesAndOverrides() {
  // 1.
  std::vector<QBWordPtr> freed;
  std::unordered_set<const QBWord*> seen;
  if (ad_.captionWordsOverrides()) {
    for (const QBCaptionWordsOverridePtr& wordsOverride : *ad_.captionWordsOverrides()) {
      for (const QBWordPtr& word : wordsOverride->overriddenWords()) {
        if (!word || !seen.insert(word.get()).second) continue;
        word->setIsOverridden(false);
        freed.push_back(word);
      }
    }
  }
  // 2.
  if (ad_.captionPages()) {
    std::vector<QBCaptionPagePtr> custom;
    std::vector<QBCaptionPagePtr> kept;
    for (const QBCaptionPagePtr& page : *ad_.captionPages()) (isCustomCaptionPage(page) ? custom : kept).push_back(page);
    if (!custom.empty()) {
      clearCaptionPageReferencesForPages(custom);
      if (currentCaptionPage_ && std::find(custom.begin(), custom.end(), currentCaptionPage_) != custom.end()) {
        currentCaptionPage_.reset();
        currentCaptionPageIndex_ = -1;
        resetCaptionFastHighlightTiming();
      }
      ad_.setCaptionPages(std::move(kept));
    }
  }
  // 3.-4.
  if (ad_.captionWordsOverrides()) ad_.setCaptionWordsOverrides(std::vector<QBCaptionWordsOverridePtr>{});
  if (captionEditing_) captionEditing_->pageStore().removeAllCaptionWordsOverrides();
  // 5.
  if (!freed.empty() && captionEditing_ && captionEditing_->host())
    captionEditing_->host()->reloadTranscriptRowsForWords(freed);
}
