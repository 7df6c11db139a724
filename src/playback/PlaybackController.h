#pragma once

#include "app/state/StateTypes.h"

#include <QObject>
#include <QStringList>
#include <functional>

class AppState;
class UserDefaults;
class MediaAsset;

// Transport of the open file's media: locating, playing, pausing, stepping and the playback rate.
// Views connect to its signals; it never touches a widget.
class PlaybackController : public QObject {
  Q_OBJECT

 public:
  PlaybackController(AppState& ad, UserDefaults& defaults, QObject* parent = nullptr);

  // The play time and the duration of the open media, in seconds (0 without media).
  double currentTimeSeconds() const;
  void setCurrentTimeSeconds(double seconds);
  double durationSeconds() const;
  // The main player's rate: 0 when paused or when there is no player.
  double playerRate() const;

  void setUpPlaybackOfAsset(const std::shared_ptr<MediaAsset>& asset, const QStringList& keys);
  void locateMediaFileToMilliseconds(qint64 milliseconds, bool shouldHighlightWord, bool shouldPlay,
                                     bool scrollToGridOnPlay, std::function<void()> callbackBlock = {});
  void playPauseToggleScrollToGrid(bool scrollToGrid);
  void playAtChosenRateScrollToGrid(bool scrollToGrid);
  void playContinue();
  void playSelection(bool fromKeys);
  void stopPlayback();
  void stopSelectionPlaybackAndHidePlayerLayer(bool hide, bool andPlayNormal);
  // Starts playback after an edit when the user asked for it and the player is stopped.
  void resumePlayback();
  void rewindByTime(qint64 seconds);
  void moveToMediaStart();
  void moveToVideoFrameWithOffset(int offset);
  void moveToWordWithOffset(int offset);
  void moveToSentenceWithOffset(int offset);
  void moveToSpeakerRangeWithOffset(int offset);
  // The chosen rate in percent moves by 50 within 100 to 200.
  void playbackRateFaster();
  void playbackRateSlower();
  void refreshNavigationControls();
  void wordHasPlayed(const QBWordPtr& word);

 signals:
  void navigationControlsRefreshRequested();
  void playbackRateChanged(qint64 percent);

 private:
  void changePlaybackRate(qint64 delta);

  AppState& ad_;
  UserDefaults& defaults_;
};
