#pragma once

#include "state/StateTypes.h"
#include "cloud/PlayerPosition.h"
#include "playback/PlaybackNeighbours.h"
#include "playback/ScrubDrag.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class AppState;
class PlayerItemVideoOutput;
class QBDisplayLink;
class UserDefaults;
class MediaAsset;
class MediaPlayer;
class MediaPlayerItem;
using MediaPlayerItemPtr = std::shared_ptr<MediaPlayerItem>;

// Transport of the open file's media: locating, playing, pausing, stepping and the playback rate.
// Views connect to its signals; it never touches a widget. It answers the play position for the
// file library.
class PlaybackController : public QObject, public PlayerPosition, public scrub::Owner {
  Q_OBJECT

 public:
  PlaybackController(AppState& ad, UserDefaults& defaults, QObject* parent = nullptr);
  ~PlaybackController() override;

  // The main player: made once, when first asked for, and kept for the rest of the run. Its rate
  // changes and the status changes of its items are signalled (playerRateChanged,
  // playerItemStatusChanged).
  MediaPlayer* player();

  // The subsystems playback talks to. Any left null does nothing (and answers neutrally) until its
  // subsystem is there.
  void setNeighbours(const PlaybackNeighbours& neighbours);

  // PlayerPosition
  bool hasCurrentItem() const override;
  MediaAssetPtr currentItemAsset() const override;
  MediaTime currentTime() const override;

  // The play time and the duration of the open media, in seconds (0 without media; the duration
  // also 0 until the item is ready to play).
  double currentTimeSeconds() const;
  void setCurrentTimeSeconds(double seconds);
  double durationSeconds() const;
  // The main player's rate: 0 when paused or when there is no player.
  double playerRate() const;

  // Puts a new item for the open file's media into the main player and rebuilds what hangs off it:
  // the frame grid (re-framing the caption pages), the viewer's shape and its "unsupported codec"
  // picture, the video output, the file's audio mix (made on first use) and a new display link
  // driving the playback tick. Without video the viewer collapses and the grid is 1/50 s. Old
  // single-media files read their start timecode first. A failed key changes nothing, except that
  // an item set up for another file is removed.
  void setUpPlaybackOfAsset(const std::shared_ptr<MediaAsset>& asset, const QStringList& keys);
  // The playback tick of one display refresh at host time t0 aiming at t1 (seconds): what the
  // display link calls.
  void playbackTick(double t0, double t1);
  // The output the tick reads displayed frames from, and the link that drives the tick; both
  // replaced by every set-up, null before the first.
  PlayerItemVideoOutput* videoOutput() const { return videoOutput_.get(); }
  QBDisplayLink* displayLink() const { return displayLink_.get(); }
  void locateMediaFileToMilliseconds(qint64 milliseconds, bool shouldHighlightWord, bool shouldPlay,
                                     bool scrollToGridOnPlay, std::function<void()> callbackBlock = {});
  // Seeks `word`'s start 0.05 s later (edits and undo locate once their rows are laid out).
  void locateMediaFileToWord(const QBWordPtr& word);
  // Scrub bars: seeks to a proportion of the duration, just inside the word it falls in.
  void positionMediaFileAsProportion(double proportion) override;
  // The main player as the owner of a scrub drag: a drag that paused it resumes through the toggle.
  double scrubPlayerRate() const override { return playerRate(); }
  bool scrubPlayerHasItem() const override { return hasCurrentItem(); }
  void pauseScrubPlayer() override;
  void setIsScrubbingMedia(bool scrubbing) override;
  void resumeAfterScrub(scrub::View) override { playPauseToggleScrollToGrid(false); }
  bool isMainPlayer() const override { return true; }
  void closeAnimationPreview() override;
  // Pauses when playing; otherwise plays from the end's start, the selection, the open-caption
  // pre-roll or the current position.
  void playPauseToggleScrollToGrid(bool scrollToGrid);
  // The play button: commits an open word edit first.
  void buttonPressedPlayPauseToggle();
  void playScrollToGrid(bool scrollToGrid);
  // Starts the main player at the chosen speed from the current time snapped to the frame grid.
  // The rate is set once the seek lands; the interface shows playing at once.
  void playAtChosenRateScrollToGrid(bool scrollToGrid);
  // Where playback from the first word of an open caption page starts; invalid when it does not
  // apply.
  MediaTime openCaptionPrerollTimeForPlaybackStart() const;
  void playContinue();
  // Plays the selected words (or the current word) through the selection player, from the first
  // word's start to the last word's end, without moving the main player; the main player pauses
  // first. For video, the selection's picture covers the main one 0.1 s later, unless the
  // "unsupported codec" picture is there.
  void playSelection(bool fromKeys);
  void stopPlayback();
  // The item played to its end: stopped there, so the next toggle starts from 0.
  void playedToEnd();
  // Pauses the selection player; `hide` also hides its picture, `andPlayNormal` starts the main
  // player at its last rate.
  void stopSelectionPlaybackAndHidePlayerLayer(bool hide, bool andPlayNormal);
  // Starts playback after an edit when the user asked for it and the player is stopped.
  void resumePlayback();
  void rewindByTime(qint64 seconds);
  void moveToMediaStart();
  void moveToVideoFrameWithOffset(int offset);
  void moveToWordWithOffset(int offset);
  void moveToSentenceWithOffset(int offset);
  void moveToSpeakerRangeWithOffset(int offset);
  // The navigation buttons: each commits an open word edit first. Buttons 1, 2, 8 and 9 step by
  // speaker range and sentence in transcript mode, by caption page and line in captions mode.
  void buttonPressedNavigation1();
  void buttonPressedNavigation2();
  void buttonPressedNavigation8();
  void buttonPressedNavigation9();
  void buttonPressedPreviousWord();
  void buttonPressedNextWord();
  void buttonPressedPreviousVideoFrame();
  void buttonPressedNextVideoFrame();
  // Shows the button's "_on" image for a moment, then its "_off" image, as named in the current mode.
  void flashButton(navigation::NavButton button);
  // The chosen rate in percent moves by 50 up to 200 or down to 100; at a limit nothing changes.
  void playbackRateFaster();
  void playbackRateSlower();
  // The speed pop-up chose the item tagged `percent`: stored as the speed; while playing, the
  // player pauses and goes on at that speed.
  void changePlaybackRate(qint64 percent);
  // The last non-zero rate this controller gave the main player (1 before any).
  float lastPlayRate() const { return lastPlayRate_; }
  // Enables the word and mode buttons for the current position (the frame buttons stay as they are).
  void refreshNavigationControls();
  // A channel's waveform completed the load of the open file's waveforms: the timeline shows it.
  void setTimelineAudioChannel(const QBAudioChannelPtr& channel);
  // The highlight left a word not yet heard while playing: marks it heard (see markWordHeard).
  void wordHasPlayed(const QBWordPtr& word);
  // Marks the word heard at ordinary forward speeds (0 < rate <= 2) and writes {"status": 1} to its
  // record, without stamping the file. A computer that only views the file writes nothing; the
  // word is still marked here. Returns whether the word was marked.
  bool markWordHeard(const QBWordPtr& word, double rate);

