#pragma once

#include "state/StateTypes.h"
#include "model/MediaTime.h"

#include <QString>

#include <cstdint>
#include <functional>

class CaptionSettingsPanelModel;
class QMouseEvent;
class QObject;

// A question the caption settings sheet asks in an alert on its own window: `confirmButton` first
// (the default), `cancelButton` second and the answer of Escape.
struct CaptionSettingsQuestion {
  QString objectName;
  QString message;
  QString informativeText;
  QString confirmButton;
  QString cancelButton;
  bool destructive = false;  // the confirming button is marked as destroying something
};

// The shot-change detection that runs while the caption settings sheet is up for a file's first
// captions.
enum class CaptionEntryDetection {
  NotNeeded,  // the file's shot changes are known: nothing runs
  Failed,     // a run for the file failed before: nothing runs
  Started,
};
enum class CaptionEntryDetectionEnd { Completed, Failed, Cancelled };

// What caption editing (captions mode and the caption page store) asks of the window and of the
// subsystems around it: the viewing mode and the Captions button, the transcript rows, the word
// attribute buttons, the highlight at a time, the player's seek, the timeline's position and
// container, the captions view over the video, the caption controls (the statistics under the
// video, the open-caption style pane and its overlay), the caption type badge, the question before
// captions mode is left, the right panel's split, the shot-change detection of a captioned file,
// and the displays and controls that follow a change of the pages. The application implements it
// over its window and controllers (an operation whose owner is not built yet does the least);
// tests record the calls.
class CaptionEditingHost {
 public:
  virtual ~CaptionEditingHost() = default;

  // The viewing mode (2 transcript, 3 captions), with the window restyled for it.
  virtual void setCurrentMode(int mode) = 0;
  // The Captions toggle shows on or off (without running its action).
  virtual void setCaptionsButtonOn(bool on) = 0;
  // Explains, at the viewing-only button, why the open file can only be viewed.
  virtual void viewingOnlyPressed() = 0;

  // The transcript.
  virtual void reloadRowsAllSpeakerNames() = 0;
  // The speaker row of the range at `index` shows its pop-up anew, when the row is loaded (none is
  // made for it).
  virtual void rebuildSpeakerRangePopupForRangeIndex(qint64 index) = 0;
  virtual void reloadAllTranscriptWordRows() = 0;
  // The rows holding these words are drawn again (their override marking with them).
  virtual void reloadTranscriptRowsForWords(const WordList& words) = 0;
  virtual void highlightWordAtTime(const MediaTime& time, bool isForced, bool scrollToCenter,
                                   bool shouldAutoScroll) = 0;
  virtual void refreshWordAttributeButtons() = 0;

  // The timeline under the transcript: scrolled so the time lies under the playhead; shown or not.
  virtual void updateTimelinePosition(const MediaTime& time) = 0;
  virtual void setTimelineContainerHidden(bool hidden) = 0;

  // The captions view over the video, and the caption engine told the video's rectangle in it.
  virtual void setCaptionsViewHidden(bool hidden) = 0;
  virtual void viewerResizedToVideoRect() = 0;
  // The main window reports the mouse's moves over it without a button held (the caption views'
  // hover), or stops.
  virtual void setWindowAcceptsMouseMovedEvents(bool accepts) = 0;

  // The caption controls under the video and the open-caption style pane beside the right panel.
  virtual bool hasOpenCaptionControlsContainer() const = 0;
  virtual void setCaptionControlsContainerHidden(bool hidden) = 0;
  virtual void setCaptionControlsHeight(double points) = 0;
  virtual void setOpenCaptionControlsPaneShown(bool shown) = 0;
  virtual void setCaptionStatsViewHidden(bool hidden) = 0;
  virtual void setOpenCaptionStyleControlsHidden(bool hidden) = 0;
  // The open-caption area overlay over the video, marked for redrawing.
  virtual void setOpenCaptionAreaOverlayShown(bool shown) = 0;
  virtual void refreshOpenCaptionStyleControls() = 0;
  virtual bool openCaptionTemplateBrowserVisible() const = 0;
  virtual void hideOpenCaptionTemplateBrowser() = 0;

