#pragma once

#include "state/StateTypes.h"
#include "model/MediaTime.h"
#include "model/QBModelFwd.h"
#include "playback/NavigationSteppers.h"

#include <QRectF>
#include <QString>
#include <functional>

class MediaPlayer;
class QWindow;

// What playback asks of the other subsystems, one small interface each. The application object
// implements them over its controllers; an operation whose subsystem is not there yet does the
// least (nothing, or the neutral answer).

// The transcript: the word highlight, the selection and its scrolling.
class PlaybackTranscriptView {
 public:
  virtual ~PlaybackTranscriptView() = default;
  virtual void highlightWordAtTime(MediaTime time, bool isForced, bool scrollToCenter, bool shouldAutoScroll) = 0;
  virtual void clearSelection() = 0;
  virtual void scrollToGrid() = 0;
  virtual void resetWordFastHighlightTiming() = 0;
  // The selected words sorted by start; the current word alone without a selection.
  virtual WordList getSelectedWords() const = 0;
  virtual bool isBeforeFirstWord() const = 0;
};

// Word editing: an open edit is committed before anything plays.
class PlaybackWordEditing {
 public:
  virtual ~PlaybackWordEditing() = default;
  // True when an edit was open (and is now committed).
  virtual bool finishEditingIfNecessary() = 0;
};

class PlaybackSpeakers {
 public:
  virtual ~PlaybackSpeakers() = default;
  virtual void refreshSpeakerRangeChangesAllowed() = 0;
  // The speaker range holding the word; null when none does.
  virtual QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr& word) const = 0;
};

// The caption engine: the caption over the video.
class PlaybackCaptions {
 public:
  virtual ~PlaybackCaptions() = default;
  virtual void displayCaptionPageAtTime(MediaTime time, bool isForced) = 0;
  virtual void viewerResizedToVideoRect(const QRectF& rect) = 0;
  virtual void recalculateCaptionStats() = 0;
};

class PlaybackCaptionEditing {
 public:
  virtual ~PlaybackCaptionEditing() = default;
  virtual void saveCaptionFrameDurationIfMissing() = 0;
  virtual void refreshOverrideControls() = 0;
  // The caption page and line steps of captions mode.
  virtual void moveToCaptionLineWithOffset(int offset) = 0;
  virtual void moveToCaptionPageWithOffset(int offset) = 0;
};

class PlaybackTimeline {
 public:
  virtual ~PlaybackTimeline() = default;
  virtual void updateTimelinePosition(MediaTime time) = 0;
  virtual void reloadTimelineItems() = 0;
  virtual void reloadTimelineItemsForSpeaker(const QBSpeakerPtr& speaker) = 0;
  virtual void reloadTimelineItemsForWords(const WordList& words) = 0;
  virtual void recalculateTimelineFrameDimensions() = 0;
  virtual void hideCaptionAuthoringHints() = 0;
  virtual void setAudioChannel(const QBAudioChannelPtr& channel) = 0;
};

// The open-caption previews that take the player over for a while.
class PlaybackOpenCaptionPreviews {
 public:
  virtual ~PlaybackOpenCaptionPreviews() = default;
  virtual bool isCaptionTypeOpen() const = 0;
  virtual bool openCaptionAnimationPreviewUp() const = 0;
  // When the page's open caption shows: its open timing's show start, else the page's start (ms).
  virtual int64_t showStartMsOfPage(const QBCaptionPagePtr& page) const = 0;
  virtual void hideOpenCaptionAnimationPreviewRestoringPosition(bool restoring, std::function<void()> completion) = 0;
  virtual bool openCaptionHoverPreviewPlaying() const = 0;
  virtual void tickOpenCaptionHoverPreviewPlaybackAtTime(MediaTime time) = 0;
};

// The audio panel of the open file: monitoring, the level meter and the scrub waveforms.
class PlaybackAudioPanel {
 public:
  virtual ~PlaybackAudioPanel() = default;
  virtual void applyAudioMonitoringSettings() = 0;
  virtual void updateAudioMeterAtItemTime(double seconds) = 0;
  virtual void updateScrubWaveformsToProportion(double proportion) = 0;
  virtual void updateScrubWaveformsToActive(bool active) = 0;
};

