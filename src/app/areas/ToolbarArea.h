#pragma once

#include "AreaControllers.h"
#include "app/shell/hosts/ToolbarHost.h"

#include <QMetaObject>

#include <vector>

class AppState;
class MainWindow;

// The toolbar's host: the window's toolbar widgets, the caption controller behind the Captions
// button and its badge, and the brand colour of the state.
class ToolbarArea : public ToolbarHost {
 public:
  // Connects the word-attribute buttons to word editing's actions.
  ToolbarArea(MainWindow& window, AppState& state, const AreaControllers& controllers);
  ~ToolbarArea() override;

  void setViewFilesButtonHidden(bool hidden) override;
  void setCurrentFileDisplay(const QString& name, const QString& versionToolTip) override;
  void setCurrentFileDisplayHidden(bool hidden) override;
  void setCurrentFileVersionDisplayHidden(bool hidden) override;
  void setCurrentFileCaptionTypeDisplayHidden(bool hidden) override;
  void refreshCurrentFileCaptionTypeBadge() override;
  void setCaptionsButtonHidden(bool hidden) override;
  void showCaptionsButton(const QString& toolTip) override;
  void setCaptionsButtonOn(bool on) override;
  void pressCaptionsButton() override;
  void setCaptionSettingsButtonHidden(bool hidden) override;
  void setViewingOnlyButtonHidden(bool hidden) override;
  void updateToolbarItems() override;
  void setWordAttributeButtons(const wordattributes::AttributeButtons& buttons) override;

 private:
  MainWindow& window_;
  AppState& state_;
  const AreaControllers& controllers_;
  std::vector<QMetaObject::Connection> buttonConnections_;
};
