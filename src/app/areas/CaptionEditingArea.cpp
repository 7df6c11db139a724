/*
 * Carries out what caption editing asks of the rest of the window. Most methods forward one
 * request to a controller, a shell host or a widget of the main window, and do nothing when that
 * controller or host is absent. The rest do work of their own: they place the override controls
 * beside the selected words, seek the player, ask questions in window-modal sheets and translate
 * the results of shot-change detection. Questions return at once and deliver their answer later
 * through a callback. The settings sheet is remembered in sheet_ so that questions raised while it
 * is open attach to it.
 */
#include "CaptionEditingArea.h"

#include "captions/QBOverrideWordsControls.h"
#include "state/WordSelection.h"
#include "transcript/EditingPanelController.h"
#include "transcript/QBTableViewTranscript.h"

#include "analysis/ShotChangesController.h"
#include "app/MainWindow.h"
#include "app/shell/ViewingModeController.h"
#include "app/shell/hosts/CaptionsAreaHost.h"
#include "app/shell/hosts/ToolbarHost.h"
#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionSettingsViewController.h"
#include "captions/QBCaptionStatsViewController.h"
#include "cloud/CloudController.h"
#include "opencaptions/QBOpenCaptionAreaOverlayView.h"
#include "opencaptions/QBOpenCaptionStyleControls.h"
#include "platform/media/MediaPlayer.h"
#include "playback/PlaybackController.h"
#include "state/AppState.h"
#include "timeline/QBTimelineManager.h"
#include "transcript/SpeakersController.h"
#include "transcript/SpeakersHost.h"
#include "transcript/TranscriptController.h"
#include "transcript/WordEditingController.h"
#include "widgets/PanelViews.h"
#include "widgets/SharedViews.h"

#include <QPointer>
#include <QPushButton>

#include <algorithm>

void CaptionEditingArea::setCurrentMode(int mode) {
  if (s_.modes) s_.modes->setCurrentMode(mode);
}

void CaptionEditingArea::setCaptionsButtonOn(bool on) {
  if (s_.toolbar) s_.toolbar->setCaptionsButtonOn(on);
}

void CaptionEditingArea::viewingOnlyPressed() {
  if (c_.cloud) c_.cloud->viewingOnlyPressed();
}

void CaptionEditingArea::reloadRowsAllSpeakerNames() {
  if (c_.transcript) c_.transcript->reloadRowsAllSpeakerNames();
}

// Each speaker range takes two table rows, so range 3 reloads row 6. A negative index means no
// range and is ignored.
void CaptionEditingArea::rebuildSpeakerRangePopupForRangeIndex(qint64 index) {
  if (c_.transcript && index >= 0) c_.transcript->reloadRowsForTableViewIndexes({2 * index});
}

void CaptionEditingArea::refreshSpeakerModePopUpForCurrentFile() {
  if (s_.speakers) s_.speakers->refreshSpeakerModePopUpForCurrentFile();
}

void CaptionEditingArea::buildVisibilityMenu() {
  if (s_.speakers) s_.speakers->buildVisibilityMenu();
}

void CaptionEditingArea::reloadAllTranscriptWordRows() {
  if (c_.transcript) c_.transcript->reloadAllTranscriptWordRows();
}

// An empty list is dropped here and never reaches the transcript.
void CaptionEditingArea::reloadTranscriptRowsForWords(const WordList& words) {
  if (c_.transcript && !words.empty()) c_.transcript->reloadTranscriptRowsForWords(words);
}

void CaptionEditingArea::highlightWordAtTime(const MediaTime& time, bool isForced, bool scrollToCenter,
                                             bool shouldAutoScroll) {
  if (c_.transcript) c_.transcript->highlightWordAtTime(time, isForced, scrollToCenter, shouldAutoScroll);
}

void CaptionEditingArea::refreshWordAttributeButtons() {
  if (c_.wordEditing) c_.wordEditing->refreshWordAttributeButtons();
}

// The timeline manager is looked up in the state on each call, so one that is set or cleared later
// is respected.
void CaptionEditingArea::updateTimelinePosition(const MediaTime& time) {
  if (QBTimelineManager* timeline = state_.timelineManager()) timeline->updateTimelinePosition(time);
}

void CaptionEditingArea::setTimelineContainerHidden(bool hidden) {
  if (s_.captions) s_.captions->setTimelineHidden(hidden);
}

void CaptionEditingArea::setCaptionsViewHidden(bool hidden) {
  if (s_.captions) s_.captions->setCaptionsViewHidden(hidden);
}

void CaptionEditingArea::viewerResizedToVideoRect() {
  if (s_.captions) s_.captions->viewerResizedToVideoRect();
}

