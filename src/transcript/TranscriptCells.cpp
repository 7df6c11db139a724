// What happens when the table makes the cell of a words row: a click that arrived before the cell
// existed is replayed, and the row holding the media time asks for the highlight.
#include "TranscriptController.h"

#include "state/ViewingModes.h"
#include "state/AppState.h"
#include "model/QBFile.h"
#include "model/QBSpeakerRange.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"
#include "platform/system/MainQueue.h"
#include "transcript/TranscriptNeighbours.h"

#include <limits>

qint64 TranscriptController::highlightTimeForNewRow() const {
  const QBFilePtr& file = ad_.currentFile();
  if (!file) return 0;
  return file->hasLocatedToLastMediaTime() ? qbtime::convertCMTimeToMilliseconds(n_->playerTime()) : file->lastMediaTime();
}

void TranscriptController::wordsCellMade(qint64 row) {
  const QBSpeakerRangePtr range = speakerRangeFromRow(row);
  if (!range || isGroupRow(row)) return;
  const qint64 index = speakerRangeIndexFromRow(row);

  if (ad_.mouseDownPendingSpeakerRangeIndex() == index) {
    // Taken now, so that the click is handled once however often the row is made before then.
    const QPointF point = ad_.mouseDownPendingPoint().value_or(QPointF());
    ad_.setMouseDownPendingPoint(std::nullopt);
    ad_.setMouseDownPendingSpeakerRangeIndex(-1);
    MainQueue::post(this, [this, point, index] { mouseDownOnTextViewAtPoint(point, index); });
    return;
  }
  if (ad_.isEditing()) return;

  // Once the file is shown and its rows are measured, a row coming into view does not recentre.
  const bool scrollToCenter = !(viewing::isModeTranscriptOrCaptions(ad_.currentMode()) &&
                                !ad_.loadFileDoTransitionInProgress() && ad_.hasPreloadedRowsToLastMediaTime());
  const auto shouldAutoScroll = [this] {
    return ad_.loadFileDoTransitionInProgress() || ad_.autoScrollOnNextHighlightWord() ||
           !viewing::isModeTranscriptOrCaptions(ad_.currentMode());
  };
  const qint64 t = highlightTimeForNewRow();
  if (t < range->start()) {
    // Before the first range: only the first row, and only before the first word.
    const bool beforeFirstWord = ad_.words() && !ad_.words()->empty() && t < ad_.words()->front()->start();
    if (row != 1 || !beforeFirstWord) return;
    MainQueue::post(this, [this, t, scrollToCenter, shouldAutoScroll] {
      highlightWordAtTime(MediaTime::make(t, 1000), true, scrollToCenter, shouldAutoScroll());
    });
    return;
  }
  const auto& ranges = *ad_.speakerRanges();
  const qint64 end = index + 1 < static_cast<qint64>(ranges.size()) ? ranges[static_cast<size_t>(index + 1)]->start()
                                                                     : std::numeric_limits<qint64>::max();
  if (t >= end) return;
  MainQueue::post(this, [this, scrollToCenter, shouldAutoScroll] {
    // The time again: the player may have moved since the row was made.
    highlightWordAtTime(MediaTime::make(highlightTimeForNewRow(), 1000), true, scrollToCenter, shouldAutoScroll());
    if (ad_.autoScrollOnNextHighlightWord()) ad_.setAutoScrollOnNextHighlightWord(false);
  });
}

void TranscriptController::textViewMousePressed(const QPointF& point, qint64 rangeIndex) {
  if (ad_.captionEditorPopoverOpen()) return;
  ad_.setSelectionExtensionDirection(0);
  if (!ad_.isEditing()) {
    mouseDownOnTextViewAtPoint(point, rangeIndex);
    return;
  }
  if (!pointIsExternal(point, rangeIndex)) return;
  // A click beside the open edit ends it first; the row is shown again and then takes the click.
  ad_.setMouseDownPendingSpeakerRangeIndex(rangeIndex);
  ad_.setMouseDownPendingPoint(point);
  emit editFinishRequested(false);
}

void TranscriptController::textViewMouseDragged(const QPointF& point, qint64 rangeIndex) {
  if (ad_.captionEditorPopoverOpen()) return;
  mouseDraggedOnTextViewAtPoint(point, rangeIndex);
}

void TranscriptController::textViewMouseReleased(const QPointF&, qint64, int clicks) {
  if (ad_.captionEditorPopoverOpen()) return;
  // kQBEditWordSelectAll: the selected words, their text selected.
  if (clicks >= 2 && !ad_.isEditing()) emit editStartRequested(0);
  n_->refreshOverrideControls();
}
