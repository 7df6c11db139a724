/*
 * Declares the object through which transcript code reaches playback, captions, the timeline,
 * search and the panels without depending on those classes. Its overrides forward to the window,
 * the state or a controller and keep no results of their own.
 */
#pragma once

#include "AreaControllers.h"
#include "transcript/TranscriptNeighbours.h"

#include <functional>

// Forward declarations are enough because the class holds only references to these two.
class AppState;
class MainWindow;

// What the transcript's highlight and selection ask of the rest of the application, over the
// window and the controllers. An operation whose subsystem is not built yet keeps the least: the
// caption layer's immediate redraw.
class TranscriptNeighboursArea : public TranscriptNeighbours {
 public:
  // The controllers are taken by value, so fill in the set before constructing; later changes to
  // the caller's set don't arrive here.
  TranscriptNeighboursArea(MainWindow& window, AppState& state, AreaControllers controllers,
                           std::function<void()> refreshEditingOptions)
      : window_(window), state_(state), controllers_(controllers), refreshEditingOptions_(std::move(refreshEditingOptions)) {}

  double playerRate() const override;
  // Zero, not an invalid time, when no item is loaded.
  MediaTime playerTime() const override;
  void pausePlayer() override;
  void stopPlayback() override;
  void locateMediaFileToMilliseconds(qint64 ms, bool shouldHighlightWord, bool shouldPlay, bool scrollToGridOnPlay) override;
  void wordHasPlayed(const QBWordPtr& word) override;
  // Read from the state's selection player, not from the main one.
  double selectionPlayerRate() const override;
  void stopSelectionPlaybackAndHidePlayerLayer(bool hide, bool andPlayNormal) override;

  bool isCustomCaptionPage(const QBCaptionPagePtr& page) const override;
  bool openCaptionAnimationPreviewUp() const override;
  void hideOpenCaptionAnimationPreview() override;
  void displayCaptionPageAtTime(MediaTime time, bool isForced) override;
  void reloadTimelineItemsForWords(const WordList& words) override;

  void setTimeDisplayText(const QString& text) override;
  void resetFocus() override;
  void refreshEditingOptions() override;
  void refreshCaptionButtons() override;
  void refreshNavigationControls() override;
  void refreshWordAttributeButtons() override;
  void refreshOverrideControls() override;
  void refreshSpeakerRangeChangesAllowed() override;
  void makeDeleteSpeakerRangeButtonVisibleForIndex(qint64 row) override;

  bool isLocatingToSearchResult() const override;
  void searchHighlightCurrentWordAtTime(qint64 t) override;
  void clearSearchSelectedRow() override;

 private:
  // Not owned: the window and the state must both outlive this object.
  MainWindow& window_;
  AppState& state_;
  AreaControllers controllers_;
  // May be empty, in which case the refresh is skipped.
  std::function<void()> refreshEditingOptions_;
};
