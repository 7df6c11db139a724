#include "QBCaptionsManager.h"

#include "app/state/AppState.h"
#include "app/state/DefaultsKeys.h"
#include "platform/system/UserDefaults.h"

#include <limits>

QBCaptionsManager::QBCaptionsManager(AppState& ad, UserDefaults& defaults, QObject* parent)
    : QObject(parent), ad_(ad) {
  layoutTrace_ = defaults.boolForKey(DefaultsKeys::QBCaptionLayoutTrace);
  layoutSweep_ = defaults.boolForKey(DefaultsKeys::QBCaptionLayoutSweep);
  resetCaptionFastHighlightTiming();
}

QBCaptionsManager::~QBCaptionsManager() = default;

void QBCaptionsManager::setFile(QBFilePtr file) { file_ = std::move(file); }

void QBCaptionsManager::reset() {
  file_.reset();
  currentCaptionPageIndex_ = -1;
  currentCaptionLineIndex_ = -1;
  resetCaptionFastHighlightTiming();
}

void QBCaptionsManager::resetCaptionFastHighlightTiming() {
  currentPageStartFrame_ = -1;
  currentPageEndFrame_ = -1;
  nextPageStartFrame_ = std::numeric_limits<qint64>::max();
}

// Layout, statistics and drawing come with the caption engine itself; until then there are no
// pages to lay out, name, measure or show.
void QBCaptionsManager::createAllCaptionPages() {}
void QBCaptionsManager::applySpeakerNamesToLoadedCaptionPages() {}
void QBCaptionsManager::observeSpeaker(const QBSpeakerPtr&) {}
void QBCaptionsManager::unobserveSpeaker(const QBSpeakerPtr&) {}
void QBCaptionsManager::recalculateCaptionStats() {}
void QBCaptionsManager::updateWordMoveIndicators() {}

void QBCaptionsManager::displayCaptionPageAtTime(const MediaTime&, bool isForced) {
  if (isForced) resetCaptionFastHighlightTiming();
  emit captionDisplayChanged();
}

QBSpeakerRangePtr QBCaptionsManager::speakerRangeAtTime(qint64) const { return nullptr; }
bool QBCaptionsManager::isCustomCaptionPage(const QBCaptionPagePtr&) const { return false; }

void QBCaptionsManager::viewerResizedToVideoRect(const QRectF& rect) {
  if (rect.isEmpty()) return;
  emit captionDisplayChanged();
}

bool QBCaptionsManager::isCaptionTypeOpen() const { return false; }

void QBCaptionsManager::hideOpenCaptionAnimationPreviewRestoringPosition(bool) {
  openCaptionAnimationPreviewUp_ = false;
}

QBOpenCaptionTemplatePtr QBCaptionsManager::openCaptionTemplateWithUUID(const QString&) const { return nullptr; }
QBOpenCaptionTemplatePtr QBCaptionsManager::defaultOpenCaptionTemplate() const { return nullptr; }
