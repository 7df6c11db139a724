/*
 * Ties caption editing together: calls are passed on to the page store, which saves and restores
 * pages, and to the mode object, which switches captions on and off. Page list edits work on a
 * copy that is set back on the application state. Navigation gathers the current state into one
 * input, lets the captionnav functions work out a target time, and then has the window seek there.
 * Views are not called directly for most refreshes but told through signals. The window host is
 * optional, and so is the undo manager.
 */
#include "CaptionEditingController.h"

#include "QBCaptionsManager.h"
#include "state/AppState.h"
#include "captions/CaptionEditingHost.h"
#include "captions/CaptionNavigation.h"
#include "captions/CaptionPageOrder.h"
#include "captions/CaptionsMode.h"
#include "captions/CustomTextRuns.h"
#include "model/QBCaptionPage.h"
#include "cloud/DatabaseReference.h"
#include "cloud/MetadataTree.h"
#include "model/QBFile.h"
#include "model/QBWord.h"
#include "platform/system/UndoManager.h"

#include <algorithm>

// The mode object receives this controller while it is still being constructed, so its constructor
// must not call back into it.
CaptionEditingController::CaptionEditingController(AppState& ad, QBCaptionsManager& captionsManager, QObject* parent)
    : QObject(parent),
      ad_(ad),
      captionsManager_(captionsManager),
      pageStore_(ad, captionsManager),
      captionsMode_(std::make_unique<CaptionsMode>(ad, captionsManager, *this)) {
  // Frame duration writes held back during viewing are made up for once the file becomes editable.
  // The change to view-only needs no action.
  connect(&ad_, &AppState::isViewingOnlyChanged, this, [this](bool viewingOnly) {
    if (!viewingOnly) pageStore_.writeCaptionFrameDurationKeptWhileViewing();
  });
}

// Defined here because deleting the mode object through its unique_ptr needs the complete
// CaptionsMode type, which this source file includes.
CaptionEditingController::~CaptionEditingController() = default;

void CaptionEditingController::buttonPressedCaptions(bool isOn) { captionsMode_->buttonPressedCaptions(isOn); }
void CaptionEditingController::deleteCaptionsAndLeaveCaptionsMode() { captionsMode_->deleteCaptionsAndLeaveCaptionsMode(); }
void CaptionEditingController::resetCaptionsData() { captionsMode_->resetCaptionsData(); }
bool CaptionEditingController::relayoutCaptionPagesForWords(const WordList& words) {
  return captionsMode_->relayoutCaptionPagesForWords(words);
}

void CaptionEditingController::saveAllCaptionPages() { pageStore_.saveAllCaptionPages(); }
void CaptionEditingController::saveUpdatedCaptionPages(const std::vector<QBCaptionPagePtr>& pages) {
  pageStore_.saveUpdatedCaptionPages(pages);
}
void CaptionEditingController::replaceAllCaptionPagesFromSnapshots(const QVariantMap& snapshots) {
  // Only the values are converted, to the database's value type; the keys are kept. The store then
  // replaces the pages from the converted records.
  QBCaptionPageSnapshots records;
  for (auto it = snapshots.constBegin(); it != snapshots.constEnd(); ++it)
    records.insert(it.key(), clouddb::Value::fromVariant(it.value()));
  pageStore_.replaceAllCaptionPagesFromSnapshots(records);
}
void CaptionEditingController::saveCaptionPagesRemovingPages(const std::vector<QBCaptionPagePtr>& removing,
                                                             const std::vector<QBCaptionPagePtr>& adding) {
  pageStore_.saveCaptionPagesRemovingPages(removing, adding);
}

void CaptionEditingController::saveCaptionPageChanges(const std::vector<QBCaptionPagePtr>& removed,
                                                      const std::vector<QBCaptionPagePtr>& added,
                                                      const std::vector<QBCaptionPagePtr>& updated) {
  pageStore_.saveCaptionPageChanges(removed, added, updated);
}

