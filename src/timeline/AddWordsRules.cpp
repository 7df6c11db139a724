/*
 * Holds the decisions behind adding words in a gap, computed from the arguments alone apart from
 * the small index in BlockedFrames. Frame spans first limit where a selection can lie, and speaker
 * lists become pop-up items with an initial choice. Text then goes through tokens, weight,
 * durationsForWeights and wordTimes to become timed words, each step feeding the next. Last,
 * rangeCase and islandSplitsRange settle which speaker range takes them.
 */
#include "timeline/AddWordsRules.h"

#include "model/QBSpeaker.h"
#include "model/QBText.h"

#include <algorithm>
#include <limits>

namespace addwords {

bool frameIsBlocked(int64_t frame, std::span<const FrameSpan> spans) {
  return std::any_of(spans.begin(), spans.end(),
                     [frame](const FrameSpan& span) { return span.start <= frame && frame < span.end; });
}

// Builds two parallel lists, the sorted starts and the running maximum of the ends. Spans [0, 100)
// and [10, 20) give starts 0, 10 and latest ends 100, 100, so frame 50 is still found blocked
// although the span starting nearest before it has ended.
BlockedFrames::BlockedFrames(std::vector<FrameSpan> spans) {
  // Words come in time order, the non-speech pages after them.
  std::stable_sort(spans.begin(), spans.end(), [](const FrameSpan& a, const FrameSpan& b) { return a.start < b.start; });
  starts_.reserve(spans.size());
  latestEnds_.reserve(spans.size());
  int64_t latest = std::numeric_limits<int64_t>::min();
  for (const FrameSpan& span : spans) {
    latest = std::max(latest, span.end);
    starts_.push_back(span.start);
    latestEnds_.push_back(latest);
  }
}

bool BlockedFrames::contains(int64_t frame) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), frame);
  if (after == starts_.begin()) return false;
  // The entry before the upper bound belongs to the last span starting at or before the frame. The
  // early return above keeps the index from going below zero.
  return latestEnds_[size_t(after - starts_.begin()) - 1] > frame;
}

// With spans [10, 30) and [60, 80), anchor 50 and media end 100, the bounds are 30 and 60. A span
// with the anchor strictly inside it meets neither test and sets no bound, so the anchor should be
// an unblocked frame.
DragBounds dragBoundsForAnchor(int64_t anchor, std::span<const FrameSpan> spans, int64_t mediaEndFrame) {
  DragBounds bounds;
  // An anchor past the media's end still gets an upper bound no lower than itself before the spans
  // are applied.
  bounds.upper = std::max(mediaEndFrame, anchor);
  for (const FrameSpan& span : spans) {
    if (span.end <= anchor) bounds.lower = std::max(bounds.lower, span.end);
    if (span.start >= anchor) bounds.upper = std::min(bounds.upper, span.start);
  }
  return bounds;
}

Selection selectionForPointerFrame(int64_t anchor, int64_t frame, const DragBounds& bounds) {
  Selection selection;
  // std::clamp needs its upper limit not to be below the lower one, which the inner max ensures.
  // With anchor 50 and bounds 30 to 60, a pointer at 75 selects 50 to 60 and one at 20 selects 30
  // to 50.
  selection.pointerFrame = std::clamp(frame, bounds.lower, std::max(bounds.lower, bounds.upper));
  selection.start = std::min(anchor, selection.pointerFrame);
  selection.end = std::max(anchor, selection.pointerFrame);
  return selection;
}

