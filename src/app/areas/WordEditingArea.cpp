/*
 * Gives word editing its access to the rest of the application: selection, playback, speakers,
 * captions, the search field and the alerts it needs. Most methods forward to one controller and
 * fall back to nothing, zero, false, null or an empty list when that controller is missing.
 * Questions to the user are asked in alerts that don't block, so the answer comes back through a
 * callback after the method has returned. Caption pages are captured and restored through the
 * caption controller's page store, which lets an edit be registered with the page state it started
 * from.
 */
#include "WordEditingArea.h"

#include "app/MainWindow.h"
#include "state/ViewingModes.h"
#include "model/QBFile.h"
#include "state/AppState.h"
#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionsManager.h"
#include "platform/auth/AuthClient.h"
#include "platform/media/MediaPlayer.h"
#include "playback/PlaybackController.h"
#include "transcript/QBSearchViewController.h"
#include "transcript/QBSpeakersViewController.h"
#include "transcript/QBTableViewTranscript.h"
#include "transcript/QBTextView.h"
#include "transcript/SpeakersController.h"
#include "transcript/TranscriptController.h"
#include "transcript/EditingPanelController.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

// The state hands out its text view, returned here as the editing interface. It can be null when
// there is no current view, as setArrowCursor allows for.
EditableTextView* WordEditingArea::currentTextView() const { return state_.currentTextView(); }

// With no transcript controller the list is empty, which reads the same as having nothing
// selected.
WordList WordEditingArea::selectedWords() const {
  return controllers_.transcript ? controllers_.transcript->getSelectedWords() : WordList{};
}

bool WordEditingArea::hasMultipleWordsSelected() const {
  return controllers_.transcript && controllers_.transcript->hasMultipleWordsSelected();
}

void WordEditingArea::clearSelection() {
  if (controllers_.transcript) controllers_.transcript->clearSelection();
}

QBSpeakerRangePtr WordEditingArea::speakerRangeForWord(const QBWordPtr& word) const {
  return controllers_.speakers ? controllers_.speakers->speakerRangeForWord(word) : nullptr;
}

void WordEditingArea::reloadWordsRow(qint64 row) {
  if (controllers_.transcript) controllers_.transcript->reloadWordsRowForTableViewIndex(row);
}

// Zero stands for both a paused player and a missing playback controller.
double WordEditingArea::playerRate() const { return controllers_.playback ? controllers_.playback->playerRate() : 0; }

void WordEditingArea::stopPlayback() {
  if (controllers_.playback) controllers_.playback->stopPlayback();
}

void WordEditingArea::resumePlayback() {
  if (controllers_.playback) controllers_.playback->resumePlayback();
}

void WordEditingArea::seekToMilliseconds(qint64 ms, std::function<void()> landed) {
  if (!controllers_.playback) return;
  // The time is built as a count of thousandths, so milliseconds need no rounding: 2500 becomes
  // 2500/1000, or 2.5 seconds.
  controllers_.playback->player()->seekToTime(MediaTime::make(ms, 1000), MediaTime::zero(), MediaTime::zero(),
                                              [landed = std::move(landed)](bool) { landed(); });
}

void WordEditingArea::refreshSpeakerRangeChangesAllowed() {
  if (controllers_.speakers) controllers_.speakers->refreshSpeakerRangeChangesAllowed();
}

void WordEditingArea::reopenWordsOverrideForWord(const QBWordPtr& word) {
  if (controllers_.captions) controllers_.captions->reopenWordsOverrideForWord(word);
}

void WordEditingArea::refreshOverrideControls() {
  if (controllers_.captions) controllers_.captions->refreshOverrideControls();
}

void WordEditingArea::setEditButtonOn(bool on) {
  if (controllers_.editingPanel) controllers_.editingPanel->setEditButtonOn(on);
}

void WordEditingArea::refreshEditingOptions() {
  if (refreshEditingOptions_) refreshEditingOptions_();
}

// The search panel and its field can each be missing, so both are tested before the field is
// changed.
void WordEditingArea::setSearchFieldEnabled(bool enabled) {
  if (QBSearchViewController* search = state_.searchVC(); search && search->searchField())
    search->searchField()->setEnabled(enabled);
}

void WordEditingArea::beep() { QApplication::beep(); }

void WordEditingArea::resetFocus() { window_.resetFocus(); }

// Changes the cursor of the current text view only, not of the whole application.
void WordEditingArea::setArrowCursor() {
  if (QBTextView* view = state_.currentTextView()) view->setCursor(Qt::ArrowCursor);
}

