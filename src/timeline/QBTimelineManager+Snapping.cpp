// The timeline manager's side of boundary snapping: where a dragged page edge, join or word seam
// may land, taken from the open file, and the writes that put the result into the pages. The rules
// themselves are pure (BoundarySnapping.h); here they meet the state, the caption engine and the
// caption views. Nothing here saves or registers undo: the drag that commits a boundary does.

#include "timeline/QBTimelineManager.h"

#include "captions/CaptionDisplayView.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"
#include "model/QBWord.h"
#include "state/AppState.h"
#include "timeline/QBTimelineCaptionView.h"

#include <algorithm>
#include <limits>

namespace {

constexpr qint64 kUnconvertible = std::numeric_limits<qint64>::max();

}  // namespace

qint64 QBTimelineManager::minGapFramesForCaptionEdges() const {
  const QBFilePtr& file = ad_ ? ad_->currentFile() : nullptr;
  if (!file || !file->captionSettings()) return 0;
  return ad_->convertFramesForHighFrameRate(file->captionSettings()->minGapFrames());
}

boundarysnap::SnapContext QBTimelineManager::boundarySnapContext() const {
  boundarysnap::SnapContext context;
  if (!ad_) return context;
  context.minGap = minGapFramesForCaptionEdges();
  context.shotChangeBoundary = shotChangeBoundaryFramesForCaptionDrag();
  if (const auto& cuts = ad_->shotChangeFrames()) {
    // Ascending already; the marker -1 (detection found none) is no cut.
    context.cuts.reserve(cuts->size());
    for (const qint64 cut : *cuts)
      if (cut >= 0) context.cuts.push_back(cut);
  }
  if (const QBCaptionsManager* captions = ad_->captionsManager()) {
    const std::vector<QBWordPtr>& words = captions->sourceWords();
    context.wordStartFrames.reserve(words.size());
    context.wordEndFrames.reserve(words.size());
    for (const QBWordPtr& word : words) {
      // A word whose time does not convert bounds nothing.
      if (const qint64 start = ad_->convertMillisecondsToFrames(word->start()); start != kUnconvertible)
        context.wordStartFrames.push_back(start);
      if (const qint64 end = ad_->convertMillisecondsToFrames(word->end()); end != kUnconvertible)
        context.wordEndFrames.push_back(end);
    }
    // The source words are in time order, but an overlapping word may end after the next one: the
    // drag's binary searches need each list ascending.
    if (!std::is_sorted(context.wordStartFrames.begin(), context.wordStartFrames.end()))
      std::sort(context.wordStartFrames.begin(), context.wordStartFrames.end());
    if (!std::is_sorted(context.wordEndFrames.begin(), context.wordEndFrames.end()))
      std::sort(context.wordEndFrames.begin(), context.wordEndFrames.end());
  }
  if (const QBFilePtr& file = ad_->currentFile()) {
    const qint64 end = ad_->convertMillisecondsToFrames(file->duration());
    context.mediaEndFrame = end == kUnconvertible ? 0 : end;
  }
  return context;
}

qint64 QBTimelineManager::snappedPageStripFrameForTimelineX(double x, const QBCaptionPagePtr& page, int region,
                                                            const boundarysnap::SnapContext& context) const {
  if (!page || !ad_) return 0;
  boundarysnap::EdgeNeighbours edge;
  edge.pageStart = page->startFrame();
  edge.pageEnd = page->endFrame();
  const QBCaptionsManager* captions = ad_->captionsManager();
  edge.nonSpeech = captions && captions->isCustomCaptionPage(page) && !page->wordsOverride();
  const int64_t wanted = boundarysnap::frameForTimelineX(x, double(ad_->pointsPerFrame()));
  if (region == QBTimelineCaptionView::RegionStartEdge) {
    if (const QBCaptionPagePtr previous = adjacentCaptionPageForPage(page, false, false))
      edge.previousEnd = previous->endFrame();
    return boundarysnap::snappedStartFrame(context, edge, wanted);
  }
  // Every other region is an end edge.
  if (const QBCaptionPagePtr next = adjacentCaptionPageForPage(page, true, false)) edge.nextStart = next->startFrame();
  edge.lastWordEnd = lastWordEndFrameOf(*page);
  return boundarysnap::snappedEndFrame(context, edge, wanted);
}

