/*
 * Takes the open file into and out of captions mode. A press of the toggle is reduced to facts,
 * captionsmode::buttonStep picks one step from them, and the step is carried out here. Both ways
 * in set the mode, drop the undo history, show the caption views and then post
 * finishEnteringCaptionsMode for a later turn of the main queue. Leaving clears the caption
 * records first and hides the views after. Callbacks and posted tasks hold a QPointer to the
 * controller and check it before they touch this object, which the controller owns.
 */
#include "CaptionsMode.h"

#include "analysis/QBShotChangeDetector.h"
#include "captions/CaptionDisplayView.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionSettingsPanelModel.h"
#include "captions/CaptionEditingHost.h"
#include "captions/CaptionsModeRules.h"
#include "captions/QBCaptionLayer.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/DatabaseReference.h"
#include "cloud/MetadataTree.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBFile.h"
#include "model/QBWord.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "state/ViewingModes.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// Without a window (a controller made for the engine alone) captions mode changes the state only.
CaptionEditingHost& windowOf(const CaptionEditingController& editing) { return editing.window(); }

// The undo manager may be null, and then there is no history to clear.
void removeAllUndoActions(const CaptionEditingController& editing) {
  if (UndoManager* undo = editing.undoManager()) undo->removeAllActions();
}

// An absent list and an empty one both count as no pages, so either one sends an entry through the
// settings sheet.
bool hasCaptionPages(const AppState& ad) { return ad.captionPages() && !ad.captionPages()->empty(); }

QString text(const char* source) { return QCoreApplication::translate("CaptionsMode", source); }

}  // namespace

void CaptionsMode::buttonPressedCaptions(bool isOn) {
  CaptionEditingHost& window = windowOf(editing_);
  captionsmode::ButtonFacts facts;
  facts.allowed = viewing::captionsModeAllowed(openFileFacts(ad_).captions);
  facts.viewingOnly = ad_.isViewingOnly();
  facts.hasCaptionPages = hasCaptionPages(ad_);
  facts.isOn = isOn;
  switch (captionsmode::buttonStep(facts)) {
    case captionsmode::ButtonStep::NotAllowed:
      // The button's tool tip says why (the file-open transition sets it).
      window.setCaptionsButtonOn(false);
      break;
    case captionsmode::ButtonStep::ViewingOnlyWithoutPages:
      window.setCaptionsButtonOn(false);
      window.viewingOnlyPressed();
      break;
    case captionsmode::ButtonStep::EnterWithExistingPages:
      enterCaptionsModeWithExistingPages();
      break;
    case captionsmode::ButtonStep::EnterWithoutPages:
      enterCaptionsModeThroughSettingsSheet();
      break;
    case captionsmode::ButtonStep::ViewingOnlyKeepsPages:
      // Leaving would delete the pages, which a computer that only views may not.
      window.setCaptionsButtonOn(true);
      window.viewingOnlyPressed();
      break;
    case captionsmode::ButtonStep::AskBeforeLeaving:
      askBeforeLeavingCaptionsMode();
      break;
  }
}

// Enters with the pages the state already holds: unlike enterCaptionsModeWithNewPages, it asks for
// no new pages and saves none.
void CaptionsMode::enterCaptionsModeWithExistingPages() {
  CaptionEditingHost& window = windowOf(editing_);
  const MediaTime now = captionsManager_.playerCurrentTime();
  window.setCurrentMode(QBViewingModeCaptions);
  removeAllUndoActions(editing_);
  // Words edited outside captions mode were not prepared for the layout: the first relayout
  // prepares them all.
  captionsManager_.forgetCaptionSourcePreparation();
  window.reloadRowsAllSpeakerNames();
  window.updateTimelinePosition(now);
  // The timeline items are reloaded only when the manager had another file or none; with the same
  // file they are left as they are.
  if (captionsManager_.file() != ad_.currentFile()) {
    captionsManager_.setFile(ad_.currentFile());
    editing_.reloadTimelineItems();
  }
  window.setCaptionsViewHidden(false);
  refreshCaptionControlsPanelVisibility();
  window.setTimelineContainerHidden(false);
  window.setWindowAcceptsMouseMovedEvents(true);
  window.detectMissingShotChangesForCaptionedFile();
  // After the current event: the panels shown above have their sizes by then.
  const QPointer<CaptionEditingController> editing(&editing_);
  // A live controller also means a live CaptionsMode, so checking the QPointer is what makes the
  // use of this valid when the task runs.
  MainQueue::post(&editing_, [this, editing] {
    if (editing) finishEnteringCaptionsMode();
  });
}

