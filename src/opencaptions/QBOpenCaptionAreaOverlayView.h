#pragma once

#include "widgets/PanelViews.h"

// The overlay over the video that shows and moves the open-caption areas. Hidden until it is used.
// The window places it; its content comes with its own issue.
class QBOpenCaptionAreaOverlayView : public PanelView {
  Q_OBJECT

 public:
  explicit QBOpenCaptionAreaOverlayView(QWidget* parent = nullptr) : PanelView(QStringLiteral("openCaptionAreaOverlay"), Qt::transparent, parent) {
    hide();
  }
};
