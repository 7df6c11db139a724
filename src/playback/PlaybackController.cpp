/*
 * Drives the main player and a second one for selections: it sets up a file's media, feeds the
 * display tick, seeks, starts, stops, steps and changes speed. Position, selection and mode live
 * in AppState, while effects on the transcript, captions, timeline and window go through the
 * neighbours in n_. Playback starts through playPauseToggleScrollToGrid(), which chooses where to
 * begin, then playScrollToGrid() and playAtChosenRateScrollToGrid(), which sets the rate once the
 * seek completes. Stopping goes through stopPlayback(), which also restores the interface. Setup
 * must give the file its frame duration and the player its item before the display link starts,
 * because the tick reads both.
 */
#include "PlaybackController.h"

#include "app/state/AppState.h"
#include "app/state/SaveFailures.h"
#include "app/state/DefaultsKeys.h"
#include "cloud/MediaFileHelpers.h"
#include "cloud/MetadataTree.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"
#include "platform/media/MediaComposition.h"
#include "platform/media/MediaPlayer.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UserDefaults.h"
#include "opencaptions/QBOpenCaptionVideoExporter.h"
#include "playback/PlaybackNeighbourStandIns.h"
#include "playback/PlaybackRules.h"
#include "playback/PlaybackTick.h"
#include "playback/QBDisplayLink.h"

#include <QPointer>
#include <algorithm>

namespace {

// One shared object stands behind each neighbour that was not given. It is made on first use and
// lives until the program ends.
PlaybackNeighbourStandIns& noNeighbours() {
  static PlaybackNeighbourStandIns none;
  return none;
}

// Needs PlaybackNeighbourStandIns to derive from T, so a new kind of neighbour has to be added
// there too. Since the result is not null, the code below calls through n_ without checks.
template <typename T>
T* orNone(T* given) {
  return given ? given : static_cast<T*>(&noNeighbours());
}

}  // namespace


PlaybackController::PlaybackController(AppState& ad, UserDefaults& defaults, QObject* parent)
    : QObject(parent), ad_(ad), defaults_(defaults) {
  // Fills n_ at once, so methods may be called before the real neighbours are set.
  setNeighbours({});
}

// Compares before clearing, so a link, output or player that someone else has put into the state
// since then stays there.
PlaybackController::~PlaybackController() {
  // The state keeps no pointer to what goes with this controller.
  if (ad_.displayLink() == displayLink_.get()) ad_.setDisplayLink(nullptr);
  if (ad_.videoOutput() == videoOutput_.get()) ad_.setVideoOutput(nullptr);
  if (player_ && ad_.player() == player_) ad_.setPlayer(nullptr);
}

// Replaces the whole set rather than merging: a neighbour left null in a later call loses its
// earlier pointer and falls back to noNeighbours().
void PlaybackController::setNeighbours(const PlaybackNeighbours& n) {
  n_.transcript = orNone(n.transcript);
  n_.wordEditing = orNone(n.wordEditing);
  n_.speakers = orNone(n.speakers);
  n_.captions = orNone(n.captions);
  n_.captionEditing = orNone(n.captionEditing);
  n_.timeline = orNone(n.timeline);
  n_.previews = orNone(n.previews);
  n_.audioPanel = orNone(n.audioPanel);
  n_.window = orNone(n.window);
  n_.fileData = orNone(n.fileData);
  n_.intake = orNone(n.intake);
}

// Creates the player on first need, hands it to the state and wires its signals once. Methods that
// merely ask for something read player_ instead, so that a query does not create a player.
MediaPlayer* PlaybackController::player() {
  if (player_) return player_;
  player_ = new MediaPlayer(this);
  player_->setFeedsLevelMeter(true);
  ad_.setPlayer(player_);
  connect(player_, &MediaPlayer::rateChanged, this, &PlaybackController::playerRateChanged);
  connect(player_, &MediaPlayer::currentItemChanged, this, [this] {
    // Drops the connections to the former item first; otherwise its end or status could still act
    // on the controller while another item is current.
    disconnect(itemStatus_);
    disconnect(itemEnd_);
    const MediaPlayerItemPtr item = player_->currentItem();
    if (!item) return;
    MediaPlayerItem* raw = item.get();
    // The raw pointer is enough: Qt drops a connection when its sender is destroyed, so the lambda
    // does not run after the item is gone. Capturing the shared pointer would make the item's own
    // connection keep it alive.
    itemStatus_ = connect(raw, &MediaPlayerItem::statusChanged, this,
                          [this, raw] { emit playerItemStatusChanged(static_cast<int>(raw->status())); });
    itemEnd_ = connect(raw, &MediaPlayerItem::didPlayToEndTime, this, &PlaybackController::playedToEnd);
  });
  return player_;
}

// A player without an item counts as having none, which is the state after removeItem().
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

