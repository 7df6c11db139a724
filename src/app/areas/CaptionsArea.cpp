#include "CaptionsArea.h"

#include "app/MainWindow.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionsView.h"
#include "captions/QBCaptionLayer.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBFile.h"
#include "state/AppState.h"
#include "timeline/QBTimelineManager.h"
#include "timeline/TimelineContainer.h"

void CaptionsArea::setCaptionsViewHidden(bool hidden) { window_.captionsView->setHidden(hidden); }
void CaptionsArea::setTimelineHidden(bool hidden) { window_.containerTimeline->setHidden(hidden); }

void CaptionsArea::placeTimelineAtLastMediaTime() {
  QBTimelineManager* timeline = controllers_.timeline;
  if (!timeline || !timeline->ad()) return;
  const QBFilePtr& file = timeline->ad()->currentFile();
  timeline->invalidateTimelinePosition();
  timeline->updateTimelinePosition(MediaTime::make(file ? file->lastMediaTime() : 0, 1000));
}

void CaptionsArea::refreshCaptionButtons() {
  if (controllers_.captions) controllers_.captions->refreshCaptionButtons();
}

void CaptionsArea::viewerResizedToVideoRect() {
  // The captions view covers the video's rectangle, and the caption layers are its children: they
  // take its own rectangle. The layer's text size follows the video's shape.
  QBCaptionsManager* manager = controllers_.captionsManager;
  if (!manager) return;
  manager->captionLayer()->setViewerAspectMultiplier(window_.viewerAspectRatio());
  manager->viewerResizedToVideoRect(window_.captionsView->rect());
}
