#pragma once

#include "state/AppState.h"  // QBViewingMode

#include <QString>

// The four screens of the main window (QBViewingMode): 0 the sign-in screen (tab 0), 1 the files
// list (tab 1), 2 the transcript of the open file (tab 2), 3 captions mode (tab 2 with the caption
// views).

namespace viewing {

constexpr bool isModeCaptions(int mode) { return mode == QBViewingModeCaptions; }
constexpr bool isModeTranscript(int mode) { return mode == QBViewingModeTranscript; }
constexpr bool isModeTranscriptOrCaptions(int mode) { return mode == 2 || mode == 3; }
constexpr int tabIndexForMode(int mode) { return mode >= 2 ? 2 : mode; }

// What decides whether the open file may be shown in captions mode.
struct CaptionsModeFacts {
  bool fileOpen = false;
  bool hasVideo = false;
  int fileType = 0;  // 1: a single video file imported from the file manager; 2-6: editor clips
  bool hasMissingMediaFiles = false;
  bool captionFrameDurationValid = false;
};
bool captionsModeAllowed(const CaptionsModeFacts& facts);

// The controls whose visibility the mode decides.
struct ModeVisibility {
  bool viewerOverlayControlsHidden = true;
  bool captionSettingsButtonHidden = true;
  bool captionPositionButtonHidden = true;
  bool captionToolbarHidden = true;  // the caption toolbar's controls over the right panel
  bool previousVideoFrameButtonHidden = true;
  bool nextVideoFrameButtonHidden = true;
  bool groupWordsButtonHidden = true;
  bool viewingOnlyButtonHidden = true;
};
ModeVisibility modeVisibility(int mode, bool isViewingOnly);

// Whether the window's undo manager is the one holding the open file's edits; otherwise it is the
// empty one, so Undo and Redo are disabled and text fields keep no undo of their own.
struct UndoFacts {
  int mode = 0;
  bool isEditing = false;
  bool captionEditorPopoverOpen = false;
  bool isViewingOnly = false;
  bool detachedViewerShowing = false;
};
bool usesFileUndoManager(const UndoFacts& facts);

// The texts the mode transitions show.
inline constexpr const char* kVersionBadgeToolTip = "Transcribed with v3 or earlier";
inline constexpr const char* kCaptionsNotAllowedToolTip = "Captions mode requires a single video file imported from Finder";
inline constexpr const char* kMissingMediaMessage = "One or more media files are missing.";
inline constexpr const char* kMissingMediaInformative =
    "Missing files are shown with diagonal striped background in the Media tab. Click the Relink button to locate "
    "the missing file.";
QString editingEndedLogLine(const QString& operation);

}  // namespace viewing

// What the mode transitions read of the open file and its loading.
struct OpenFileFacts {
  viewing::CaptionsModeFacts captions;
  bool hasTranscript = false;
  bool hasCaptionPages = false;
  qint64 appVersion = 0;
  qint64 lastMediaTime = 0;  // milliseconds
  QString name;
  bool isViewingOnly = false;
  // Loading progress of a newly opened file.
  bool hasLoadedTranscript = false;
  bool hasPreloadedRowsToLastMediaTime = false;
  bool hasLoadedShotChanges = false;
};

// The facts of the state's open file (empty when none is open).
OpenFileFacts openFileFacts(const AppState& state);
