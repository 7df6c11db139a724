#include "PlayerArea.h"

#include "app/MainWindow.h"
#include "app/state/AppState.h"
#include "model/QBFile.h"
#include "platform/system/MainQueue.h"
#include "playback/PlaybackController.h"
#include "playback/QBViewerOverlayControlsView.h"

void PlayerArea::setViewerOverlayControlsHidden(bool hidden) { window_.viewerOverlayControls->setHidden(hidden); }

void PlayerArea::stopSelectionPlaybackAndHidePlayerLayer(bool hide, bool playNormal) {
  if (controllers_.playback) controllers_.playback->stopSelectionPlaybackAndHidePlayerLayer(hide, playNormal);
}

void PlayerArea::locateMediaToLastMediaTime(std::function<void()> completion) {
  const qint64 ms = state_.currentFile() ? state_.currentFile()->lastMediaTime() : 0;
  if (controllers_.playback) {
    controllers_.playback->locateMediaFileToMilliseconds(ms, true, false, false, std::move(completion));
  } else {
    MainQueue::post(&window_, std::move(completion));
  }
}

bool PlayerArea::playerIsPlaying() const { return controllers_.playback && controllers_.playback->playerRate() != 0; }

void PlayerArea::stopPlayback() {
  if (controllers_.playback) controllers_.playback->stopPlayback();
}

void PlayerArea::setPlayPauseEnabled(bool enabled) { window_.setPlayerReady(enabled); }
