#pragma once

// The right panel: the caption controls over the media, words and search tabs.
class RightPanelHost {
 public:
  virtual ~RightPanelHost() = default;

  // Hide the caption controls container, its height 0, the open-caption pane hidden, then the
  // right panel's tab height recomputed.
  virtual void hideCaptionPanels() = 0;
  virtual void resetSearchPanel() = 0;
};
