#include "timeline/QBCustomCaptionDrag.h"

#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"
#include "state/AppState.h"
#include "timeline/QBTimelineManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The minimum caption duration in frames: the setting's whole milliseconds converted, 0 without a
// positive setting or a frame duration.
qint64 minDurationFramesOf(const AppState& ad) {
  const QBFilePtr& file = ad.currentFile();
  const QBCaptionSettingsPtr settings = file ? file->captionSettings() : nullptr;
  if (!settings || !(settings->minCaptionDurationSeconds() > 0)) return 0;
  const qint64 frames = ad.convertMillisecondsToFrames(qint64(settings->minCaptionDurationSeconds() * 1000));
  return frames == std::numeric_limits<qint64>::max() ? 0 : frames;
}

}  // namespace

std::unique_ptr<QBCustomCaptionDrag> QBCustomCaptionDrag::begin(QBTimelineManager& manager, double x,
                                                                double pointsPerFrame) {
  const AppState* ad = manager.ad();
  if (!ad || !(pointsPerFrame > 0)) return nullptr;
  const qint64 pressFrame = std::max<qint64>(boundarysnap::frameForTimelineX(x, pointsPerFrame), 0);
  qint64 gapStart = 0;
  qint64 gapEnd = std::numeric_limits<qint64>::max();
  if (!manager.customCaptionAuthoringGapForFrame(pressFrame, &gapStart, &gapEnd)) return nullptr;

  boundarysnap::SnapContext context = manager.boundarySnapContext();
  // The stretch after the last page has no end of its own; a caption still never runs past the
  // video (a media without a known length bounds nothing). A press past the end starts at the end.
  const qint64 lastFrame = context.mediaEndFrame > 0 ? std::min<qint64>(gapEnd, context.mediaEndFrame) : gapEnd;
  if (lastFrame < gapStart) return nullptr;

  std::unique_ptr<QBCustomCaptionDrag> drag(new QBCustomCaptionDrag(manager, pointsPerFrame));
  drag->context_ = std::move(context);
  drag->anchor_ = std::clamp(pressFrame, gapStart, lastFrame);
  drag->gapStart_ = gapStart;
  drag->gapEnd_ = lastFrame;
  drag->dragged_ = drag->anchor_;
  drag->minDuration_ = minDurationFramesOf(*ad);

  // The guides of the stretch: the minimum gap next to its pages, the zones of both edges.
  const qint64 minGap = drag->context_.minGap;
  const auto [preceding, following] = manager.authoringBoundingPagesForFrame(drag->anchor_);
  QBTimelineCaptionView* reference = manager.authoringReferenceViewForFrame(drag->anchor_);
  if (minGap > 0 && reference) {
    std::vector<std::vector<qint64>> groups;
    if (preceding) groups.push_back({preceding->endFrame(), preceding->endFrame() + minGap});
    if (following) groups.push_back({following->startFrame() - minGap, following->startFrame()});
    if (!groups.empty()) manager.showMinGapIndicatorWithCapFrameGroups(std::move(groups), reference);
    manager.showContextualShotExclusionZones(true, true, minGap, gapStart, gapEnd, reference);
  }
  // Only the hint's words show while dragging; the band starts empty at the anchor.
  manager.showCustomCaptionHintAtFrame(drag->anchor_, false);
  manager.clearCustomCaptionSelection();
  manager.showCustomCaptionBand(drag->anchor_, drag->anchor_, pointsPerFrame);
  return drag;
}

void QBCustomCaptionDrag::move(const QPointF& point) {
  if (finished_ || !manager_) return;
  dragged_ = boundarysnap::customCaptionDragFrame(context_, anchor_, gapStart_, gapEnd_,
                                                  boundarysnap::frameForTimelineX(point.x(), pointsPerFrame_));
  if (minDuration_ > 0) {
    if (const auto cap = boundarysnap::customCaptionDurationCap(anchor_, dragged_, minDuration_))
      manager_->showMinDurationCapAtFrame(cap->frame, cap->isFrontCap, pointsPerFrame_);
    else manager_->hideMinDurationCap();
  }
  manager_->showCustomCaptionBand(lowFrame(), highFrame(), pointsPerFrame_);
  manager_->showCustomCaptionHintAtFrame(dragged_, false);
}

void QBCustomCaptionDrag::release(const QPointF& point) {
  Q_UNUSED(point)
  if (finished_ || !manager_) return;
  finished_ = true;
  QBTimelineManager& manager = *manager_;
  manager.hideMinGapIndicator();
  manager.hideMinDurationCap();
  manager.hideContextualShotExclusionZones();
  manager.hideCustomCaptionHint();
  // A click, or a drag back onto the anchor, marks no span.
  if (highFrame() == lowFrame()) {
    manager.clearCustomCaptionSelection();
    return;
  }
  manager.keepCustomCaptionSelection();
  manager.presentCustomCaptionPopoverForStartFrame(lowFrame(), highFrame(), pointsPerFrame_);
  // Nothing else takes the band away when no editor came up for it.
  if (!manager.captionEditorOpen()) manager.clearCustomCaptionSelection();
}
