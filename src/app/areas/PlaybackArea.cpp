/*
 * Joins playback to the rest of the application in both directions. Clicks on the transport and
 * navigation buttons go to the playback controller, while requests from playback are forwarded to
 * the window's widgets, the other controllers, the timeline manager and the services. Controllers,
 * services and the timeline manager are tested before use, and without them a command does nothing
 * and a query returns false, null or an empty list. The window's widgets are mostly used untested,
 * so they have to exist before this object is made.
 */
#include "PlaybackArea.h"

#include "captions/QBOverrideWordsControls.h"

#include "intake/QBAudioConfigurationViewController.h"

#include "widgets/Icons.h"
#include "app/MainWindow.h"
#include "widgets/SharedViewRules.h"
#include "app/shell/ViewingModeController.h"
#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/LocalFileData.h"
#include "intake/IntakeController.h"
#include "platform/system/UserDefaults.h"
#include "playback/PlaybackController.h"
#include "playback/QBPlayerView.h"
#include "playback/QBScrubBar.h"
#include "app/areas/PlayerArea.h"
#include "playback/VideoSurfaceWidget.h"
#include "timeline/QBTimelineManager.h"
#include "timeline/TimelineContainer.h"
#include "transcript/SpeakersController.h"
#include "transcript/TranscriptController.h"
#include "transcript/WordEditingController.h"

#include <QComboBox>
#include <QLabel>
#include <QToolButton>
#include <QWindow>

// The services and controllers are stored before the connections are made, since the scrub bar is
// given the playback controller during construction.
PlaybackArea::PlaybackArea(MainWindow& window, AppState& state, AreaControllers controllers, Services services)
    : window_(window), state_(state), controllers_(controllers), services_(services) {
  connectTransportControls();
  connectNavigationButtons();
}

void PlaybackArea::connectNavigationButtons() {
  // Pairs a button with the controller method its click runs; for example, a click on
  // navigationButton1 calls buttonPressedNavigation1. A new navigation button needs a row here,
  // and a case in navigationButton if playback is to change its image.
  const std::pair<QToolButton*, void (PlaybackController::*)()> actions[] = {
      {window_.navigationButton1, &PlaybackController::buttonPressedNavigation1},
      {window_.navigationButton2, &PlaybackController::buttonPressedNavigation2},
      {window_.navigationButton8, &PlaybackController::buttonPressedNavigation8},
      {window_.navigationButton9, &PlaybackController::buttonPressedNavigation9},
      {window_.previousWordButton, &PlaybackController::buttonPressedPreviousWord},
      {window_.nextWordButton, &PlaybackController::buttonPressedNextWord},
      {window_.previousVideoFrameButton, &PlaybackController::buttonPressedPreviousVideoFrame},
      {window_.nextVideoFrameButton, &PlaybackController::buttonPressedNextVideoFrame},
  };
  for (const auto& [button, action] : actions) {
    // The method pointer is copied into the lambda under its own name, because the array is gone
    // by the time of a click and a structured binding could not be captured directly before C++20.
    // With this object as context, the connection ends when it is destroyed.
    connect(button, &QToolButton::clicked, this, [this, action = action] {
      if (controllers_.playback) (controllers_.playback->*action)();
    });
  }
}

// The switch has no default, so a compiler can warn when an enumerator is added without a case. A
// value outside the enumeration gives null.
QToolButton* PlaybackArea::navigationButton(navigation::NavButton button) const {
  using navigation::NavButton;
  switch (button) {
    case NavButton::PreviousVideoFrame: return window_.previousVideoFrameButton;
    case NavButton::NextVideoFrame: return window_.nextVideoFrameButton;
    case NavButton::PreviousWord: return window_.previousWordButton;
    case NavButton::NextWord: return window_.nextWordButton;
    case NavButton::Navigation1: return window_.navigationButton1;
    case NavButton::Navigation2: return window_.navigationButton2;
    case NavButton::Navigation8: return window_.navigationButton8;
    case NavButton::Navigation9: return window_.navigationButton9;
  }
  return nullptr;
}

void PlaybackArea::showNavigationButtonImage(navigation::NavButton button, const QString& image) {
  window_.setButtonImage(navigationButton(button), image);
}

