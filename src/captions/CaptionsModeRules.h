#pragma once

#include <QString>

// What captions mode decides, without the state or the window: what a press of the Captions
// button does, the caption type badge, the caption controls for a caption type, and the texts of
// the question asked before captions mode is left.
namespace captionsmode {

// The facts a press of the Captions toggle is decided on. The toggle has already changed when its
// action runs: on asks to enter, off to leave.
struct ButtonFacts {
  bool allowed = false;  // captions mode is allowed for the open file
  bool viewingOnly = false;
  bool hasCaptionPages = false;
  bool isOn = false;
};

enum class ButtonStep {
  NotAllowed,              // the button goes back off, nothing else
  ViewingOnlyWithoutPages, // the button goes back off and the viewing-only explanation shows
  EnterWithExistingPages,
  EnterWithoutPages,       // the first entry builds the pages through the caption settings
  ViewingOnlyKeepsPages,   // leaving would delete: the button goes back on and the explanation shows
  AskBeforeLeaving,
};
ButtonStep buttonStep(const ButtonFacts& facts);

// The toolbar's badge for the open file's caption type: shown only for "open" and "closed".
struct CaptionTypeBadge {
  bool hidden = true;
  QString image;    // "badge-captions-open" or "badge-captions-closed"
  QString toolTip;  // "Open captions" or "Closed captions"
};
CaptionTypeBadge captionTypeBadge(const QString& captionType);

// The caption controls for the file's caption type: the statistics under the video for closed
// captions, the open-caption style pane for open ones (inside the caption controls, 100 points
// high, where the window has no pane of its own).
struct CaptionControlsPanel {
  bool captionControlsHidden = false;
  double captionControlsHeight = 0;
  bool openCaptionControlsPaneShown = false;
  bool captionStatsHidden = false;
  bool openCaptionStyleControlsHidden = true;
  bool openCaptionAreaOverlayShown = false;
  bool refreshStyleControls = false;
  bool hideTemplateBrowser = false;
};
inline constexpr double kClosedCaptionControlsHeight = 50;
inline constexpr double kOpenCaptionControlsHeightWithoutPane = 100;
CaptionControlsPanel captionControlsPanel(bool open, bool hasOpenCaptionControlsContainer, bool showOverlayDefault,
                                          bool templateBrowserVisible);

// The question before captions mode is left.
inline constexpr const char* kLeaveMessage = "Disable Captions mode and delete caption pages?";
inline constexpr const char* kLeaveInformative =
    "All caption pages saved for this file will be permanently deleted. This cannot be undone. You can recreate "
    "them from the transcript later by re-enabling Captions mode.";
inline constexpr const char* kLeaveCancel = "Cancel";
inline constexpr const char* kLeaveDelete = "Delete Captions";

// The user default that shows the open-caption area over the video (not registered: off).
inline constexpr const char* kOpenCaptionShowOverlayKey = "QBOpenCaptionShowOverlay";

}  // namespace captionsmode
