/*
 * Carries speaker changes through to what shows them: the transcript table, the speakers and
 * search panels, the caption pages, the timeline and the player. Targets such as the table, the
 * panels and the controllers are tested before use, so a call made while one is absent does
 * nothing or gives an empty answer. The table holds two rows for a speaker range, the speaker at 2
 * × index and the words at 2 × index + 1, and the row arithmetic here rests on that. Caption
 * snapshots taken here are handed back later to register a restore.
 */
#include "SpeakersArea.h"

#include "app/MainWindow.h"
#include "state/AppState.h"
#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/FileRecordsController.h"
#include "model/MediaTime.h"
#include "playback/PlaybackController.h"
#include "timeline/QBTimelineManager.h"
#include "transcript/QBRowText.h"
#include "transcript/QBSearchViewController.h"
#include "transcript/QBSpeakersViewController.h"
#include "transcript/QBTableViewTranscript.h"
#include "transcript/QBTextView.h"
#include "transcript/QBTranscriptCells.h"
#include "transcript/SpeakerRangeEdits.h"
#include "transcript/SpeakersController.h"
#include "transcript/TranscriptController.h"
#include "transcript/WordEditingController.h"

#include <QPushButton>

#include <cmath>

void SpeakersArea::finishEditingIfNecessary() {
  if (c_.wordEditing) c_.wordEditing->finishEditingIfNecessary();
}

bool SpeakersArea::hasMultipleWordsSelected() const { return c_.transcript && c_.transcript->hasMultipleWordsSelected(); }

WordList SpeakersArea::getSelectedWords() const { return c_.transcript ? c_.transcript->getSelectedWords() : WordList{}; }

void SpeakersArea::clearSelection() {
  if (c_.transcript) c_.transcript->clearSelection();
}

// The reload happens whenever there is a table; the rest is only for bringing a range into being
// on screen, and is left out without a range, without ranges in the state or while automatic
// scrolling is off.
void SpeakersArea::reloadTranscriptTable(const QBSpeakerRangePtr& scrollTo) {
  if (!table_) return;
  table_->reloadData();
  if (!scrollTo || !state_.autoScrollOnNextHighlightWord() || !state_.speakerRanges()) return;
  const qint64 index = speakerrangeedits::indexOfRange(*state_.speakerRanges(), scrollTo);
  // A negative index means that the range is no longer in the list. Range 3 has its words in row 2
  // × 3 + 1 = 7. The reload comes first, so that the row is looked up in the new table.
  if (index >= 0) table_->makeViewAtRow(2 * index + 1);
}

void SpeakersArea::reloadSpeakersTable() {
  if (QBSpeakersViewController* panel = window_.speakersPanel()) panel->reloadSpeakersTable();
}

void SpeakersArea::refreshSpeakersWithAnimation() {
  if (QBSpeakersViewController* panel = window_.speakersPanel()) panel->refreshSpeakersWithAnimation();
}

void SpeakersArea::rebuildSearchSpeakerMenu() {
  QBSearchViewController* search = state_.searchVC();
  if (search && search->controller()) search->controller()->buildSpeakerMenu();
}

qint64 SpeakersArea::transcriptRowCount() const { return table_ ? table_->numberOfRows() : 0; }

// A row holds one kind of cell, so either kind proves it loaded: for range 3, row 6 has the
// speaker cell and row 7 the words cell.
bool SpeakersArea::isTranscriptRowLoaded(qint64 row) const {
  return table_ && (table_->speakerCellAtRow(row) || table_->wordsCellAtRow(row));
}

void SpeakersArea::refreshSpeakerModePopUpForCurrentFile() {
  if (QBSpeakersViewController* panel = window_.speakersPanel()) panel->refreshSpeakerModePopUpForCurrentFile();
}

void SpeakersArea::buildVisibilityMenu() {
  if (QBSpeakersViewController* panel = window_.speakersPanel()) panel->buildVisibilityMenu();
}

void SpeakersArea::updateSpeakerPopupsEnabledState() {
  if (QBSpeakersViewController* panel = window_.speakersPanel()) panel->updateSpeakerPopupsEnabledState();
}

void SpeakersArea::openSpeakerMenuAtRangeIndex(qint64 index) {
  if (!table_) return;
  // Range 4 has its speaker in row 8. A row without a loaded cell opens no menu.
  if (QBTableCellViewSpeakerRange* cell = table_->speakerCellAtRow(2 * index)) cell->openSpeakerMenu();
}

