// Renaming and recolouring a speaker, with their undo; a rename that moves caption pages is undone
// together with those pages.
#include "transcript/SpeakersController.h"

#include "state/AppState.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionPageStore.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/TranscriptRecords.h"
#include "model/QBSpeaker.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "transcript/EditGuards.h"
#include "transcript/SpeakerRename.h"
#include "transcript/SpeakersHost.h"

namespace key = transcriptrecords::key;

void SpeakersController::changeSpeakerToColorName(const QBSpeakerPtr& speaker, const QString& colorName) {
  if (!speaker || !EditGuards::fileIsEditable(ad_) || speaker->color() == colorName) return;
  const QString old = speaker->color();
  {
    const UndoGroup group(&undoManager_, tr("Speaker Color"));
    undoManager_.registerUndo(this, [this, speaker, old] { changeSpeakerToColorName(speaker, old); });
  }
  speaker->setColor(colorName);
  // Released before the new one is counted: with one speaker per colour the old name is free again.
  decrementUseOfSpeakerColor(old);
  ad_.addSpeakerColorUsed(colorName);
  writeSpeaker(speaker, {{key::kColor, colorName}}, false);
  MainQueue::post(this, [this, speaker] {
    if (!host_) return;
    host_->reloadSpeakersTable();
    host_->reloadRowsSpeakerNamesForSpeaker(speaker);
    host_->reloadTimelineItemsForSpeaker(speaker);
    host_->resetFocus();
  });
  if (host_) host_->updateCurrentFileTimestamp();
}

speakerrename::RenameCheck SpeakersController::checkSpeakerRename(const QBSpeakerPtr& speaker,
                                                                  const QString& newName) const {
  return speakerrename::checkRename(speaker, newName, ad_.speakers().value_or(SpeakerSet{}),
                                    ad_.availableLanguagesLyricsNames());
}

bool SpeakersController::endSpeakerNameEdit(const QBSpeakerPtr& speaker, const QString& text) {
  const QString name = speakerrename::trimmedNameEdit(text);
  if (name.isEmpty()) {
    if (host_) host_->resetFocus();
    return false;
  }
  editSpeakerNameFinish(speaker, name);
  return true;
}

void SpeakersController::editSpeakerNameFinish(const QBSpeakerPtr& speaker, const QString& newName) {
  using speakerrename::RenameCheck;
  if (!speaker || !EditGuards::fileIsEditable(ad_)) return;
  const RenameCheck check = checkSpeakerRename(speaker, newName);
  if (check == RenameCheck::Unchanged) return;
  if (check == RenameCheck::Reserved || check == RenameCheck::Duplicate) {
    if (host_) {
      const bool reserved = check == RenameCheck::Reserved;
      host_->showAlert(reserved ? QStringLiteral("reservedSpeakerNameAlert") : QStringLiteral("duplicateSpeakerNameAlert"),
                       reserved ? tr("Reserved speaker name") : tr("Duplicate speaker name"),
                       reserved ? tr("This name is reserved for the built-in Lyrics speaker")
                                : tr("This speaker name already exists"),
                       {tr("OK")}, [](int) {});
    }
    // The row shows the unchanged name again; the focus stays where it is.
    MainQueue::post(this, [this] {
      if (!host_) return;
      host_->refreshSpeakersWithAnimation();
      host_->rebuildSearchSpeakerMenu();
      host_->searchWithoutString();
    });
    return;
  }

  const QString oldName = speaker->name();
  const bool pendingAddWords = host_ && host_->isAddWordsPendingSpeaker(speaker);
  // When the rename changes the length of the speaker's caption prefix, the engine keeps the pages
  // as they are now and registers the undo itself once it has laid them out again.
  if (!pendingAddWords && !captionsManager_.prepareCaptionPageRestoreForRenamedSpeaker(speaker, newName)) {
    const UndoGroup group(&undoManager_, tr("Edit Speaker Name"));
    undoManager_.registerUndo(this, [this, speaker, oldName] { editSpeakerNameFinish(speaker, oldName); });
  }
  speaker->setName(newName);
  captionsManager_.speakerNameDidChange(speaker, oldName);
  writeSpeaker(speaker, {{key::kName, newName}}, false);
  if (host_) host_->updateCurrentFileTimestamp();
  MainQueue::post(this, [this, speaker] {
    sortSpeakersList();
    if (!host_) return;
    host_->refreshSpeakersWithAnimation();
    host_->reloadRowsAllSpeakerNames();
    host_->resetFocus();
    host_->rebuildSearchSpeakerMenu();
    host_->searchWithoutString();
    host_->addWordsSpeakerDidRename(speaker);
  });
}

void SpeakersController::registerCaptionPageRestoreForRenamedSpeaker(const QBSpeakerPtr& speaker,
                                                                     const QString& previousName,
                                                                     const QBCaptionPageSnapshots& pagesBefore) {
  CaptionEditingController* editing = captionsManager_.captionEditing();
  if (!speaker || !editing) return;
  // The pages the relayout made are deleted by the undo, the others put back from their records.
  CaptionPageRestore restore = editing->pageStore().captionPageRestoreSince(pagesBefore);
  const UndoGroup group(&undoManager_, tr("Edit Speaker Name"));
  undoManager_.registerUndo(this, [this, speaker, previousName, restore = std::move(restore)] {
    undoEditSpeakerName(speaker, previousName, restore);
  });
}

void SpeakersController::undoEditSpeakerName(const QBSpeakerPtr& speaker, const QString& name,
                                             const CaptionPageRestore& pages) {
  CaptionEditingController* editing = captionsManager_.captionEditing();
  if (!speaker || !editing) return;
  const QString current = speaker->name();
  // The pages come back from their records: the engine must not lay them out for this name.
  const bool observed = captionsManager_.isObservingSpeaker(speaker);
  captionsManager_.unobserveSpeaker(speaker);
  speaker->setName(name);
  if (observed) captionsManager_.observeSpeaker(speaker);
  writeSpeaker(speaker, {{key::kName, name}}, false);
  // One update of the pages node; speaker names, reading speeds, statistics and move flags follow.
  const CaptionPageRestore back = editing->pageStore().applyCaptionPageRestore(pages);
  editing->reloadCaptionsDisplay();
  sortSpeakersList();
  if (host_) {
    host_->reloadRowsAllSpeakerNames();
    host_->refreshSpeakersWithAnimation();
    host_->rebuildSearchSpeakerMenu();
  }
  // Registered while undoing or redoing, the step keeps the name of the one it reverses.
  undoManager_.registerUndo(this, [this, speaker, current, back] { undoEditSpeakerName(speaker, current, back); });
}
