#include "CloudController.h"

#include "app/state/AppState.h"

CloudController::CloudController(AppState& ad, QObject* parent) : QObject(parent), ad_(ad) {}

// Connection and status observation come with presence and the files list; until then the
// application stays as launched: not connected, service status unknown.
void CloudController::setupConnectionObserver() {}
void CloudController::setupStatusObserver() {}

void CloudController::updateViewingOnlyStatus() {
  // With no file open there is nothing to edit or to view only.
  if (ad_.currentMode() == QBViewingModeLogIn || !ad_.currentFile()) ad_.setIsViewingOnly(false);
  emit viewingOnlyStatusChanged(ad_.isViewingOnly());
}

void CloudController::evictExpiredSyncedTranscripts() {}