void SpeakersArea::relayoutCaptionPagesForSpeakerRange(const QBSpeakerRangePtr& range) {
  if (c_.captionsManager) c_.captionsManager->relayoutCaptionPagesForSpeakerRange(range);
}

void SpeakersArea::relayoutCaptionPagesForSpeakerRanges(const std::vector<QBSpeakerRangePtr>& ranges) {
  if (c_.captionsManager) c_.captionsManager->relayoutCaptionPagesForSpeakerRanges(ranges);
}

// Measures where the highlighted word stands, or gives no value when the table, the row's cell,
// its text or the highlight is lacking. A caller must therefore be ready for a range whose row is
// not loaded.
std::optional<SpeakersHost::HighlightPlace> SpeakersArea::highlightPlaceInRangeAtIndex(qint64 index) const {
  if (!table_) return std::nullopt;
  const qint64 row = 2 * index + 1;
  QBTableCellViewWords* cell = table_->wordsCellAtRow(row);
  QBTextView* view = cell ? cell->textView() : nullptr;
  if (!view || !view->rowText()) return std::nullopt;
  // A highlighted run that wraps gives one rectangle for each line; the first line's top is the
  // one used below.
  const std::vector<QRectF> lines = view->rowText()->lineRectsOfRun(view->highlightedRange());
  if (lines.empty()) return std::nullopt;
  HighlightPlace place;
  // The vertical positions are kept apart because each has its own origin: the line in the text,
  // the text view in its parent and the row in the table. If the parent starts at the row's top,
  // values of 40, 6 and 1200 put the highlight at 1246 in the table.
  place.highlightY = lines.front().y();
  place.textViewY = view->geometry().y();
  place.rowY = table_->rectOfRow(row).y();
  place.scrollY = table_->scrollY();
  place.visibleHeight = table_->visibleRect().height();
  return place;
}

void SpeakersArea::refreshCaptionDisplayAfterSpeakerChange() {
  // The caption texts follow the ranges' speakers (a sung range drops sentence ends), so they are
  // set again before the pages are drawn.
  if (c_.captionsManager) c_.captionsManager->refreshCaptionDisplayAfterSpeakerChange();
}

// Gives 0 both at the very start and when there is no item to ask, so 0 does not prove that
// something is loaded.
qint64 SpeakersArea::playerCurrentTimeMilliseconds() const {
  if (!c_.playback || !c_.playback->hasCurrentItem()) return 0;
  const double seconds = c_.playback->currentTime().seconds();
  // A time can be infinite or not a number, which cannot be rounded to an integer, so it becomes
  // 0. A time of 12.3456 seconds gives 12345.6 and rounds to 12346.
  return std::isfinite(seconds) ? qint64(std::llround(seconds * 1000)) : 0;
}

void SpeakersArea::locateMediaFileToMilliseconds(qint64 milliseconds, std::function<void()> completion) {
  if (c_.playback) {
    c_.playback->locateMediaFileToMilliseconds(milliseconds, false, false, false, std::move(completion));
  } else if (completion) {
    // Without a player there is nothing to wait for, so the completion runs before this call
    // returns; an empty one is allowed.
    completion();
  }
}

void SpeakersArea::changeNextSpeakerRangeStartToCurrentWord() {
  if (c_.speakers) c_.speakers->changeNextSpeakerRangeStartToCurrentWord();
}

void SpeakersArea::resetFocus() { window_.resetFocus(); }

void SpeakersArea::updateCurrentFileTimestamp() {
  if (fileRecords_) fileRecords_->updateCurrentFileTimestamp();
}

void SpeakersArea::reloadRowsSpeakerNamesForSpeaker(const QBSpeakerPtr& speaker) {
  if (c_.transcript) c_.transcript->reloadRowsSpeakerNamesForSpeaker(speaker);
}

void SpeakersArea::reloadRowsAllSpeakerNames() {
  if (c_.transcript) c_.transcript->reloadRowsAllSpeakerNames();
}

void SpeakersArea::reloadTimelineItemsForSpeaker(const QBSpeakerPtr& speaker) {
  if (c_.timeline) c_.timeline->reloadTimelineItemsForSpeaker(speaker);
}

void SpeakersArea::changeSpeakerRangeCaptionVisibility(const QBSpeakerRangePtr& range, bool hidden) {
  if (c_.captions) c_.captions->changeSpeakerRangeCaptionVisibility(range, hidden);
}

void SpeakersArea::reloadCaptionsDisplay() {
  if (c_.captions) c_.captions->reloadCaptionsDisplay();
}

