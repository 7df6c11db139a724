#pragma once

class QString;

namespace wordattributes {
struct AttributeButtons;
}

// The window's toolbar: the back button, the open file's name and badges, the Captions button and
// the buttons beside it.
class ToolbarHost {
 public:
  virtual ~ToolbarHost() = default;

  virtual void setViewFilesButtonHidden(bool hidden) = 0;
  virtual void setCurrentFileDisplay(const QString& name, const QString& versionToolTip) = 0;
  virtual void setCurrentFileDisplayHidden(bool hidden) = 0;
  virtual void setCurrentFileVersionDisplayHidden(bool hidden) = 0;
  virtual void setCurrentFileCaptionTypeDisplayHidden(bool hidden) = 0;
  virtual void refreshCurrentFileCaptionTypeBadge() = 0;
  virtual void setCaptionsButtonHidden(bool hidden) = 0;
  virtual void showCaptionsButton(const QString& toolTip) = 0;  // brand bezel colour; empty: no tool tip
  virtual void setCaptionsButtonOn(bool on) = 0;
  virtual void pressCaptionsButton() = 0;
  virtual void setCaptionSettingsButtonHidden(bool hidden) = 0;
  virtual void setViewingOnlyButtonHidden(bool hidden) = 0;
  virtual void updateToolbarItems() = 0;
  // The six word-attribute buttons of the transcript toolbar: on, enabled and hidden each.
  virtual void setWordAttributeButtons(const wordattributes::AttributeButtons& /*buttons*/) {}
};
