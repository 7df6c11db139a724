#include "IntakeController.h"

#include "app/state/AppState.h"

IntakeController::IntakeController(AppState& ad, QObject* parent) : QObject(parent), ad_(ad) {}

void IntakeController::refreshPendingView() { emit pendingViewRefreshRequested(); }
void IntakeController::refreshBusyErrorStatus() { emit busyErrorStatusRefreshRequested(); }
// Timecode reading comes with intake; until then no metadata timecode is found.
bool IntakeController::getBWFMP3TimecodeForFilePending(const QBFilePendingPtr&, const QBFilePtr&) { return false; }

void IntakeController::resetAudioTrackCellStackView() {}
void IntakeController::setAudioConfigurationMediaFiles(const QList<QBMediaFilePtr>&) {}
void IntakeController::refreshDisplay() {}
void IntakeController::restoreWaveformsForMediaFile(const QBMediaFilePtr&, qint64) {}
MediaAssetPtr IntakeController::createAssetWithMediaFiles(const QList<QBMediaFilePtr>&, const MediaTime&) {
  return nullptr;
}
