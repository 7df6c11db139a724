/*
 * Puts a single QBTimeline into a black panel and resizes it to the panel's full rectangle on
 * every layout pass.
 */
#include "TimelineContainer.h"

#include "timeline/QBTimeline.h"

TimelineContainer::TimelineContainer(QWidget* parent) : PanelView(QStringLiteral("containerTimeline"), Qt::black, parent) {
  timeline_ = new QBTimeline(this);
  timeline_->setObjectName(QStringLiteral("timeline"));
  setLayoutFunction([this](PanelView*) { timeline_->setGeometry(rect()); });
}

#include "moc_TimelineContainer.cpp"
