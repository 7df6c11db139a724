/*
 * Passes right-panel requests to the window and, once it exists, to the search panel's controller.
 */
#include "RightPanelArea.h"

#include "app/MainWindow.h"
#include "transcript/QBSearchViewController.h"

void RightPanelArea::hideCaptionPanels() { window_.hideCaptionPanels(); }

void RightPanelArea::resetSearchPanel() {
  if (window_.searchPanel() && window_.searchPanel()->controller()) window_.searchPanel()->controller()->resetSearchPanel();
}