 signals:
  void playerRateChanged();
  // The current item's status (0 unknown, 1 ready to play, 2 failed).
  void playerItemStatusChanged(int status);
  void navigationControlsRefreshRequested();
  void playbackRateChanged(qint64 percent);

 private:
  void stepPlaybackRate(bool faster);
  // A composition of [startMs, endMs] of the main item's media at 0, with its audio mix.
  static MediaPlayerItemPtr selectionItem(const MediaPlayerItem& mainItem, int64_t startMs, int64_t endMs);
  // Carries out a step: the word step resets the highlight timing before its seek, the others once
  // the seek lands.
  void applyStep(const navigation::StepPlan& plan, bool resetBeforeSeek);
  void pressNavigation(int offset, bool range, void (PlaybackCaptionEditing::*captionStep)(int));
  void readTimecodeOfOldFile(const QBFilePtr& file);
  void setUpVideo(const MediaAsset& asset, const QBFilePtr& file);
  void reframeCaptionPages();
  void startDisplayLink();
  void removeItem();
  void seekExactly(MediaTime t, std::function<void(bool)> completion);
  void highlightAt(MediaTime t, bool shouldAutoScroll);
  void setPlayerRate(float rate);
  bool isPlaying() const { return playerRate() != 0.0; }
  bool isCaptionsMode() const;
  WordList words() const;

  PlaybackNeighbours n_;
  float lastPlayRate_ = 1.0f;
  std::weak_ptr<QBFile> setUpFile_;  // the file the current item was set up for

  AppState& ad_;
  UserDefaults& defaults_;
  MediaPlayer* player_ = nullptr;  // child of this controller
  QMetaObject::Connection itemStatus_;
  QMetaObject::Connection itemEnd_;
  bool playerLayerAttached_ = false;
  std::shared_ptr<PlayerItemVideoOutput> videoOutput_;
  std::unique_ptr<QBDisplayLink> displayLink_;
};