void CaptionEditingArea::setWindowAcceptsMouseMovedEvents(bool accepts) { window_.setAcceptsMouseMovedEvents(accepts); }

// Tells whether the container exists, not whether it is showing.
bool CaptionEditingArea::hasOpenCaptionControlsContainer() const { return window_.containerOpenCaptionControls; }

void CaptionEditingArea::setCaptionControlsContainerHidden(bool hidden) {
  window_.containerCaptionControls->setHidden(hidden);
}

void CaptionEditingArea::setCaptionControlsHeight(double points) { window_.setCaptionControlsHeight(points); }

void CaptionEditingArea::setOpenCaptionControlsPaneShown(bool shown) { window_.setOpenCaptionControlsPaneShown(shown); }

void CaptionEditingArea::setCaptionStatsViewHidden(bool hidden) { window_.captionControlsView->setHidden(hidden); }

void CaptionEditingArea::refreshOpenCaptionStyleControls() { window_.openCaptionStyleControls->refresh(); }

bool CaptionEditingArea::openCaptionTemplateBrowserVisible() const {
  return window_.openCaptionStyleControls->templateBrowserVisible();
}

void CaptionEditingArea::hideOpenCaptionTemplateBrowser() { window_.openCaptionStyleControls->hideTemplateBrowser(); }

void CaptionEditingArea::prepareTemplateBrowser() { window_.openCaptionStyleControls->prepareTemplateBrowser(); }

void CaptionEditingArea::setOpenCaptionStyleControlsHidden(bool hidden) {
  window_.openCaptionStyleControls->setHidden(hidden);
}

// The explicit update repaints the overlay even when its visibility did not change, so a call with
// the same value still refreshes the area it draws.
void CaptionEditingArea::setOpenCaptionAreaOverlayShown(bool shown) {
  window_.openCaptionAreaOverlay->setVisible(shown);
  window_.openCaptionAreaOverlay->update();
}

void CaptionEditingArea::layoutWindowContentNow() { window_.layoutContentNow(); }

void CaptionEditingArea::updateToolbarItems() { window_.updateToolbarItems(); }

void CaptionEditingArea::refreshWordsSearchMediaTabViewHeight() { window_.refreshWordsSearchMediaTabViewHeight(); }

void CaptionEditingArea::snapRightPanelToFitVideoIfClose() { window_.snapRightPanelToFitVideoIfClose(); }

void CaptionEditingArea::setCaptionTypeBadge(bool hidden, const QString& image, const QString& toolTip) {
  window_.setCurrentFileCaptionTypeBadge(hidden, image, toolTip);
}

namespace {

// A warning sheet whose first button (the default, and the answer of Return and Escape) keeps what
// the second, destructive one would discard.
void askWarning(const CaptionEditingArea::MakeAlert& makeAlert, const QString& objectName, const QString& message, const QString& informativeText,
                const QString& cancelButton, const QString& confirmButton, std::function<void(bool)> answer) {
  // Without a factory no sheet appears and the answer callback is never called, so callers cannot
  // count on hearing back.
  if (!makeAlert) return;
  QMessageBox* box = makeAlert(QMessageBox::Warning, objectName, message, informativeText);
  // Removes the alert's ready-made button so that only the two added below remain.
  box->setStandardButtons(QMessageBox::NoButton);
  QPushButton* cancel = box->addButton(cancelButton, QMessageBox::RejectRole);
  QPushButton* confirm = box->addButton(confirmButton, QMessageBox::DestructiveRole);
  box->setDefaultButton(cancel);
  box->setEscapeButton(cancel);
  // One handler hears every way the sheet can end. Only a click on the confirm button gives true;
  // Cancel, Escape or any other dismissal gives false. The box is also the context object, so the
  // connection ends with it.
  QObject::connect(box, &QMessageBox::finished, box, [box, confirm, answer = std::move(answer)](int) {
    if (answer) answer(box->clickedButton() == confirm);
  });
  box->open();
}

}  // namespace

void CaptionEditingArea::askToLeaveCaptionsMode(const QString& message, const QString& informativeText,
                                                const QString& cancelButton, const QString& confirmButton,
                                                std::function<void(bool confirmed)> answer) {
  // Return and Escape both keep the captions: only a click on the second button deletes them.
  askWarning(makeAlert_, QStringLiteral("leaveCaptionsModeAlert"), message, informativeText, cancelButton,
             confirmButton, std::move(answer));
}

// Follows the same rule as leaving captions mode: Return and Escape keep the override, and only
// the second button removes it.
void CaptionEditingArea::askToRemoveCaptionOverride(const QString& message, const QString& informativeText,
                                                    const QString& cancelButton, const QString& confirmButton,
                                                    std::function<void(bool confirmed)> answer) {
  askWarning(makeAlert_, QStringLiteral("removeCaptionOverrideAlert"), message, informativeText, cancelButton,
             confirmButton, std::move(answer));
}

