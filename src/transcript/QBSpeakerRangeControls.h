#pragma once

#include "widgets/PanelViews.h"

// The controls beside the highlighted speaker range, floating over the transcript table.
// The window places it; its content comes with its own issue.
class QBSpeakerRangeControls : public PanelView {
  Q_OBJECT

 public:
  explicit QBSpeakerRangeControls(QWidget* parent = nullptr) : PanelView(QStringLiteral("speakerRangeControls"), Qt::transparent, parent) {}
};
