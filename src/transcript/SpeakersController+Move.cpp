// Moving a range's start to another word.
#include "transcript/SpeakersController.h"

#include "state/AppState.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "transcript/EditGuards.h"
#include "transcript/SpeakersHost.h"

namespace edits = speakerrangeedits;

namespace {

// Names the move in the undo steps that replayChangeSet runs and in the debug trace that
// clearCurrentTextView writes.
const char* const kMoveSelector = "changeSpeakerRange:startToWord:changedWords:originalNames:";

}  // namespace

void SpeakersController::changeSpeakerRangeStartToCurrentWord() {
  if (!EditGuards::fileIsEditable(ad_)) return;
  const QBSpeakerRangePtr range = speakerRangeForWord(ad_.currentWord());
  // The first range, at index 0, has no range before it to give words to or take them from, so its
  // start stays put. A word outside the live ranges gives a negative index and is turned away by
  // the same test.
  if (edits::indexOfRange(liveRangeList(), range) >= 1) changeSpeakerRangeStartToWord(range, ad_.currentWord());
}

void SpeakersController::changeNextSpeakerRangeStartToCurrentWord() {
  if (!EditGuards::fileIsEditable(ad_)) return;
  const std::vector<QBSpeakerRangePtr>& ranges = liveRangeList();
  const qint64 index = edits::indexOfRange(ranges, speakerRangeForWord(ad_.currentWord()));
  // With three ranges, a word in the range at index 1 moves the start of the one at index 2. A
  // word in the range at index 2 has no next range, and nothing happens.
  if (index < 0 || index + 1 >= qint64(ranges.size())) return;
  // Copied: the move replaces the list it comes from.
  const QBSpeakerRangePtr next = ranges[size_t(index + 1)];
  changeSpeakerRangeStartToWord(next, ad_.currentWord());
}

void SpeakersController::changeSpeakerRangeStartToWord(const QBSpeakerRangePtr& rangeIn, const QBWordPtr& word) {
  if (!EditGuards::fileIsEditable(ad_)) return;
  // Held here: the caller's reference may point into the list the move replaces.
  const QBSpeakerRangePtr range = rangeIn;
  // The plan is made before anything is touched, so a refused move leaves words, ranges and the
  // undo stack as they were.
  const edits::MoveStartPlan plan =
      edits::planMoveRangeStart({&liveWordList(), &liveRangeList(), range, word, fileLanguage()});
  if (plan.refused) return;
  const QString actionName = tr("Speaker Range Start Time");
  const bool captions = ad_.currentMode() == QBViewingModeCaptions && host_;
  {
    // The start, the texts at the new turn and the pages of both ranges are one undo step.
    const UndoGroup group(&undoManager_, actionName);
    // Taken ahead of applyChangeSet, since the restore registered at the end of the group needs
    // the pages from before the move.
    const SpeakersHost::CaptionPagesSnapshot before = captions ? host_->snapshotsForAllCaptionPages() : nullptr;
    const qint64 seekTime = captions ? host_->playerCurrentTimeMilliseconds() : 0;
    applyChangeSet(plan.changes);
    registerInverse(plan.changes, QString::fromLatin1(kMoveSelector));
    ad_.setAutoScrollOnNextHighlightWord(true);
    resetAllDeleteSpeakerRangeButtonStates();
    if (host_) {
      host_->relayoutCaptionPagesForSpeakerRange(range);
      if (plan.previous) host_->relayoutCaptionPagesForSpeakerRange(plan.previous);
    }
    if (captions) host_->registerCaptionPageRestore(before, seekTime, actionName, true);
  }
  MainQueue::post(this, [this, range] {
    clearCurrentTextView(QString::fromLatin1(kMoveSelector));
    // This runs on a later turn, when the range may have been removed again. It is handed to the
    // table only while it is still live.
    if (host_) host_->reloadTranscriptTable(isLiveRange(range) ? range : nullptr);
  });
  if (host_) host_->updateCurrentFileTimestamp();
}
