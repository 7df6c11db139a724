/*
 * Gives the shared state its launch values and clears what belongs to the previous file before
 * another one opens. The opening reset runs from undo history and detection through records and
 * caches to the new current file, calling back into the window and the caption engine on the way.
 * Optional callbacks are tested before use, so an empty one skips its step.
 */
#include "StateResets.h"

#include "AppState.h"
#include "model/QBFile.h"
#include "platform/system/UndoManager.h"

#include <limits>

namespace StateResets {

void setLaunchState(AppState& state) {
  state.setAutoScrollOnNextHighlightWord(false);
  state.setDebugCharacterEditing(QString());
  state.setDeleteSpeakerRangeButtonsVisible({});
  state.setDeleteSpeakerRangeButtonsFadingIn({});
  state.setDeleteSpeakerRangeButtonsFadingOut({});
  state.setDroppedFilesAwaitingProcessing({});
  state.setDroppedUsedResourcesIds({});
  state.setDroppedXMLDoc(nullptr);
  state.setFilesPending({});
  state.setKeywordCollections({});
  // -1 and nullopt mark "none" here, because 0 is a usable index.
  state.setMouseDownPendingSpeakerRangeIndex(-1);
  state.setMouseDownPendingPoint(std::nullopt);
  state.setPendingUserFilesAdded({});
  state.setPendingUserFilesDeleted({});
  state.setRelativePositionOfNextHighlightWord(-1);
  state.setRowHeights({});
  state.setSyncedTranscripts({});
  state.setTimecodeReaders({});
}

void resetForOpeningFile(AppState& state, OpenFileServices services, QBFilePtr file) {
  services.undoManager.removeAllActions();
  state.setShotChangeFrames(std::vector<qint64>{});
  state.advanceShotChangeRunGeneration();
  // The local copy keeps the detector alive through the cancel call and until the state has
  // dropped its own pointer.
  if (const std::shared_ptr<QBShotChangeDetector> running = state.shotChangeDetector()) {
    if (services.cancelShotChangeDetection) services.cancelShotChangeDetection(*running);
    state.setShotChangeDetector(nullptr);
  }
  // Reopening the file that is already open passes the same object, so clearing its flags here
  // makes it count as not loaded again.
  if (const QBFilePtr& left = state.currentFile()) {
    left->setHasLoadedTranscript(false);
    left->setHasLoadedShotChanges(false);
    left->setShotChangeDetectionFailed(false);
    left->setHasLocatedToLastMediaTime(false);
  }
  state.setCurrentWord(nullptr);
  state.setCurrentWordIndex(-1);
  state.resetWordFastHighlightTiming();
  if (services.clearCurrentTextView) services.clearCurrentTextView();
  state.setCurrentTextView(nullptr);
  state.appendDebugCharacterEditing(QStringLiteral("*****\nin %1 self.currentTextView assigned to nil\n").arg(QStringLiteral("loadFile")));
  state.setHasPreloadedRowsToLastMediaTime(false);
  state.setLoadFileDoTransitionInProgress(false);
  state.setSpeakerColorUsed({});
  // This must run while the state still holds the speakers; after setSpeakers below there is
  // nothing left to walk.
  if (state.speakers())
    for (const QBSpeakerPtr& speaker : *state.speakers())
      if (services.unobserveSpeaker) services.unobserveSpeaker(speaker);
  state.setSpeakers(std::nullopt);
  state.setSpeakerRanges(std::nullopt);
  state.setWords(std::nullopt);
  state.setWordsDeleted(std::nullopt);
  state.setCaptionPages(std::nullopt);
  state.setCaptionWordsOverrides(std::nullopt);
  state.setCaptionPagesMetadataRef({});
  state.setCaptionStats(nullptr);
  state.setWaveformsStillToLoad(0);
  if (services.resetCaptionEngine) services.resetCaptionEngine();
  state.setRowHeights({});
  // During this callback the rows and their heights are gone, but currentFile is still the
  // previous file.
  if (services.rowCountChanged) services.rowCountChanged();
  state.setCurrentFile(std::move(file));
}

}  // namespace StateResets
