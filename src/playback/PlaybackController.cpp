#include "PlaybackController.h"

#include "app/state/AppState.h"
#include "app/state/DefaultsKeys.h"
#include "platform/system/UserDefaults.h"

#include <algorithm>

PlaybackController::PlaybackController(AppState& ad, UserDefaults& defaults, QObject* parent)
    : QObject(parent), ad_(ad), defaults_(defaults) {}

// The play time and duration are the state's computed properties over the player.
double PlaybackController::currentTimeSeconds() const { return ad_.currentTimeSeconds(); }
void PlaybackController::setCurrentTimeSeconds(double seconds) { ad_.setCurrentTimeSeconds(seconds); }
double PlaybackController::durationSeconds() const { return ad_.durationSeconds(); }
// The player itself comes with the media engine; until a file's media is set up there is
// nothing to play or stop.
double PlaybackController::playerRate() const { return 0.0; }

void PlaybackController::setUpPlaybackOfAsset(const std::shared_ptr<MediaAsset>&, const QStringList&) {}

void PlaybackController::locateMediaFileToMilliseconds(qint64, bool, bool, bool, std::function<void()> callbackBlock) {
  if (callbackBlock) callbackBlock();
}

void PlaybackController::playPauseToggleScrollToGrid(bool) {}
void PlaybackController::playAtChosenRateScrollToGrid(bool) {}
void PlaybackController::playContinue() { playPauseToggleScrollToGrid(false); }
void PlaybackController::playSelection(bool) {}
void PlaybackController::stopPlayback() {}
void PlaybackController::stopSelectionPlaybackAndHidePlayerLayer(bool, bool) {}

void PlaybackController::resumePlayback() {
  if (defaults_.boolForKey(DefaultsKeys::QBAutoPlayAfterEditing) && playerRate() == 0.0) {
    playPauseToggleScrollToGrid(true);
  }
}

void PlaybackController::rewindByTime(qint64) {}
void PlaybackController::moveToMediaStart() { locateMediaFileToMilliseconds(0, true, playerRate() > 0.0, false); }
void PlaybackController::moveToVideoFrameWithOffset(int) {}
void PlaybackController::moveToWordWithOffset(int) {}
void PlaybackController::moveToSentenceWithOffset(int) {}
void PlaybackController::moveToSpeakerRangeWithOffset(int) {}

void PlaybackController::playbackRateFaster() { changePlaybackRate(50); }
void PlaybackController::playbackRateSlower() { changePlaybackRate(-50); }

void PlaybackController::changePlaybackRate(qint64 delta) {
  const qint64 rate = std::clamp<qint64>(defaults_.integerForKey(DefaultsKeys::QBPlaybackRate) + delta, 100, 200);
  defaults_.setInteger(DefaultsKeys::QBPlaybackRate, rate);
  emit playbackRateChanged(rate);
}

void PlaybackController::refreshNavigationControls() { emit navigationControlsRefreshRequested(); }
void PlaybackController::wordHasPlayed(const QBWordPtr&) {}