QBStyledText CaptionEditingController::attributedCustomTextFromRuns(const clouddb::Value& runs) {
  return customtext::attributedCustomTextFromRuns(runs);
}
void CaptionEditingController::updateNameCaptionForWords(const WordList& words) {
  captionsManager_.updateNameCaptionForWords(words);
}

QString CaptionEditingController::defaultLyricsSpeakerName() const {
  return captionsManager_.defaultLyricsSpeakerName();
}

bool CaptionEditingController::wordsContainOverriddenWord(const WordList& words) const {
  // Null entries are passed over, and an empty list gives false.
  return std::any_of(words.begin(), words.end(), [](const QBWordPtr& word) { return word && word->isOverridden(); });
}

void CaptionEditingController::reloadCaptionsDisplay() {
  reloadTimelineItems();
  // The pages may have changed while the player stood still, so the page to show is looked up
  // again at the current time, after the timeline has been reloaded.
  captionsManager_.displayCaptionPageAtTime(captionsManager_.playerCurrentTime(), true);
}

void CaptionEditingController::insertCaptionPageAtCorrectPosition(const QBCaptionPagePtr& page) {
  if (!page) return;
  // Changes a copy and sets it back as a whole, starting a list if the file has none. A caller
  // that keeps its own copy of the list must take it after this call, or setting it back loses the
  // new page.
  std::vector<QBCaptionPagePtr> pages = ad_.captionPages().value_or(std::vector<QBCaptionPagePtr>{});
  captionpages::insertCaptionPageAtCorrectPosition(pages, page);
  ad_.setCaptionPages(std::move(pages));
}

// Sets the format on the file, in the database if the file has a reference there, and as an undo
// step. Undo calls this same method with the previous format.
void CaptionEditingController::changeCaptionsLyricsFormat(const QString& format) {
  const QBFilePtr file = ad_.currentFile();
  if (!file || format.isEmpty()) return;
  // A file without a format shows the single note, so that is what it changes from.
  const QString previous = file->captionsLyricsFormat().isEmpty() ? QStringLiteral("single") : file->captionsLyricsFormat();
  // Prevents a write and an undo step that change nothing. For a file without a format, choosing
  // "single" ends here.
  if (format == previous) return;

  file->setCaptionsLyricsFormat(format);
  if (const DatabaseReferencePtr& ref = file->fileMetadataRef()) {
    ref->child(metadata::file::kCaptionLyricsFormat).setValue(clouddb::Value(format), ad_.saveCompletion());
  }

  if (undoManager_) {
    // The user's change is one named step of its own; undoing and redoing keep that step's name.
    const UndoGroup group(undoManager_, tr("Change Lyrics Format"));
    // Running this registers the opposite change in turn, which is what makes redo work. A file
    // that had no format gets "single" written on undo, not an empty value.
    undoManager_->registerUndo(this, [this, previous] { changeCaptionsLyricsFormat(previous); });
  }

  emit timelineItemsReloadRequested();
  captionsManager_.displayCaptionPageAtTime(captionsManager_.playerCurrentTime(), true);
  emit lyricsFormatPopUpRefreshRequested();
  emit currentFileTimestampUpdateRequested();
}

CaptionEditingHost& CaptionEditingController::window() const {
  // Callers can use the result without a null test: with no host set they get this one shared
  // object instead.
  static NoCaptionEditingWindow none;
  return host_ ? *host_ : none;
}

namespace {

MediaTime frameDurationOf(const AppState& ad) {
  // Without a file the duration is invalid, and the navigation functions receive it as such.
  return ad.currentFile() ? ad.currentFile()->videoFrameDuration() : MediaTime::invalid();
}

}  // namespace

MediaTime CaptionEditingController::navigationLandingTimeForCaptionPage(const QBCaptionPagePtr& page) const {
  return captionnav::landingTime(page.get(), frameDurationOf(ad_));
}

qint64 CaptionEditingController::navigationLandingFrameForCaptionPage(const QBCaptionPagePtr& page) const {
  // A null page gives 0, which is also a real frame number, so a caller that has to tell the two
  // apart must test the page first.
  return page ? captionnav::landingFrame(*page, frameDurationOf(ad_)) : 0;
}