// Shows the override controls level with the first selected word, or hides them when there is no
// line to put them on.
void CaptionEditingArea::placeOverrideWordsControls() {
  QBOverrideWordsControls* controls = window_.overrideWordsControls;
  if (!controls || !c_.captions) return;
  overridecontrols::Form form = c_.captions->overrideControlsForm();
  const WordList selected = wordselection::selectedWords(state_);
  // There is no position when the form is already hidden, when nothing is selected, when there is
  // no transcript, or when the transcript has no line for the word. Each case ends in the hidden
  // form below.
  const std::optional<double> y = form == overridecontrols::Form::Hidden || selected.empty() || !c_.transcript
                                      ? std::nullopt
                                      : c_.transcript->wordLineY(selected.front());
  if (!y) form = overridecontrols::Form::Hidden;
  // Only a changed position is applied: going from 120 to 144 lays the overlay out again, while a
  // second call at 120 costs nothing.
  if (y && *y != window_.overrideWordsControlsY) {
    window_.overrideWordsControlsY = *y;
    // The layout itself is unchanged; it is handed back to the table so that the overlay is placed
    // again with the new position.
    window_.tableView->setOverlayLayout(window_.tableView->overlayLayout());
  }
  // The form is set last, after the position, so the controls do not first appear at the line of
  // an earlier selection.
  controls->setForm(form);
}

// The highlight comes first because the editing options depend on what is selected.
void CaptionEditingArea::selectAndHighlightWords(const QBWordPtr& first, const QBWordPtr& last) {
  if (c_.transcript) c_.transcript->highlightFromWord(first, last, true);
  if (c_.editingPanel) c_.editingPanel->refreshEditingOptions();
}

void CaptionEditingArea::detectMissingShotChangesForCaptionedFile() {
  if (s_.shotChanges) s_.shotChanges->detectMissingShotChangesForCaptionedFile();
}

// Takes a position in milliseconds as a time with scale 1000, so 1500 is 1.5 seconds, and raises
// negative values to 0. The current-item check also guards the use of player() below, and zero
// tolerances ask for the exact position.
void CaptionEditingArea::seekPlayerToMilliseconds(qint64 milliseconds) {
  if (!c_.playback || !c_.playback->hasCurrentItem()) return;
  c_.playback->player()->seekToTime(MediaTime::make(std::max<qint64>(milliseconds, 0), 1000), MediaTime::zero(),
                                    MediaTime::zero());
}

void CaptionEditingArea::clearSelection() {
  if (c_.transcript) c_.transcript->clearSelection();
}

void CaptionEditingArea::stopPlayback() {
  if (c_.playback) c_.playback->stopPlayback();
}

// Times that are not numeric, such as an invalid one, are ignored because there is nowhere to seek
// to.
void CaptionEditingArea::seekPlayerForCaptionNavigation(const MediaTime& time) {
  if (!c_.playback || !c_.playback->hasCurrentItem() || !time.isNumeric()) return;
  // The player tells a seek's end even when its item goes first, maybe after the state is gone.
  const QPointer<AppState> state(&state_);
  // The completion's flag is ignored on purpose: the highlight timing is reset whether the seek
  // finished or was interrupted. Capturing the guarded pointer instead of this keeps the callback
  // independent of this object's lifetime.
  c_.playback->player()->seekToTime(time, MediaTime::zero(), MediaTime::zero(), [state](bool) {
    if (state) state->resetWordFastHighlightTiming();
  });
}

void CaptionEditingArea::reloadCaptionsDisplay() {
  if (c_.captions) c_.captions->reloadCaptionsDisplay();
}

void CaptionEditingArea::refreshCaptionContextHighlight() {
  if (QBTimelineManager* timeline = state_.timelineManager()) timeline->refreshCaptionContextHighlight();
}

// Returns false when there is no timeline, which tells the caption view that the press was not
// taken.
bool CaptionEditingArea::handleCaptionBoundaryMouseDown(QMouseEvent* event, QObject* captionView) {
  QBTimelineManager* timeline = state_.timelineManager();
  return timeline && timeline->handleCaptionBoundaryMouseDown(event, captionView);
}

void CaptionEditingArea::refreshCaptionButtons() {
  if (c_.captions) c_.captions->refreshCaptionButtons();
}

void CaptionEditingArea::refreshOverrideControls() {
  if (c_.captions) c_.captions->refreshOverrideControls();
}

void CaptionEditingArea::refreshSpeakerRangeChangesAllowed() {
  if (c_.speakers) c_.speakers->refreshSpeakerRangeChangesAllowed();
}

