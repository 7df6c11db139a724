#pragma once

// The eight words on four pages of the page-edit tests (CaptionPageEditsFixture.h: 25 fps, 12
// points a frame, every page in the first item tile), saved in an in-memory store, with the
// timeline laid out over them at 3 s.

#include "CaptionPageEditsFixture.h"
#include "TimelineFixture.h"

#include "timeline/QBTimelineCaptionView.h"
#include "timeline/QBTimelineManager.h"

#include <functional>

class TimelineOverStoredPages : public CaptionPageEditsFixture {
 protected:
  void SetUp() override {
    CaptionPageEditsFixture::SetUp();
    state.setCaptionsManager(manager.get());
    timeline.setAd(&state);
    state.setTimelineManager(&timeline);
    timeline.bindTimeline(nullptr, &surface, nullptr, nullptr);
    manager->setTimelineViews(&timeline);
    layOut();
  }
  void TearDown() override {
    manager->setTimelineViews(nullptr);
    state.setTimelineManager(nullptr);
    state.setCaptionsManager(nullptr);
    CaptionPageEditsFixture::TearDown();
  }
  // The item tiles built again for the pages as they are now.
  void layOut() {
    timeline.resetTimelineStateForCurrentFile();
    timeline.invalidateTimelinePosition();
    timeline.updateTimelinePosition(MediaTime::make(3000, 1000));
  }
  // Runs the action with the store's writes held: the number of writes it made.
  int writesMadeBy(const std::function<void()>& action) {
    store->holdWrites(true);
    action();
    clock.advance(0);
    const int writes = store->heldWriteCount();
    store->holdWrites(false);
    store->releaseWrites();
    clock.advance(0);
    return writes;
  }
  QBTimelineCaptionView* viewOf(const char* uuid) const {
    return qobject_cast<QBTimelineCaptionView*>(page(QString::fromLatin1(uuid))->timelineCaptionView().data());
  }

  RecordingSurface surface;
  QBTimelineManager timeline;
};
