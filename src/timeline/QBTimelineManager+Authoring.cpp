// Where a custom caption may be authored on the timeline and the guides the resting pointer shows
// for it: the pages bounding a frame, the free gap around it (the minimum gap kept next to pages,
// spoken words bounding it exactly at their ends), the minimum-gap groups of the resting cursor and
// the add-caption hint, and the drag that marks out a new custom caption with its band. Playback
// clears every hover guide at once.

#include "timeline/QBTimelineManager.h"

#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"
#include "state/AppState.h"
#include "timeline/QBCustomCaptionDrag.h"
#include "timeline/QBTimelineCaptionView.h"

#include <algorithm>
#include <limits>

namespace tg = timelinegeometry;

std::pair<QBCaptionPagePtr, QBCaptionPagePtr> QBTimelineManager::authoringBoundingPagesForFrame(qint64 frame) const {
  std::pair<QBCaptionPagePtr, QBCaptionPagePtr> bounds;
  if (!ad_ || !ad_->captionPages()) return bounds;
  for (const QBCaptionPagePtr& page : *ad_->captionPages()) {
    if (!page) continue;
    // On equal frames the earlier page of the file's order stays.
    if (page->endFrame() <= frame && (!bounds.first || page->endFrame() > bounds.first->endFrame()))
      bounds.first = page;
    if (page->startFrame() >= frame && (!bounds.second || page->startFrame() < bounds.second->startFrame()))
      bounds.second = page;
  }
  return bounds;
}

const boundarysnap::SnapContext& QBTimelineManager::authoringContext() const {
  // The words' frames are converted once per rest of the pointer, never per move.
  if (!authoringContext_) authoringContext_ = boundarySnapContext();
  return *authoringContext_;
}

bool QBTimelineManager::customCaptionAuthoringGapForFrame(qint64 frame, qint64* startFrame, qint64* endFrame) const {
  const auto answer = [&](qint64 start, qint64 end, bool free) {
    if (startFrame) *startFrame = start;
    if (endFrame) *endFrame = end;
    return free;
  };
  if (ad_ && ad_->captionPages())
    for (const QBCaptionPagePtr& page : *ad_->captionPages())
      if (page && page->startFrame() <= frame && frame <= page->endFrame()) return answer(frame, frame, false);
  const auto [preceding, following] = authoringBoundingPagesForFrame(frame);
  const qint64 gap = minGapFramesForCaptionEdges();
  qint64 gapStart = preceding ? preceding->endFrame() + gap : 0;
  qint64 gapEnd = following ? following->startFrame() - gap : std::numeric_limits<qint64>::max();

  // Both lists ascend, so the words under the frame are those started by it less those ended by it,
  // the latest end at or before it raises the start and the earliest start at or after it lowers
  // the end.
  const boundarysnap::SnapContext& words = authoringContext();
  const auto startedBy = std::upper_bound(words.wordStartFrames.begin(), words.wordStartFrames.end(), frame);
  const auto endedBy = std::upper_bound(words.wordEndFrames.begin(), words.wordEndFrames.end(), frame);
  if ((startedBy - words.wordStartFrames.begin()) > (endedBy - words.wordEndFrames.begin()))
    return answer(frame, frame, false);
  if (endedBy != words.wordEndFrames.begin()) gapStart = std::max<qint64>(gapStart, *std::prev(endedBy));
  if (const auto next = std::lower_bound(words.wordStartFrames.begin(), words.wordStartFrames.end(), frame);
      next != words.wordStartFrames.end())
    gapEnd = std::min<qint64>(gapEnd, *next);
  return answer(gapStart, gapEnd, gapStart <= gapEnd);
}

QBTimelineCaptionView* QBTimelineManager::authoringReferenceViewForFrame(qint64 frame) const {
  const auto [preceding, following] = authoringBoundingPagesForFrame(frame);
  for (const QBCaptionPagePtr& page : {preceding, following})
    if (page)
      if (auto* view = qobject_cast<QBTimelineCaptionView*>(page->timelineCaptionView().data())) return view;
  return nullptr;
}

