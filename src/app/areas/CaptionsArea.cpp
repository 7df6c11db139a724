#include "CaptionsArea.h"

#include "app/MainWindow.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionsView.h"
#include "captions/QBCaptionsManager.h"
#include "timeline/TimelineContainer.h"

void CaptionsArea::setCaptionsViewHidden(bool hidden) { window_.captionsView->setHidden(hidden); }
void CaptionsArea::setTimelineHidden(bool hidden) { window_.containerTimeline->setHidden(hidden); }

void CaptionsArea::refreshCaptionButtons() {
  if (controllers_.captions) controllers_.captions->refreshCaptionButtons();
}

void CaptionsArea::viewerResizedToVideoRect() {
  // The video's rectangle is where the captions view sits in the viewer.
  if (controllers_.captionsManager) controllers_.captionsManager->viewerResizedToVideoRect(window_.captionsView->geometry());
}
