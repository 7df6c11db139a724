/*
 * Answers the search panel from the open file's state and passes its commands to the window and
 * the controllers. A controller may be absent: lookups then give null or no value and commands do
 * nothing, except that an exact seek still reports failure to its caller. Positions arrive in
 * milliseconds and become media times with a scale of 1000.
 */
#include "SearchNeighboursArea.h"

#include "app/MainWindow.h"
#include "state/AppState.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBSpeaker.h"
#include "platform/media/MediaPlayer.h"
#include "playback/PlaybackController.h"
#include "transcript/SpeakerMenus.h"
#include "transcript/SpeakersController.h"
#include "transcript/TranscriptController.h"

#include <algorithm>

QBSpeakerRangePtr SearchNeighboursArea::speakerRangeForWord(const QBWordPtr& word) const {
  return controllers_.speakers ? controllers_.speakers->speakerRangeForWord(word) : nullptr;
}

std::vector<QBSpeakerPtr> SearchNeighboursArea::speakersList() const {
  // The open file's live speakers in the speakers panel's order (Lyrics is not a speaker one
  // searches for).
  std::vector<QBSpeakerPtr> out;
  // Without a speaker list the result is empty. Null entries and deleted speakers are passed over,
  // so callers need not test for them.
  if (state_.speakers()) {
    for (const QBSpeakerPtr& speaker : *state_.speakers()) {
      if (speaker && !speaker->deleted() && !speaker->isLyrics()) out.push_back(speaker);
    }
  }
  // Sorts the copied list, so the order of the file's own list does not change.
  speakermenus::sortSpeakersList(out);
  return out;
}

std::optional<QBColor> SearchNeighboursArea::colorForColorName(const QString& name) const {
  return controllers_.speakers ? controllers_.speakers->colorForColorName(name) : std::nullopt;
}

void SearchNeighboursArea::pausePlayer() {
  if (controllers_.playback) controllers_.playback->player()->pause();
}

void SearchNeighboursArea::resetCaptionFastHighlightTiming() {
  if (controllers_.captionsManager) controllers_.captionsManager->resetCaptionFastHighlightTiming();
}

void SearchNeighboursArea::seekExactly(qint64 ms, std::function<void(bool)> completion) {
  if (!controllers_.playback) {
    // Called before this method returns, so a caller waiting for the seek is not left hanging. The
    // completion must not be empty, as it is called untested.
    completion(false);
    return;
  }
  // With a scale of 1000, 1500 ms becomes 1500/1000, or 1.5 seconds. The two zero times leave the
  // seek no tolerance on either side.
  controllers_.playback->player()->seekToTime(MediaTime::make(ms, 1000), MediaTime::zero(), MediaTime::zero(),
                                              std::move(completion));
}

void SearchNeighboursArea::stopSelectionPlaybackAndHidePlayerLayer(bool hide, bool andPlayNormal) {
  if (controllers_.playback) controllers_.playback->stopSelectionPlaybackAndHidePlayerLayer(hide, andPlayNormal);
}

void SearchNeighboursArea::highlightWordAtTime(qint64 ms) {
  if (controllers_.transcript) controllers_.transcript->highlightWordAtTime(MediaTime::make(ms, 1000), true, true, true);
}

void SearchNeighboursArea::playPauseToggleScrollToGrid(bool scrollToGrid) {
  if (controllers_.playback) controllers_.playback->playPauseToggleScrollToGrid(scrollToGrid);
}

void SearchNeighboursArea::clearSelection() {
  if (controllers_.transcript) controllers_.transcript->clearSelection();
}

void SearchNeighboursArea::resetFocus() { window_.resetFocus(); }
