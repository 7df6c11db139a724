/*
 * Gives the transcript's highlighting and selection their access to the players, captions,
 * timeline, search and the panels that need a refresh. Requests go to the controllers, to the
 * window, or to the application state for the selection player and the timeline manager. Those two
 * are asked for again at each call, so a replaced or missing one is handled. Where the target is
 * null, commands are dropped and queries answer with zero or false.
 */
#include "TranscriptNeighboursArea.h"

#include "app/MainWindow.h"
#include "state/AppState.h"
#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionsManager.h"
#include "platform/media/MediaPlayer.h"
#include "playback/PlaybackController.h"
#include "timeline/QBTimelineManager.h"
#include "transcript/QBSearchViewController.h"
#include "transcript/SpeakersController.h"
#include "transcript/WordEditingController.h"

#include <QLabel>

double TranscriptNeighboursArea::playerRate() const {
  return controllers_.playback ? controllers_.playback->playerRate() : 0;
}

// Without a loaded item the position is zero, so the caller gets a usable time and can't tell this
// case from the real start of the media.
MediaTime TranscriptNeighboursArea::playerTime() const {
  return controllers_.playback && controllers_.playback->hasCurrentItem() ? controllers_.playback->currentTime()
                                                                          : MediaTime::zero();
}

// Pauses the player directly instead of going through the controller's stopPlayback.
void TranscriptNeighboursArea::pausePlayer() {
  if (controllers_.playback) controllers_.playback->player()->pause();
}

void TranscriptNeighboursArea::stopPlayback() {
  if (controllers_.playback) controllers_.playback->stopPlayback();
}

// The three flags go through unchanged: whether to highlight the word, whether to start playing,
// and whether playing scrolls to the grid.
void TranscriptNeighboursArea::locateMediaFileToMilliseconds(qint64 ms, bool shouldHighlightWord, bool shouldPlay,
                                                             bool scrollToGridOnPlay) {
  if (controllers_.playback)
    controllers_.playback->locateMediaFileToMilliseconds(ms, shouldHighlightWord, shouldPlay, scrollToGridOnPlay);
}

void TranscriptNeighboursArea::wordHasPlayed(const QBWordPtr& word) {
  if (controllers_.playback) controllers_.playback->wordHasPlayed(word);
}

// The selection has a player of its own, kept in the application state, so its rate is separate
// from playerRate. With no such player it reads as 0, the same as paused.
double TranscriptNeighboursArea::selectionPlayerRate() const {
  return state_.selectionPlayer() ? state_.selectionPlayer()->rate() : 0;
}

void TranscriptNeighboursArea::stopSelectionPlaybackAndHidePlayerLayer(bool hide, bool andPlayNormal) {
  if (controllers_.playback) controllers_.playback->stopSelectionPlaybackAndHidePlayerLayer(hide, andPlayNormal);
}

// False covers both an ordinary page and the lack of a captions manager.
bool TranscriptNeighboursArea::isCustomCaptionPage(const QBCaptionPagePtr& page) const {
  return controllers_.captionsManager && controllers_.captionsManager->isCustomCaptionPage(page);
}

bool TranscriptNeighboursArea::openCaptionAnimationPreviewUp() const {
  return controllers_.captionsManager && controllers_.captionsManager->openCaptionAnimationPreviewUp();
}

// The false argument leaves the position where it is when the preview goes away.
void TranscriptNeighboursArea::hideOpenCaptionAnimationPreview() {
  if (controllers_.captionsManager) controllers_.captionsManager->hideOpenCaptionAnimationPreviewRestoringPosition(false);
}

void TranscriptNeighboursArea::displayCaptionPageAtTime(MediaTime time, bool isForced) {
  if (controllers_.captionsManager) controllers_.captionsManager->displayCaptionPageAtTime(time, isForced);
}

// The timeline manager is fetched once into a local, so the pointer tested is the one used.
void TranscriptNeighboursArea::reloadTimelineItemsForWords(const WordList& words) {
  if (QBTimelineManager* timeline = state_.timelineManager()) timeline->reloadTimelineItemsForWords(words);
}

void TranscriptNeighboursArea::setTimeDisplayText(const QString& text) {
  // Set once per frame while playing: a label repaints only when its text changes.
  if (window_.timeDisplay && window_.timeDisplay->text() != text) window_.timeDisplay->setText(text);
}

void TranscriptNeighboursArea::resetFocus() { window_.resetFocus(); }

// An empty callback is allowed and makes this do nothing.
void TranscriptNeighboursArea::refreshEditingOptions() {
  if (refreshEditingOptions_) refreshEditingOptions_();
}

void TranscriptNeighboursArea::refreshCaptionButtons() {
  if (controllers_.captions) controllers_.captions->refreshCaptionButtons();
}

void TranscriptNeighboursArea::refreshNavigationControls() {
  if (controllers_.playback) controllers_.playback->refreshNavigationControls();
}

void TranscriptNeighboursArea::refreshWordAttributeButtons() {
  if (controllers_.wordEditing) controllers_.wordEditing->refreshWordAttributeButtons();
}

void TranscriptNeighboursArea::refreshOverrideControls() {
  if (controllers_.captions) controllers_.captions->refreshOverrideControls();
}

void TranscriptNeighboursArea::refreshSpeakerRangeChangesAllowed() {
  if (controllers_.speakers) controllers_.speakers->refreshSpeakerRangeChangesAllowed();
}

// The row index is passed on unchecked; the speakers controller has to deal with one out of range.
void TranscriptNeighboursArea::makeDeleteSpeakerRangeButtonVisibleForIndex(qint64 row) {
  if (controllers_.speakers) controllers_.speakers->makeDeleteSpeakerRangeButtonVisibleForIndex(row);
}

// Both the search view and its controller may be absent, and then no search is taken to be in
// progress.
bool TranscriptNeighboursArea::isLocatingToSearchResult() const {
  const TranscriptSearchController* search = window_.searchView ? window_.searchView->controller() : nullptr;
  return search && search->isLocatingToSearchResult();
}

// The view and its controller are tested at each call, so highlighting during playback works
// without a search panel.
void TranscriptNeighboursArea::searchHighlightCurrentWordAtTime(qint64 t) {
  if (window_.searchView && window_.searchView->controller()) window_.searchView->controller()->highlightCurrentWordAtTime(t);
}

void TranscriptNeighboursArea::clearSearchSelectedRow() {
  if (window_.searchView && window_.searchView->controller()) window_.searchView->controller()->clearSelectedRow();
}