// Makes the asset the playing item of the current file. Failed keys end the setup before anything
// is changed for the new asset; otherwise the file's frame grid and the viewer come first, then
// the item with its output and mix, and the display link last.
void PlaybackController::setUpPlaybackOfAsset(const std::shared_ptr<MediaAsset>& asset, const QStringList& keys) {
  if (!asset) return;
  const QBFilePtr file = ad_.currentFile();
  for (const QString& key : keys) {
    // Just a failed key stops the setup; other states let it go on.
    if (asset->statusOfValueForKey(key) != MediaAsset::KeyStatus::Failed) continue;
    // A relink of the same file keeps what plays; but an item set up for another file would play
    // the old media under the new transcript, so it goes.
    if (player_ && player_->currentItem() && setUpFile_.lock() != file) removeItem();
    return;
  }
  if (file) readTimecodeOfOldFile(file);
  // The layer is tied to the player, not to an item, and the player is kept across files, so
  // attaching once is enough.
  if (!playerLayerAttached_) {
    n_.window->attachPlayerLayer(player());
    playerLayerAttached_ = true;
  }
  if (file && file->hasVideo()) {
    setUpVideo(*asset, file);
  } else if (file) {
    // Only the viewer and the grid change: pages, timeline and caption grid keep theirs.
    n_.window->setViewerAspectRatio(playbackrules::kAudioOnlyAspectRatio);
    file->setVideoFrameDuration(playbackrules::audioOnlyFrameDuration());
  }
  n_.window->setRightPanelNeedsLayout();

  // The end observer follows the current item (see player()).
  const MediaPlayerItemPtr item = MediaPlayerItem::playerItemWithAsset(asset);
  // Set on the item before the player gets it; selectionItem() does the same, so both players
  // treat sound alike.
  item->setAllowsAudioSpatialization(false);
  player()->replaceCurrentItemWithPlayerItem(item);
  // Remembered for the failure test above, which must know whose media is playing when a later
  // setup fails.
  setUpFile_ = file;
  // Each item gets its own output. The state holds a bare pointer to it, so setVideoOutput() has
  // to follow whenever videoOutput_ changes, as it does here and in removeItem().
  videoOutput_ = std::make_shared<PlayerItemVideoOutput>();
  item->addOutput(videoOutput_);
  ad_.setVideoOutput(videoOutput_.get());
  // The file's mix is made once and reused until a relink clears it.
  if (file) {
    if (!file->audioMix()) file->setAudioMix(MediaFileHelpers::createAudioMixForMediaFiles(file->mediaFiles()));
    item->setAudioMix(file->audioMix());
  }
  n_.audioPanel->applyAudioMonitoringSettings();
  n_.transcript->resetWordFastHighlightTiming();
  startDisplayLink();
}

// Tries the item's metadata first, which answers at once, and starts the separate reader when that
// gives nothing. In that case the loaded flag is still false when this method returns.
void PlaybackController::readTimecodeOfOldFile(const QBFilePtr& file) {
  if (!playbackrules::needsTimecodeStep(file->created(), MediaFileHelpers::isSimpleFile(file->fileType()),
                                        file->timecodeStart()))
    return;
  file->setHasLoadedTimecode(false);
  if (n_.intake->readMetadataTimecode(file)) {
    file->setHasLoadedTimecode(true);
  } else {
    n_.intake->startTimecodeReader(file);
  }
}

// Uses the first video track. If the file is marked as having video but the asset has no such
// track, an empty size and the identity transform go into the aspect ratio and codec rules
// instead.
void PlaybackController::setUpVideo(const MediaAsset& asset, const QBFilePtr& file) {
  const std::vector<AssetTrackPtr> tracks = asset.tracksWithMediaType(MediaType::Video);
  const AssetTrackPtr track = tracks.empty() ? nullptr : tracks.front();
  // A track that states no frame rate still gets the generated grid, so the tick's frame test
  // keeps advancing.
  file->setVideoFrameDuration(playbackrules::chooseVideoFrameDuration(
      true, file->hasMissingMediaFiles(), file->captionFrameDuration(),
      QBOpenCaptionVideoExporter::generatedFrameDurationForAsset(asset)));
  // These steps come after the new frame duration is stored, because reframeCaptionPages() derives
  // page times from it.
  n_.timeline->recalculateTimelineFrameDimensions();
  n_.captionEditing->saveCaptionFrameDurationIfMissing();
  reframeCaptionPages();

  const QSizeF size = track ? track->naturalSize : QSizeF();
  const MediaTransform transform = track ? track->preferredTransform : MediaTransform::identity();
  n_.window->setViewerAspectRatio(playbackrules::viewerAspectRatio(size, transform));
  n_.window->refreshWordsSearchMediaTabViewHeight();
  n_.window->setUnsupportedCodecShown(
      playbackrules::showsUnsupportedCodec(asset.isPlayable(), asset.hasProtectedContent(), size, transform));
}

// The pages keep their frames; their times in milliseconds follow the new grid.
void PlaybackController::reframeCaptionPages() {
  const auto& pages = ad_.captionPages();
  if (!pages || pages->empty()) return;
  for (const QBCaptionPagePtr& page : *pages) {
    if (!page) continue;
    // Writing a frame back to itself looks idle, but the setter call is what moves the page's
    // milliseconds to the new grid. Without it the pages would keep times of the old frame
    // duration. The reading speed is worked out after both ends are set.
    page->setStartFrame(page->startFrame());
    page->setEndFrame(page->endFrame());
    page->calculateReadingSpeed();
  }
  // Once, after the loop, so the statistics see all pages on the new grid.
  n_.captions->recalculateCaptionStats();
}