QList<SpeakerItem> speakerItems(const QList<QBSpeakerPtr>& speakers, const QBSpeakerPtr& previous,
                                const QBSpeakerPtr& next, const SpeakerItemTitles& titles) {
  const auto separator = [] { return SpeakerItem{true, 0, {}, {}}; };
  QList<SpeakerItem> items;
  items.append({false, TagNewSpeaker, titles.newSpeaker, {}});
  items.append(separator());
  items.append({false, TagLyrics, titles.lyrics, {}});
  items.append(separator());
  const bool offersNext = next && next != previous;
  if (previous) items.append({false, TagPreviousSpeaker, titles.previousSpeakerFormat.arg(previous->name()), {}});
  if (offersNext) items.append({false, TagNextSpeaker, titles.nextSpeakerFormat.arg(next->name()), {}});
  if (previous || offersNext) items.append(separator());
  for (const QBSpeakerPtr& speaker : speakers) {
    // The speaker is stored on listed items alone; initialSelectionIndex finds the neighbours
    // among them by comparing this pointer.
    if (speaker) items.append({false, TagListedSpeaker, speaker->name(), speaker});
  }
  return items;
}

int initialSelectionIndex(const QList<SpeakerItem>& items, const QBSpeakerPtr& previous, const QBSpeakerPtr& next) {
  int lyrics = -1, first = -1, ofPrevious = -1, ofNext = -1;
  for (int i = 0; i < items.size(); ++i) {
    const SpeakerItem& item = items[i];
    if (item.separator) continue;
    if (item.tag == TagLyrics && lyrics < 0) lyrics = i;
    if (item.tag != TagListedSpeaker) continue;
    if (first < 0) first = i;
    if (ofPrevious < 0 && previous && item.speaker == previous) ofPrevious = i;
    if (ofNext < 0 && next && item.speaker == next) ofNext = i;
  }
  // A lyrics speaker is answered by the "Lyrics" item, whether or not the list also holds that
  // speaker. The other answers point at listed items, not at the "Previous Speaker" or "Next
  // Speaker" entries.
  if (previous && previous->isLyrics()) return lyrics;
  if (ofPrevious >= 0) return ofPrevious;
  if (ofNext >= 0) return ofNext;
  return first;
}

QStringList tokens(const QString& text) {
  QStringList pieces;
  qsizetype pieceStart = -1;
  for (qsizetype i = 0; i < text.size();) {
    const qbtext::CodePoint cp = qbtext::codePointAt(text, i);
    if (qbtext::isWhitespaceOrNewline(cp.value)) {
      if (pieceStart >= 0) pieces.append(text.mid(pieceStart, i - pieceStart));
      pieceStart = -1;
    } else if (pieceStart < 0) {
      pieceStart = i;
    }
    // Stepping by whole code points keeps a surrogate pair from being cut in two.
    i += cp.units;
  }
  if (pieceStart >= 0) pieces.append(text.mid(pieceStart));
  return pieces;
}

int64_t weight(const QString& token) {
  int64_t units = 0;
  for (qsizetype i = 0; i < token.size();) {
    const qbtext::CodePoint cp = qbtext::codePointAt(token, i);
    if (!qbtext::isPunctuation(cp.value)) units += cp.units;
    i += cp.units;
  }
  // A token of punctuation alone still weighs 1, so it gets a share of the time and the total
  // weight stays above zero.
  return std::max<int64_t>(units, 1);
}