// The method returns once the alert is open, and the caller must wait for answer before it retries
// or drops the edit. Only Try Again gives true; Discard Changes, or closing the box in another
// way, gives false.
void WordEditingArea::askToRetryOfflineCommit(std::function<void(bool tryAgain)> answer) {
  QMessageBox* box = makeAlert_(QMessageBox::Critical, QStringLiteral("offlineWordEditAlert"),
                                QObject::tr("Changes could not be saved because there is no internet connection"),
                                QString());
  // "Try Again" first, then "Discard Changes", in place of the alert's "OK".
  box->setStandardButtons(QMessageBox::NoButton);
  QPushButton* tryAgain = box->addButton(QObject::tr("Try Again"), QMessageBox::AcceptRole);
  box->addButton(QObject::tr("Discard Changes"), QMessageBox::RejectRole);
  // Return then picks the choice that keeps the user's changes.
  box->setDefaultButton(tryAgain);
  // Connected before the box opens, with the box as context, so the handler goes away together
  // with the box.
  QObject::connect(box, &QMessageBox::finished, box,
                   [box, tryAgain, answer = std::move(answer)](int) { answer(box->clickedButton() == tryAgain); });
  box->open();
}

// The heading is fixed and the caller's text goes below it as detail. There is no callback, so
// callers can't wait for it to be closed.
void WordEditingArea::showWordEditingError(const QString& informativeText) {
  makeAlert_(QMessageBox::Critical, QStringLiteral("wordEditingErrorAlert"), QObject::tr("Word Editing Error"),
             informativeText)
      ->open();
}

// An empty string means that nobody is signed in.
QString WordEditingArea::signedInUid() const { return state_.currentUser() ? state_.currentUser()->uid() : QString(); }

// The statistics belong to the captions manager, not to the caption controller that most caption
// calls here use.
void WordEditingArea::recalculateCaptionStats() {
  if (controllers_.captionsManager) controllers_.captionsManager->recalculateCaptionStats();
}

// Gives no locate argument, unlike the timeline's call to the same controller method, so that
// choice is left to the controller's declaration.
void WordEditingArea::highlightFromWord(const QBWordPtr& first, const QBWordPtr& last, bool isForced) {
  if (controllers_.transcript) controllers_.transcript->highlightFromWord(first, last, isForced);
}

// The texts and both button labels come from the caller, so one alert serves different kinds of
// removal. The remove callback runs at most once per alert, and only if its button was clicked;
// cancelling is not reported back.
void WordEditingArea::confirmFileWideRemoval(const QString& message, const QString& informativeText,
                                             const QString& removeButton, const QString& cancelButton,
                                             std::function<void()> remove) {
  QMessageBox* box = makeAlert_(QMessageBox::Warning, QStringLiteral("fileWideRemovalAlert"), message, informativeText);
  box->setStandardButtons(QMessageBox::NoButton);
  QPushButton* removing = box->addButton(removeButton, QMessageBox::AcceptRole);
  box->addButton(cancelButton, QMessageBox::RejectRole);
  // The removing button is the default, so Return confirms the removal.
  box->setDefaultButton(removing);
  QObject::connect(box, &QMessageBox::finished, box, [box, removing, remove = std::move(remove)](int) {
    if (box->clickedButton() == removing) remove();
  });
  box->open();
}

void WordEditingArea::resetAllDeleteSpeakerRangeButtonStates() {
  if (controllers_.speakers) controllers_.speakers->resetAllDeleteSpeakerRangeButtonStates();
}

// Reloads the table widget directly, unlike removeTableRows and insertTableRows, which go through
// the transcript controller.
void WordEditingArea::reloadTranscriptTable() {
  if (table_) table_->reloadData();
}

bool WordEditingArea::isModeCaptions() const { return viewing::isModeCaptions(state_.currentMode()); }

// Null means that there is no caption controller, which differs from a snapshot of a file without
// pages. The result has the type that registerCaptionPageRestore takes as its starting state.
WordEditingHost::CaptionPagesSnapshot WordEditingArea::snapshotsForAllCaptionPages() {
  return controllers_.captions ? controllers_.captions->pageStore().sharedSnapshotsForAllCaptionPages() : nullptr;
}

// Uses the same page store that the snapshots come from. The snapshot has to be taken before the
// edit touches the pages, or the restore would bring back the edited layout.
void WordEditingArea::registerCaptionPageRestore(const CaptionPagesSnapshot& before, qint64 seekTime,
                                                 const QString& actionName, bool registersReverseRestore) {
  if (controllers_.captions)
    controllers_.captions->pageStore().registerCaptionPageRestore(before, seekTime, actionName, registersReverseRestore);
}

