#pragma once

#include "AreaControllers.h"
#include "captions/CaptionEditingHost.h"

#include <QMessageBox>
#include <QPointer>

#include <functional>

class AppState;
class CaptionsAreaHost;
class MainWindow;
class ShotChangesController;
class SpeakersHost;
class ToolbarHost;
class ViewingModeController;

// What caption editing (captions mode and the caption page store) asks of the rest of the
// application, over the window and the controllers: the viewing mode through the mode controller,
// the Captions button through the toolbar's host, the captions view and the timeline through the
// captions area's host, the transcript, word editing, the speakers and the viewing-only
// explanation through their controllers, the player's seek through playback, the detection of a
// captioned file's shot changes through its controller, and caption editing's own refreshers
// through its controller, whose signals reach every view that follows them. The open-caption
// style controls have no refresh and no template browser yet: those calls do nothing here. The
// speakers panel's speaker-mode pop-up and visibility menu are the speakers' host's. Alerts are
// the application's window alerts, in plain text; the caption settings sheet's questions and name
// prompt are window-modal on the sheet.
class CaptionEditingArea : public CaptionEditingHost {
 public:
  using MakeAlert = std::function<QMessageBox*(QMessageBox::Icon, const QString& objectName, const QString& message,
                                               const QString& informative)>;
  struct Services {
    ViewingModeController* modes = nullptr;
    ShotChangesController* shotChanges = nullptr;
    ToolbarHost* toolbar = nullptr;
    CaptionsAreaHost* captions = nullptr;
    SpeakersHost* speakers = nullptr;
  };

  CaptionEditingArea(MainWindow& window, AppState& state, AreaControllers controllers, Services services,
                     MakeAlert makeAlert)
      : window_(window), state_(state), c_(controllers), s_(services), makeAlert_(std::move(makeAlert)) {}

  void setCurrentMode(int mode) override;
  void setCaptionsButtonOn(bool on) override;
  void viewingOnlyPressed() override;
  void reloadRowsAllSpeakerNames() override;
  void rebuildSpeakerRangePopupForRangeIndex(qint64 index) override;
  void reloadAllTranscriptWordRows() override;
  void reloadTranscriptRowsForWords(const WordList& words) override;
  void highlightWordAtTime(const MediaTime& time, bool isForced, bool scrollToCenter, bool shouldAutoScroll) override;
  void refreshWordAttributeButtons() override;
  void updateTimelinePosition(const MediaTime& time) override;
  void setTimelineContainerHidden(bool hidden) override;
  void setCaptionsViewHidden(bool hidden) override;
  void viewerResizedToVideoRect() override;
  void setWindowAcceptsMouseMovedEvents(bool accepts) override;
  bool hasOpenCaptionControlsContainer() const override;
  void setCaptionControlsContainerHidden(bool hidden) override;
  void setCaptionControlsHeight(double points) override;
  void setOpenCaptionControlsPaneShown(bool shown) override;
  void setCaptionStatsViewHidden(bool hidden) override;
  void setOpenCaptionStyleControlsHidden(bool hidden) override;
  void setOpenCaptionAreaOverlayShown(bool shown) override;
  void refreshOpenCaptionStyleControls() override;
  bool openCaptionTemplateBrowserVisible() const override;
  void hideOpenCaptionTemplateBrowser() override;
  void layoutWindowContentNow() override;
  void updateToolbarItems() override;
  void refreshWordsSearchMediaTabViewHeight() override;
  void snapRightPanelToFitVideoIfClose() override;
  void setCaptionTypeBadge(bool hidden, const QString& image, const QString& toolTip) override;
  void askToLeaveCaptionsMode(const QString& message, const QString& informativeText, const QString& cancelButton,
                              const QString& confirmButton, std::function<void(bool confirmed)> answer) override;
  void detectMissingShotChangesForCaptionedFile() override;
  void seekPlayerToMilliseconds(qint64 milliseconds) override;
  void clearSelection() override;
  void stopPlayback() override;
  void seekPlayerForCaptionNavigation(const MediaTime& time) override;
  void reloadCaptionsDisplay() override;
  void refreshCaptionContextHighlight() override;
  bool handleCaptionBoundaryMouseDown(QMouseEvent* event, QObject* captionView) override;
  void refreshCaptionButtons() override;
  void refreshOverrideControls() override;
  // Shows the words-override button's form for the selection, beside the first selected word's line.
  void placeOverrideWordsControls();
  void selectAndHighlightWords(const QBWordPtr& first, const QBWordPtr& last) override;
  void askToRemoveCaptionOverride(const QString& message, const QString& informativeText, const QString& cancelButton,
                                  const QString& confirmButton, std::function<void(bool confirmed)> answer) override;
  void refreshSpeakerRangeChangesAllowed() override;
  void refreshCurrentFileCaptionTypeBadge() override;
  void refreshLyricsFormatPopUpForCurrentFile() override;
  void openCaptionSettingsSheet(CaptionSettingsPanelModel& panel, std::function<void(int returnCode)> ended) override;
  void askCaptionSettingsQuestion(const CaptionSettingsQuestion& question,
                                  std::function<void(bool confirmed)> answer) override;
  void promptForNameWithTitle(const QString& title, const QString& defaultName,
                              std::function<void(const QString& name)> answer) override;
  CaptionEntryDetection detectShotChangesForFirstCaptionEntry(
      std::function<void(double fraction)> progress, std::function<void(int phase, int64_t confirmedCount)> status,
      std::function<void(CaptionEntryDetectionEnd end)> completion) override;
  void prepareTemplateBrowser() override;
  void refreshSpeakerModePopUpForCurrentFile() override;
  void buildVisibilityMenu() override;
  // The caption settings sheet while it is up.
  QWidget* captionSettingsSheet() const { return sheet_; }

 private:
  // Where the sheet's questions open: on the sheet, else on the main window.
  QWidget* questionParent() const;

  MainWindow& window_;
  AppState& state_;
  AreaControllers c_;
  Services s_;
  MakeAlert makeAlert_;
  QPointer<QWidget> sheet_;
};