void CaptionEditingArea::refreshCurrentFileCaptionTypeBadge() {
  if (c_.captions) c_.captions->refreshCurrentFileCaptionTypeBadge();
}

void CaptionEditingArea::refreshLyricsFormatPopUpForCurrentFile() {
  if (c_.captions) c_.captions->refreshLyricsFormatPopUpForCurrentFile();
}

// Questions belong on the settings sheet while it is open, since it blocks the main window beneath
// it; otherwise they go on the main window.
QWidget* CaptionEditingArea::questionParent() const {
  return sheet_ ? sheet_.data() : static_cast<QWidget*>(&window_);
}

// Opens the sheet without waiting. The ended callback gets the dialog's return code once it
// finishes, and the sheet then deletes itself on close.
void CaptionEditingArea::openCaptionSettingsSheet(CaptionSettingsPanelModel& panel, std::function<void(int)> ended) {
  auto* sheet = new QBCaptionSettingsViewController(panel, &window_);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(sheet, &QDialog::finished, sheet, [ended = std::move(ended)](int returnCode) {
    if (ended) ended(returnCode);
  });
  // Remembered before the sheet opens, so a question raised from it already finds it as its
  // parent.
  sheet_ = sheet;
  sheet->adjustSize();
  sheet->open();
}

// Asks on top of the settings sheet when there is one. Unlike the warnings above, the confirm
// button is the default here, so Return confirms and Escape cancels. Without an alert factory the
// answer is never called.
void CaptionEditingArea::askCaptionSettingsQuestion(const CaptionSettingsQuestion& question,
                                                    std::function<void(bool)> answer) {
  if (!makeAlert_) return;
  QMessageBox* box = makeAlert_(QMessageBox::Warning, question.objectName, question.message, question.informativeText);
  // The window flags are passed along because setParent() with a parent alone clears them, which
  // would embed the box as a plain child widget and not show it as a dialog.
  box->setParent(questionParent(), box->windowFlags());
  box->setWindowModality(Qt::WindowModal);
  box->setStandardButtons(QMessageBox::NoButton);
  QPushButton* confirm =
      box->addButton(question.confirmButton, question.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
  QPushButton* cancel = box->addButton(question.cancelButton, QMessageBox::RejectRole);
  box->setDefaultButton(confirm);
  box->setEscapeButton(cancel);
  // Compares the clicked button instead of the result code, so the outcome is the same for the
  // destructive and the accepting role.
  QObject::connect(box, &QMessageBox::finished, box, [box, confirm, answer = std::move(answer)](int) {
    if (answer) answer(box->clickedButton() == confirm);
  });
  box->open();
}

// The member has the same name as the free function it calls; the leading :: is what keeps it from
// calling itself.
void CaptionEditingArea::promptForNameWithTitle(const QString& title, const QString& defaultName,
                                                std::function<void(const QString&)> answer) {
  ::promptForNameWithTitle(questionParent(), title, defaultName, std::move(answer));
}

// Reports in two stages: the return value says whether detection began, and the completion later
// says how it ended.
CaptionEntryDetection CaptionEditingArea::detectShotChangesForFirstCaptionEntry(
    std::function<void(double)> progress, std::function<void(int, int64_t)> status,
    std::function<void(CaptionEntryDetectionEnd)> completion) {
  // With no shot-change controller the entry is treated as needing no detection, and none of the
  // callbacks are called.
  if (!s_.shotChanges) return CaptionEntryDetection::NotNeeded;
  using Detection = ShotChangesController::FirstEntryDetection;
  const Detection started = s_.shotChanges->detectShotChangesForFirstCaptionEntry(
      std::move(progress), std::move(status),
      [completion = std::move(completion)](const std::optional<std::vector<qint64>>&,
                                           const std::optional<ShotChangesController::Error>& error) {
        if (!completion) return;
        // The detected list is not passed on, only the outcome. No error means completed, the
        // detector's cancelled code is kept apart so that stopping is not reported as a failure,
        // and every other error counts as failed.
        if (!error) {
          completion(CaptionEntryDetectionEnd::Completed);
        } else if (error->isDetectorError(shotchange::kErrorCancelled)) {
          completion(CaptionEntryDetectionEnd::Cancelled);
        } else {
          completion(CaptionEntryDetectionEnd::Failed);
        }
      });
  // Maps the controller's own result type onto the one callers of this class know. There is no
  // default case, so a compiler that checks enum switches can point out a newly added value.
  switch (started) {
    case Detection::NotNeeded: return CaptionEntryDetection::NotNeeded;
    case Detection::Failed: return CaptionEntryDetection::Failed;
    case Detection::Started: return CaptionEntryDetection::Started;
  }
  // Reached only by a value outside the three cases; the function still needs a result there.
  return CaptionEntryDetection::NotNeeded;
}