void PlaybackController::startDisplayLink() {
  // The old link is stopped before its replacement is built, so two links do not tick side by
  // side.
  if (displayLink_) displayLink_->stop();
  // -1 stands for no frame shown yet. A number left over from the former item would be compared
  // with frames of the new one.
  ad_.setLastDisplayedVideoFrame(-1);
  // The link's callback holds a QPointer, which turns null when the controller is destroyed, so a
  // late tick does nothing.
  QPointer<PlaybackController> self(this);
  displayLink_ = std::make_unique<QBDisplayLink>(n_.window->viewerWindow(), [self](double t0, double t1) {
    if (self) self->playbackTick(t0, t1);
  });
  ad_.setDisplayLink(displayLink_.get());
  displayLink_->start();
}

// Takes away the item but keeps the player and its attached layer for the next setup. Needs
// player_ to exist, which its caller has checked.
void PlaybackController::removeItem() {
  if (displayLink_) displayLink_->stop();
  player_->pause();
  player_->replaceCurrentItemWithPlayerItem(nullptr);
  videoOutput_.reset();
  ad_.setVideoOutput(nullptr);
  // With no file recorded, a following failed setup does not take the removed item for its own.
  setUpFile_.reset();
}

namespace {
// Host and item times of the tick are seconds; media times keep nanoseconds of them.
MediaTime fromSeconds(double seconds) { return MediaTime::makeWithSeconds(seconds, 1000000000); }
}  // namespace

// Gathers one refresh's inputs from the player and the state, and leaves the decisions to
// runPlaybackTick().
void PlaybackController::playbackTick(double t0, double t1) {
  if (!player_) return;
  const MediaPlayerItemPtr item = player_->currentItem();
  playbackrules::TickInput in;
  in.t0 = t0;
  in.t1 = t1;
  // Asks the item's timebase for the time at t1, the moment this refresh is for, rather than the
  // time now. Without an item the player's own time serves.
  in.itemTime = item ? fromSeconds(item->timebase()->timeForHostTime(t1)) : player_->currentTime();
  in.playbackStartTime = ad_.playbackStartTime();
  in.rate = player_->rate();
  in.durationSeconds = durationSeconds();
  const QBViewingMode mode = ad_.currentMode();
  in.modeTranscriptOrCaptions = mode == QBViewingModeTranscript || mode == QBViewingModeCaptions;
  in.modeCaptions = mode == QBViewingModeCaptions;
  in.isEditing = ad_.isEditing();
  in.isScrubbing = ad_.isScrubbingMedia();
  in.loadTransitionInProgress = ad_.loadFileDoTransitionInProgress();
  in.lastDisplayedVideoFrame = ad_.lastDisplayedVideoFrame();
  // Without a file the duration is invalid, so the tick gets no frame grid to work with.
  in.frameDuration = ad_.currentFile() ? ad_.currentFile()->videoFrameDuration() : MediaTime::invalid();
  // B: the item time one refresh after the target, as the output will show it.
  const double next = t1 + (t1 - t0);
  // Handed over as a callback, so the output is asked just when the tick calls it. The output's
  // answer comes first, then the timebase's, and without an item the time already computed.
  const auto frameTimeAt = [&]() -> MediaTime {
    if (videoOutput_) {
      const MediaTime b = videoOutput_->itemTimeForHostTime(next);
      if (b.isValid()) return b;
    }
    return item ? fromSeconds(item->timebase()->timeForHostTime(next)) : in.itemTime;
  };
  // The returned frame number goes back into the state and is read again as
  // lastDisplayedVideoFrame on the next tick, so the tick itself needs no memory.
  ad_.setLastDisplayedVideoFrame(runPlaybackTick(in, frameTimeAt, n_));
}

// ---- Seeking ----

// Every seek of the transport is exact. A completion runs whether or not its seek finished (a newer
// seek supersedes it), and never after the controller is gone.
void PlaybackController::seekExactly(MediaTime t, std::function<void(bool)> completion) {
  // The self test comes before the completion, which is why the callers below may capture a plain
  // this in theirs. player() creates the player if need be, so a seek is possible before any media
  // is set up.
  QPointer<PlaybackController> self(this);
  player()->seekToTime(t, MediaTime::zero(), MediaTime::zero(), [self, completion = std::move(completion)](bool done) {
    if (self && completion) completion(done);
  });
}

void PlaybackController::highlightAt(MediaTime t, bool shouldAutoScroll) {
  n_.transcript->highlightWordAtTime(t, true, false, shouldAutoScroll);
}

// Remembers the last rate that was not 0, so stopSelectionPlaybackAndHidePlayerLayer() can start
// the main player at the same speed again.
void PlaybackController::setPlayerRate(float rate) {
  if (rate != 0.0f) lastPlayRate_ = rate;
  player()->setRate(rate);
}

bool PlaybackController::isCaptionsMode() const { return ad_.currentMode() == QBViewingModeCaptions; }

// Returns a list of the caller's own, empty when the state has none. Callers that need one
// consistent list, or a pointer to it, keep the result in a local variable.
WordList PlaybackController::words() const { return ad_.words().value_or(WordList{}); }

namespace {
MediaTime milliseconds(qint64 ms) { return MediaTime::make(ms, 1000); }

// Compares pointers and gives -1 for a word that is not in the list;
// openCaptionPrerollTimeForPlaybackStart() passes that on, while playContinue() tests for it.
qint64 indexOfWord(const WordList& words, const QBWordPtr& word) {
  const auto it = std::find(words.begin(), words.end(), word);
  return it == words.end() ? -1 : static_cast<qint64>(it - words.begin());
}
}  // namespace

