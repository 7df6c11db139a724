#include "CloudController.h"

#include "app/state/AppState.h"
#include "cloud/SyncedTranscripts.h"

#include <QPointer>

CloudController::CloudController(AppState& ad, QObject* parent)
    : QObject(parent), ad_(ad), syncedTranscripts_(std::make_unique<SyncedTranscripts>(ad)) {}

CloudController::~CloudController() = default;

// Connection observation comes with presence; until then the application stays as launched: not
// connected.
void CloudController::setupConnectionObserver() {}

void CloudController::setupStatusObserver() {
  const clouddb::Reference& status = ad_.statusMetadataRef();
  if (!status.isValid()) return;
  status.observeEvent(clouddb::EventType::Value, [this, self = QPointer<CloudController>(this)](const clouddb::Snapshot& snapshot) {
    if (!self || !snapshot.exists()) return;
    if (snapshot.isString()) {
      const QString value = snapshot.stringValue();
      if (value == QLatin1String("normal"))
        ad_.setExternalServiceStatus(1);
      else if (value == QLatin1String("delayed"))
        ad_.setExternalServiceStatus(0);
      else if (value == QLatin1String("unavailable"))
        ad_.setExternalServiceStatus(-1);
    }
    emit refreshPendingViewRequested();
  });
}

void CloudController::updateViewingOnlyStatus() {
  // With no file open there is nothing to edit or to view only.
  if (ad_.currentMode() == QBViewingModeLogIn || !ad_.currentFile()) ad_.setIsViewingOnly(false);
  emit viewingOnlyStatusChanged(ad_.isViewingOnly());
}

void CloudController::evictExpiredSyncedTranscripts() { syncedTranscripts_->evictExpiredSyncedTranscripts(); }

void CloudController::userOnlineAdd() {}

void CloudController::currentFileUserOnlineAdd() {}

void CloudController::currentFileUserOnlineRemoveWithCallbackBlock(std::function<void()> callbackBlock) {
  if (callbackBlock) callbackBlock();
}

void CloudController::userOnlineRemoveAndTerminateApp(bool terminate) {
  if (terminate) emit terminationReply(true);
}