  // The window: its content laid out now, the toolbar for the mode and size, the right panel's
  // tab view height, and the split moved so the video fits when it nearly does.
  virtual void layoutWindowContentNow() = 0;
  virtual void updateToolbarItems() = 0;
  virtual void refreshWordsSearchMediaTabViewHeight() = 0;
  virtual void snapRightPanelToFitVideoIfClose() = 0;

  // The open file's caption type badge in the toolbar: hidden, or the named image with a tool tip.
  virtual void setCaptionTypeBadge(bool hidden, const QString& image, const QString& toolTip) = 0;

  // A warning alert as a sheet on the main window before captions mode is left: `cancelButton`
  // first, the default and the answer of Escape; `confirmButton` second. `answer` gets true when
  // `confirmButton` was chosen.
  virtual void askToLeaveCaptionsMode(const QString& message, const QString& informativeText,
                                      const QString& cancelButton, const QString& confirmButton,
                                      std::function<void(bool confirmed)> answer) = 0;

  // Runs shot-change detection under its sheet when the open file has caption pages but no shot
  // changes yet (and no failed run); else nothing.
  virtual void detectMissingShotChangesForCaptionedFile() = 0;

  // What follows a change of the stored pages (a restore, a full save).
  // The player goes to the time with no tolerance either side.
  virtual void seekPlayerToMilliseconds(qint64 milliseconds) = 0;
  // Caption navigation: the word selection cleared, playback stopped, and the player sent to the
  // time with no tolerance either side; once the seek completes the word highlight searches again
  // from the new time.
  virtual void clearSelection() = 0;
  virtual void stopPlayback() = 0;
  virtual void seekPlayerForCaptionNavigation(const MediaTime& time) = 0;
  // The timeline's items and the caption at the player's time shown again.
  virtual void reloadCaptionsDisplay() = 0;
  // The timeline marks the caption toolbar's page again.
  virtual void refreshCaptionContextHighlight() = 0;
  // A mouse-down on a caption page's edge in the timeline's caption view: true when the timeline
  // took it as the start of a boundary drag.
  virtual bool handleCaptionBoundaryMouseDown(QMouseEvent* event, QObject* captionView) = 0;
  // The caption toolbar's buttons, the words-override controls and whether speaker ranges may
  // change, for the pages as they are now.
  virtual void refreshCaptionButtons() = 0;
  virtual void refreshOverrideControls() = 0;
  // The transcript selects and highlights the words from `first` to `last` (forced), and the
  // editing toolbar follows; a window without a transcript does nothing.
  virtual void selectAndHighlightWords(const QBWordPtr& /*first*/, const QBWordPtr& /*last*/) {}
  // A warning alert as a sheet on the main window before a words override is removed:
  // `cancelButton` first, the default and the answer of Return and Escape; `confirmButton` second.
  // Without a window the answer is no.
  virtual void askToRemoveCaptionOverride(const QString& /*message*/, const QString& /*informativeText*/,
                                          const QString& /*cancelButton*/, const QString& /*confirmButton*/,
                                          std::function<void(bool confirmed)> answer) {
    if (answer) answer(false);
  }
  virtual void refreshSpeakerRangeChangesAllowed() = 0;
  // The caption type badge and the speakers panel's lyrics-format pop-up follow the file's caption
  // type.
  virtual void refreshCurrentFileCaptionTypeBadge() = 0;
  virtual void refreshLyricsFormatPopUpForCurrentFile() = 0;

  // The caption settings sheet, shown window-modal on the main window over `panel` (which
  // outlives it); `ended` gets its return code (1 Apply, 0 Cancel) once, after the sheet closed.
  virtual void openCaptionSettingsSheet(CaptionSettingsPanelModel& panel, std::function<void(int returnCode)> ended) = 0;
  // An alert on the sheet; `answer` gets true for the confirming button.
  virtual void askCaptionSettingsQuestion(const CaptionSettingsQuestion& question,
                                          std::function<void(bool confirmed)> answer) = 0;
  // Asks for a name on the sheet: `answer` gets the name trimmed of white space, or the empty
  // string when none was given (cancelled or blank).
  virtual void promptForNameWithTitle(const QString& title, const QString& defaultName,
                                      std::function<void(const QString& name)> answer) = 0;
  // Starts the detection of the open file's shot changes for its first captions, reporting the
  // fraction done (0 to 1), the phase with the confirmed count, and the end.
  virtual CaptionEntryDetection detectShotChangesForFirstCaptionEntry(
      std::function<void(double fraction)> progress, std::function<void(int phase, int64_t confirmedCount)> status,
      std::function<void(CaptionEntryDetectionEnd end)> completion) = 0;
  // The open-caption template browser made ready, and the speakers panel's speaker-mode pop-up
  // shown for the open file.
  virtual void prepareTemplateBrowser() = 0;
  virtual void refreshSpeakerModePopUpForCurrentFile() = 0;
  // The speakers panel's menu of the speakers whose names captions show, built again.
  virtual void buildVisibilityMenu() = 0;
};