void PlaybackController::locateMediaFileToMilliseconds(qint64 ms, bool shouldHighlightWord, bool shouldPlay,
                                                       bool scrollToGridOnPlay, std::function<void()> callbackBlock) {
  // Closes the preview without restoring its position, as a new position is about to be set.
  if (n_.previews->openCaptionAnimationPreviewUp()) n_.previews->hideOpenCaptionAnimationPreviewRestoringPosition(false, {});
  const MediaTime t = milliseconds(ms);
  // The order counts: the caller's block runs first, so its changes are in place for the
  // highlight, and playing comes last. With shouldPlay this ends in a toggle, so a caller whose
  // player is running has to stop it first or it would be stopped here.
  auto steps = [this, t, shouldHighlightWord, shouldPlay, scrollToGridOnPlay, block = std::move(callbackBlock)] {
    if (block) block();
    if (shouldHighlightWord) highlightAt(t, true);
    n_.speakers->refreshSpeakerRangeChangesAllowed();
    if (shouldPlay) playPauseToggleScrollToGrid(scrollToGridOnPlay);
  };
  // Already at that time, so the steps run before this method returns; otherwise they run when the
  // seek completes. The caller's block must work in both cases.
  if (MediaTime::compare(t, currentTime()) == 0) {
    steps();
    return;
  }
  seekExactly(t, [steps = std::move(steps)](bool) { steps(); });
}

void PlaybackController::locateMediaFileToWord(const QBWordPtr& word) {
  if (!word) return;
  // The time is read now, so changing or removing the word during the 50 ms delay does not move
  // the target.
  const MediaTime t = milliseconds(word->start());
  // Edits and undo locate right after changing the rows; the seek waits until they are laid out.
  MainQueue::after(50, this, [this, t] { seekExactly(t, {}); });
}

// Drops the selection before moving, including the words where the mouse went down and up, so a
// selection made elsewhere does not outlast the move.
void PlaybackController::positionMediaFileAsProportion(double proportion) {
  ad_.setSelectionWordMouseDown(nullptr);
  ad_.setSelectionWordMouseUp(nullptr);
  n_.transcript->clearSelection();
  // No drop of positions while a seek runs: the player serves only the newest pending seek, so the
  // last position of a drag always lands.
  seekExactly(milliseconds(playbackrules::scrubTargetMilliseconds(proportion, durationSeconds(), words())), {});
}

// Pauses just the player. Unlike stopPlayback() it leaves the play button, the waveforms and the
// saved time alone, since scrubbing is not a stop.
void PlaybackController::pauseScrubPlayer() { player()->pause(); }
void PlaybackController::setIsScrubbingMedia(bool scrubbing) { ad_.setIsScrubbingMedia(scrubbing); }

void PlaybackController::closeAnimationPreview() {
  if (n_.previews->openCaptionAnimationPreviewUp()) n_.previews->hideOpenCaptionAnimationPreviewRestoringPosition(false, {});
}

// ---- Starting and stopping ----

void PlaybackController::playPauseToggleScrollToGrid(bool scrollToGrid) {
  // The preview has to be gone before playback can start, so this call ends here and the
  // completion calls the method again from the top. The QPointer covers the controller being
  // destroyed in the meantime.
  if (n_.previews->openCaptionAnimationPreviewUp()) {
    QPointer<PlaybackController> self(this);
    n_.previews->hideOpenCaptionAnimationPreviewRestoringPosition(true, [self, scrollToGrid] {
      if (self) self->playPauseToggleScrollToGrid(scrollToGrid);
    });
    return;
  }
  // A running selection takes the toggle for itself: it is paused, its picture stays up, and the
  // main player does not start.
  if (MediaPlayer* selection = ad_.selectionPlayer(); selection && selection->rate() != 0.0f) {
    stopSelectionPlaybackAndHidePlayerLayer(false, false);
    return;
  }
  if (isPlaying()) {
    stopPlayback();
    return;
  }
  // The main player is about to start, so the selection's picture is hidden here as well as its
  // player paused.
  stopSelectionPlaybackAndHidePlayerLayer(true, false);

  if (currentTimeSeconds() >= durationSeconds()) {
    // Played to the end: start again from the beginning.
    ad_.setSelectionWordMouseDown(nullptr);
    ad_.setSelectionWordMouseUp(nullptr);
    n_.transcript->clearSelection();
    // Playing starts in the completion; started earlier, the player would still stand at its end.
    seekExactly(MediaTime::zero(), [this, scrollToGrid](bool) { playScrollToGrid(scrollToGrid); });
    return;
  }
  // A selection sets the starting point. Its first word is kept in a local variable and made
  // current before clearSelection(), so the start is not lost with the selection.
  if (const QBWordPtr first = ad_.selectionWordStart(); first && ad_.selectionWordEnd()) {
    ad_.setCurrentWord(first);
    ad_.setCurrentWordIndex(indexOfWord(words(), first));
    n_.transcript->clearSelection();
    const MediaTime t = milliseconds(first->start());
    seekExactly(t, [this, t, scrollToGrid](bool) {
      // Highlights t, the word's start, rather than reading the player's time back after the seek.
      highlightAt(t, false);
      playScrollToGrid(scrollToGrid);
    });
    return;
  }
  // In front of an open caption, playback may begin earlier than the word so that the caption's
  // appearance is seen. An invalid time means there is no such lead-in, and playing starts from
  // where the player stands.
  const MediaTime preroll = openCaptionPrerollTimeForPlaybackStart();
  if (preroll.isValid()) {
    seekExactly(preroll, [this, preroll, scrollToGrid](bool) {
      highlightAt(preroll, false);
      playScrollToGrid(scrollToGrid);
    });
    return;
  }
  highlightAt(currentTime(), false);
  playScrollToGrid(scrollToGrid);
}

