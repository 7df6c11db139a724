// Adding words where the transcription has none: the hint over empty stretches of the add-words
// band, the drag that selects frames in the gap around its press, and the selection band. The
// rules (which frames are blocked, how far a drag reaches) are pure (AddWordsRules.h); here they
// meet the open file's words and pages.

#include "timeline/QBTimelineManager.h"

#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"
#include "model/QBWord.h"
#include "model/RecordTimes.h"
#include "state/AppState.h"
#include "timeline/TimelineIndicators.h"
#include "timeline/TimelineItemViews.h"

#include <cmath>
#include <limits>

namespace tg = timelinegeometry;

namespace {

// Every converted time is compared with this largest qint64 before it serves as a frame. Taken as
// a real end, it would stretch a word's span over everything after the word's start.
constexpr qint64 kUnconvertible = std::numeric_limits<qint64>::max();

// The frame under a timeline x: nearest, halves away from zero.
qint64 frameAtX(double x, double pointsPerFrame) { return qint64(std::llround(x / pointsPerFrame)); }

}  // namespace

// Word spans come first and page spans after them, so the list as a whole is not in frame order
// and spans may overlap. Without application state it is empty and blocks nothing.
std::vector<addwords::FrameSpan> QBTimelineManager::addWordsBlockedSpans() const {
  std::vector<addwords::FrameSpan> spans;
  if (!ad_) return spans;
  if (const auto& words = ad_->words()) {
    spans.reserve(words->size());
    for (const QBWordPtr& word : *words) {
      // A word whose time does not convert blocks nothing.
      const qint64 start = ad_->convertMillisecondsToFrames(word->start());
      const qint64 end = ad_->convertMillisecondsToFrames(word->end());
      if (start != kUnconvertible && end != kUnconvertible) spans.push_back({start, end});
    }
  }
  if (const auto& pages = ad_->captionPages()) {
    for (const QBCaptionPagePtr& page : *pages)
      if (captionPageIsNonSpeech(page)) spans.push_back({page->startFrame(), page->endFrame()});
  }
  return spans;
}

// The key that tells whether the cached blocked frames still hold: the times' revision with the
// address and length of both lists. The records themselves are not compared, so building it stays
// cheap however long the file is.
QBTimelineManager::BlockedFramesSource QBTimelineManager::addWordsBlockedFramesSource() const {
  BlockedFramesSource source;
  source.timesRevision = recordtimes::revision();
  if (!ad_) return source;
  if (const auto& words = ad_->words()) {
    source.words = words->data();
    source.wordCount = words->size();
  }
  if (const auto& pages = ad_->captionPages()) {
    source.pages = pages->data();
    source.pageCount = pages->size();
  }
  return source;
}

// Built on first use and again when the source key differs, so that a moving pointer does not
// convert every word's times at each step. A rebuild replaces the object in place, so don't keep
// the returned reference across a later call.
const addwords::BlockedFrames& QBTimelineManager::addWordsBlockedFrames() const {
  const BlockedFramesSource source = addWordsBlockedFramesSource();
  if (!addWordsBlockedFrames_ || !(source == addWordsBlockedFramesFrom_)) {
    addWordsBlockedFrames_.emplace(addWordsBlockedSpans());
    addWordsBlockedFramesFrom_ = source;
  }
  return *addWordsBlockedFrames_;
}

// The end frame is outside the word: one over frames 10 to 20 contains 10 and 19 but not 20, so a
// word starting at 20 does not share that frame.
bool QBTimelineManager::addWordsFrameIsInsideWord(qint64 frame) const {
  if (!ad_ || !ad_->words()) return false;
  for (const QBWordPtr& word : *ad_->words()) {
    const qint64 start = ad_->convertMillisecondsToFrames(word->start());
    const qint64 end = ad_->convertMillisecondsToFrames(word->end());
    if (start == kUnconvertible || end == kUnconvertible) continue;
    if (start <= frame && frame < end) return true;
  }
  return false;
}

// Only the first line decides. A null page, a page without lines and a null first line all give
// false, so callers may pass list entries unchecked and read the page's frames after a true
// answer.
bool QBTimelineManager::captionPageIsNonSpeech(const QBCaptionPagePtr& page) {
  if (!page || page->wordsOverride() || page->captionLines().isEmpty()) return false;
  const QBCaptionLinePtr& first = page->captionLines().front();
  return first && first->isCustom();
}

bool QBTimelineManager::addWordsFrameIsInsideNonSpeechPage(qint64 frame) const {
  if (!ad_ || !ad_->captionPages()) return false;
  for (const QBCaptionPagePtr& page : *ad_->captionPages())
    if (captionPageIsNonSpeech(page) && page->startFrame() <= frame && frame < page->endFrame()) return true;
  return false;
}

