#pragma once

#include "model/MediaTime.h"
#include "model/QBModelFwd.h"
#include "state/StateTypes.h"

#include <QtGlobal>

#include <functional>

// What the timeline asks of the other subsystems under the mouse: the player, the word selection
// of the transcript, the speakers' ranges, the refreshes of the panels and the open-caption
// preview. The application implements it over its controllers; the defaults do the least, so a
// timeline without neighbours (a test of its drawing) answers as an idle, paused player would.
class TimelineNeighbours {
 public:
  virtual ~TimelineNeighbours() = default;

  // The main player.
  virtual bool isPlaying() const { return false; }
  virtual MediaTime currentTime() const { return MediaTime::invalid(); }
  // Seeks with zero tolerance on both sides; `completion` runs on the main thread once the seek
  // has ended, whether it finished or was superseded.
  virtual void seekPlayerToTime(const MediaTime& time, std::function<void()> completion) {
    Q_UNUSED(time)
    if (completion) completion();
  }
  virtual void stopPlayback() {}
  // Seeks to the word's start.
  virtual void locateMediaFileToWord(const QBWordPtr& word) { Q_UNUSED(word) }

  // The transcript's word selection.
  virtual bool hasMultipleWordsSelected() const { return false; }
  virtual WordList getSelectedWords() const { return {}; }
  virtual void clearSelection() {}
  virtual void highlightFromWord(const QBWordPtr& first, const QBWordPtr& last, bool isForced, bool shouldLocate) {
    Q_UNUSED(first)
    Q_UNUSED(last)
    Q_UNUSED(isForced)
    Q_UNUSED(shouldLocate)
  }
  virtual void resetWordFastHighlightTiming() {}

  // The speaker range holding the word; null when none does.
  virtual QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr& word) const {
    Q_UNUSED(word)
    return nullptr;
  }

  // The panels that follow the selection.
  virtual void refreshEditingOptions() {}
  virtual void refreshSpeakerRangeChangesAllowed() {}
  virtual void refreshCaptionButtons() {}

  // The open-caption animation preview, which takes the player over while it runs.
  virtual bool openCaptionAnimationPreviewUp() const { return false; }
  // Closes it and leaves the playhead where it is.
  virtual void hideOpenCaptionAnimationPreview() {}
};