// The mode does not change here. The sheet opens while the detection runs, and
// captionSettingsSheetEnded enters the mode or turns the toggle back off, depending on the return
// code.
void CaptionsMode::enterCaptionsModeThroughSettingsSheet() {
  CaptionEditingHost& window = windowOf(editing_);
  // The sheet's panel lives until its sheet has ended; the caption editing controller owns it
  // meanwhile, so that a controller going away takes it along.
  const QPointer<CaptionSettingsPanelModel> panel =
      new CaptionSettingsPanelModel(ad_, captionsManager_, editing_, /*isInitialPass=*/true, &editing_);
  panel->load();

  const QPointer<CaptionEditingController> editing(&editing_);
  // The callbacks hold the panel weakly because the detection can still report after the sheet has
  // ended and the panel is deleted.
  const CaptionEntryDetection detection = window.detectShotChangesForFirstCaptionEntry(
      [panel](double fraction) {
        // The panel takes percent: a fraction of 0.25 is passed on as 25.
        if (panel) panel->setShotChangeProgress(fraction * 100);
      },
      [panel](int phase, int64_t confirmedCount) {
        if (!panel) return;
        // Phase 0 shows the coarse progress and ignores the count; every other phase shows the
        // refinement with the number of cuts confirmed so far.
        if (phase == 0) {
          panel->showShotChangeCoarseProgress();
        } else {
          panel->showShotChangeRefineProgressWithCount(confirmedCount);
        }
      },
      [editing, panel](CaptionEntryDetectionEnd end) {
        // After whatever the detection queued before its end (its last progress among them).
        if (!editing) return;
        MainQueue::post(editing.data(), [editing, panel, end] {
          if (!editing || !panel) return;
          // An end that is neither Completed nor Failed, such as a cancellation, tells the panel
          // nothing.
          if (end == CaptionEntryDetectionEnd::Completed) panel->shotChangeDetectionDidComplete();
          if (end == CaptionEntryDetectionEnd::Failed) panel->shotChangeDetectionDidFailWithError();
        });
      });
  // A failure returned by the call itself is shown at once, without waiting for the end callback.
  if (detection == CaptionEntryDetection::Failed) panel->shotChangeDetectionDidFailWithError();

  // Queued, so the call that opens the sheet below is made first. The host is looked up again when
  // the task runs, since it may be null by then.
  MainQueue::post(&editing_, [editing] {
    if (editing && editing->host()) editing->host()->prepareTemplateBrowser();
  });
  window.openCaptionSettingsSheet(*panel, [this, editing, panel](int returnCode) {
    // The panel may be the sender of the end: it goes on the next turn of the main queue.
    if (!editing) return;
    // If the controller has already taken the panel along, the QPointer is null and the delete
    // does nothing.
    MainQueue::post(editing.data(), [panel] { delete panel.data(); });
    captionSettingsSheetEnded(returnCode);
  });
}

// Code 1 is the sheet's Apply and builds the pages. Any other code gives up the entry: the toggle
// goes back off and a running detection is cancelled.
void CaptionsMode::captionSettingsSheetEnded(int returnCode) {
  if (returnCode == 1) {
    enterCaptionsModeWithNewPages();
  } else {
    windowOf(editing_).setCaptionsButtonOn(false);
    // Its end then comes as a cancellation, which changes nothing: the file's shot changes stay
    // unknown and the next entry detects them again.
    if (const std::shared_ptr<QBShotChangeDetector>& detector = ad_.shotChangeDetector()) detector->cancel();
  }
  // This must follow the branch above, which finds the detector to cancel through the state. After
  // an Apply the detector is released here without a cancel.
  ad_.setShotChangeDetector(nullptr);
}

