#pragma once

#include "widgets/Appearance.h"
#include "widgets/PanelViews.h"

// The speakers panel, left of the transcript: the open file's speakers and their caption settings.
// The window places it; its content comes with its own issue.
class QBSpeakersViewController : public PanelView {
  Q_OBJECT

 public:
  explicit QBSpeakersViewController(QWidget* parent = nullptr) : PanelView(QStringLiteral("speakersView"), Appearance::kDarkBackground, parent) {}
};