void PlaybackController::buttonPressedPlayPauseToggle() {
  // Editing is closed first, and if something was closed the highlight is set again, so the toggle
  // starts from a settled current word.
  if (n_.wordEditing->finishEditingIfNecessary()) highlightAt(currentTime(), true);
  playPauseToggleScrollToGrid(true);
}

// Applies in captions mode with open captions when there is a current word that belongs to a page.
// Whatever rules it out yields an invalid time, which the caller tests with isValid().
MediaTime PlaybackController::openCaptionPrerollTimeForPlaybackStart() const {
  const QBWordPtr word = ad_.currentWord();
  if (!isCaptionsMode() || !n_.previews->isCaptionTypeOpen() || !word) return MediaTime::invalid();
  const QBCaptionPagePtr page = word->captionPage();
  if (!page) return MediaTime::invalid();
  const auto& pages = ad_.captionPages();
  // The word's page must also be in the state's list; a page no longer listed does not count.
  const bool listed = pages && std::find(pages->begin(), pages->end(), page) != pages->end();
  const QList<QBWordPtr> pageWords = page->words();
  const bool firstOfPage = !pageWords.isEmpty() && pageWords.front() == word;
  const WordList all = words();
  return playbackrules::openCaptionPrerollTime(all, indexOfWord(all, word), listed && firstOfPage,
                                               n_.previews->showStartMsOfPage(page), currentTime());
}

void PlaybackController::playScrollToGrid(bool scrollToGrid) {
  // Before the first word there is nothing to highlight, and the scroll request is passed on
  // unchanged. A file without a transcript has no grid to scroll to, so the request is dropped
  // there.
  if (!n_.transcript->isBeforeFirstWord()) {
    if (ad_.currentFile() && ad_.currentFile()->hasTranscript()) {
      n_.transcript->clearSelection();
      highlightAt(currentTime(), false);
    } else {
      scrollToGrid = false;
    }
  }
  playAtChosenRateScrollToGrid(scrollToGrid);
}

void PlaybackController::playAtChosenRateScrollToGrid(bool scrollToGrid) {
  if (scrollToGrid) n_.transcript->scrollToGrid();
  const MediaTime frameDuration = ad_.currentFile() ? ad_.currentFile()->videoFrameDuration() : MediaTime::invalid();
  // Starting on a frame boundary keeps the start in step with the frame numbers the tick works
  // with. The snapped time is stored as the playback start, which the tick receives as well.
  const MediaTime t = playbackrules::snapToFrameGrid(currentTime(), frameDuration);
  ad_.setPlaybackStartTime(t);
  // The setting is a percentage: 150 becomes a rate of 1.5.
  const float rate = static_cast<float>(defaults_.integerForKey(DefaultsKeys::QBPlaybackRate)) / 100.0f;
  seekExactly(t, [this, rate](bool) {
    // Cleared after the seek has ended, because ticks that ran during it may have stored a frame
    // number from the old position.
    ad_.setLastDisplayedVideoFrame(-1);
    setPlayerRate(rate);
  });
  // The interface shows playing at once, before the seek lands.
  n_.timeline->hideCaptionAuthoringHints();
  // Uses t and not currentTime(), which may still give the old position while the seek is under
  // way.
  if (isCaptionsMode()) n_.captions->displayCaptionPageAtTime(t, true);
  n_.window->setPlayPauseButtonOn(true);
  n_.audioPanel->updateScrubWaveformsToActive(true);
  n_.window->setTranscriptScrollerAlpha(0);
  n_.window->fadeSpeakerRangeControls(0);
  n_.window->fadeOverrideWordsControls(0);
}

// Builds a separate item holding just the span between the two times. A span from 2000 to 5000 is
// inserted at zero, so the new item runs from 0 to 3 s and is played from its start.
MediaPlayerItemPtr PlaybackController::selectionItem(const MediaPlayerItem& mainItem, int64_t startMs, int64_t endMs) {
  const MediaAssetPtr asset = mainItem.asset();
  auto composition = MediaComposition::composition();
  const MediaTimeRange range = MediaTimeRange::fromStartToEnd(milliseconds(startMs), milliseconds(endMs));
  // Track by track, keeping each source track's ID, so the file's audio mix finds its tracks in the
  // composition too. A range the tracks do not hold is left out: there is then nothing to play.
  for (const AssetTrackPtr& source : asset ? asset->tracks() : std::vector<AssetTrackPtr>{}) {
    // Other track types are left out, so just sound and picture reach the composition.
    if (source->mediaType != MediaType::Audio && source->mediaType != MediaType::Video) continue;
    const AssetTrackPtr track = composition->addMutableTrack(source->mediaType, source->trackID);
    composition->insertTimeRange(track, range, source, MediaTime::zero());
  }
  // Rotated video shows upright.
  const auto videoTracks = composition->tracksWithMediaType(MediaType::Video);
  const auto sourceVideo = asset ? asset->tracksWithMediaType(MediaType::Video) : std::vector<AssetTrackPtr>{};
  if (!videoTracks.empty() && !sourceVideo.empty())
    composition->setPreferredTransform(videoTracks.front(), sourceVideo.front()->preferredTransform);
  MediaPlayerItemPtr item = MediaPlayerItem::playerItemWithAsset(composition);
  item->setAllowsAudioSpatialization(false);
  // Reuses the main item's mix, which works because the tracks above kept their IDs.
  item->setAudioMix(mainItem.audioMix());
  return item;
}

