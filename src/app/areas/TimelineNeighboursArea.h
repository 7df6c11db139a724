#pragma once

#include "AreaControllers.h"
#include "timeline/TimelineNeighbours.h"

#include <functional>

class AppState;

// What the timeline under the mouse asks of the rest of the application, over the controllers:
// the main player, the transcript's selection, the speakers' ranges and the panels' refreshes.
class TimelineNeighboursArea : public TimelineNeighbours {
 public:
  TimelineNeighboursArea(AppState& state, AreaControllers controllers, std::function<void()> refreshEditingOptions)
      : state_(state), controllers_(controllers), refreshEditingOptions_(std::move(refreshEditingOptions)) {}

  bool isPlaying() const override;
  MediaTime currentTime() const override;
  void seekPlayerToTime(const MediaTime& time, std::function<void()> completion) override;
  void stopPlayback() override;
  void locateMediaFileToWord(const QBWordPtr& word) override;

  bool hasMultipleWordsSelected() const override;
  WordList getSelectedWords() const override;
  void clearSelection() override;
  void highlightFromWord(const QBWordPtr& first, const QBWordPtr& last, bool isForced, bool shouldLocate) override;
  void resetWordFastHighlightTiming() override;
  QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr& word) const override;

  void refreshEditingOptions() override;
  void refreshSpeakerRangeChangesAllowed() override;
  void refreshCaptionButtons() override;

  bool openCaptionAnimationPreviewUp() const override;
  void hideOpenCaptionAnimationPreview() override;

 private:
  AppState& state_;
  AreaControllers controllers_;
  std::function<void()> refreshEditingOptions_;
};