// A host without a window: every call does nothing and answers neutrally. Caption editing uses it
// while no host is set; programs without a window (benchmarks) start from it.
class NoCaptionEditingWindow : public CaptionEditingHost {
 public:
  void setCurrentMode(int) override {}
  void setCaptionsButtonOn(bool) override {}
  void viewingOnlyPressed() override {}
  void reloadRowsAllSpeakerNames() override {}
  void rebuildSpeakerRangePopupForRangeIndex(qint64) override {}
  void reloadAllTranscriptWordRows() override {}
  void reloadTranscriptRowsForWords(const WordList&) override {}
  void highlightWordAtTime(const MediaTime&, bool, bool, bool) override {}
  void refreshWordAttributeButtons() override {}
  void updateTimelinePosition(const MediaTime&) override {}
  void setTimelineContainerHidden(bool) override {}
  void setCaptionsViewHidden(bool) override {}
  void viewerResizedToVideoRect() override {}
  void setWindowAcceptsMouseMovedEvents(bool) override {}
  bool hasOpenCaptionControlsContainer() const override { return false; }
  void setCaptionControlsContainerHidden(bool) override {}
  void setCaptionControlsHeight(double) override {}
  void setOpenCaptionControlsPaneShown(bool) override {}
  void setCaptionStatsViewHidden(bool) override {}
  void setOpenCaptionStyleControlsHidden(bool) override {}
  void setOpenCaptionAreaOverlayShown(bool) override {}
  void refreshOpenCaptionStyleControls() override {}
  bool openCaptionTemplateBrowserVisible() const override { return false; }
  void hideOpenCaptionTemplateBrowser() override {}
  void layoutWindowContentNow() override {}
  void updateToolbarItems() override {}
  void refreshWordsSearchMediaTabViewHeight() override {}
  void snapRightPanelToFitVideoIfClose() override {}
  void setCaptionTypeBadge(bool, const QString&, const QString&) override {}
  void askToLeaveCaptionsMode(const QString&, const QString&, const QString&, const QString&,
                              std::function<void(bool)>) override {}
  void detectMissingShotChangesForCaptionedFile() override {}
  void seekPlayerToMilliseconds(qint64) override {}
  void clearSelection() override {}
  void stopPlayback() override {}
  void seekPlayerForCaptionNavigation(const MediaTime&) override {}
  void reloadCaptionsDisplay() override {}
  void refreshCaptionContextHighlight() override {}
  bool handleCaptionBoundaryMouseDown(QMouseEvent*, QObject*) override { return false; }
  void refreshCaptionButtons() override {}
  void refreshOverrideControls() override {}
  void refreshSpeakerRangeChangesAllowed() override {}
  void refreshCurrentFileCaptionTypeBadge() override {}
  void refreshLyricsFormatPopUpForCurrentFile() override {}
  // Without a window the sheet cannot be answered: it ends as cancelled.
  void openCaptionSettingsSheet(CaptionSettingsPanelModel&, std::function<void(int)> ended) override {
    if (ended) ended(0);
  }
  void askCaptionSettingsQuestion(const CaptionSettingsQuestion&, std::function<void(bool)> answer) override {
    if (answer) answer(false);
  }
  void promptForNameWithTitle(const QString&, const QString&, std::function<void(const QString&)> answer) override {
    if (answer) answer(QString());
  }
  CaptionEntryDetection detectShotChangesForFirstCaptionEntry(std::function<void(double)>,
                                                              std::function<void(int, int64_t)>,
                                                              std::function<void(CaptionEntryDetectionEnd)>) override {
    return CaptionEntryDetection::NotNeeded;
  }
  void prepareTemplateBrowser() override {}
  void refreshSpeakerModePopUpForCurrentFile() override {}
  void buildVisibilityMenu() override {}
};