// The two video frame buttons are not touched here, so their enabled state has to be set elsewhere
// if it is to change.
void PlaybackArea::setNavigationControlsEnabled(const navigation::NavigationEnabled& e) {
  window_.previousWordButton->setEnabled(e.previousWord);
  window_.nextWordButton->setEnabled(e.nextWord);
  window_.navigationButton1->setEnabled(e.navigation1);
  window_.navigationButton2->setEnabled(e.navigation2);
  window_.navigationButton8->setEnabled(e.navigation8);
  window_.navigationButton9->setEnabled(e.navigation9);
}

void PlaybackArea::setScrubBarProportion(float proportion) { window_.scrubBar->setProportionValue(proportion); }

bool PlaybackArea::isShowingDetachedViewer() const {
  // Without a player service the answer is false, so playback treats the viewer as not showing.
  return services_.player && services_.player->detachedViewerShowing();
}

void PlaybackArea::updateControlBarWithProportion(double proportion, bool isPlaying, const QString& timeText) {
  if (services_.player) services_.player->updateControlBarWithProportion(proportion, isPlaying, timeText);
}

void PlaybackArea::connectTransportControls() {
  connect(window_.playPauseButton, &QToolButton::clicked, this, [this] {
    if (controllers_.playback) controllers_.playback->buttonPressedPlayPauseToggle();
  });
  // The pop-up chooses by its items' tags and shows the stored speed, however it changed.
  QComboBox* popUp = window_.playbackRatePopUp;
  // QComboBox sends activated only when the user picks an item, not when setCurrentIndex is
  // called. The display can therefore follow the stored speed without sending a new change to the
  // controller. The item's data is passed on, not its index.
  connect(popUp, &QComboBox::activated, this, [this, popUp](int index) {
    if (controllers_.playback) controllers_.playback->changePlaybackRate(popUp->itemData(index).toLongLong());
  });
  window_.scrubBar->setOwners(scrub::Owners{controllers_.playback, {}});
  // The pop-up follows the stored default, so a speed changed from another place shows here as
  // well.
  window_.defaults().observe(QString::fromLatin1(DefaultsKeys::QBPlaybackRate), this, [this] { showPlaybackRate(); });
  // Shows the speed already stored, without waiting for it to change.
  showPlaybackRate();
}

// The stored speed is looked up as a 64-bit value among the items' data. If no item matches,
// findData returns -1, and setCurrentIndex(-1) clears the choice instead of leaving an old speed
// on show.
void PlaybackArea::showPlaybackRate() {
  QComboBox* popUp = window_.playbackRatePopUp;
  // A stored speed that is none of the items' shows no item.
  popUp->setCurrentIndex(popUp->findData(QVariant::fromValue<qint64>(window_.defaults().integerForKey(DefaultsKeys::QBPlaybackRate))));
}

void PlaybackArea::highlightWordAtTime(MediaTime time, bool isForced, bool scrollToCenter, bool shouldAutoScroll) {
  if (controllers_.transcript) controllers_.transcript->highlightWordAtTime(time, isForced, scrollToCenter, shouldAutoScroll);
}

void PlaybackArea::clearSelection() {
  if (controllers_.transcript) controllers_.transcript->clearSelection();
}

void PlaybackArea::scrollToGrid() {
  if (controllers_.transcript) controllers_.transcript->scrollToGrid();
}

// Without a transcript controller the selection is an empty list, so the caller can loop over it
// as usual.
WordList PlaybackArea::getSelectedWords() const {
  return controllers_.transcript ? controllers_.transcript->getSelectedWords() : WordList{};
}

void PlaybackArea::resetWordFastHighlightTiming() { state_.resetWordFastHighlightTiming(); }
bool PlaybackArea::isBeforeFirstWord() const { return state_.isBeforeFirstWord(); }

// The result is false when there is no word editing controller, the same as when that controller
// itself returns false.
bool PlaybackArea::finishEditingIfNecessary() {
  return controllers_.wordEditing && controllers_.wordEditing->finishEditingIfNecessary();
}

void PlaybackArea::refreshSpeakerRangeChangesAllowed() {
  if (controllers_.speakers) controllers_.speakers->refreshSpeakerRangeChangesAllowed();
}

// A null range can mean that there is no speakers controller, so callers have to test the result.
QBSpeakerRangePtr PlaybackArea::speakerRangeForWord(const QBWordPtr& word) const {
  return controllers_.speakers ? controllers_.speakers->speakerRangeForWord(word) : nullptr;
}

void PlaybackArea::moveToCaptionLineWithOffset(int offset) {
  if (controllers_.captions) controllers_.captions->moveToCaptionLineWithOffset(offset);
}

