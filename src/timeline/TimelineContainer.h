#pragma once

#include "widgets/PanelViews.h"

class QBTimeline;

// The timeline's container under the transcript tab, where the timeline goes in captions mode:
// 160 high, the timeline filling it. Hidden outside captions mode.
class TimelineContainer : public PanelView {
  Q_OBJECT

 public:
  explicit TimelineContainer(QWidget* parent = nullptr);

  QBTimeline* timeline() const { return timeline_; }

 private:
  QBTimeline* timeline_ = nullptr;
};
