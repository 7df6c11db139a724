/*
 * Turns requests about the files list into calls on the files view controller, the files list
 * controller or the window. The controllers are read through a shared reference at call time, and
 * a request that needs a missing one is dropped, except that keyboard focus then goes to the
 * window's own files view. Marking a file verified and refreshing its picture also need a current
 * file in the state.
 */
#include "FilesArea.h"

#include "app/MainWindow.h"
#include "widgets/PanelViews.h"
#include "state/AppState.h"
#include "cloud/FilesListController.h"
#include "cloud/FilesListRules.h"
#include "cloud/MediaFileHelpers.h"
#include "cloud/QBFilesTableModel.h"
#include "cloud/QBVideoThumbnailManager.h"
#include "model/QBFile.h"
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

void FilesArea::refreshCurrentFileThumbnail() {
  QBVideoThumbnailManager* thumbnails = state_.videoThumbnailManager();
  const QBFilePtr file = state_.currentFile();
  // The picture needs a thumbnail manager to make it and an open file, with its video online, to
  // take it.
  if (!thumbnails || !file || !MediaFileHelpers::videoIsOnlineForFile(file)) return;
  // The frame at the player's time becomes the file's picture in the list.
  if (const ImagePtr image = thumbnails->createImageForSimpleFile()) file->setThumbnail(image);
  // The file is reloaded in the list even when no image came back; it then keeps the picture it
  // had.
  if (controllers_.filesList) controllers_.filesList->filesView().reloadFile(file);
}