void PlaybackArea::moveToCaptionPageWithOffset(int offset) {
  if (controllers_.captions) controllers_.captions->moveToCaptionPageWithOffset(offset);
}

void PlaybackArea::displayCaptionPageAtTime(MediaTime time, bool isForced) {
  if (controllers_.captionsManager) controllers_.captionsManager->displayCaptionPageAtTime(time, isForced);
}

void PlaybackArea::viewerResizedToVideoRect(const QRectF& rect) {
  if (controllers_.captionsManager) controllers_.captionsManager->viewerResizedToVideoRect(rect);
}

void PlaybackArea::recalculateCaptionStats() {
  if (controllers_.captionsManager) controllers_.captionsManager->recalculateCaptionStats();
}

void PlaybackArea::saveCaptionFrameDurationIfMissing() {
  if (controllers_.captions) controllers_.captions->saveCaptionFrameDurationIfMissing();
}

// Only an alpha of zero or less has an effect, and it hides the controls at once instead of fading
// them. With 0.5 or 1.0 nothing changes here; bringing the controls back is left to
// refreshOverrideControls.
void PlaybackArea::fadeOverrideWordsControls(double alpha) {
  if (alpha <= 0 && window_.overrideWordsControls) window_.overrideWordsControls->setForm(overridecontrols::Form::Hidden);
}

void PlaybackArea::refreshOverrideControls() {
  if (controllers_.captions) controllers_.captions->refreshOverrideControls();
}

// The timeline manager is fetched from the state on every call instead of being kept, so a manager
// that is set, replaced or removed later is picked up. The other timeline calls below do the same.
void PlaybackArea::updateTimelinePosition(MediaTime time) {
  if (QBTimelineManager* timeline = state_.timelineManager()) timeline->updateTimelinePosition(time);
}

void PlaybackArea::hideCaptionAuthoringHints() {
  if (QBTimelineManager* timeline = state_.timelineManager()) timeline->hideCaptionAuthoringHints();
}

void PlaybackArea::reloadTimelineItems() {
  if (QBTimelineManager* timeline = state_.timelineManager()) timeline->reloadTimelineItems();
}

void PlaybackArea::reloadTimelineItemsForSpeaker(const QBSpeakerPtr& speaker) {
  if (QBTimelineManager* timeline = state_.timelineManager()) timeline->reloadTimelineItemsForSpeaker(speaker);
}

void PlaybackArea::recalculateTimelineFrameDimensions() {
  if (QBTimelineManager* timeline = state_.timelineManager()) timeline->recalculateTimelineFrameDimensions();
}

void PlaybackArea::setAudioChannel(const QBAudioChannelPtr& channel) {
  if (QBTimelineManager* timeline = state_.timelineManager()) timeline->setAudioChannel(channel);
}

void PlaybackArea::reloadTimelineItemsForWords(const WordList& words) {
  if (QBTimelineManager* timeline = state_.timelineManager()) timeline->reloadTimelineItemsForWords(words);
}

// False also covers a missing captions manager, so playback then takes the path for captions that
// are not open.
bool PlaybackArea::isCaptionTypeOpen() const {
  return controllers_.captionsManager && controllers_.captionsManager->isCaptionTypeOpen();
}

bool PlaybackArea::openCaptionAnimationPreviewUp() const {
  return controllers_.captionsManager && controllers_.captionsManager->openCaptionAnimationPreviewUp();
}

void PlaybackArea::hideOpenCaptionAnimationPreviewRestoringPosition(bool restoring, std::function<void()> completion) {
  // With no manager there is no preview to hide, but the completion must still run, or a caller
  // waiting on it to start playing would never go on. It runs here before this method returns.
  if (!controllers_.captionsManager) {
    if (completion) completion();
    return;
  }
  // Play waits for the position to be back.
  controllers_.captionsManager->hideOpenCaptionAnimationPreviewRestoringPosition(restoring, std::move(completion));
}

bool PlaybackArea::openCaptionHoverPreviewPlaying() const {
  return controllers_.captionsManager && controllers_.captionsManager->openCaptionHoverPreviewPlaying();
}

// Called with the playback time; openCaptionHoverPreviewPlaying tells whether such a preview is
// running.
void PlaybackArea::tickOpenCaptionHoverPreviewPlaybackAtTime(MediaTime time) {
  if (controllers_.captionsManager) controllers_.captionsManager->tickOpenCaptionHoverPreviewPlaybackAtTime(time);
}

