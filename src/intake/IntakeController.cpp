#include "IntakeController.h"

#include "app/state/AppState.h"
#include "model/QBFilePending.h"
#include "model/QBMediaFile.h"

#include <QFileInfo>
#include <algorithm>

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

std::vector<QBFilePendingPtr> IntakeController::createFileDataFromURLs(const QList<QUrl>& urls) const {
  std::vector<QBFilePendingPtr> files;
  for (const QUrl& url : urls) {
    auto pending = std::make_shared<QBFilePending>();
    auto media = std::make_shared<QBMediaFile>();
    media->setFilePath(url.toLocalFile());
    pending->setMediaFiles({media});
    pending->setName(QFileInfo(url.toLocalFile()).completeBaseName());
    files.push_back(std::move(pending));
  }
  return files;
}

void IntakeController::addFilesData(const std::vector<QBFilePendingPtr>& files, qsizetype index) {
  std::vector<QBFilePendingPtr> list = ad_.filesPending();
  const auto at = list.begin() + std::clamp<qsizetype>(index, 0, qsizetype(list.size()));
  list.insert(at, files.begin(), files.end());
  ad_.setFilesPending(std::move(list));
  refreshPendingView();
}

void IntakeController::setPendingFilesEnabled(bool enabled) {
  pendingFilesEnabled_ = enabled;
  emit pendingFilesEnabledChanged(enabled);
}
