/*
 * Works out playback answers from plain values: every function takes its state as arguments and
 * keeps none between calls. The per-refresh path runs through planTick, which fills a plan in
 * stages and returns early, so a field left at its default tells the caller to skip that update.
 * The seek helpers share wordContaining to pull a raw millisecond target onto a word, and the
 * set-up helpers share oriented for the transformed picture size. Word times are in milliseconds,
 * while MediaTime values are converted on the way in or out.
 */
#include "playback/PlaybackRules.h"

#include "model/QBText.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace playbackrules {

namespace {

// A time before the start of the last playback. Without a start time nothing counts as before it.
bool isBeforeStart(MediaTime t, MediaTime playbackStartTime) {
  return playbackStartTime.isNumeric() && MediaTime::compare(t, playbackStartTime) < 0;
}

struct OrientedSize {
  double width = 0;
  double height = 0;
};

OrientedSize oriented(QSizeF n, const MediaTransform& t) {
  // An invalid size, such as a default-constructed QSizeF, becomes 0 x 0, which both callers read
  // as no picture. The sides may come out negative under a rotation or a flip.
  if (!n.isValid()) return {};
  return {n.width() * t.a + n.height() * t.c, n.width() * t.b + n.height() * t.d};
}

}  // namespace

double playProportion(double seconds, double durationSeconds) {
  // Written as a negated comparison so that a NaN duration is also caught. The quotient is not
  // clamped, so a time past the end gives more than 1.
  if (!(durationSeconds > 0) || !std::isfinite(seconds)) return 0.0;
  return seconds / durationSeconds;
}

TickPlan planTick(const TickInput& in, const std::function<MediaTime()>& frameTimeAt) {
  TickPlan plan;
  const double itemSeconds = in.itemTime.isNumeric() ? in.itemTime.seconds() : 0.0;
  // Set before any early return, so the meter advances even on ticks that drop everything else.
  plan.meterSeconds = itemSeconds + (in.t1 - in.t0);
  const bool playingForward = in.rate > 0;
  // Right after a start from a seek the item still reports its old position for a refresh or two.
  if (playingForward && isBeforeStart(in.itemTime, in.playbackStartTime)) return plan;

  const bool preview = in.hoverPreviewPlaying;
  if (preview) plan.tickHoverPreview = true;
  else plan.proportion = playProportion(itemSeconds, in.durationSeconds);

  if (!in.modeTranscriptOrCaptions || in.isEditing) return plan;
  plan.updateTimeline = !preview && !in.timelineHidden;

  plan.frameTime = frameTimeAt ? frameTimeAt() : in.itemTime;
  // The proportion and timeline flag are already in the plan and still go out; only the caption
  // and highlight work is dropped.
  if (playingForward && isBeforeStart(plan.frameTime, in.playbackStartTime)) return plan;

  const int64_t frame = qbtime::convertCMTimeToFloorFrame(plan.frameTime, in.frameDuration);
  // While playing forward only an advance counts, so a frame reported late never moves the
  // highlight back; otherwise (paused, reversed, preview) any change does.
  if (!preview && playingForward) {
    // With no newFrame in the plan, the last displayed frame stays the mark for the next
    // comparison.
    if (frame <= in.lastDisplayedVideoFrame) return plan;
  } else if (frame == in.lastDisplayedVideoFrame) {
    return plan;
  }
  plan.newFrame = frame;
  plan.scrollToCenter = !in.modeTranscriptOrCaptions || in.loadTransitionInProgress;
  plan.forced = in.isScrubbing;
  plan.displayCaption = in.modeCaptions;
  plan.highlightWord = !preview;
  return plan;
}

MediaTime openCaptionPrerollTime(const WordList& words, int64_t index, bool isFirstWordOfListedPage,
                                 int64_t showStartMs, MediaTime currentTime) {
  if (!isFirstWordOfListedPage || index <= 0 || index >= static_cast<int64_t>(words.size())) return MediaTime::invalid();
  const QBWordPtr& previous = words[static_cast<size_t>(index - 1)];
  // With the page showing at 10000 ms and the previous word starting at 8500, the later of 8000
  // and 8500 wins, so preroll begins at 8500. It is returned only if the current time is past
  // that, because preroll may only move playback backwards.
  int64_t pre = std::max(showStartMs - 2000, previous ? previous->start() : 0);
  if (pre <= 0) pre = 0;
  if (pre < qbtime::convertCMTimeToMilliseconds(currentTime)) return MediaTime::make(pre, 1000);
  return MediaTime::invalid();
}

MediaTime snapToFrameGrid(MediaTime t, MediaTime frameDuration) {
  const int64_t n = qbtime::convertCMTimeToFrames(t, frameDuration);
  // The largest int64 is taken as the conversion's sign that no frame number exists; multiplying
  // by it would be meaningless.
  if (n == std::numeric_limits<int64_t>::max()) return t;
  const MediaTime snapped = MediaTime::multiply(frameDuration, n);
  return snapped.isNumeric() ? snapped : t;
}

