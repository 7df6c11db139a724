// The shot-change lines of the item tiles and the exclusion zones around the cuts.

#include "timeline/QBTimelineManager.h"

#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"
#include "model/QBTimeConversions.h"
#include "state/AppState.h"
#include "timeline/QBShotChangeLineView.h"
#include "timeline/QBTimelineCaptionView.h"

namespace tg = timelinegeometry;

namespace {

// Puts a line on the timeline tiles at each shot change and draws bars over the frame ranges
// around the cuts that captions should keep clear of. Lines and contextual bars both start from
// the cut list, with negative frames dropped, and reach x through the points per frame. The bars
// share one list, which is emptied before a new set is added. While a shot-change line is hovered,
// its bars take priority: the contextual calls then neither replace nor hide them. The last
// functions give the final frame for scrubbing and the frame at an x.
std::vector<int64_t> cutsOf(const AppState& ad) {
  const auto& frames = ad.shotChangeFrames();
  std::vector<int64_t> cuts;
  if (!frames) return cuts;
  for (const qint64 frame : *frames)
    if (frame >= 0) cuts.push_back(frame);
  return cuts;
}

}  // namespace

void QBTimelineManager::addShotChangeLinesToTile(QBTimelineTileView* tile) {
  if (!ad_ || !tile) return;
  const std::vector<int64_t> cuts = cutsOf(*ad_);
  const auto p = static_cast<double>(ad_->pointsPerFrame());
  if (cuts.empty() || p <= 0) return;
  const double tileX = tile->frame().x();
  const double tileWidth = tile->frame().width();
  // Added at the back in reverse, so the lines keep the list's order under every other view.
  for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
    const double x = static_cast<double>(*it) * p;
    // The range is half open, so a cut on a seam gets one line, not two: for a tile at 1000 with
    // width 500, a cut at 1500 is left to the tile that starts there.
    if (x < tileX || x >= tileX + tileWidth) continue;
    auto* line = new QBShotChangeLineView(this);
    line->setFrameNumber(*it);
    tile->addViewAtBack(line);
    // Tile coordinates, centred on the cut: a cut at 1200 in a tile at 1000 has the middle of its
    // line at 200.
    line->setFrame(QRectF(x - tileX - QBShotChangeLineView::viewWidth / 2, 0, QBShotChangeLineView::viewWidth,
                          tg::timelineHeightPts));
    connect(line, &QBTimelineItemView::marked, this, &QBTimelineManager::sceneChanged);
  }
}

void QBTimelineManager::reloadShotChangeLines() {
  if (!ad_) return;
  for (const auto& [index, tile] : tiles_) {
    // Iterates over a copy of the list, because removing a view changes the tile's own list during
    // the loop.
    for (QBTimelineItemView* view : QList<QBTimelineItemView*>(tile->views()))
      if (qobject_cast<QBShotChangeLineView*>(view)) tile->removeView(view);
    addShotChangeLinesToTile(tile);
  }
  refreshShotBoundaryBands();
  emit sceneChanged();
}

void QBTimelineManager::hideContextualShotExclusionZonesForced() {
  // With no bars showing there is nothing to redraw, so no signal is sent.
  if (shotBoundaryBars_.isEmpty()) return;
  shotBoundaryBars_.clear();
  emit sceneChanged();
}

void QBTimelineManager::hideContextualShotExclusionZones() {
  if (!shotChangeLineHovered_) hideContextualShotExclusionZonesForced();
}

// Zero means that no zones apply, and both callers that show bars stop on it. Open captions, a
// missing file and missing settings all end up there.
qint64 QBTimelineManager::shotChangeBoundaryFramesForCaptionDrag() const {
  if (!ad_) return 0;
  if (const QBCaptionsManager* captions = ad_->captionsManager(); captions && captions->isCaptionTypeOpen()) return 0;
  const QBFilePtr& file = ad_->currentFile();
  if (!file || !file->captionSettings()) return 0;
  return ad_->convertFramesForHighFrameRate(file->captionSettings()->shotChangeBoundaryFrames());
}

QBColor QBTimelineManager::shotBoundaryBarColor() {
  QBColor color = QBTimelineCaptionView::issueTintColor();
  // Scales the tint's own alpha to 60 percent, on a local copy.
  color.alpha *= 0.6;
  return color;
}

