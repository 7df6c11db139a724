#include "FilesArea.h"

#include "app/MainWindow.h"
#include "app/PanelViews.h"
#include "app/state/AppState.h"
#include "cloud/FilesListController.h"
#include "cloud/FilesListRules.h"
#include "cloud/QBFilesViewController.h"

#include <QStackedWidget>

void FilesArea::scrollFilesListToTop() {
  if (controllers_.filesView) controllers_.filesView->scrollToTop();
}

void FilesArea::updateFilesLayout() {
  // The files area takes its large layout from a tab view 1660 points wide.
  window_.setFilesLayoutLarge(filesList::filesLayoutIsLarge(window_.tabView->width()));
}

void FilesArea::makeFilesTableFirstResponder() {
  if (controllers_.filesView)
    controllers_.filesView->setFocusOnTableView();
  else
    window_.filesView->setFocus(Qt::OtherFocusReason);
}

void FilesArea::resetFilesListToLoadingState() {
  if (controllers_.filesView) controllers_.filesView->refreshUI();
}

void FilesArea::sortFilesByLastOpened() {
  if (controllers_.filesList) controllers_.filesList->sortFilesByLastOpened();
}

void FilesArea::markCurrentFileVerified() {
  if (controllers_.filesList && state_.currentFile())
    controllers_.filesList->changeFile(state_.currentFile(), filesList::kStatusVerified, true);
}