qint64 QBTimelineManager::lastWordEndFrameOf(const QBCaptionPage& page) const {
  // As the caption engine's timing has it, without building its rules for every step of a drag.
  const QBWordPtr last = page.lastWord();
  return last && ad_ ? ad_->convertMillisecondsToFrames(last->end()) : page.startFrame();
}

void QBTimelineManager::applyPageStripFrame(qint64 frame, const QBCaptionPagePtr& page, int region) {
  if (!page) return;
  if (region == QBTimelineCaptionView::RegionStartEdge) page->setStartFrame(frame);
  else if (region == QBTimelineCaptionView::RegionEndEdge) page->setEndFrame(frame);
  refreshCaptionViewForPage(page);
  showMovedBoundary();
}

qint64 QBTimelineManager::snappedJoinFrameForTimelineX(double x, const QBCaptionPagePtr& left,
                                                       const QBCaptionPagePtr& right, bool controlledIsEndEdge,
                                                       const boundarysnap::SnapContext& context) const {
  if (!left || !right || !ad_) return 0;
  const boundarysnap::JoinPages join{left->startFrame(), lastWordEndFrameOf(*left), right->endFrame()};
  return boundarysnap::snappedJoinFrame(context, join, controlledIsEndEdge,
                                        boundarysnap::frameForTimelineX(x, double(ad_->pointsPerFrame())));
}

void QBTimelineManager::applyJoinFrame(qint64 frame, const QBCaptionPagePtr& left, const QBCaptionPagePtr& right,
                                       bool controlledIsEndEdge) {
  if (!left || !right) return;
  const boundarysnap::JoinEdges edges =
      boundarysnap::joinEdgesForFrame(frame, minGapFramesForCaptionEdges(), controlledIsEndEdge);
  left->setEndFrame(edges.leftEnd);
  right->setStartFrame(edges.rightStart);
  refreshCaptionViewForPage(left);
  refreshCaptionViewForPage(right);
  showMovedBoundary();
}

void QBTimelineManager::showMovedBoundary() {
  QBCaptionsManager* captions = ad_ ? ad_->captionsManager() : nullptr;
  if (!captions) return;
  // The video shows the captions as they now stand; the statistics of a page being reshaped would
  // be stale at once, so the panel empties until the drag ends.
  captions->displayCaptionPageAtTime(captions->playerCurrentTime(), true);
  if (CaptionDisplayView* view = captions->displayView()) view->updateCaptionStatsForPage(nullptr);
}

std::vector<boundarysnap::SeamSnapState> QBTimelineManager::sharedBoundarySnapStatesForLeftPage(
    const QBCaptionPagePtr& left, const QBCaptionPagePtr& right) const {
  if (!left || !right) return {};
  const MediaTime frameDuration = this->frameDuration();
  return boundarysnap::seamSnapStates(
      *left, *right, [&](int64_t ms) { return timelinegeometry::xForMilliseconds(ms, frameDuration); });
}

void QBTimelineManager::applySharedBoundarySnapState(const boundarysnap::SeamSnapState& state,
                                                     const QBCaptionPagePtr& left, const QBCaptionPagePtr& right) {
  if (!left || !right || !ad_) return;
  const QBFilePtr& file = ad_->currentFile();
  const QBCaptionSettingsPtr settings = file ? file->captionSettings() : nullptr;
  QBCaptionsManager* captions = ad_->captionsManager();
  // A split other than the original one settles as the caption engine settles any seam between two
  // pages: with the settings' shot-change boundary, also for open captions, whose drags ignore cuts.
  const auto settle = [&] {
    if (!captions || !settings) return;
    captions->snapShotChangeTransitionFromPage(
        left, right, ad_->convertFramesForHighFrameRate(settings->minGapFrames()),
        ad_->convertFramesForHighFrameRate(settings->shotChangeBoundaryFrames()),
        ad_->convertMillisecondsToFrames(int64_t(settings->minCaptionDurationSeconds() * 1000)));
    captions->adjustCrossPageMoveSeamFromPage(left, right);
  };
  boundarysnap::applySeamSnapState(
      state, *left, *right, [this](int64_t ms) { return ad_->convertMillisecondsToFrames(ms); }, settle);
  refreshCaptionViewForPage(left);
  refreshCaptionViewForPage(right);
}