// The point is stored before any test, so it is remembered even when the hint is hidden. Both
// edges of the band count as inside.
void QBTimelineManager::updateAddWordsHintForTimelinePoint(const QPointF& point) {
  hintPoint_ = point;
  const double pointsPerFrame = ad_ ? double(ad_->pointsPerFrame()) : 0;
  const bool inBand = point.y() >= tg::addWordsBandBottomY && point.y() <= tg::addWordsBandTopY;
  if (!ad_ || isPlaying() || ad_->isViewingOnly() || !(pointsPerFrame > 0) || !inBand) {
    hideIndicator(addWordsHintShown_);
    return;
  }
  const qint64 frame = frameAtX(point.x(), pointsPerFrame);
  // Rounding comes before this test: at 1 point per frame, x = -0.4 gives frame 0 and may show the
  // hint, while x = -0.6 gives -1 and hides it.
  if (frame < 0 || addWordsBlockedFrames().contains(frame)) {
    hideIndicator(addWordsHintShown_);
    return;
  }
  showAddWordsHintAtFrame(frame, true);
}

// Moves the band only; the stored selection frames stay as they are until the drag's release sets
// them.
void QBTimelineManager::setAddWordsSelectionBand(qint64 startFrame, qint64 endFrame, double pointsPerFrame) {
  placeSelectionBand(addWordsSelectionView_, startFrame, endFrame, pointsPerFrame, tg::wordViewY, tg::wordViewHeight);
  addWordsSelectionShown_ = true;
  emit sceneChanged();
}

QBTimelineItemView* QBTimelineManager::addWordsSelectionView() const {
  return addWordsSelectionShown_ ? addWordsSelectionView_ : nullptr;
}

void QBTimelineManager::clearAddWordsSelection() {
  addWordsSelectionStartFrame_ = 0;
  addWordsSelectionEndFrame_ = 0;
  hideIndicator(addWordsSelectionShown_);
}

// Returns null when the press cannot start a selection, else a drag whose callbacks do the rest.
// The press is rounded to a frame and held at 0 or above: at 10 points per frame, x = 103 anchors
// at 10 and x = 105 at 11.
timelinemouse::DragPtr QBTimelineManager::runAddWordsSelectionDragFromTimelineX(double x, double pointsPerFrame) {
  if (!ad_ || !(pointsPerFrame > 0)) return nullptr;
  const qint64 anchor = std::max<qint64>(frameAtX(x, pointsPerFrame), 0);
  // Collected once at the press; the bounds drawn from it are copied into the move callback and
  // stay fixed for the whole drag.
  const std::vector<addwords::FrameSpan> spans = addWordsBlockedSpans();
  if (addwords::frameIsBlocked(anchor, spans)) return nullptr;
  qint64 mediaEndFrame = 0;
  if (const QBFilePtr& file = ad_->currentFile()) {
    const qint64 end = ad_->convertMillisecondsToFrames(file->duration());
    mediaEndFrame = end == kUnconvertible ? 0 : end;
  }
  const addwords::DragBounds bounds = addwords::dragBoundsForAnchor(anchor, spans, mediaEndFrame);

  // Only the hint's words show during the drag; they follow the pointer's frame.
  showAddWordsHintAtFrame(anchor, false);
  // Must come before the new band is set, since clearing also hides the band.
  clearAddWordsSelection();
  setAddWordsSelectionBand(anchor, anchor, pointsPerFrame);

  // Shared because the two callbacks are separate objects: each move writes the selection and the
  // release reads it. The guarded pointer turns both into no-ops once the manager is gone.
  auto selection = std::make_shared<addwords::Selection>(addwords::selectionForPointerFrame(anchor, anchor, bounds));
  const QPointer<QBTimelineManager> self(this);
  auto move = [self, selection, anchor, bounds, pointsPerFrame](const QPointF& at) {
    if (!self) return;
    *selection = addwords::selectionForPointerFrame(anchor, frameAtX(at.x(), pointsPerFrame), bounds);
    self->setAddWordsSelectionBand(selection->start, selection->end, pointsPerFrame);
    self->showAddWordsHintAtFrame(selection->pointerFrame, false);
  };
  auto release = [self, selection, pointsPerFrame](const QPointF&) {
    if (!self) return;
    // The span of the last move: a release without one selects nothing.
    if (selection->isEmpty()) {
      self->clearAddWordsSelection();
      self->hideAddWordsHint();
      return;
    }
    // Stored before the popover is requested, so that a directly connected receiver already finds
    // the final frames in the manager.
    self->addWordsSelectionStartFrame_ = selection->start;
    self->addWordsSelectionEndFrame_ = selection->end;
    self->setAddWordsSelectionBand(selection->start, selection->end, pointsPerFrame);
    self->hideAddWordsHint();
    self->presentAddWordsPopoverForStartFrame(selection->start, selection->end, pointsPerFrame);
  };
  return std::make_unique<timelinemouse::BlockDrag>(std::move(move), std::move(release));
}

// Only emits the request. The band and the stored frames outlast the drag until
// clearAddWordsSelection() is called.
void QBTimelineManager::presentAddWordsPopoverForStartFrame(qint64 startFrame, qint64 endFrame, double pointsPerFrame) {
  emit addWordsPopoverRequested(startFrame, endFrame, pointsPerFrame);
}
