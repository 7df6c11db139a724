#pragma once

#include "widgets/PanelViews.h"

// The view over the video's rectangle in the viewer that holds the caption layers, the open-caption
// area overlay and the preview pill. Hidden outside captions mode.
// The window places it; its content comes with its own issue.
class CaptionsView : public PanelView {
  Q_OBJECT

 public:
  explicit CaptionsView(QWidget* parent = nullptr) : PanelView(QStringLiteral("captionsView"), Qt::transparent, parent) {
    hide();
  }
};