// The result is null, not an empty list, while there is no caption editing controller.
SpeakersHost::CaptionPagesSnapshot SpeakersArea::snapshotsForAllCaptionPages() {
  return c_.captions ? c_.captions->pageStore().sharedSnapshotsForAllCaptionPages() : nullptr;
}

// Narrower than the snapshot of all pages: it takes the pages near the two times, with the page
// store's own relayout reach as the limit. Null without a caption editing controller.
SpeakersHost::CaptionPagesSnapshot SpeakersArea::snapshotsForCaptionPagesNearTimes(qint64 startMs, qint64 endMs) {
  return c_.captions ? c_.captions->pageStore().sharedSnapshotsForCaptionPagesNearTimes(
                           startMs, endMs, CaptionPageStore::kRelayoutReach)
                     : nullptr;
}

// Takes a snapshot of the kind the two methods above give. It has to be taken before the pages
// change, since its content is what the restore brings back.
void SpeakersArea::registerCaptionPageRestore(const CaptionPagesSnapshot& before, qint64 seekTime,
                                              const QString& actionName, bool registersReverseRestore) {
  if (c_.captions) c_.captions->pageStore().registerCaptionPageRestore(before, seekTime, actionName, registersReverseRestore);
}

void SpeakersArea::relayoutCaptionPagesForLyricsTransitionWithRangeWords(const WordList& words) {
  if (c_.captionsManager) c_.captionsManager->relayoutCaptionPagesForLyricsTransitionWithRangeWords(words);
}

void SpeakersArea::rebuildAllCaptionPages() {
  if (c_.captionsManager) c_.captionsManager->rebuildAllCaptionPages();
}

// False means either that there is no caption editing controller or that the controller itself
// answered false; the caller cannot tell the two apart.
bool SpeakersArea::relayoutCaptionPagesForEditedWords(const WordList& words) {
  return c_.captions && c_.captions->relayoutCaptionPagesForWords(words);
}

void SpeakersArea::updateNameCaptionForWords(const WordList& words) {
  if (c_.captions) c_.captions->updateNameCaptionForWords(words);
}

void SpeakersArea::deleteWordsOverride(const QBCaptionWordsOverridePtr& wordsOverride) {
  if (c_.captions) c_.captions->deleteWordsOverride(wordsOverride);
}

void SpeakersArea::highlightWordAtPlayerTime() {
  // Without a current item there is no meaningful player time, so the present highlight is left as
  // it is.
  if (!c_.transcript || !c_.playback || !c_.playback->hasCurrentItem()) return;
  c_.transcript->highlightWordAtTime(c_.playback->currentTime(), true, false, false);
}

// Shows an alert with the caller's own buttons and reports the index of the chosen one. The call
// returns while the alert is still open, so the answer comes only through the completion.
void SpeakersArea::showAlert(const QString& objectName, const QString& message, const QString& informativeText,
                             const QStringList& buttons, std::function<void(int)> completion) {
  // Nothing is shown and the completion is not called. The test for buttons also guards the first
  // and last entries used below.
  if (!makeAlert_ || buttons.isEmpty()) return;
  QMessageBox* box = makeAlert_(QMessageBox::Warning, objectName, message, informativeText);
  // Only the given buttons: the alert's own OK button is deleted (removed, it would be left unowned).
  box->setStandardButtons(QMessageBox::NoButton);
  QList<QAbstractButton*> added;
  // Three buttons get the accept, action and reject roles in turn. A single button gets the accept
  // role and serves as both default and escape button.
  for (qsizetype i = 0; i < buttons.size(); ++i) {
    // The first answers Return; the last ("Cancel") answers Escape and closing the sheet.
    const QMessageBox::ButtonRole role =
        i == 0 ? QMessageBox::AcceptRole : (i + 1 == buttons.size() ? QMessageBox::RejectRole : QMessageBox::ActionRole);
    added << box->addButton(buttons.at(i), role);
  }
  box->setDefaultButton(qobject_cast<QPushButton*>(added.front()));
  box->setEscapeButton(added.back());
  // The list of buttons is copied into the lambda, because the local one is gone when the alert
  // finishes. The box is the connection's context, so the lambda goes with it.
  QObject::connect(box, &QMessageBox::finished, box, [box, added, completion = std::move(completion)](int) {
    const qsizetype chosen = added.indexOf(box->clickedButton());
    // A close that came from none of the buttons gives index -1 and counts as the last button:
    // with "Delete" and "Cancel" the completion gets 1, so nothing is confirmed by accident.
    if (completion) completion(int(chosen < 0 ? added.size() - 1 : chosen));
  });
  box->open();
}
