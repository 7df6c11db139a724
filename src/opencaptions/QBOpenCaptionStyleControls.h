#pragma once

#include "app/Appearance.h"
#include "app/PanelViews.h"
#include "app/shell/WindowGeometry.h"

// The open-caption style pane beside the right panel: templates, fonts, colours and areas.
// The window places it; its content comes with its own issue.
class QBOpenCaptionStyleControls : public PanelView {
  Q_OBJECT

 public:
  explicit QBOpenCaptionStyleControls(QWidget* parent = nullptr) : PanelView(QStringLiteral("openCaptionStyleControls"), Appearance::grey(window::grey::kCaptionControls), parent) {}
};
