// Words typed into a gap of the timeline, with the ranges that give them their speaker.
#include "transcript/SpeakersController.h"

#include "captions/QBCaptionsManager.h"
#include "model/QBSpeaker.h"
#include "model/QBWord.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "state/AppState.h"
#include "transcript/EditGuards.h"
#include "transcript/SpeakersHost.h"

#include <algorithm>

namespace {

const char* const kAddWordsSelector = "applyAddWordsUndoContext:isUndo:";

}  // namespace

bool SpeakersController::addWordsInGap(const AddedWords& added) {
  // Access may have changed while the popover was open: a view-only file gets nothing.
  if (!EditGuards::fileIsEditable(ad_) || added.words.empty()) return false;
  const QString actionName = tr("Add Words");
  {
    const UndoGroup group(&undoManager_, actionName);
    const auto byStart = [](const QBWordPtr& a, const QBWordPtr& b) { return a->start() < b->start(); };
    WordList words = ad_.words().value_or(WordList{});
    const auto before = std::ptrdiff_t(words.size());
    words.insert(words.end(), added.words.begin(), added.words.end());
    // Both parts are in time order (the new ones made so): one merge keeps the words sorted.
    if (!std::is_sorted(words.begin() + before, words.end(), byStart)) std::stable_sort(words.begin() + before, words.end(), byStart);
    std::inplace_merge(words.begin(), words.begin() + before, words.end(), byStart);
    ad_.setWords(std::move(words));
    applyRangeChanges(added.rangeChanges);
    // A speaker made for this add was given its one range's count when it was made: its island is
    // that range, so the count stays at the live ranges and consolidation can still remove it.
    if (const QBSpeakerPtr& made = added.newSpeaker; made && made->rangeCount() > 1)
      made->setRangeCount(made->rangeCount() - 1);
    const clouddb::Reference transcript = ad_.speakerRangesMetadataRef().parent();
    if (ad_.speakerRangesMetadataRef().isValid()) transcript.updateChildValues(added.values, ad_.saveCompletion());
    relayoutCaptionPagesForAddedWords(added.words);
    registerReplay(added.undo, QString::fromLatin1(kAddWordsSelector));
  }
  if (host_) {
    host_->reloadTranscriptTable(nullptr);
    host_->refreshCaptionDisplayAfterSpeakerChange();
  }
  if (added.newSpeaker) consolidateSpeakersWithAnimation(true);
  refreshSpeakerRangeChangesAllowed();
  if (host_) host_->updateCurrentFileTimestamp();
  return true;
}

void SpeakersController::relayoutCaptionPagesForAddedWords(const WordList& words) {
  if (!host_ || ad_.currentMode() != QBViewingModeCaptions) return;
  if (words.empty()) return;
  // The relayout changes only pages close to the words: those are snapshot, and the restore
  // compares the pages it writes.
  const SpeakersHost::CaptionPagesSnapshot before =
      host_->snapshotsForCaptionPagesNearTimes(words.front()->start(), words.back()->end());
  // Words born in a gap are authored anew: they open their own pages rather than joining a
  // neighbour's hand-timed ones.
  captionsManager_.setGapBornWordsAreNewlyAuthored(true);
  host_->relayoutCaptionPagesForEditedWords(words);
  captionsManager_.setGapBornWordsAreNewlyAuthored(false);
  // The undo puts these pages back without a way forward: the redo lays the words out again.
  host_->registerCaptionPageRestore(before, -1, tr("Add Words"), false);
}

bool SpeakersController::isAddWordsReplay(const QString& selector) {
  return selector == QLatin1String(kAddWordsSelector);
}
