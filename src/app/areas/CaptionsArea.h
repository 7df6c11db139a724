#pragma once

#include "AreaControllers.h"
#include "app/shell/hosts/CaptionsAreaHost.h"

class MainWindow;

// Captions mode's host: the window's captions view and timeline container, the caption editing
// controller and the caption engine.
class CaptionsArea : public CaptionsAreaHost {
 public:
  CaptionsArea(MainWindow& window, const AreaControllers& controllers) : window_(window), controllers_(controllers) {}

  void setCaptionsViewHidden(bool hidden) override;
  void setTimelineHidden(bool hidden) override;
  // Re-tiles the timeline around the open file's last media time.
  void placeTimelineAtLastMediaTime() override;
  void refreshCaptionButtons() override;
  void viewerResizedToVideoRect() override;

 private:
  MainWindow& window_;
  const AreaControllers& controllers_;
};
