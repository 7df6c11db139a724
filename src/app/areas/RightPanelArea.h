#pragma once

#include "app/shell/hosts/RightPanelHost.h"

class MainWindow;

// The right panel's host: the window sizes the caption controls and the tab view.
class RightPanelArea : public RightPanelHost {
 public:
  explicit RightPanelArea(MainWindow& window) : window_(window) {}

  void hideCaptionPanels() override;
  // A new transcript shows: the search panel starts over (speaker menu, no filter, no text).
  void resetSearchPanel() override;

 private:
  MainWindow& window_;
};