void PlaybackController::playSelection(bool) {
  const auto span = playbackrules::selectionPlaybackWords(ad_.currentWord(), ad_.selectionWordStart(),
                                                          ad_.selectionWordEnd());
  // Reads player_ directly: without a main item there is no media to cut from, and asking should
  // not create a player.
  const MediaPlayerItemPtr mainItem = player_ ? player_->currentItem() : nullptr;
  if (!span || !mainItem) return;
  // One player at a time: what the main player was playing would drown the selection.
  if (isPlaying()) stopPlayback();
  MediaPlayerItemPtr item = selectionItem(*mainItem, span->first->start(), span->second->end());

  MediaPlayer* selection = ad_.selectionPlayer();
  // The selection player is made once and then reused. It is paused before its item is swapped, so
  // a selection still running does not go straight on into the new one.
  if (selection) {
    selection->pause();
  } else {
    // Its own player: the level meter keeps following the main player.
    selection = new MediaPlayer(this);
    ad_.setSelectionPlayer(selection);
  }
  selection->replaceCurrentItemWithPlayerItem(std::move(item));
  const bool hasVideo = ad_.currentFile() && ad_.currentFile()->hasVideo();
  if (hasVideo) n_.window->attachSelectionPlayerLayer(selection);

  QPointer<PlaybackController> self(this);
  // The new item is at zero before it plays. The start is posted to the main queue and checks
  // there that the controller still exists and that this is still the state's selection player.
  selection->seekToTime(MediaTime::zero(), MediaTime::zero(), MediaTime::zero(), [self, selection](bool) {
    MainQueue::post(self.data(), [self, selection] {
      if (self && self->ad_.selectionPlayer() == selection) selection->play();
    });
  });
  // The picture of the selection replaces the main one once its first frame can be there.
  if (hasVideo) {
    MainQueue::after(100, this, [this] {
      // With an unsupported codec notice up, the picture stays hidden and just the sound plays.
      if (!ad_.unsupportedCodecLayer()) n_.window->setSelectionPlayerLayerHidden(false);
    });
  }
}

// Undoes what playAtChosenRateScrollToGrid() showed. It tolerates a missing player and also runs
// when the item has ended by itself, where the pause changes little but the interface still has to
// return to its stopped look.
void PlaybackController::stopPlayback() {
  if (player_) player_->pause();
  // Read after the pause, so the page shown matches where the player came to rest.
  if (isCaptionsMode()) n_.captions->displayCaptionPageAtTime(currentTime(), true);
  n_.window->setPlayPauseButtonOn(false);
  n_.audioPanel->updateScrubWaveformsToActive(false);
  n_.window->setTranscriptScrollerAlpha(1);
  n_.window->fadeSpeakerRangeControls(1);
  // The override controls come back only where they apply.
  n_.captionEditing->refreshOverrideControls();
  n_.fileData->saveLastMediaTimeIfChanged();
}

// Reaching the end goes through the same path as a stop by hand, so the button, waveforms and
// saved time agree.
void PlaybackController::playedToEnd() { stopPlayback(); }

void PlaybackController::stopSelectionPlaybackAndHidePlayerLayer(bool hide, bool andPlayNormal) {
  // Before the first selection playback there is nothing to stop or hide.
  if (MediaPlayer* selection = ad_.selectionPlayer()) {
    selection->pause();
    if (hide) n_.window->setSelectionPlayerLayerHidden(true);
  }
  // Starts the main player directly at its last non-zero rate. None of the interface steps of a
  // normal start happen here.
  if (andPlayNormal) setPlayerRate(lastPlayRate_);
}

void PlaybackController::resumePlayback() {
  // The isPlaying() test is needed because the call below toggles: on a running player it would
  // stop playback instead of resuming it.
  if (defaults_.boolForKey(DefaultsKeys::QBAutoPlayAfterEditing) && !isPlaying()) {
    playPauseToggleScrollToGrid(true);
  }
}

void PlaybackController::playContinue() {
  const WordList selected = n_.transcript->getSelectedWords();
  // With no word selected there is no edit to continue from, so this is a plain play/pause.
  if (selected.empty() || !selected.front()) {
    playPauseToggleScrollToGrid(false);
    return;
  }
  // Taken before editing is finished, since finishing may change the selection that names the
  // word.
  const QBWordPtr edited = selected.front();
  // If editing did not finish, nothing moves and nothing plays.
  if (!n_.wordEditing->finishEditingIfNecessary()) return;
  highlightAt(currentTime(), true);
  // The words are read after the edit has been taken in, so the index fits the list as it is now.
  const WordList all = words();
  const qint64 index = indexOfWord(all, edited);
  // An edited word that is no longer in the list has no index to continue from, and playback then
  // starts at that word's own time.
  QBWordPtr from = index < 0 ? nullptr : playbackrules::continueFromWord(all, static_cast<size_t>(index));
  if (!from) from = edited;
  locateMediaFileToMilliseconds(from->start(), true, true, true);
}

