#pragma once

// The small caption file of the caption-view tests (TimelineCaptionViewFixture.h: 25 fps, 12
// points a frame, words of 8 frames every 10, six pages in the first item tile) with the timeline
// under the mouse: neighbours that record the player and the selection, the virtual clock for the
// dwells, and the shot-change controller the lines edit through.

#include "TimelineCaptionViewFixture.h"

#include "analysis/ShotChangesController.h"
#include "platform/system/MainQueue.h"
#include "timeline/QBShotChangeLineView.h"
#include "timeline/TimelineNeighbours.h"

#include <functional>
#include <vector>

// A player that seeks at once (or holds the completions while `holdSeeks`) and a selection kept
// in the state, as the transcript keeps it.
class RecordingTimelineNeighbours : public TimelineNeighbours {
 public:
  RecordingTimelineNeighbours(AppState& state, QBCaptionsManager& captions) : state_(state), captions_(captions) {}

  bool isPlaying() const override { return playing; }
  MediaTime currentTime() const override { return time; }
  void seekPlayerToTime(const MediaTime& target, std::function<void()> completion) override {
    seeks.push_back(target);
    time = target;
    if (holdSeeks) held.push_back(std::move(completion));
    else if (completion) completion();
  }
  // Completes the oldest held seek.
  void completeSeek() {
    ASSERT_FALSE(held.empty());
    std::function<void()> completion = std::move(held.front());
    held.erase(held.begin());
    if (completion) completion();
  }
  void stopPlayback() override {
    playing = false;
    ++stops;
  }
  void locateMediaFileToWord(const QBWordPtr& word) override { located.push_back(word); }
  bool hasMultipleWordsSelected() const override {
    return state_.selectionWordStart() && state_.selectionWordEnd() && state_.selectionWordStart() != state_.selectionWordEnd();
  }
  WordList getSelectedWords() const override {
    WordList words;
    if (!state_.selectionWordStart() || !state_.selectionWordEnd()) return words;
    for (const QBWordPtr& word : *state_.words())
      if (word->start() >= state_.selectionWordStart()->start() && word->start() <= state_.selectionWordEnd()->start())
        words.push_back(word);
    return words;
  }
  void clearSelection() override {
    state_.setSelectionWordStart(nullptr);
    state_.setSelectionWordEnd(nullptr);
    ++clears;
  }
  void highlightFromWord(const QBWordPtr& first, const QBWordPtr& last, bool isForced, bool shouldLocate) override {
    Q_UNUSED(isForced)
    state_.setSelectionWordStart(first);
    state_.setSelectionWordEnd(last);
    if (shouldLocate) located.push_back(first);
  }
  QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr& word) const override {
    return word ? captions_.speakerRangeAtTime(word->start()) : nullptr;
  }
  void refreshCaptionButtons() override { ++captionButtonRefreshes; }

  // The seeks as milliseconds.
  std::vector<int64_t> seekMilliseconds() const {
    std::vector<int64_t> out;
    for (const MediaTime& t : seeks) out.push_back(t.value * 1000 / t.timescale);
    return out;
  }

  bool playing = false;
  MediaTime time = MediaTime::make(2000, 1000);
  bool holdSeeks = false;
  std::vector<MediaTime> seeks;
  std::vector<std::function<void()>> held;
  std::vector<QBWordPtr> located;
  int stops = 0;
  int clears = 0;
  int captionButtonRefreshes = 0;

 private:
  AppState& state_;
  QBCaptionsManager& captions_;
};

class TimelineMouseFile : public CaptionViewFile {
 public:
  TimelineMouseFile() : neighbours_(state_, captions_), shotChanges_(state_) {
    timeline_.setNeighbours(&neighbours_);
    ShotChangesController::Services services;
    services.timelineManager = &timeline_;
    shotChanges_.setServices(services);
    timeline_.setShotChangesController(&shotChanges_);
    state_.setCurrentMode(QBViewingModeCaptions);
    placeAt(2000);
  }
  ~TimelineMouseFile() override {
    timeline_.setNeighbours(nullptr);
    timeline_.setShotChangesController(nullptr);
  }

  // A point of a caption view (its own coordinates, y up) on the timeline.
  static QPointF pointIn(const QBTimelineCaptionView* view, double x, double y) {
    return QPointF(view->tile()->frame().x() + view->frame().x() + x, view->frame().y() + y);
  }
  QBTimelineCaptionView* view(const char* uuid) const { return viewOf(page(QString::fromLatin1(uuid))); }
  // The lines on the timeline, in tile order.
  std::vector<QBShotChangeLineView*> lines() const {
    std::vector<QBShotChangeLineView*> found;
    for (const auto& [index, tile] : timeline_.timelineTilesVisible())
      for (QBTimelineItemView* item : tile->views())
        if (auto* line = qobject_cast<QBShotChangeLineView*>(item)) found.push_back(line);
    return found;
  }
  std::vector<qint64> shotChangeFrames() const { return state_.shotChangeFrames().value_or(std::vector<qint64>{}); }

  VirtualClock clock_;
  RecordingTimelineNeighbours neighbours_;
  ShotChangesController shotChanges_;
};