// The viewer gets the player first, and then its surface is recorded in the state as the player
// layer.
void PlaybackArea::attachPlayerLayer(MediaPlayer* player) {
  QBPlayerView* viewer = window_.viewerView;
  viewer->setPlayer(player);
  state_.setPlayerLayer(viewer->surface());
  // Once the first picture is there, the captions take the video's rectangle.
  connect(viewer->surface(), &VideoSurfaceWidget::readyForDisplayChanged, this, [this](bool ready) {
    // The service is tested when the signal arrives, and both changes, to ready and to not ready,
    // are passed on.
    if (services_.modes) services_.modes->playerLayerReadyForDisplayChanged(ready);
  });
}

// The handle belongs to the top-level window that holds the viewer. Qt returns null until that
// window has a native one, so callers have to allow for null.
QWindow* PlaybackArea::viewerWindow() const { return window_.viewerView->window()->windowHandle(); }

// The window is given the ratio in every case, but the state is changed only when the shared rule
// says the value replaces the current one. Without that test the state could hold a shape that the
// viewer did not take.
void PlaybackArea::setViewerAspectRatio(double heightOverWidth) {
  window_.setViewerAspectRatio(heightOverWidth);
  // The state follows the shape the viewer keeps.
  if (sharedviews::replacesAspectRatio(heightOverWidth)) state_.setViewerAspectMultiplier(heightOverWidth);
}

// The picture is read after the switch, so the state receives what the viewer holds once the
// change is made.
void PlaybackArea::setUnsupportedCodecShown(bool shown) {
  window_.viewerView->setUnsupportedCodecShown(shown);
  state_.setUnsupportedCodecLayer(window_.viewerView->unsupportedCodecPicture());
}

// The viewer makes the attachment and returns the surface, which the state keeps as the selection
// player layer.
void PlaybackArea::attachSelectionPlayerLayer(MediaPlayer* player) {
  state_.setSelectionPlayerLayer(window_.viewerView->attachSelectionSurface(player));
}

void PlaybackArea::setSelectionPlayerLayerHidden(bool hidden) { window_.viewerView->setSelectionSurfaceHidden(hidden); }

void PlaybackArea::refreshWordsSearchMediaTabViewHeight() { window_.refreshWordsSearchMediaTabViewHeight(); }
void PlaybackArea::setRightPanelNeedsLayout() { window_.containerRightPanel->relayout(); }

// On shows the pause symbol, since that is what the next press does; off shows the play symbol.
// The same flag is stored as a dynamic property, which code or a style sheet can read without
// looking at the icon.
void PlaybackArea::setPlayPauseButtonOn(bool on) {
  window_.playPauseButton->setIcon(Icons::named(on ? QStringLiteral("pause.fill") : QStringLiteral("play.fill")));
  window_.playPauseButton->setProperty("on", on);
}

QString PlaybackArea::timeDisplayText() const { return window_.timeDisplay->text(); }
// isHidden is true only if the timeline container itself was hidden; a hidden or minimised window
// around it does not count.
bool PlaybackArea::isTimelineHidden() const { return window_.containerTimeline->isHidden(); }

void PlaybackArea::saveLastMediaTimeIfChanged() {
  // Whether the time has changed is decided by the file data service, so playback may call this
  // freely.
  if (services_.fileData) services_.fileData->saveLastMediaTimeIfChanged();
}

// True needs an intake service that reports a timecode for the file; without the service the
// answer is false.
bool PlaybackArea::readMetadataTimecode(const QBFilePtr& file) {
  return services_.intake && services_.intake->getBWFMP3TimecodeForFilePending(nullptr, file);
}

void PlaybackArea::startTimecodeReader(const QBFilePtr& file) {
  if (services_.intake) services_.intake->startTimecodeReader(file);
}

// The audio panel is reached directly through the window and is not tested, here or in the three
// calls that follow, so it must exist for as long as playback can call them.
void PlaybackArea::applyAudioMonitoringSettings() { window_.audioConfigurationView->applyAudioMonitoringSettings(); }

void PlaybackArea::updateAudioMeterAtItemTime(double seconds) { window_.audioConfigurationView->updateAudioMeterAtItemTime(seconds); }

void PlaybackArea::updateScrubWaveformsToProportion(double proportion) {
  window_.audioConfigurationView->updateScrubWaveformsToProportion(proportion);
}

void PlaybackArea::updateScrubWaveformsToActive(bool active) { window_.audioConfigurationView->updateScrubWaveformsToActive(active); }

#include "moc_PlaybackArea.cpp"
