// Inserting speaker ranges for the selected words.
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

const char* const kInsertSelector = "insertSpeakerRangesAutoSelect:";
const char* const kUndoInsertSelector =
    "undoInsertSpeakerRanges:tailRange:originalPreviousWord:originalFirstWord:originalLastWord:originalNextWord:";

}  // namespace

void SpeakersController::insertSpeakerRangesAutoSelect(bool autoSelect) {
  if (!EditGuards::fileIsEditable(ad_)) return;
  auto plan = [this, autoSelect](bool makeRanges) {
    edits::InsertInputs in;
    in.words = &liveWordList();
    in.ranges = &liveRangeList();
    in.selected = host_ ? host_->getSelectedWords() : WordList{};
    if (in.selected.empty() && ad_.currentWord()) in.selected = {ad_.currentWord()};
    in.autoSelect = autoSelect;
    in.language = fileLanguage();
    if (makeRanges) in.newUUID = [this] { return newUUID_(); };
    return edits::planInsertSpeakerRanges(in);
  };
  if (plan(false).outcome == edits::InsertPlan::Outcome::Refused) return;
  if (host_) host_->finishEditingIfNecessary();
  // The committed edit may have changed the words: plan again on what is there now.
  const edits::InsertPlan insert = plan(true);
  if (insert.outcome == edits::InsertPlan::Outcome::MoveRangeStart) {
    // The selection starts its range: it joins the previous range by moving the start past it.
    return changeSpeakerRangeStartToWord(insert.splitRange, insert.tailWord);
  }
  if (insert.outcome != edits::InsertPlan::Outcome::Inserted) return;

  const QString actionName = tr("Insert Speaker Range");
  const bool captions = ad_.currentMode() == QBViewingModeCaptions && host_;
  {
    // The ranges, their words and (in captions mode) the pages laid out for them are one undo step.
    const UndoGroup group(&undoManager_, actionName);
    const SpeakersHost::CaptionPagesSnapshot before = captions ? host_->snapshotsForAllCaptionPages() : nullptr;
    const qint64 seekTime = captions ? host_->playerCurrentTimeMilliseconds() : 0;
    applyChangeSet(insert.changes);
    if (const QBSpeakerRangePtr& split = insert.splitRange) ad_.removeRowHeight(split->uuid());
    resetAllDeleteSpeakerRangeButtonStates();
    // Pending ranges keep the split range's speaker: their pages change once the speaker is picked.
    if (captions && insert.autoSelected) {
      host_->relayoutCaptionPagesForSpeakerRange(insert.head);
      if (insert.tail) host_->relayoutCaptionPagesForSpeakerRange(insert.tail);
    }
    if (captions) host_->registerCaptionPageRestore(before, seekTime, actionName, true);
    if (insert.autoSelected) registerInverse(insert.changes, QString::fromLatin1(kUndoInsertSelector));
  }

  MainQueue::post(this, [this, insert] {
    if (insert.autoSelected) {
      ad_.setPendingOriginalPreviousWord(nullptr);
      ad_.setPendingOriginalCurrentWord(nullptr);
      ad_.setPendingOriginalLastWord(nullptr);
      ad_.setPendingOriginalNextWord(nullptr);
    } else {
      ad_.setPendingOriginalPreviousWord(insert.originalPreviousWord);
      ad_.setPendingOriginalCurrentWord(insert.originalCurrentWord);
      ad_.setPendingOriginalLastWord(insert.originalLastWord);
      ad_.setPendingOriginalNextWord(insert.originalNextWord);
      ad_.setPendingNewSpeakerRange(insert.head);
      ad_.setPendingNewTailSpeakerRange(insert.tail);
      // Without a head the selection is what is left of its range: the menu opens on that range.
      ad_.setPendingSpeakerMenuRange(insert.head ? insert.head : insert.splitRange);
      ad_.setPendingNewSpeakerRangesWereInserted(true);
    }
    ad_.setAutoScrollOnNextHighlightWord(true);
    clearCurrentTextView(QString::fromLatin1(kInsertSelector));
    if (host_) {
      host_->reloadTranscriptTable(insert.head ? insert.head : insert.splitRange);
      host_->clearSelection();
    }
    refreshSpeakerRangeChangesAllowed();
    if (host_) {
      host_->reloadSpeakersTable();
      host_->updateCurrentFileTimestamp();
    }
  });
}