// ---- Positioning ----

void PlaybackController::rewindByTime(qint64 seconds) {
  // Stops first because the call below ends in a toggle with shouldPlay. Playback thus runs after
  // a rewind whether or not it ran before.
  if (isPlaying()) playPauseToggleScrollToGrid(false);
  locateMediaFileToMilliseconds(playbackrules::rewindTargetMilliseconds(currentTime(), seconds, words()), true, true,
                                false);
}

void PlaybackController::moveToMediaStart() {
  // Remembered before stopping, so playback goes on from the start just when it was running.
  const bool wasPlaying = isPlaying();
  if (wasPlaying) playPauseToggleScrollToGrid(false);
  locateMediaFileToMilliseconds(0, true, wasPlaying, false);
}

// ---- Stepping and the navigation buttons ----

void PlaybackController::applyStep(const navigation::StepPlan& plan, bool resetBeforeSeek) {
  // Carries out a plan in a fixed order: selection, pause, flash, seek. A plan without a target
  // ends before the seek, so a button can flash though there is nowhere to go.
  if (plan.clearSelection) n_.transcript->clearSelection();
  if (plan.pause && isPlaying()) stopPlayback();
  if (plan.flash) flashButton(*plan.flash);
  if (!plan.target) return;
  // Word steps reset the highlight timing before their seek; the other steps wait for the seek to
  // complete, so their reset happens at the new position.
  if (resetBeforeSeek) {
    n_.transcript->resetWordFastHighlightTiming();
    seekExactly(*plan.target, {});
    return;
  }
  seekExactly(*plan.target, [this](bool) { n_.transcript->resetWordFastHighlightTiming(); });
}

void PlaybackController::moveToVideoFrameWithOffset(int offset) {
  // A missing file is passed on rather than tested here; frameStep() answers with an empty plan
  // and applyStep() then does nothing.
  const QBFilePtr& file = ad_.currentFile();
  const MediaTime frame = file ? file->videoFrameDuration() : MediaTime::invalid();
  applyStep(navigation::frameStep(file != nullptr, frame, currentTime(), isPlaying(), offset), false);
}

void PlaybackController::moveToWordWithOffset(int offset) {
  const WordList all = words();
  navigation::WordStepInput in;
  // The plan input keeps a pointer, so the list has to live in this method until wordStep() has
  // returned.
  in.words = &all;
  in.current = ad_.currentWord();
  in.currentIndex = ad_.currentWordIndex();
  in.isAfterCurrentWord = ad_.isAfterCurrentWord();
  in.playing = isPlaying();
  const QBFilePtr& file = ad_.currentFile();
  // Skipping applies just in captions mode. In the transcript a step stops at verbatim-only words
  // even if the file is set to clean captions.
  in.cleanCaptions = isCaptionsMode() && file && file->wordsMode() == QLatin1String("clean");
  applyStep(navigation::wordStep(in, offset), true);
}

void PlaybackController::moveToSentenceWithOffset(int offset) {
  applyStep(navigation::sentenceStep(words(), ad_.currentWord(), currentTime(), isPlaying(), offset), false);
}

void PlaybackController::moveToSpeakerRangeWithOffset(int offset) {
  const QBWordPtr current = ad_.currentWord();
  // A state without ranges gives an empty list, and with a current word the step then merely
  // clears the selection.
  const std::vector<QBSpeakerRangePtr> ranges = ad_.speakerRanges().value_or(std::vector<QBSpeakerRangePtr>{});
  const QBSpeakerRangePtr range = current ? n_.speakers->speakerRangeForWord(current) : nullptr;
  applyStep(navigation::speakerRangeStep(ranges, range, current, currentTime(), isPlaying(), offset), false);
}

// Shared by the four navigation buttons. In captions mode the given member function is called on
// the caption neighbour and range is ignored; otherwise range chooses between speaker ranges and
// sentences. An open word edit is finished first, so the step starts from the edited state.
void PlaybackController::pressNavigation(int offset, bool range, void (PlaybackCaptionEditing::*captionStep)(int)) {
  n_.wordEditing->finishEditingIfNecessary();
  if (isCaptionsMode()) (n_.captionEditing->*captionStep)(offset);
  else if (range) moveToSpeakerRangeWithOffset(offset);
  else moveToSentenceWithOffset(offset);
}

// Buttons 1 and 9 take the larger step, by range or caption page; 2 and 8 take the smaller one, by
// sentence or caption line.
void PlaybackController::buttonPressedNavigation1() {
  pressNavigation(-1, true, &PlaybackCaptionEditing::moveToCaptionPageWithOffset);
}
void PlaybackController::buttonPressedNavigation2() {
  pressNavigation(-1, false, &PlaybackCaptionEditing::moveToCaptionLineWithOffset);
}
void PlaybackController::buttonPressedNavigation8() {
  pressNavigation(1, false, &PlaybackCaptionEditing::moveToCaptionLineWithOffset);
}
void PlaybackController::buttonPressedNavigation9() {
  pressNavigation(1, true, &PlaybackCaptionEditing::moveToCaptionPageWithOffset);
}

