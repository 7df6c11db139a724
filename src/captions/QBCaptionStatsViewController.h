#pragma once

#include "app/Appearance.h"
#include "app/PanelViews.h"
#include "app/shell/WindowGeometry.h"

// The caption controls above the right panel's tabs: the current caption's statistics and timing.
// The window places it; its content comes with its own issue.
class QBCaptionStatsViewController : public PanelView {
  Q_OBJECT

 public:
  explicit QBCaptionStatsViewController(QWidget* parent = nullptr) : PanelView(QStringLiteral("captionControlsView"), Appearance::grey(window::grey::kCaptionControls), parent) {}
};
