/*
 * Brings changes of connection and viewing rights to the window's widgets and the controllers. A
 * shown popover is registered with the window's popovers, and both the test for it and its closing
 * go through that registration, so no pointer to it is kept here. Alerts, file reloads and the
 * refresh of editing options run through functions given at construction; an empty reload or
 * refresh function is skipped.
 */
#include "PresenceArea.h"

#include "app/MainWindow.h"
#include "widgets/PanelViews.h"
#include "widgets/Popover.h"
#include "widgets/SharedViews.h"
#include "app/WindowPopovers.h"
#include "state/AppState.h"
#include "captions/QBCaptionToolbarView.h"
#include "cloud/QBFilesViewController.h"
#include "intake/IntakeController.h"
#include "transcript/SpeakersController.h"

#include <QPushButton>
#include <QTableView>
#include <QToolButton>

void PresenceArea::connectionStatusChanged() {
  if (refreshEditingOptions_) refreshEditingOptions_();
  if (controllers_.speakers) {
    controllers_.speakers->refreshSpeakerRangeChangesAllowed();
    controllers_.speakers->updateSpeakerPopupsEnabledState();
  }
  if (controllers_.intake) controllers_.intake->refreshBusyErrorStatus();
  if (controllers_.filesView) {
    // The viewport paints the table's rows, so the update goes to it; the table's own update would
    // not redraw them.
    controllers_.filesView->tableView()->viewport()->update();
    controllers_.filesView->refreshUI();
  }
}

// The button follows the argument but the stripes follow the state, so the state must be current
// before this call; the stripes can stay while the button is hidden.
void PresenceArea::viewingOnlyStatusShown(bool buttonShown, bool captionSettingsEnabled, bool refreshEditingButtons) {
  window_.viewingOnlyButton->setHidden(!buttonShown);
  // The toolbar's middle and its captions panel are striped while the file is only viewed.
  for (QWidget* panel : {static_cast<QWidget*>(window_.toolbarMiddle), static_cast<QWidget*>(window_.toolbarCaptions)})
    applyViewingOnlyStripes(panel, state_.isViewingOnly());
  window_.captionSettingsButton->setEnabled(captionSettingsEnabled);
  if (refreshEditingButtons) {
    emit state_.refreshWordAttributeButtonsRequested();
    emit state_.refreshCaptionButtonsRequested();
  }
  window_.update();
}

bool PresenceArea::viewingOnlyPopoverShown() const { return window_.popovers().viewingOnlyPopover() != nullptr; }

void PresenceArea::showViewingOnlyPopover(const QString& text, int wrapWidth) {
  QToolButton* anchor = window_.viewingOnlyButton;
  Popover* popover = Popover::showRelativeToRect(anchor->rect(), anchor, Qt::BottomEdge, text, true, float(wrapWidth));
  popover->setObjectName(QStringLiteral("viewingOnlyPopover"));
  popover->setToggledBy(anchor);
  // Without this registration the shown test would answer false and closing would find nothing.
  window_.popovers().setViewingOnlyPopover(popover);
}

void PresenceArea::closeViewingOnlyPopover() {
  if (Popover* popover = window_.popovers().viewingOnlyPopover()) popover->close();
}

void PresenceArea::showFileAccessChangedAlert(const QString& message, const QString& informativeText,
                                              std::function<void()> ok) {
  QMessageBox* box = makeAlert_(QMessageBox::Critical, QStringLiteral("fileAccessChangedAlert"), message, informativeText);
  // The finished signal also follows a close made by code, so the clicked button is compared with
  // OK before the callback runs.
  QObject::connect(box, &QMessageBox::finished, box, [box, ok = std::move(ok)] {
    if (box->clickedButton() == box->button(QMessageBox::Ok) && ok) ok();
  });
  box->open();
}

void PresenceArea::reloadFile(const QBFilePtr& file) {
  if (reload_) reload_(file);
}
