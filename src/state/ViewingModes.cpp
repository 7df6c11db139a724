/*
 * Works out from plain facts what the current mode allows and shows. openFileFacts copies the
 * facts about the open file out of the state, and the functions in the namespace decide on such
 * values without touching the state themselves.
 */
#include "ViewingModes.h"

#include "model/QBFile.h"

namespace viewing {

bool captionsModeAllowed(const CaptionsModeFacts& f) {
  // Missing media is tolerated when the caption frame duration is valid; a file type of 2 is
  // refused whatever the other facts are.
  return f.fileOpen && f.hasVideo && f.fileType == 1 && (!f.hasMissingMediaFiles || f.captionFrameDurationValid);
}

ModeVisibility modeVisibility(int mode, bool isViewingOnly) {
  const bool captions = isModeCaptions(mode);
  ModeVisibility v;
  v.viewerOverlayControlsHidden = !captions;
  v.captionSettingsButtonHidden = !captions;
  v.captionPositionButtonHidden = !captions;
  v.captionToolbarHidden = !captions;
  v.previousVideoFrameButtonHidden = !captions;
  v.nextVideoFrameButtonHidden = !captions;
  v.groupWordsButtonHidden = !captions;
  // Unlike the others, this button also shows in transcript mode, but only while viewing only:
  // mode 2 with isViewingOnly true gives hidden = false.
  v.viewingOnlyButtonHidden = !(isViewingOnly && isModeTranscriptOrCaptions(mode));
  return v;
}

bool usesFileUndoManager(const UndoFacts& f) {
  return isModeTranscriptOrCaptions(f.mode) && !f.isEditing && !f.captionEditorPopoverOpen && !f.isViewingOnly &&
         !f.detachedViewerShowing;
}

QString editingEndedLogLine(const QString& operation) {
  return QStringLiteral("\nself.isEditing set to NO in %1\n").arg(operation);
}

}  // namespace viewing

OpenFileFacts openFileFacts(const AppState& state) {
  OpenFileFacts f;
  const QBFilePtr& file = state.currentFile();
  // These two belong to the state rather than the file, so they are filled in before the early
  // return and hold even with no file open.
  f.isViewingOnly = state.isViewingOnly();
  f.hasPreloadedRowsToLastMediaTime = state.hasPreloadedRowsToLastMediaTime();
  if (!file) return f;
  f.captions.fileOpen = true;
  f.captions.hasVideo = file->hasVideo();
  f.captions.fileType = static_cast<int>(file->fileType());
  f.captions.hasMissingMediaFiles = file->hasMissingMediaFiles();
  f.captions.captionFrameDurationValid = file->captionFrameDuration().isValid();
  f.hasTranscript = file->hasTranscript();
  // Pages that are not loaded and a loaded but empty list both count as having none.
  f.hasCaptionPages = state.captionPages() && !state.captionPages()->empty();
  f.appVersion = file->appVersion();
  f.lastMediaTime = file->lastMediaTime();
  f.name = file->name();
  f.hasLoadedTranscript = file->hasLoadedTranscript();
  f.hasLoadedShotChanges = file->hasLoadedShotChanges();
  return f;
}
