#pragma once

#include "state/StateTypes.h"
#include "model/MediaTime.h"
#include "platform/media/MediaTypes.h"

#include <QSizeF>
#include <functional>
#include <optional>
#include <vector>

// The decisions of playback as pure functions of the state they read: what a display refresh
// updates, where playback starts, where a scrub, a rewind or a continue after an edit lands, how the
// speed steps, and the frame grid and viewer shape of a newly set-up item. The controller reads the
// state, asks these, and carries out the answer.
namespace playbackrules {

// ---- The display refresh tick ----

struct TickInput {
  double t0 = 0;  // host seconds of the refresh
  double t1 = 0;  // host seconds of its target (output) time
  MediaTime itemTime;                    // A: the item time at t1
  MediaTime playbackStartTime;           // where the last playback started
  double rate = 0;                       // the main player's rate
  double durationSeconds = 0;            // 0 until the item is ready
  bool hoverPreviewPlaying = false;      // the template hover preview plays instead of the item
  bool modeTranscriptOrCaptions = false;
  bool modeCaptions = false;
  bool isEditing = false;                // a word edit is open
  bool timelineHidden = false;
  bool isScrubbing = false;
  bool loadTransitionInProgress = false;
  int64_t lastDisplayedVideoFrame = -1;
  MediaTime frameDuration;               // the file's video frame grid
};

struct TickPlan {
  double meterSeconds = 0;               // always fed
  bool tickHoverPreview = false;         // pass A to the hover preview loop
  std::optional<double> proportion;      // scrub bars, control bar and scrub waveforms
  bool updateTimeline = false;           // scroll the timeline to A
  std::optional<int64_t> newFrame;       // a frame to handle: becomes lastDisplayedVideoFrame
  MediaTime frameTime;                   // B, valid once it was asked for
  bool displayCaption = false;           // redraw the caption at B
  bool highlightWord = false;            // highlight the word at B
  bool forced = false;                   // caption and highlight forced (scrubbing)
  bool scrollToCenter = false;
};

// What one refresh does. The frame time B (the item time one refresh after the target) is asked
// for only when the tick gets that far, so the early returns skip reading the video output.
TickPlan planTick(const TickInput& in, const std::function<MediaTime()>& frameTimeAt);

// The scrub bars' proportion of a play time: 0 while the duration is not known.
double playProportion(double seconds, double durationSeconds);

// ---- Starting playback ----

// The word at index `index` of `words` is the first word of its page, whose open caption shows
// at `showStartMs`: playback there starts up to 2 s before the page shows, never before the
// previous word's start and never forward of `currentTime`. Invalid when it does not apply.
MediaTime openCaptionPrerollTime(const WordList& words, int64_t index, bool isFirstWordOfListedPage,
                                 int64_t showStartMs, MediaTime currentTime);

// `t` snapped to the nearest frame of the grid; unchanged without a usable grid.
MediaTime snapToFrameGrid(MediaTime t, MediaTime frameDuration);

// The first word with start <= ms < end, or null.
QBWordPtr wordContaining(const WordList& words, int64_t ms);

// Scrub positioning: the proportion of the duration in milliseconds (as the scrub bar's single
// precision gives it); inside a word, just inside the word at the 20 ms scrub resolution.
int64_t scrubTargetMilliseconds(double proportion, double durationSeconds, const WordList& words);

// Rewinding by `seconds` from `current`: the target in ms, moved to the start of a word it falls in.
// May be negative (the player then stays at the start).
int64_t rewindTargetMilliseconds(MediaTime current, int64_t seconds, const WordList& words);

// After an edit of words[index]: the word from which playback continues, walking back to the
// start of its sentence but not past the first word that reaches 1 s before the edited word.
QBWordPtr continueFromWord(const WordList& words, size_t index);

// ---- Selection playback ----

// The first and last word a selection playback plays. The current word alone when a selection end
// is missing; with no current word, the end that is set stands for both. Ordered by start; none
// when neither a current word nor a selection end is there.
std::optional<std::pair<QBWordPtr, QBWordPtr>> selectionPlaybackWords(const QBWordPtr& current,
                                                                      const QBWordPtr& selectionStart,
                                                                      const QBWordPtr& selectionEnd);

// ---- Speed ----

inline constexpr int64_t kSlowestRatePercent = 100;
inline constexpr int64_t kFastestRatePercent = 200;
inline constexpr int64_t kRateStepPercent = 50;
// The speeds offered in the speed pop-up, as the tags of its items (percent).
std::vector<int64_t> playbackRatePopUpTags();
// The stored speed after a faster or slower key; none when the key changes nothing.
std::optional<int64_t> steppedPlaybackRate(int64_t stored, bool faster);

// The word highlight marks a word as heard only at ordinary forward speeds.
bool wordHasPlayedAtRate(double rate);

// ---- Set-up of an item ----

// The frame grid of an item's captions, timeline and tick: with video, the caption grid of a file
// whose media is missing (1/50 s without one), else the grid generated for the asset; without
// video 1/50 s.
MediaTime chooseVideoFrameDuration(bool hasVideo, bool hasMissingMediaFiles, MediaTime captionFrameDuration,
                                   MediaTime generatedFrameDuration);
inline MediaTime audioOnlyFrameDuration() { return MediaTime::make(1, 50); }

// The viewer's height over its width for a video track of `naturalSize` (empty without a track)
// under its transform; a 16:9 picture when either side comes out zero.
double viewerAspectRatio(QSizeF naturalSize, const MediaTransform& transform);
// An audio-only file collapses the viewer to no height.
inline constexpr double kAudioOnlyAspectRatio = 1e-11;
// The picture cannot be shown: not playable, protected, or no visible size.
bool showsUnsupportedCodec(bool playable, bool hasProtectedContent, QSizeF naturalSize,
                           const MediaTransform& transform);

// Files made before the start timecode was stored with them read it from their media on set-up.
inline constexpr int64_t kLastCreatedWithoutStoredTimecode = 1489795199;
bool needsTimecodeStep(int64_t created, bool isSimpleFile, MediaTime timecodeStart);

}  // namespace playbackrules