void QBTimelineManager::updateAuthoringMinGapIndicatorForCursorFrame(qint64 frame) {
  if (ad_ && ad_->captionPages())
    for (const QBCaptionPagePtr& page : *ad_->captionPages())
      if (page && page->startFrame() <= frame && frame <= page->endFrame()) return;
  const auto [preceding, following] = authoringBoundingPagesForFrame(frame);
  const qint64 gap = minGapFramesForCaptionEdges();
  QBTimelineCaptionView* reference = authoringReferenceViewForFrame(frame);
  if (gap <= 0 || !reference) {
    hideMinGapIndicator();
    return;
  }
  std::vector<std::vector<qint64>> groups;
  if (preceding && following && following->startFrame() - preceding->endFrame() < 2 * gap) {
    // Too close for two bands: one over the whole space between them.
    groups.push_back({preceding->endFrame(), following->startFrame()});
  } else {
    if (preceding && frame < preceding->endFrame() + gap)
      groups.push_back({preceding->endFrame(), preceding->endFrame() + gap});
    if (following && frame > following->startFrame() - gap)
      groups.push_back({following->startFrame() - gap, following->startFrame()});
  }
  if (groups.empty()) hideMinGapIndicator();
  else if (groups.size() == 1) showMinGapIndicatorWithCapFrames(groups.front().front(), groups.front().back(), reference);
  else showMinGapIndicatorWithCapFrameGroups(std::move(groups), reference);
}

bool QBTimelineManager::timelinePointIsOverCaptionView(const QPointF& point) const {
  return captionViewAtTimelinePoint(point) != nullptr;
}

void QBTimelineManager::updateCustomCaptionHintForTimelinePoint(const QPointF& point) {
  const QBCaptionsManager* captions = ad_ ? ad_->captionsManager() : nullptr;
  // While an editor popover is open the timeline takes no press, so no hint invites a drag.
  const bool applies = ad_ && !isPlaying() && !ad_->isViewingOnly() && !ad_->captionEditorPopoverOpen() && captions &&
                       !captions->isCaptionTypeOpen() &&
                       ad_->pointsPerFrame() > 0 && point.x() >= 0 && tg::pageStripBandBottomY <= point.y() &&
                       point.y() <= tg::customCaptionBandTopY;
  if (!applies) {
    hideCustomCaptionHint();
    hideContextualShotExclusionZones();
    hideMinGapIndicator();
    return;
  }
  const qint64 frame = frameForTimelineX(point.x());
  updateAuthoringMinGapIndicatorForCursorFrame(frame);
  qint64 gapStart = 0;
  qint64 gapEnd = 0;
  if (timelinePointIsOverCaptionView(point) || !customCaptionAuthoringGapForFrame(frame, &gapStart, &gapEnd) ||
      frame < gapStart || frame > gapEnd) {
    hideCustomCaptionHint();
    hideContextualShotExclusionZones();
    return;
  }
  const qint64 gap = minGapFramesForCaptionEdges();
  QBTimelineCaptionView* reference = authoringReferenceViewForFrame(frame);
  if (gap > 0 && reference) showContextualShotExclusionZones(true, true, gap, gapStart, gapEnd, reference);
  else hideContextualShotExclusionZones();
  // Near another shot change a caption could not start here: the hint stays away, except on the
  // cut itself.
  const QBFilePtr& file = ad_->currentFile();
  const QBCaptionSettingsPtr settings = file ? file->captionSettings() : nullptr;
  const qint64 boundary = settings ? ad_->convertFramesForHighFrameRate(settings->shotChangeBoundaryFrames()) : 0;
  if (boundary > 0)
    if (const auto& cuts = ad_->shotChangeFrames())
      for (const qint64 cut : *cuts)
        if (cut >= 0 && cut != frame && cut - boundary <= frame && frame < cut + boundary) {
          hideCustomCaptionHint();
          return;
        }
  showCustomCaptionHintAtFrame(frame);
}

void QBTimelineManager::hideCaptionAuthoringHints() {
  hoverDwell_.cancel();
  hoverDwell_ = MainQueue::Token();
  hoverBandDwelt_ = false;
  hideAddWordsHint();
  hideCustomCaptionHint();
  hideMinGapIndicator();
  dismissShotChangePopover();
  setShotChangeLineHovered(false);
  hideContextualShotExclusionZonesForced();
}

std::unique_ptr<QBCustomCaptionDrag> QBTimelineManager::beginCustomCaptionDrag(double x, double pointsPerFrame) {
  // The press looks at the words as they are now, not as they were when the pointer came to rest.
  authoringContext_.reset();
  return QBCustomCaptionDrag::begin(*this, x, pointsPerFrame);
}

timelinemouse::DragPtr QBTimelineManager::runCustomCaptionSelectionDragFromTimelineX(double x, double pointsPerFrame) {
  if (std::unique_ptr<QBCustomCaptionDrag> drag = beginCustomCaptionDrag(x, pointsPerFrame)) return drag;
  // In a page, a word or a stretch too narrow the press is taken all the same.
  return std::make_unique<timelinemouse::BlockDrag>(nullptr, nullptr);
}