// Weights 1, 5 and 4 over 400 ms: the first share is 40, so that word is pinned to 90, leaving 310
// ms for weight 9. The others then take 172 and 138, and the sum is 400 again.
std::optional<std::vector<int64_t>> durationsForWeights(std::span<const int64_t> weights, int64_t rangeMs) {
  const auto n = static_cast<int64_t>(weights.size());
  // Requiring the minimum for each word up front means the pins below can never use up more time
  // than there is.
  if (n == 0 || rangeMs <= 0 || rangeMs < minimumWordDurationMs * n) return std::nullopt;
  int64_t totalWeight = 0;
  for (int64_t w : weights) totalWeight += w;
  int64_t remaining = rangeMs;
  std::vector<bool> pinned(weights.size(), false);
  // Words whose share would fall to the minimum or below take exactly the minimum; the others share
  // what is left, so a pin can push another word under the minimum: scan again after each.
  bool pinnedOne = true;
  while (pinnedOne && totalWeight > 0) {
    pinnedOne = false;
    for (size_t i = 0; i < weights.size(); ++i) {
      if (pinned[i] || weights[i] * remaining / totalWeight > minimumWordDurationMs) continue;
      pinned[i] = true;
      remaining -= minimumWordDurationMs;
      totalWeight -= weights[i];
      pinnedOne = true;
      break;
    }
  }
  std::vector<int64_t> durations(weights.size(), minimumWordDurationMs);
  // With positive weights this is reached when the range is exactly the minimum times the word
  // count. The last unpinned word's share is all that remains, so it is pinned just when that is
  // the minimum itself.
  if (totalWeight <= 0) return durations;
  // Cumulative shares, so that rounding never loses a millisecond.
  int64_t runningWeight = 0, previousCumulative = 0;
  for (size_t i = 0; i < weights.size(); ++i) {
    if (pinned[i]) continue;
    runningWeight += weights[i];
    // At the last unpinned word the running weight equals the total, so the cumulative value lands
    // exactly on the remaining time. Differences of rounded-down sums are never below the
    // rounded-down share, so no word slips under the minimum here.
    const int64_t cumulative = runningWeight * remaining / totalWeight;
    durations[i] = cumulative - previousCumulative;
    previousCumulative = cumulative;
  }
  return durations;
}

int64_t shortestDurationForText(const QString& text, int64_t rangeMs) {
  const QStringList words = tokens(text);
  if (words.isEmpty()) return std::numeric_limits<int64_t>::max();
  std::vector<int64_t> weights;
  weights.reserve(words.size());
  for (const QString& word : words) weights.push_back(weight(word));
  const auto durations = durationsForWeights(weights, rangeMs);
  if (!durations) return 0;
  return *std::min_element(durations->begin(), durations->end());
}

std::vector<WordTime> wordTimes(int64_t startMs, int64_t endMs, int64_t count,
                                const std::optional<std::vector<int64_t>>& durations) {
  std::vector<WordTime> times;
  if (count <= 0) return times;
  times.reserve(static_cast<size_t>(count));
  int64_t at = startMs;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t duration =
        durations && static_cast<size_t>(i) < durations->size() ? (*durations)[static_cast<size_t>(i)] : minimumWordDurationMs;
    times.push_back({at, at + duration});
    at += duration;
  }
  // Without durations the steps of 90 ms need not meet the end: two words over 0 to 100 become 0
  // to 90 and 90 to 100.
  times.back().end = endMs;
  return times;
}

// The order of the tests matters. A precreated speaker wins over any tag, and the previous speaker
// is tried before the next, so when both neighbours have the same speaker a listed choice of that
// speaker joins the previous range and no start has to move. "Next Speaker" without a next word
// matches nothing.
RangeCase rangeCase(const RangeChoice& choice) {
  const bool listed = choice.tag == TagListedSpeaker || choice.tag == TagLyrics;
  if (choice.hasPrecreatedSpeaker) return RangeCase::PrecreatedSpeakerIsland;
  if (choice.tag == TagNewSpeaker) return RangeCase::NewSpeakerIsland;
  if (choice.tag == TagPreviousSpeaker || (listed && choice.chosen && choice.chosen == choice.previousSpeaker))
    return RangeCase::JoinPrevious;
  if (choice.hasNextWord &&
      (choice.tag == TagNextSpeaker || (listed && choice.chosen && choice.chosen == choice.nextSpeaker)))
    return RangeCase::MoveNextRangeStart;
  if (listed && choice.chosen) return RangeCase::ChosenSpeakerIsland;
  return RangeCase::Nothing;
}

bool islandSplitsRange(bool hasNextWord, const QBSpeakerRangePtr& rangeAtPrevious, const QBSpeakerRangePtr& rangeAtNext) {
  // Ranges are compared by identity, not by speaker: two ranges of one speaker are not split. Two
  // missing ranges do not count as a shared one.
  return hasNextWord && rangeAtNext && rangeAtNext == rangeAtPrevious;
}

}  // namespace addwords