QBWordPtr wordContaining(const WordList& words, int64_t ms) {
  for (const QBWordPtr& w : words) {
    // The end is exclusive, so where one word ends exactly as the next starts, the next one is
    // found.
    if (w && w->start() <= ms && w->end() > ms) return w;
  }
  return nullptr;
}

int64_t scrubTargetMilliseconds(double proportion, double durationSeconds, const WordList& words) {
  // The scrub bars work in single precision; the target keeps their resolution.
  const float seconds = static_cast<float>(proportion * durationSeconds);
  const float msFloat = seconds * 1000.0f;
  // Converting NaN or infinity to an integer is undefined in C++, hence the check first.
  const int64_t ms = std::isfinite(msFloat) ? static_cast<int64_t>(msFloat) : 0;
  // Integer division rounds the start down to a 20 ms step and the addition goes one step on: a
  // start of 1234 gives 1220, then 1240. The result is always later than the start, even when that
  // is already a multiple of 20.
  if (const QBWordPtr w = wordContaining(words, ms)) return w->start() / 20 * 20 + 20;
  return ms;
}

int64_t rewindTargetMilliseconds(MediaTime current, int64_t seconds, const WordList& words) {
  const MediaTime from = current.isNumeric() ? current : MediaTime::zero();
  const MediaTime t = MediaTime::subtract(from, MediaTime::make(seconds, 1));
  const int64_t ms = qbtime::convertCMTimeToMilliseconds(t);
  // Going back 5 s from 10 s gives 5000 ms; inside a word running from 4800 to 5200 the target
  // becomes 4800.
  if (const QBWordPtr w = wordContaining(words, ms)) return w->start();
  return ms;
}

QBWordPtr continueFromWord(const WordList& words, size_t index) {
  if (index >= words.size()) return nullptr;
  QBWordPtr candidate = words[index];
  const int64_t limit = candidate->start() - 1000;
  for (size_t j = index; j-- > 0;) {
    // Tested on the word already accepted, so the one that crosses the limit is kept. For an
    // edited word at 5000 the limit is 4000: earlier starts of 4400 and 3900 are both taken, then
    // the walk stops.
    if (candidate->start() <= limit || candidate->end() <= limit) break;
    const QBWordPtr& earlier = words[j];
    // Stopping punctuation on the earlier word closes the previous sentence, so the candidate
    // already begins its own.
    if (qbtext::hasStoppingPunctuation(earlier->name())) break;
    candidate = earlier;
  }
  return candidate;
}

std::optional<std::pair<QBWordPtr, QBWordPtr>> selectionPlaybackWords(const QBWordPtr& current,
                                                                      const QBWordPtr& selectionStart,
                                                                      const QBWordPtr& selectionEnd) {
  QBWordPtr first = selectionStart;
  QBWordPtr last = selectionEnd;
  if (!first || !last) {
    // A lone selection end without a current word would leave the other end null.
    const QBWordPtr alone = current ? current : (first ? first : last);
    if (!alone) return std::nullopt;
    first = last = alone;
  }
  // A selection whose ends arrive in reverse order is turned round here, so callers can rely on
  // first not starting after last.
  if (last->start() < first->start()) std::swap(first, last);
  return std::make_pair(first, last);
}

std::vector<int64_t> playbackRatePopUpTags() { return {100, 150, 200}; }

std::optional<int64_t> steppedPlaybackRate(int64_t stored, bool faster) {
  if (faster) {
    if (stored >= kFastestRatePercent) return std::nullopt;
    return stored + kRateStepPercent;
  }
  if (stored <= kSlowestRatePercent) return std::nullopt;
  return stored - kRateStepPercent;
}

bool wordHasPlayedAtRate(double rate) { return rate > 0 && rate <= 2; }

MediaTime chooseVideoFrameDuration(bool hasVideo, bool hasMissingMediaFiles, MediaTime captionFrameDuration,
                                   MediaTime generatedFrameDuration) {
  if (!hasVideo) return audioOnlyFrameDuration();
  if (hasMissingMediaFiles)
    return captionFrameDuration.isValid() ? captionFrameDuration : audioOnlyFrameDuration();
  return generatedFrameDuration;
}

double viewerAspectRatio(QSizeF naturalSize, const MediaTransform& transform) {
  const OrientedSize s = oriented(naturalSize, transform);
  // A quarter turn with a=0, b=1, c=-1, d=0 makes 1920 x 1080 into -1080 x 1920; the absolute
  // value turns that into about 1.78.
  if (s.width != 0 && s.height != 0) return std::abs(s.height / s.width);
  return 0.5625;
}

bool showsUnsupportedCodec(bool playable, bool hasProtectedContent, QSizeF naturalSize,
                           const MediaTransform& transform) {
  const OrientedSize s = oriented(naturalSize, transform);
  // Both sides must be zero here, whereas viewerAspectRatio falls back as soon as one is.
  return !playable || hasProtectedContent || (s.width == 0 && s.height == 0);
}

bool needsTimecodeStep(int64_t created, bool isSimpleFile, MediaTime timecodeStart) {
  return created <= kLastCreatedWithoutStoredTimecode && isSimpleFile && !timecodeStart.isValid();
}

}  // namespace playbackrules