// The transcription intake's timecode readers, for files made before the start timecode was stored
// with them.
class PlaybackIntake {
 public:
  virtual ~PlaybackIntake() = default;
  // Reads a start timecode and frame rate from the media's metadata into `file`; true when found.
  virtual bool readMetadataTimecode(const QBFilePtr& file) = 0;
  // Starts reading the first sample of the media's timecode track; the reader stores what it finds
  // on the file and is kept alive until it has finished.
  virtual void startTimecodeReader(const QBFilePtr& file) = 0;
};

// The open file's locally kept data: its last media time.
class PlaybackFileData {
 public:
  virtual ~PlaybackFileData() = default;
  virtual void saveLastMediaTimeIfChanged() = 0;
};

// The window around the player: viewer shape, play button, scrub bar, full-screen control bar and
// the transcript's controls that playback hides while it runs.
class PlaybackWindow {
 public:
  virtual ~PlaybackWindow() = default;
  // The viewer shows `player`'s picture from the first set-up on (called once).
  virtual void attachPlayerLayer(MediaPlayer* player) = 0;
  // The window whose screen paces the playback tick; null while the viewer has none.
  virtual QWindow* viewerWindow() const = 0;
  virtual void setViewerAspectRatio(double heightOverWidth) = 0;
  // Covers the viewer with the "unsupported codec" picture, or removes it. Showing it again
  // replaces the picture: there is never more than one.
  virtual void setUnsupportedCodecShown(bool shown) = 0;
  // The right panel's tab view and the panel itself fit the viewer's new shape.
  virtual void refreshWordsSearchMediaTabViewHeight() = 0;
  virtual void setRightPanelNeedsLayout() = 0;
  virtual void setPlayPauseButtonOn(bool on) = 0;
  // A navigation button shows the named image (its flash, then its rest).
  virtual void showNavigationButtonImage(navigation::NavButton button, const QString& image) = 0;
  virtual void setNavigationControlsEnabled(const navigation::NavigationEnabled& enabled) = 0;
  // The selection player's picture over the viewer: made hidden on first use, then pointed at
  // `player`; shown and hidden apart from the main picture.
  virtual void attachSelectionPlayerLayer(MediaPlayer* player) = 0;
  virtual void setSelectionPlayerLayerHidden(bool hidden) = 0;
  virtual void setScrubBarProportion(float proportion) = 0;
  virtual bool isShowingDetachedViewer() const = 0;
  virtual void updateControlBarWithProportion(double proportion, bool isPlaying, const QString& timeText) = 0;
  virtual QString timeDisplayText() const = 0;
  virtual bool isTimelineHidden() const = 0;
  // Playback hides the transcript's scroller and controls while it runs (faded over 0.2 s).
  virtual void setTranscriptScrollerAlpha(double alpha) = 0;
  virtual void fadeSpeakerRangeControls(double alpha) = 0;
  virtual void fadeOverrideWordsControls(double alpha) = 0;
};

// The neighbours one controller talks to. Every pointer is set by the owner before playback runs.
struct PlaybackNeighbours {
  PlaybackTranscriptView* transcript = nullptr;
  PlaybackWordEditing* wordEditing = nullptr;
  PlaybackSpeakers* speakers = nullptr;
  PlaybackCaptions* captions = nullptr;
  PlaybackCaptionEditing* captionEditing = nullptr;
  PlaybackTimeline* timeline = nullptr;
  PlaybackOpenCaptionPreviews* previews = nullptr;
  PlaybackAudioPanel* audioPanel = nullptr;
  PlaybackWindow* window = nullptr;
  PlaybackFileData* fileData = nullptr;
  PlaybackIntake* intake = nullptr;
};

// Every neighbour in one object, for whoever stands in for them all: the application's adapter over
// its window and controllers, the controller's do-nothing stand-in, a test's recording fake.
class PlaybackNeighbourSet : public PlaybackTranscriptView,
                             public PlaybackWordEditing,
                             public PlaybackSpeakers,
                             public PlaybackCaptions,
                             public PlaybackCaptionEditing,
                             public PlaybackTimeline,
                             public PlaybackOpenCaptionPreviews,
                             public PlaybackAudioPanel,
                             public PlaybackWindow,
                             public PlaybackFileData,
                             public PlaybackIntake {
 public:
  PlaybackNeighbours all() { return {this, this, this, this, this, this, this, this, this, this, this}; }
};
