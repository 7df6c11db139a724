#include "QBTimelineManager.h"

#include <limits>

QBTimelineManager::QBTimelineManager(QObject* parent) : QObject(parent) {}

void QBTimelineManager::bindTimeline(QObject* timeline, QObject* origin, QObject* playhead, QObject* width,
                                     QObject* height, QObject* timingPanel) {
  timeline_ = timeline;
  origin_ = origin;
  playhead_ = playhead;
  width_ = width;
  height_ = height;
  timingPanel_ = timingPanel;
}

// Tiles and items come with the timeline itself; until then there is nothing to clear or place.
void QBTimelineManager::resetTimelineStateForCurrentFile() {}

void QBTimelineManager::invalidateTimelinePosition() { lastMajorOrigin_ = std::numeric_limits<double>::max(); }

void QBTimelineManager::updateTimelinePosition(const MediaTime&) {}
void QBTimelineManager::reloadTimelineItems() { emit timelineItemsReloadRequested(); }
void QBTimelineManager::reloadTimelineItemsForWords(const WordList&) { emit timelineItemsReloadRequested(); }

#include "moc_QBTimelineManager.cpp"
