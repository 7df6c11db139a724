#include "ToolbarArea.h"

#include "app/MainWindow.h"
#include "app/state/AppState.h"
#include "captions/CaptionEditingController.h"

#include <QLabel>
#include <QToolButton>

void ToolbarArea::setViewFilesButtonHidden(bool hidden) { window_.viewFilesButton->setHidden(hidden); }
void ToolbarArea::setCurrentFileDisplay(const QString& name, const QString& tip) { window_.setCurrentFileDisplay(name, tip); }
void ToolbarArea::setCurrentFileDisplayHidden(bool hidden) { window_.currentFileDisplay->setHidden(hidden); }
void ToolbarArea::setCurrentFileVersionDisplayHidden(bool hidden) { window_.currentFileVersionDisplay->setHidden(hidden); }
void ToolbarArea::setCurrentFileCaptionTypeDisplayHidden(bool hidden) {
  window_.currentFileCaptionTypeDisplay->setHidden(hidden);
}

void ToolbarArea::refreshCurrentFileCaptionTypeBadge() {
  if (controllers_.captions) controllers_.captions->refreshCurrentFileCaptionTypeBadge();
}

void ToolbarArea::setCaptionsButtonHidden(bool hidden) { window_.captionsButton->setHidden(hidden); }

void ToolbarArea::showCaptionsButton(const QString& toolTip) {
  // A state whose colours were never set (all zero) leaves the window's own brand colour.
  const QBColor& brand = state_.brandColor();
  window_.showCaptionsButton(toolTip, brand == QBColor{} ? QColor() : QColor::fromRgbF(static_cast<float>(brand.red),
                                                                                     static_cast<float>(brand.green),
                                                                                     static_cast<float>(brand.blue),
                                                                                     static_cast<float>(brand.alpha)));
}

void ToolbarArea::setCaptionsButtonOn(bool on) { window_.captionsButton->setChecked(on); }

void ToolbarArea::pressCaptionsButton() {
  if (controllers_.captions) controllers_.captions->buttonPressedCaptions(window_.captionsButton->isChecked());
}

void ToolbarArea::setCaptionSettingsButtonHidden(bool hidden) { window_.captionSettingsButton->setHidden(hidden); }
void ToolbarArea::setViewingOnlyButtonHidden(bool hidden) { window_.viewingOnlyButton->setHidden(hidden); }
void ToolbarArea::updateToolbarItems() { window_.updateToolbarItems(); }
