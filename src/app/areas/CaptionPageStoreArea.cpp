/*
 * Passes the caption page store's requests to the controllers for playback, captions, transcript,
 * speakers and word editing. Each method tests its controller first and does nothing when it is
 * null, so the store can call without knowing which ones exist.
 */
#include "CaptionPageStoreArea.h"

#include "captions/CaptionEditingController.h"
#include "model/MediaTime.h"
#include "platform/media/MediaPlayer.h"
#include "playback/PlaybackController.h"
#include "transcript/SpeakersController.h"
#include "transcript/TranscriptController.h"
#include "transcript/WordEditingController.h"

#include <algorithm>

void CaptionPageStoreArea::seekPlayerToMilliseconds(qint64 milliseconds) {
  if (!c_.playback || !c_.playback->hasCurrentItem()) return;
  // Times are counted in thousandths of a second: 1500 becomes 1500/1000, or 1.5 seconds, and -250
  // is raised to 0. Both remaining arguments are zero times. The test above ensures that there is
  // a current item before the player is used.
  c_.playback->player()->seekToTime(MediaTime::make(std::max<qint64>(milliseconds, 0), 1000), MediaTime::zero(),
                                    MediaTime::zero());
}

void CaptionPageStoreArea::reloadCaptionsDisplay() {
  if (c_.captions) c_.captions->reloadCaptionsDisplay();
}

void CaptionPageStoreArea::refreshCaptionButtons() {
  if (c_.captions) c_.captions->refreshCaptionButtons();
}

void CaptionPageStoreArea::reloadTranscriptRowsForWords(const WordList& words) {
  // An empty list stops here, so the transcript is asked to reload only when there are words.
  if (c_.transcript && !words.empty()) c_.transcript->reloadTranscriptRowsForWords(words);
}

void CaptionPageStoreArea::refreshOverrideControls() {
  if (c_.captions) c_.captions->refreshOverrideControls();
}

void CaptionPageStoreArea::refreshSpeakerRangeChangesAllowed() {
  if (c_.speakers) c_.speakers->refreshSpeakerRangeChangesAllowed();
}

void CaptionPageStoreArea::refreshWordAttributeButtons() {
  if (c_.wordEditing) c_.wordEditing->refreshWordAttributeButtons();
}

void CaptionPageStoreArea::refreshCurrentFileCaptionTypeBadge() {
  if (c_.captions) c_.captions->refreshCurrentFileCaptionTypeBadge();
}

void CaptionPageStoreArea::refreshLyricsFormatPopUpForCurrentFile() {
  if (c_.captions) c_.captions->refreshLyricsFormatPopUpForCurrentFile();
}