void CaptionsMode::enterCaptionsModeWithNewPages() {
  CaptionEditingHost& window = windowOf(editing_);
  const QBFilePtr file = ad_.currentFile();
  if (!file) return;
  window.setCurrentMode(QBViewingModeCaptions);
  removeAllUndoActions(editing_);
  window.reloadRowsAllSpeakerNames();
  window.updateTimelinePosition(captionsManager_.playerCurrentTime());

  // The speaker names and the lyrics of new captions follow the user's defaults.
  UserDefaults& defaults = captionsManager_.defaults();
  // An empty stored string counts as unset. With neither default set, the file gets "none" and
  // "singleItalic".
  QString speakerMode = defaults.stringForKey(QString::fromLatin1(DefaultsKeys::QBCaptionsSpeakerMode));
  if (speakerMode.isEmpty()) speakerMode = QStringLiteral("none");
  QString lyricsFormat = defaults.stringForKey(QString::fromLatin1(DefaultsKeys::QBCaptionsLyricsFormat));
  if (lyricsFormat.isEmpty()) lyricsFormat = QStringLiteral("singleItalic");
  // Set on the file before createAllCaptionPages runs, because the new pages have to follow these
  // two settings.
  file->setCaptionsSpeakerMode(speakerMode);
  file->setCaptionsLyricsFormat(lyricsFormat);
  // Without a metadata reference, or on a computer that only views, the two settings stay on the
  // file in memory and are not written to the database.
  if (const DatabaseReferencePtr& ref = file->fileMetadataRef(); ref && !ad_.isViewingOnly()) {
    ref->child(metadata::file::kCaptionSpeakerMode).setValue(clouddb::Value(speakerMode), ad_.saveCompletion());
    ref->child(metadata::file::kCaptionLyricsFormat).setValue(clouddb::Value(lyricsFormat), ad_.saveCompletion());
  }
  window.refreshSpeakerModePopUpForCurrentFile();

  captionsManager_.setFile(file);
  // Only an absent list is replaced by an empty one; overrides already in the state are kept.
  if (!ad_.captionWordsOverrides()) ad_.setCaptionWordsOverrides(std::vector<QBCaptionWordsOverridePtr>{});
  // A type chosen earlier, for instance "open", is kept; only a file without one becomes "closed".
  if (file->captionType().isEmpty()) file->setCaptionType(QStringLiteral("closed"));
  // The order matters from here: the statistics are counted over the new pages, then the pages are
  // saved, and the transcript rows and the timeline are reloaded last so that they show the
  // finished result.
  captionsManager_.createAllCaptionPages();
  captionsManager_.recalculateCaptionStats();
  if (CaptionDisplayView* view = captionsManager_.displayView()) view->updateCaptionStatsForPage(nullptr);
  editing_.saveAllCaptionPages();
  window.reloadAllTranscriptWordRows();
  editing_.reloadTimelineItems();

  window.setCaptionsViewHidden(false);
  refreshCaptionControlsPanelVisibility();
  window.setTimelineContainerHidden(false);
  window.setWindowAcceptsMouseMovedEvents(true);
  const QPointer<CaptionEditingController> editing(&editing_);
  MainQueue::post(&editing_, [this, editing] {
    if (editing) finishEnteringCaptionsMode();
  });
}

// The layout runs first because the snap and the viewer's resize depend on the sizes it settles.
// Only then are the page and the word drawn.
void CaptionsMode::finishEnteringCaptionsMode() {
  CaptionEditingHost& window = windowOf(editing_);
  window.layoutWindowContentNow();
  window.snapRightPanelToFitVideoIfClose();
  window.viewerResizedToVideoRect();
  // Read again rather than carried over from the entry, since playback may have moved on before
  // this task ran.
  const MediaTime now = captionsManager_.playerCurrentTime();
  captionsManager_.displayCaptionPageAtTime(now, true);
  window.highlightWordAtTime(now, true, false, true);
}