// Word and frame buttons mean the same in both modes, so they skip pressNavigation() but still
// finish an open edit first.
void PlaybackController::buttonPressedPreviousWord() {
  n_.wordEditing->finishEditingIfNecessary();
  moveToWordWithOffset(-1);
}
void PlaybackController::buttonPressedNextWord() {
  n_.wordEditing->finishEditingIfNecessary();
  moveToWordWithOffset(1);
}
void PlaybackController::buttonPressedPreviousVideoFrame() {
  n_.wordEditing->finishEditingIfNecessary();
  moveToVideoFrameWithOffset(-1);
}
void PlaybackController::buttonPressedNextVideoFrame() {
  n_.wordEditing->finishEditingIfNecessary();
  moveToVideoFrameWithOffset(1);
}

void PlaybackController::flashButton(navigation::NavButton button) {
  // The image names follow the mode at the time of the flash.
  const bool captions = isCaptionsMode();
  n_.window->showNavigationButtonImage(button, navigation::flashImageName(button, captions, true));
  // The mode is captured with the button, so the resting image belongs to the same set as the
  // flash even if the mode changes during the delay.
  MainQueue::after(navigation::kFlashMilliseconds, this, [this, button, captions] {
    n_.window->showNavigationButtonImage(button, navigation::flashImageName(button, captions, false));
  });
}

// ---- Speed ----

void PlaybackController::playbackRateFaster() { stepPlaybackRate(true); }
void PlaybackController::playbackRateSlower() { stepPlaybackRate(false); }

void PlaybackController::stepPlaybackRate(bool faster) {
  const auto rate = playbackrules::steppedPlaybackRate(defaults_.integerForKey(DefaultsKeys::QBPlaybackRate), faster);
  // No further step in that direction: the setting stays, and no signal is sent.
  if (!rate) return;
  defaults_.setInteger(DefaultsKeys::QBPlaybackRate, *rate);
  emit playbackRateChanged(*rate);
  // Just while playing, because giving a paused player a non-zero rate would start it. When
  // stopped, the stored setting is picked up by the next start.
  if (isPlaying()) setPlayerRate(static_cast<float>(*rate) / 100.0f);
}

// Sets a chosen percentage, such as 125 for a rate of 1.25. Storing and the signal are skipped
// when the value is the same, but a running player is still given the rate.
void PlaybackController::changePlaybackRate(qint64 percent) {
  if (defaults_.integerForKey(DefaultsKeys::QBPlaybackRate) != percent) {
    defaults_.setInteger(DefaultsKeys::QBPlaybackRate, percent);
    emit playbackRateChanged(percent);
  }
  if (!isPlaying()) return;
  player_->pause();
  setPlayerRate(static_cast<float>(percent) / 100.0f);
}

void PlaybackController::refreshNavigationControls() {
  // Local copies, because the input holds pointers to them; they must outlive the
  // navigationEnabled() call below.
  const WordList all = words();
  const std::vector<QBCaptionPagePtr> pages = ad_.captionPages().value_or(std::vector<QBCaptionPagePtr>{});
  navigation::NavigationInput in;
  in.words = &all;
  in.current = ad_.currentWord();
  in.currentIndex = ad_.currentWordIndex();
  // Used to find the caption line when the player stands in a gap and the current word gives no
  // answer.
  in.currentMs = qbtime::convertCMTimeToMilliseconds(currentTime());
  in.isBeforeFirstWord = ad_.isBeforeFirstWord();
  in.captionEditorPopoverOpen = ad_.captionEditorPopoverOpen();
  in.captionsMode = isCaptionsMode();
  in.captionPages = &pages;
  in.currentSpeakerRangeIndex = ad_.currentSpeakerRangeIndex();
  in.speakerRangeCount = ad_.speakerRanges() ? static_cast<int64_t>(ad_.speakerRanges()->size()) : 0;
  // The window is updated first, so receivers of the signal find the buttons already in their new
  // state.
  n_.window->setNavigationControlsEnabled(navigation::navigationEnabled(in));
  emit navigationControlsRefreshRequested();
}
void PlaybackController::wordHasPlayed(const QBWordPtr& word) { markWordHeard(word, playerRate()); }

// True means the word counts as heard, even when nothing is stored remotely. False means there was
// no word or the playback rate does not count as hearing it.
bool PlaybackController::markWordHeard(const QBWordPtr& word, double rate) {
  if (!word || !playbackrules::wordHasPlayedAtRate(rate)) return false;
  // Set locally before the storage test, so the word shows as heard for someone who is just
  // viewing too.
  word->setStatus(QBWordStatusHeard);
  // The uuid is the word's key below the metadata reference; with an empty one there is no entry
  // of its own to write to.
  if (ad_.isViewingOnly() || word->uuid().isEmpty() || !ad_.wordsMetadataRef().isValid()) return true;
  // Set by playback, not by the user: a refusal is logged rather than interrupting what plays.
  ad_.wordsMetadataRef().child(word->uuid()).updateChildValues({{metadata::kStatus, clouddb::Value(qint64{QBWordStatusHeard})}},
                                                               savefailures::loggedCompletion(QStringLiteral("A word's heard status")));
  return true;
}

void PlaybackController::setTimelineAudioChannel(const QBAudioChannelPtr& channel) { n_.timeline->setAudioChannel(channel); }
