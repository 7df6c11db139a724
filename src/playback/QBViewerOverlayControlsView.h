#pragma once

#include "app/PanelViews.h"

// Controls shown over the video in captions mode; hidden in the other modes.
// The window places it; its content comes with its own issue.
class QBViewerOverlayControlsView : public PanelView {
  Q_OBJECT

 public:
  explicit QBViewerOverlayControlsView(QWidget* parent = nullptr) : PanelView(QStringLiteral("viewerOverlayControls"), Qt::transparent, parent) {
    hide();
  }
};