void CaptionsMode::askBeforeLeavingCaptionsMode() {
  const QPointer<CaptionEditingController> editing(&editing_);
  // Held weakly, so that an unanswered question does not keep a closed file alive. Once that file
  // is gone, lock() gives null, which differs from any file opened since.
  const std::weak_ptr<QBFile> asked = ad_.currentFile();
  windowOf(editing_).askToLeaveCaptionsMode(
      text(captionsmode::kLeaveMessage), text(captionsmode::kLeaveInformative), text(captionsmode::kLeaveCancel),
      text(captionsmode::kLeaveDelete), [this, editing, asked](bool deleteCaptions) {
        // The answer is about the file it was asked for: never another file's captions.
        if (!editing || asked.lock() != ad_.currentFile()) return;
        if (deleteCaptions) {
          editing->deleteCaptionsAndLeaveCaptionsMode();
        } else if (editing->host()) {
          editing->host()->setCaptionsButtonOn(true);
        }
      });
}

// The caption records are cleared while captions mode is still set; the window is switched to the
// transcript and its rows are reloaded afterwards, so they are drawn from words without caption
// pages.
void CaptionsMode::deleteCaptionsAndLeaveCaptionsMode() {
  CaptionEditingHost& window = windowOf(editing_);
  WordList overridden;
  // Collected before resetCaptionsData, which removes the overrides from the state. Afterwards
  // nothing would tell which words' rows need the reload at the end.
  for (const QBCaptionWordsOverridePtr& wordsOverride : ad_.captionWordsOverrides().value_or(
           std::vector<QBCaptionWordsOverridePtr>{})) {
    if (wordsOverride) overridden.insert(overridden.end(), wordsOverride->overriddenWords().begin(),
                                         wordsOverride->overriddenWords().end());
  }
  resetCaptionsData();
  captionsManager_.captionLayer()->setCaptionPage(nullptr);
  captionsManager_.captionLayer()->setHidden(true);
  window.setCaptionsButtonOn(false);
  window.setCurrentMode(QBViewingModeTranscript);
  window.reloadRowsAllSpeakerNames();
  window.reloadAllTranscriptWordRows();
  window.setCaptionsViewHidden(true);
  window.setCaptionControlsContainerHidden(true);
  window.setCaptionControlsHeight(0);
  window.setOpenCaptionControlsPaneShown(false);
  window.refreshWordsSearchMediaTabViewHeight();
  window.setTimelineContainerHidden(true);
  // Laid out only after every caption view is hidden, so the snap of the right panel works with
  // the space they gave up.
  window.layoutWindowContentNow();
  window.snapRightPanelToFitVideoIfClose();
  window.highlightWordAtTime(captionsManager_.playerCurrentTime(), true, false, false);
  // By now the words are no longer marked as overridden, so their transcript rows are redrawn
  // without it.
  if (!overridden.empty()) window.reloadTranscriptRowsForWords(overridden);
}