// Only appends, and uses ad_ unchecked, so callers must first clear the old bars and make sure
// that ad_ is set and the scale is positive.
void QBTimelineManager::showZoneRanges(const std::vector<tg::FrameRange>& ranges,
                                       const QBTimelineCaptionView* reference) {
  const QBTimelineTileView* tile = reference ? reference->tile() : nullptr;
  const auto p = static_cast<double>(ad_->pointsPerFrame());
  if (!tile || ranges.empty()) return;
  // The reference view's page strip on the timeline gives the bars' heights.
  const QRectF strip = reference->pageStripRect();
  const double stripBottom = reference->frame().y() + strip.y();
  const double stripTop = stripBottom + strip.height();
  // The end frame is exclusive: 100 to 106 at 2 points per frame gives x 200 and width 12.
  for (const auto& [first, end] : ranges) {
    const double x = static_cast<double>(first) * p;
    const double width = static_cast<double>(end - first) * p;
    // Both bars are 6 high and lie 3 outside the strip. For a strip from 40 to 80 they cover 83-89
    // and 31-37, as y grows upwards.
    shotBoundaryBars_.append(QRectF(x, stripTop + 3, width, 6));
    shotBoundaryBars_.append(QRectF(x, stripBottom - 9, width, 6));
  }
  emit sceneChanged();
}

void QBTimelineManager::showContextualShotExclusionZones(bool startEdge, bool endEdge, qint64 minGap,
                                                         qint64 rangeStart, qint64 rangeEnd,
                                                         QBTimelineCaptionView* referenceView) {
  if (shotChangeLineHovered_ || !ad_) return;
  // Clearing comes before the remaining checks, so bars from an earlier edge or position do not
  // linger when no new ones are drawn.
  hideContextualShotExclusionZonesForced();
  const qint64 boundary = shotChangeBoundaryFramesForCaptionDrag();
  if (!referenceView || boundary <= 0 || ad_->pointsPerFrame() <= 0) return;
  showZoneRanges(tg::exclusionZoneRanges(cutsOf(*ad_), boundary, startEdge, endEdge, minGap, rangeStart, rangeEnd),
                 referenceView);
}

void QBTimelineManager::showExclusionZonesForShotChangeAtFrame(qint64 frame) {
  // Set before the early returns, so contextual zones stay blocked during the hover even if this
  // cut gets no bars.
  shotChangeLineHovered_ = true;
  hideContextualShotExclusionZonesForced();
  if (!ad_) return;
  const qint64 boundary = shotChangeBoundaryFramesForCaptionDrag();
  if (boundary <= 0 || ad_->pointsPerFrame() <= 0) return;
  // Any caption view serves: only the height of its page strip is used.
  QBTimelineCaptionView* reference = nullptr;
  for (const auto& [index, tile] : tiles_) {
    for (QBTimelineItemView* view : tile->views())
      if ((reference = qobject_cast<QBTimelineCaptionView*>(view))) break;
    // A failed cast sets reference back to null, so it is non-null here only when the inner loop
    // stopped at a caption view.
    if (reference) break;
  }
  if (!reference) return;
  const QBFilePtr& file = ad_->currentFile();
  const qint64 minGap = file && file->captionSettings()
                            ? ad_->convertFramesForHighFrameRate(file->captionSettings()->minGapFrames())
                            : 0;
  showZoneRanges(tg::exclusionZoneRangesForCut(frame, boundary, minGap), reference);
}

// Gives the zero-based index of the last frame, or 0 when there is no file, no usable frame
// duration or fewer than two frames.
qint64 QBTimelineManager::scrollScrubLastFrame() const {
  const QBFilePtr& file = ad_ ? ad_->currentFile() : nullptr;
  if (!file) return 0;
  const MediaTime frame = file->videoFrameDuration();
  if (!frame.isValid() || frame.value <= 0 || frame.timescale <= 0) return 0;
  // Whole frames of the duration, rounded up, in integer arithmetic.
  const int64_t numerator = file->duration() * frame.timescale;
  const int64_t denominator = frame.value * 1000;
  // With a frame of 1001/30000 s and a duration of 10000 ms, 300000000 / 1001000 is about 299.7,
  // which rounds up to 300 frames and a last index of 299.
  const auto n = static_cast<qint64>((numerator + denominator - 1) / denominator);
  return n < 2 ? 0 : n - 1;
}

qint64 QBTimelineManager::frameForTimelineX(double x) const {
  return tg::frameForX(x, ad_ ? ad_->pointsPerFrame() : 0);
}