// False comes either from the caption controller itself or from its absence, so the caller can't
// tell the two apart.
bool WordEditingArea::relayoutCaptionPagesForEditedWords(const WordList& words) {
  return controllers_.captions && controllers_.captions->relayoutCaptionPagesForWords(words);
}

void WordEditingArea::reloadCaptionsDisplay() {
  if (controllers_.captions) controllers_.captions->reloadCaptionsDisplay();
}

void WordEditingArea::updateNameCaptionForWords(const WordList& words) {
  if (controllers_.captions) controllers_.captions->updateNameCaptionForWords(words);
}

void WordEditingArea::reloadRowsForWords(const WordList& words) {
  if (controllers_.transcript) controllers_.transcript->reloadRowsForWords(words);
}

void WordEditingArea::resetWordFastHighlightTiming() { state_.resetWordFastHighlightTiming(); }

// The completion is optional. Without playback it runs at once, before this method returns, so an
// edit that continues in it isn't left hanging.
void WordEditingArea::locateMediaFileToMilliseconds(qint64 ms, std::function<void()> completion) {
  if (!controllers_.playback) {
    if (completion) completion();
    return;
  }
  // The flags ask for the word to be highlighted, without starting playback and without scrolling
  // to the grid. The completion is moved, so it must not be used after this line.
  controllers_.playback->locateMediaFileToMilliseconds(ms, true, false, false, std::move(completion));
}

// Zero when no file is open, so a caller using it as an upper limit has to allow for that case.
qint64 WordEditingArea::currentFileDuration() const { return state_.currentFile() ? state_.currentFile()->duration() : 0; }

void WordEditingArea::deleteSpeakerRange(const QBSpeakerRangePtr& range) {
  if (controllers_.speakers) controllers_.speakers->deleteSpeakerRange(range);
}

void WordEditingArea::consolidateSpeakersWithAnimation(bool animated) {
  if (controllers_.speakers) controllers_.speakers->consolidateSpeakersWithAnimation(animated);
}

// Goes to the panel owned by the window rather than to the speakers controller, and is skipped
// while the panel doesn't exist.
void WordEditingArea::setSpeakersPanelEditable(bool editable) {
  if (QBSpeakersViewController* panel = window_.speakersPanel()) panel->allowEditing(editable);
}

void WordEditingArea::refreshSpeakersWithAnimation() {
  if (QBSpeakersViewController* panel = window_.speakersPanel()) panel->refreshSpeakersWithAnimation();
}

void WordEditingArea::resetDeleteSpeakerRangeButtonStateForRowIndexes(const std::vector<qint64>& rows) {
  if (controllers_.speakers) controllers_.speakers->resetDeleteSpeakerRangeButtonStateForRowIndexes(rows);
}

void WordEditingArea::restoreSpeaker(const QBSpeakerPtr& speaker) {
  if (controllers_.speakers) controllers_.speakers->restoreSpeaker(speaker);
}

void WordEditingArea::reloadRowsForTableViewIndexes(const std::vector<qint64>& rows) {
  if (controllers_.transcript) controllers_.transcript->reloadRowsForTableViewIndexes(rows);
}

// The transcript table counts its rows from the live ranges and has no animated insertion or
// removal: a change of ranges reloads it whole.
void WordEditingArea::removeTableRows(const std::vector<qint64>&) {
  // The row indexes are not needed for a whole reload, so the parameter has no name. A caller that
  // removes and inserts rows in one edit causes one reload for each call.
  if (controllers_.transcript) controllers_.transcript->reloadTranscriptAfterSpeakerRangeChange();
}

void WordEditingArea::insertTableRows(const std::vector<qint64>&) {
  if (controllers_.transcript) controllers_.transcript->reloadTranscriptAfterSpeakerRangeChange();
}

// Needs both controllers and a loaded item; without an item there is no player position to look
// up, so the present highlight is left alone.
void WordEditingArea::highlightWordAtPlayerTime() {
  if (!controllers_.transcript || !controllers_.playback || !controllers_.playback->hasCurrentItem()) return;
  controllers_.transcript->highlightWordAtTime(controllers_.playback->currentTime(), true, false, false);
}

// The word is handed over whole, so playback works out the position to move to, whereas
// locateMediaFileToMilliseconds takes it from the caller.
void WordEditingArea::locateMediaFileToWord(const QBWordPtr& word) {
  if (controllers_.playback) controllers_.playback->locateMediaFileToWord(word);
}
