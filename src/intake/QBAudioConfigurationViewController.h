#pragma once

#include "app/Appearance.h"
#include "app/PanelViews.h"

// The media tab of the right panel: the open file's media files and which audio channels are heard.
// The window places it; its content comes with its own issue.
class QBAudioConfigurationViewController : public PanelView {
  Q_OBJECT

 public:
  explicit QBAudioConfigurationViewController(QWidget* parent = nullptr) : PanelView(QStringLiteral("audioConfigurationView"), Appearance::kDarkBackground, parent) {}
};
