#include "SpeakersArea.h"

#include "app/MainWindow.h"
#include "app/state/AppState.h"
#include "captions/CaptionEditingController.h"
#include "cloud/FileRecordsController.h"
#include "model/MediaTime.h"
#include "playback/PlaybackController.h"
#include "transcript/QBTableViewTranscript.h"
#include "transcript/QBTranscriptCells.h"
#include "transcript/SpeakerRangeEdits.h"
#include "transcript/SpeakersController.h"
#include "transcript/TranscriptController.h"
#include "transcript/WordEditingController.h"

#include <cmath>

void SpeakersArea::finishEditingIfNecessary() {
  if (c_.wordEditing) c_.wordEditing->finishEditingIfNecessary();
}

bool SpeakersArea::hasMultipleWordsSelected() const { return c_.transcript && c_.transcript->hasMultipleWordsSelected(); }

WordList SpeakersArea::getSelectedWords() const { return c_.transcript ? c_.transcript->getSelectedWords() : WordList{}; }

void SpeakersArea::clearSelection() {
  if (c_.transcript) c_.transcript->clearSelection();
}

void SpeakersArea::reloadTranscriptTable(const QBSpeakerRangePtr& scrollTo) {
  if (!table_) return;
  table_->reloadData();
  if (!scrollTo || !state_.autoScrollOnNextHighlightWord() || !state_.speakerRanges()) return;
  const qint64 index = speakerrangeedits::indexOfRange(*state_.speakerRanges(), scrollTo);
  if (index >= 0) table_->makeViewAtRow(2 * index + 1);
}

void SpeakersArea::openSpeakerMenuAtRangeIndex(qint64 index) {
  if (!table_) return;
  if (QBTableCellViewSpeakerRange* cell = table_->speakerCellAtRow(2 * index)) cell->openSpeakerMenu();
}

void SpeakersArea::refreshCaptionDisplayAfterSpeakerChange() {
  if (c_.captions) c_.captions->reloadCaptionsDisplay();
}

qint64 SpeakersArea::playerCurrentTimeMilliseconds() const {
  if (!c_.playback || !c_.playback->hasCurrentItem()) return 0;
  const double seconds = c_.playback->currentTime().seconds();
  return std::isfinite(seconds) ? qint64(std::llround(seconds * 1000)) : 0;
}

void SpeakersArea::locateMediaFileToMilliseconds(qint64 milliseconds, std::function<void()> completion) {
  if (c_.playback) {
    c_.playback->locateMediaFileToMilliseconds(milliseconds, false, false, false, std::move(completion));
  } else if (completion) {
    completion();
  }
}

void SpeakersArea::changeNextSpeakerRangeStartToCurrentWord() {
  if (c_.speakers) c_.speakers->changeNextSpeakerRangeStartToCurrentWord();
}

void SpeakersArea::resetFocus() { window_.resetFocus(); }

void SpeakersArea::updateCurrentFileTimestamp() {
  if (fileRecords_) fileRecords_->updateCurrentFileTimestamp();
}