// Clears from the words outward: their links and flags, the saved data, the lists in the state,
// the manager's current page, and last the file's own settings.
void CaptionsMode::resetCaptionsData() {
  CaptionEditingHost& window = windowOf(editing_);
  removeAllUndoActions(editing_);
  // The words are reached through the pages, so this has to run before the page list is dropped.
  // Otherwise they would go on pointing at pages the state no longer has.
  for (const QBCaptionPagePtr& page : ad_.captionPages().value_or(std::vector<QBCaptionPagePtr>{})) {
    if (!page) continue;
    for (const QBWordPtr& word : page->words()) word->setCaptionPage(nullptr);
  }
  // Goes over the whole transcript and not just the words listed in the overrides, so no flag is
  // left set.
  for (const QBWordPtr& word : ad_.words().value_or(std::vector<QBWordPtr>{})) word->setIsOverridden(false);

  const QBFilePtr file = ad_.currentFile();
  // Called while the pages, the overrides and the pages' database reference are still in the
  // state; all three are cleared further down.
  editing_.pageStore().removeCaptionData(file);
  if (file) {
    file->setCaptionType(QString());
    file->setCaptionFrameDuration(MediaTime::invalid());
  }
  window.refreshWordAttributeButtons();
  // Has to follow the emptying of the caption type above: an empty type is what hides the badge.
  refreshCurrentFileCaptionTypeBadge();

  ad_.setCaptionPages(std::nullopt);
  // Absent rather than empty, which is what enterCaptionsModeWithNewPages checks for before it
  // makes a new list.
  ad_.setCaptionWordsOverrides(std::nullopt);
  ad_.setCaptionStats(nullptr);
  captionsManager_.setFile(nullptr);
  // The page shown before is gone with the rest: the next display looks the time up afresh.
  captionsManager_.setCurrentCaptionPage(nullptr);
  captionsManager_.setCurrentCaptionPageIndex(-1);
  captionsManager_.resetCaptionFastHighlightTiming();
  ad_.setCaptionPagesMetadataRef(clouddb::Reference());

  // The state and the manager are reset even without an open file; only the settings below need
  // one.
  if (!file) return;
  file->setCaptionSettings(nullptr);
  file->setOpenCaptionSettings(nullptr);
  file->setCaptionArea(nullptr);
  file->setOpenCaptionVerticalAlignment(-1);
  file->setOpenCaptionHorizontalAlignment(1);
  file->setOpenCaptionSafeArea(0);
  file->setWordsMode(QString());
  file->setCaptionTemplateUUID(QString());
  file->setCaptionsSpeakerMode(QString());
  // Its key went with the others, and a file read afresh has no format without a speaker mode.
  file->setCaptionsLyricsFormat(QString());
}

// No open file is treated like an empty caption type, and captionTypeBadge hides the badge for
// both.
void CaptionsMode::refreshCurrentFileCaptionTypeBadge() {
  const QBFilePtr& file = ad_.currentFile();
  const captionsmode::CaptionTypeBadge badge = captionsmode::captionTypeBadge(file ? file->captionType() : QString());
  windowOf(editing_).setCaptionTypeBadge(badge.hidden, badge.image, badge.toolTip);
}

// Reads the current facts, lets captionControlsPanel decide, and applies the result. It keeps
// nothing between calls, so it can be called again after any change of the caption type.
void CaptionsMode::refreshCaptionControlsPanelVisibility() {
  CaptionEditingHost& window = windowOf(editing_);
  const bool open = captionsManager_.isCaptionTypeOpen();
  const captionsmode::CaptionControlsPanel panel = captionsmode::captionControlsPanel(
      open, window.hasOpenCaptionControlsContainer(),
      captionsManager_.defaults().boolForKey(QString::fromLatin1(captionsmode::kOpenCaptionShowOverlayKey)),
      window.openCaptionTemplateBrowserVisible());
  window.setCaptionControlsContainerHidden(panel.captionControlsHidden);
  window.setCaptionControlsHeight(panel.captionControlsHeight);
  window.setOpenCaptionControlsPaneShown(panel.openCaptionControlsPaneShown);
  // The container's visibility and height and the style pane are set before this, so one layout
  // pass takes in all three.
  window.layoutWindowContentNow();
  window.updateToolbarItems();
  window.refreshWordsSearchMediaTabViewHeight();
  window.setCaptionStatsViewHidden(panel.captionStatsHidden);
  window.setOpenCaptionStyleControlsHidden(panel.openCaptionStyleControlsHidden);
  window.setOpenCaptionAreaOverlayShown(panel.openCaptionAreaOverlayShown);
  // These two flags ask for an action rather than set a state. The style controls are refreshed
  // after they have been shown above.
  if (panel.refreshStyleControls) window.refreshOpenCaptionStyleControls();
  if (panel.hideTemplateBrowser) window.hideOpenCaptionTemplateBrowser();
}

// Outside captions mode, or without words, nothing is laid out again and the result is false.
bool CaptionsMode::relayoutCaptionPagesForWords(const WordList& words) {
  if (ad_.currentMode() != QBViewingModeCaptions || words.empty()) return false;
  return captionsManager_.relayoutCaptionPagesForEditedWords(words);
}
