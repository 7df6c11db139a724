#include "PlaybackController.h"

#include "app/state/AppState.h"
#include "app/state/DefaultsKeys.h"
#include "cloud/MetadataTree.h"
#include "model/QBWord.h"
#include "platform/media/MediaPlayer.h"
#include "platform/system/UserDefaults.h"
#include "playback/PlaybackRules.h"


PlaybackController::PlaybackController(AppState& ad, UserDefaults& defaults, QObject* parent)
    : QObject(parent), ad_(ad), defaults_(defaults) {}

MediaPlayer* PlaybackController::player() {
  if (player_) return player_;
  player_ = new MediaPlayer(this);
  player_->setFeedsLevelMeter(true);
  ad_.setPlayer(player_);
  connect(player_, &MediaPlayer::rateChanged, this, &PlaybackController::playerRateChanged);
  connect(player_, &MediaPlayer::currentItemChanged, this, [this] {
    disconnect(itemStatus_);
    const MediaPlayerItemPtr item = player_->currentItem();
    if (!item) return;
    MediaPlayerItem* raw = item.get();
    itemStatus_ = connect(raw, &MediaPlayerItem::statusChanged, this,
                          [this, raw] { emit playerItemStatusChanged(static_cast<int>(raw->status())); });
  });
  return player_;
}

bool PlaybackController::hasCurrentItem() const { return player_ && player_->currentItem(); }

MediaAssetPtr PlaybackController::currentItemAsset() const {
  return hasCurrentItem() ? player_->currentItem()->asset() : nullptr;
}

MediaTime PlaybackController::currentTime() const { return player_ ? player_->currentTime() : MediaTime::zero(); }

// The play time and duration are the state's computed properties over the player (nothing to
// read, seek, play or stop until a file's media is set up).
double PlaybackController::currentTimeSeconds() const { return ad_.currentTimeSeconds(); }
void PlaybackController::setCurrentTimeSeconds(double seconds) { ad_.setCurrentTimeSeconds(seconds); }
double PlaybackController::durationSeconds() const { return ad_.durationSeconds(); }

double PlaybackController::playerRate() const { return player_ ? player_->rate() : 0.0; }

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

void PlaybackController::playbackRateFaster() { stepPlaybackRate(true); }
void PlaybackController::playbackRateSlower() { stepPlaybackRate(false); }

void PlaybackController::stepPlaybackRate(bool faster) {
  const auto rate = playbackrules::steppedPlaybackRate(defaults_.integerForKey(DefaultsKeys::QBPlaybackRate), faster);
  if (!rate) return;
  defaults_.setInteger(DefaultsKeys::QBPlaybackRate, *rate);
  emit playbackRateChanged(*rate);
}

void PlaybackController::refreshNavigationControls() { emit navigationControlsRefreshRequested(); }
void PlaybackController::wordHasPlayed(const QBWordPtr& word) { markWordHeard(word, playerRate()); }

bool PlaybackController::markWordHeard(const QBWordPtr& word, double rate) {
  if (!word || !playbackrules::wordHasPlayedAtRate(rate)) return false;
  word->setStatus(QBWordStatusHeard);
  if (ad_.isViewingOnly() || word->uuid().isEmpty() || !ad_.wordsMetadataRef().isValid()) return true;
  ad_.wordsMetadataRef().child(word->uuid()).updateChildValues({{metadata::kStatus, clouddb::Value(qint64{QBWordStatusHeard})}});
  return true;
}
