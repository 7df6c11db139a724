#pragma once

#include "state/StateTypes.h"
#include "model/MediaTime.h"
#include "model/QBModelFwd.h"

#include <QString>
#include <QtGlobal>

// What the transcript's highlight, selection and scrolling ask of the rest of the application:
// the player, the caption engine, the search panel and the controls that follow the current word.
// Each operation does the least here (nothing, or the neutral answer); the application overrides
// those whose subsystem is connected.
class TranscriptNeighbours {
 public:
  virtual ~TranscriptNeighbours() = default;

  // The main player.
  virtual double playerRate() const { return 0; }
  virtual MediaTime playerTime() const { return MediaTime::zero(); }
  virtual void pausePlayer() {}
  virtual void stopPlayback() {}
  // Locates the main player to `ms`; with `shouldHighlightWord` the word there is highlighted once
  // the new frame shows, with `shouldPlay` playback resumes.
  virtual void locateMediaFileToMilliseconds(qint64, bool /*shouldHighlightWord*/, bool /*shouldPlay*/,
                                             bool /*scrollToGridOnPlay*/) {}
  // Marks a word heard when the player runs forward at a speed it counts.
  virtual void wordHasPlayed(const QBWordPtr&) {}
  virtual double selectionPlayerRate() const { return 0; }
  virtual void stopSelectionPlaybackAndHidePlayerLayer(bool /*hide*/, bool /*andPlayNormal*/) {}

  // The caption engine.
  virtual bool isCustomCaptionPage(const QBCaptionPagePtr&) const { return false; }
  virtual bool openCaptionAnimationPreviewUp() const { return false; }
  virtual void hideOpenCaptionAnimationPreview() {}
  virtual void displayCaptionPageAtTime(MediaTime, bool /*isForced*/) {}
  // Redraws the caption over the video at once when it is shown.
  virtual void redrawCaptionLayerIfShown() {}
  virtual void reloadTimelineItemsForWords(const WordList&) {}

  // The search panel.
  virtual bool isLocatingToSearchResult() const { return false; }
  virtual void searchHighlightCurrentWordAtTime(qint64) {}
  virtual void clearSearchSelectedRow() {}

  // The window and the controls that follow the current word or the selection.
  virtual void setTimeDisplayText(const QString&) {}
  virtual void resetFocus() {}
  virtual void refreshEditingOptions() {}
  virtual void refreshCaptionButtons() {}
  virtual void refreshNavigationControls() {}
  virtual void refreshWordAttributeButtons() {}
  virtual void refreshOverrideControls() {}
  virtual void refreshSpeakerRangeChangesAllowed() {}
  // Fades in the delete button of the speaker row `row`, or with -1 fades them all out.
  virtual void makeDeleteSpeakerRangeButtonVisibleForIndex(qint64) {}
};
