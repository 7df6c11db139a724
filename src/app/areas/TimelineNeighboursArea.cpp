/*
 * Connects the timeline to the player, the transcript selection, the speaker ranges and the
 * caption preview by forwarding each request to the matching controller. The controller set is
 * copied at construction, so a pointer filled in later in the caller's set is not seen here. When
 * a controller is null, commands do nothing and queries give a neutral answer such as false, an
 * empty list or an invalid time. A seek still runs its completion in that case, so a caller
 * waiting on it can go on.
 */
#include "TimelineNeighboursArea.h"

#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionsManager.h"
#include "platform/media/MediaPlayer.h"
#include "playback/PlaybackController.h"
#include "state/AppState.h"
#include "transcript/SpeakersController.h"
#include "transcript/TranscriptController.h"

// Any rate other than zero counts as playing, so 0.5 gives true and a paused player at 0.0 gives
// false.
bool TimelineNeighboursArea::isPlaying() const { return controllers_.playback && controllers_.playback->playerRate() != 0.0; }

// Without a loaded item the time is invalid rather than zero, which lets the timeline tell "no
// position" from the start of the media.
MediaTime TimelineNeighboursArea::currentTime() const {
  return controllers_.playback && controllers_.playback->hasCurrentItem() ? controllers_.playback->currentTime()
                                                                          : MediaTime::invalid();
}

// The completion is optional and its timing differs: without a player it runs before this method
// returns, otherwise when the player reports the seek done. Callers must cope with both.
void TimelineNeighboursArea::seekPlayerToTime(const MediaTime& time, std::function<void()> completion) {
  if (!controllers_.playback || !controllers_.playback->player()) {
    if (completion) completion();
    return;
  }
  // The player completes on the main thread, superseded seeks too.
  controllers_.playback->player()->seekToTime(time, MediaTime::zero(), MediaTime::zero(),
                                              [completion = std::move(completion)](bool) {
                                                // The player's result flag is ignored, so the
                                                // completion also runs for a seek that a later one
                                                // replaced.
                                                if (completion) completion();
                                              });
}

void TimelineNeighboursArea::stopPlayback() {
  if (controllers_.playback) controllers_.playback->stopPlayback();
}

void TimelineNeighboursArea::locateMediaFileToWord(const QBWordPtr& word) {
  if (controllers_.playback) controllers_.playback->locateMediaFileToWord(word);
}

bool TimelineNeighboursArea::hasMultipleWordsSelected() const {
  return controllers_.transcript && controllers_.transcript->hasMultipleWordsSelected();
}

WordList TimelineNeighboursArea::getSelectedWords() const {
  return controllers_.transcript ? controllers_.transcript->getSelectedWords() : WordList();
}

void TimelineNeighboursArea::clearSelection() {
  if (controllers_.transcript) controllers_.transcript->clearSelection();
}

void TimelineNeighboursArea::highlightFromWord(const QBWordPtr& first, const QBWordPtr& last, bool isForced,
                                               bool shouldLocate) {
  if (controllers_.transcript) controllers_.transcript->highlightFromWord(first, last, isForced, shouldLocate);
}

void TimelineNeighboursArea::resetWordFastHighlightTiming() { state_.resetWordFastHighlightTiming(); }

// Null is a normal answer when there is no speakers controller, so callers have to test it.
QBSpeakerRangePtr TimelineNeighboursArea::speakerRangeForWord(const QBWordPtr& word) const {
  return controllers_.speakers ? controllers_.speakers->speakerRangeForWord(word) : nullptr;
}

// The refresh is a callback given at construction, and it may be empty.
void TimelineNeighboursArea::refreshEditingOptions() {
  if (refreshEditingOptions_) refreshEditingOptions_();
}

void TimelineNeighboursArea::refreshSpeakerRangeChangesAllowed() {
  if (controllers_.speakers) controllers_.speakers->refreshSpeakerRangeChangesAllowed();
}

void TimelineNeighboursArea::refreshCaptionButtons() {
  if (controllers_.captions) controllers_.captions->refreshCaptionButtons();
}

bool TimelineNeighboursArea::openCaptionAnimationPreviewUp() const {
  return controllers_.captionsManager && controllers_.captionsManager->openCaptionAnimationPreviewUp();
}

// Passing false hides the preview without putting the earlier position back.
void TimelineNeighboursArea::hideOpenCaptionAnimationPreview() {
  if (controllers_.captionsManager) controllers_.captionsManager->hideOpenCaptionAnimationPreviewRestoringPosition(false);
}
