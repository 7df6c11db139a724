#include "TranscriptController.h"

#include "app/state/AppState.h"
#include "app/state/TextMetrics.h"

TranscriptController::TranscriptController(AppState& ad, QObject* parent) : QObject(parent), ad_(ad) {}

void TranscriptController::updateTextSizeDisplay() {
  TextMetrics::applyDisplay(ad_);
  emit textSizeDisplayApplied();
}

// Following the visible rows comes with the transcript table.
void TranscriptController::verticalScrollChanged() {}

void TranscriptController::preloadRowsToLastMediaTime() { ad_.setHasPreloadedRowsToLastMediaTime(true); }
void TranscriptController::reloadTranscriptRowsForWords(const WordList&) {}