qint64 CaptionEditingController::customCaptionLineStartFrameForPage(const QBCaptionPagePtr& page,
                                                                    qint64 lineIndex) const {
  return page ? captionnav::customCaptionLineStartFrame(*page, lineIndex) : 0;
}

captionnav::CaptionNavigationInput CaptionEditingController::navigationInput() const {
  captionnav::CaptionNavigationInput input;
  // Points into the application state's list and does not copy it. The input must therefore be
  // used at once, before the list is set again.
  input.pages = ad_.captionPages() ? &*ad_.captionPages() : nullptr;
  // The index is read only when there is a current page; -1 stands for none.
  input.currentPageIndex = captionsManager_.currentCaptionPage() ? captionsManager_.currentCaptionPageIndex() : -1;
  input.playerTime = captionsManager_.playerCurrentTime();
  input.frameDuration = frameDurationOf(ad_);
  input.currentWord = ad_.currentWord();
  input.isCustomPage = [this](const QBCaptionPagePtr& page) { return captionsManager_.isCustomCaptionPage(page); };
  return input;
}

void CaptionEditingController::moveToCaptionLineWithOffset(int offset) {
  if (!ad_.captionPages() || ad_.captionPages()->empty()) return;
  // The selection is cleared before the step is worked out, so it is gone even when there is no
  // line to move to.
  window().clearSelection();
  const std::optional<MediaTime> time = captionnav::lineStep(navigationInput(), offset);
  if (!time) return;
  // Playback is stopped before seeking, so the player rests on the line it lands on.
  if (captionsManager_.playerRate() != 0) window().stopPlayback();
  window().seekPlayerForCaptionNavigation(*time);
}

void CaptionEditingController::moveToCaptionIssueRow(int64_t index) {
  const std::vector<QBCaptionPagePtr>& pages = captionsManager_.pagesWithIssues();
  // The list of issues can shrink between the row being shown and being chosen, so an index
  // outside it is ignored.
  if (index < 0 || index >= int64_t(pages.size())) return;
  // The pointer is copied, which keeps the page alive if stopping or seeking rebuilds the list.
  const QBCaptionPagePtr page = pages[size_t(index)];
  if (captionsManager_.playerRate() != 0) window().stopPlayback();
  captionsManager_.resetCaptionFastHighlightTiming();
  window().seekPlayerForCaptionNavigation(navigationLandingTimeForCaptionPage(page));
}

void CaptionEditingController::moveToCaptionPageWithOffset(int offset) {
  window().clearSelection();
  const std::optional<MediaTime> time = captionnav::pageStep(navigationInput(), offset);
  if (!time) return;
  // Only a step to the neighbouring page stops playback. With an offset such as 5 or -5 the player
  // goes on from the new place.
  if ((offset == 1 || offset == -1) && captionsManager_.playerRate() != 0) window().stopPlayback();
  captionsManager_.resetCaptionFastHighlightTiming();
  window().seekPlayerForCaptionNavigation(*time);
}

void CaptionEditingController::refreshCaptionControlsPanelVisibility() {
  // The mode object updates first, and the signal then tells the views to follow.
  captionsMode_->refreshCaptionControlsPanelVisibility();
  emit captionControlsPanelVisibilityRefreshRequested();
}
void CaptionEditingController::refreshCurrentFileCaptionTypeBadge() {
  captionsMode_->refreshCurrentFileCaptionTypeBadge();
  emit captionTypeBadgeRefreshRequested();
}
void CaptionEditingController::refreshOverrideControls() { emit overrideControlsRefreshRequested(); }
void CaptionEditingController::refreshCaptionIssuesButton() { emit captionIssuesButtonRefreshRequested(); }

void CaptionEditingController::prepareTemplateBrowser() {
  // The host is tested directly here, so without one the call does nothing.
  if (host_) host_->prepareTemplateBrowser();
}

#include "moc_CaptionEditingController.cpp"
