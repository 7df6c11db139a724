/*
 * Implements the playback interfaces with empty bodies and fixed answers, so a caller can go
 * through any pointer that all() hands out without testing it for null. Two operations do more:
 * one reads its answer from the page it is given, the other runs the completion it is passed. The
 * class adds no state, so its calls need no order. The pointers from all() refer to this one
 * object and do not own it, so it must outlive whoever keeps them.
 */
#pragma once

#include "playback/PlaybackNeighbours.h"

// Stands in for every subsystem not connected yet: does nothing and answers neutrally. Whoever
// connects some of them overrides just those.
class PlaybackNeighbourStandIns : public PlaybackNeighbourSet {
 public:
  void highlightWordAtTime(MediaTime, bool, bool, bool) override {}
  void clearSelection() override {}
  void scrollToGrid() override {}
  void resetWordFastHighlightTiming() override {}
  // An empty list, without even the current word, so callers must check before taking the first or
  // last word.
  WordList getSelectedWords() const override { return {}; }
  bool isBeforeFirstWord() const override { return false; }
  // False reports that no edit was open, so nothing was committed.
  bool finishEditingIfNecessary() override { return false; }
  void refreshSpeakerRangeChangesAllowed() override {}
  QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr&) const override { return nullptr; }
  void displayCaptionPageAtTime(MediaTime, bool) override {}
  void viewerResizedToVideoRect(const QRectF&) override {}
  void recalculateCaptionStats() override {}
  void saveCaptionFrameDurationIfMissing() override {}
  void refreshOverrideControls() override {}
  void moveToCaptionLineWithOffset(int) override {}
  void moveToCaptionPageWithOffset(int) override {}
  void updateTimelinePosition(MediaTime) override {}
  void reloadTimelineItems() override {}
  void reloadTimelineItemsForSpeaker(const QBSpeakerPtr&) override {}
  void reloadTimelineItemsForWords(const WordList&) override {}
  void recalculateTimelineFrameDimensions() override {}
  void hideCaptionAuthoringHints() override {}
  void setAudioChannel(const QBAudioChannelPtr&) override {}
  bool isCaptionTypeOpen() const override { return false; }
  bool openCaptionAnimationPreviewUp() const override { return false; }
  // The page's own start.
  int64_t showStartMsOfPage(const QBCaptionPagePtr& page) const override;
  // The completion runs before this call returns, so a caller that continues in it is not left
  // waiting. The test matters because calling an empty std::function throws.
  void hideOpenCaptionAnimationPreviewRestoringPosition(bool, std::function<void()> completion) override {
    if (completion) completion();
  }
  bool openCaptionHoverPreviewPlaying() const override { return false; }
  void tickOpenCaptionHoverPreviewPlaybackAtTime(MediaTime) override {}
  void applyAudioMonitoringSettings() override {}
  void updateAudioMeterAtItemTime(double) override {}
  void updateScrubWaveformsToProportion(double) override {}
  void updateScrubWaveformsToActive(bool) override {}
  void attachPlayerLayer(MediaPlayer*) override {}
  // Null is the interface's answer for a viewer that has no window, so callers must handle it.
  QWindow* viewerWindow() const override { return nullptr; }
  void setViewerAspectRatio(double) override {}
  void setUnsupportedCodecShown(bool) override {}
  void refreshWordsSearchMediaTabViewHeight() override {}
  void setRightPanelNeedsLayout() override {}
  void setPlayPauseButtonOn(bool) override {}
  void showNavigationButtonImage(navigation::NavButton, const QString&) override {}
  void setNavigationControlsEnabled(const navigation::NavigationEnabled&) override {}
  void attachSelectionPlayerLayer(MediaPlayer*) override {}
  void setSelectionPlayerLayerHidden(bool) override {}
  void setScrubBarProportion(float) override {}
  bool isShowingDetachedViewer() const override { return false; }
  void updateControlBarWithProportion(double, bool, const QString&) override {}
  QString timeDisplayText() const override { return {}; }
  // The timeline counts as shown, though its updates above do nothing.
  bool isTimelineHidden() const override { return false; }
  void setTranscriptScrollerAlpha(double) override {}
  void fadeSpeakerRangeControls(double) override {}
  void fadeOverrideWordsControls(double) override {}
  void saveLastMediaTimeIfChanged() override {}
  // False means no timecode was found; the file is left unchanged.
  bool readMetadataTimecode(const QBFilePtr&) override { return false; }
  void startTimecodeReader(const QBFilePtr&) override {}
};
