// Merging one speaker into another.
#include "transcript/SpeakersController.h"

#include "state/AppState.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "transcript/EditGuards.h"
#include "transcript/SpeakersHost.h"

#include <algorithm>

namespace edits = speakerrangeedits;

namespace {

const char* const kMergeSelector = "mergeSpeaker:intoSpeaker:";
const char* const kUndoMergeSelector = "undoMergeSpeaker:intoSpeaker:changedRanges:restoreRanges:";

}  // namespace

void SpeakersController::keepCurrentWordPlace() {
  if (!host_) return;
  const qint64 index = edits::indexOfRange(liveRangeList(), speakerRangeForWord(ad_.currentWord()));
  if (index < 0) return;
  const std::optional<SpeakersHost::HighlightPlace> place = host_->highlightPlaceInRangeAtIndex(index);
  if (!place) return;
  if (const std::optional<qint64> y = edits::relativePositionOfHighlight(place->highlightY, place->textViewY, place->rowY,
                                                                         place->scrollY, place->visibleHeight))
    ad_.setRelativePositionOfNextHighlightWord(*y);
}

void SpeakersController::reloadTranscriptAtPlayTime() {
  if (!host_) return;
  // The range playing is the one before the first range that starts later.
  const std::vector<QBSpeakerRangePtr>& ranges = liveRangeList();
  const qint64 time = host_->playerCurrentTimeMilliseconds();
  const auto later = std::upper_bound(ranges.begin(), ranges.end(), time,
                                      [](qint64 t, const QBSpeakerRangePtr& range) { return t < range->start(); });
  const QBSpeakerRangePtr playing = later != ranges.end() && later != ranges.begin() ? *std::prev(later) : nullptr;
  host_->reloadTranscriptTable(playing);
}

void SpeakersController::mergeSpeakerIntoSpeaker(const QBSpeakerPtr& speakerIn, const QBSpeakerPtr& intoIn) {
  // Held here: a caller's reference may be a range's own speaker, which the merge reassigns.
  const QBSpeakerPtr speaker = speakerIn;
  const QBSpeakerPtr into = intoIn;
  if (!EditGuards::fileIsEditable(ad_) || !speaker || !into) return;
  keepCurrentWordPlace();
  const edits::MergePlan plan = edits::planMergeSpeaker(liveRangeList(), speaker, into);
  if (plan.changedRanges.empty()) return;

  const QString actionName = tr("Merge Speaker");
  // A redo gets its pages back through the restore registered with the merge.
  const bool captions = ad_.currentMode() == QBViewingModeCaptions && host_ && !undoManager_.isRedoing();
  {
    const UndoGroup group(&undoManager_, actionName);
    const SpeakersHost::CaptionPagesSnapshot before = captions ? host_->snapshotsForAllCaptionPages() : nullptr;
    const qint64 seekTime = captions ? host_->playerCurrentTimeMilliseconds() : 0;
    applyChangeSet(plan.changes);
    // Each changed range is laid out as the range that now holds its words (itself, or the one it
    // was joined into): a joined range would otherwise keep a second name prefix in its middle.
    if (captions) {
      std::vector<QBSpeakerRangePtr> holders;
      for (const QBSpeakerRangePtr& range : plan.changedRanges) {
        const QBSpeakerRangePtr holder = edits::speakerRangeAtTime(liveRangeList(), range->start());
        if (holder && std::find(holders.begin(), holders.end(), holder) == holders.end()) holders.push_back(holder);
      }
      for (const QBSpeakerRangePtr& holder : holders) host_->relayoutCaptionPagesForSpeakerRange(holder);
    }
    if (captions) host_->registerCaptionPageRestore(before, seekTime, actionName, true);
    const edits::ChangeSet back = plan.changes.inverse();
    undoManager_.registerUndo(this, [this, speaker, into, back] { undoMergeSpeaker(speaker, into, back); });
  }

  ad_.setCurrentSpeakerRangeIndex(-1);
  resetAllDeleteSpeakerRangeButtonStates();
  ad_.setAutoScrollOnNextHighlightWord(true);
  clearCurrentTextView(QString::fromLatin1(kMergeSelector));
  MainQueue::post(this, [this] {
    consolidateSpeakersWithAnimation(false);
    reloadTranscriptAtPlayTime();
  });
  if (host_) host_->updateCurrentFileTimestamp();
}

void SpeakersController::undoMergeSpeaker(const QBSpeakerPtr& speaker, const QBSpeakerPtr& into,
                                          const edits::ChangeSet& back) {
  if (speaker->deleted()) restoreSpeaker(speaker);
  keepCurrentWordPlace();
  applyChangeSet(back);
  ad_.setCurrentSpeakerRangeIndex(-1);
  resetAllDeleteSpeakerRangeButtonStates();
  ad_.setAutoScrollOnNextHighlightWord(true);
  clearCurrentTextView(QString::fromLatin1(kUndoMergeSelector));
  if (host_) host_->refreshCaptionDisplayAfterSpeakerChange();
  MainQueue::post(this, [this] {
    buildSpeakersList();
    if (host_) host_->reloadSpeakersTable();
    reloadTranscriptAtPlayTime();
    if (host_) host_->clearSelection();
    refreshSpeakerRangeChangesAllowed();
  });
  // The redo merges again, finding the joins in the ranges as they are then.
  undoManager_.registerUndo(this, [this, speaker, into] { mergeSpeakerIntoSpeaker(speaker, into); });
  if (host_) host_->updateCurrentFileTimestamp();
}
