#pragma once

#include "widgets/PanelViews.h"

// The timeline's container under the transcript tab, where the timeline goes in captions mode.
// Hidden outside captions mode.
// The window places it; its content comes with its own issue.
class TimelineContainer : public PanelView {
  Q_OBJECT

 public:
  explicit TimelineContainer(QWidget* parent = nullptr) : PanelView(QStringLiteral("containerTimeline"), Qt::black, parent) {}
};
