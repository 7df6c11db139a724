// A new speaker for a range.
#include "transcript/SpeakersController.h"

#include "state/AppState.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "transcript/EditGuards.h"

void SpeakersController::addNewSpeakerForRange(const QBSpeakerRangePtr& rangeIn) {
  // Held here: the caller's reference may point into the list the change replaces.
  const QBSpeakerRangePtr range = rangeIn;
  if (!EditGuards::fileIsEditable(ad_) || !range || !range->speaker() || !isLiveRange(range)) return;
  const QBSpeakerPtr speaker = createNewSpeaker();
  // Counted when the range is given to it.
  speaker->setRangeCount(0);
  if (!giveRangeToSpeaker(range, speaker, tr("Add New Speaker"), true)) {
    // Nothing took it: the speaker goes again.
    consolidateSpeakersWithAnimation(true);
  }
}
