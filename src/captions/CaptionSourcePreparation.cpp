// Source-word preparation for a relayout after word edits: only the speaker ranges of the edited
// words are prepared again, and the silences and break weights next to them. A full preparation
// walks every word of the transcript and builds the clean transcript anew, which on a two-hour
// file costs more than the whole relayout may take.

#include <algorithm>
#include <limits>

#include "captions/CaptionWordText.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBSpeaker.h"
#include "model/QBText.h"
#include "state/AppState.h"

namespace {

bool sortedByStart(const std::vector<QBWordPtr>& words) {
  return std::is_sorted(words.begin(), words.end(),
                        [](const QBWordPtr& a, const QBWordPtr& b) { return a->start() < b->start(); });
}

// The first index of `words` (sorted by start) whose start is at or after `time`.
size_t firstWordStartingAtOrAfter(const std::vector<QBWordPtr>& words, int64_t time) {
  const auto it = std::partition_point(words.begin(), words.end(),
                                       [time](const QBWordPtr& word) { return word->start() < time; });
  return static_cast<size_t>(it - words.begin());
}

}  // namespace

QBCaptionsManager::SourcePreparationKey QBCaptionsManager::currentSourcePreparationKey() const {
  SourcePreparationKey key;
  const QBFilePtr& file = ad_.currentFile();
  key.file = file.get();
  key.transcript = ad_.words() ? static_cast<const void*>(&*ad_.words()) : nullptr;
  key.language = file ? file->language() : QString();
  key.wordsMode = file ? file->wordsMode() : QString();
  if (ad_.captionWordsOverrides()) {
    for (const QBCaptionWordsOverridePtr& override : *ad_.captionWordsOverrides()) {
      SourcePreparationKey::Override entry;
      entry.wordsOverride = override.get();
      for (const QBWordPtr& word : override->overriddenWords()) {
        if (!word || !word->isOverridden()) continue;
        entry.firstStart = entry.words == 0 ? word->start() : std::min(entry.firstStart, word->start());
        entry.lastStart = entry.words == 0 ? word->start() : std::max(entry.lastStart, word->start());
        ++entry.words;
      }
      // An override whose words were all given back (one being removed) holds nothing out of the
      // source; one without any words is kept, as nothing places it.
      if (entry.words == 0 && !override->overriddenWords().isEmpty()) continue;
      key.anyOverridden = key.anyOverridden || entry.words > 0;
      key.overrides.push_back(entry);
    }
  }
  for (const QBSpeakerRangePtr& range : speakerRanges()) {
    const QBSpeakerPtr speaker = range->speaker();
    key.ranges.emplace_back(range.get(), range->start(), speaker.get(), speaker && speaker->isLyrics());
  }
  return key;
}

void QBCaptionsManager::rememberFullSourcePreparation() {
  preparedSourceKey_ = currentSourcePreparationKey();
  lastPreparationIncremental_ = false;
}

void QBCaptionsManager::assignLayoutGaps(size_t transcriptFrom, size_t sourceFrom, size_t sourceUntil,
                                         QBWordPtr previous) {
  // Skipped transcript words between two source words count as speech; those before the first
  // source word count nowhere.
  const std::vector<QBWordPtr>& transcript = transcriptWords();
  const std::vector<QBWordPtr>& source = sourceWords();
  sourceUntil = std::min(sourceUntil, source.size());
  size_t sourceIndex = sourceFrom;
  int64_t skipped = 0;
  for (size_t t = transcriptFrom; t < transcript.size() && sourceIndex < sourceUntil; ++t) {
    const QBWordPtr& word = transcript[t];
    if (source[sourceIndex] == word) {
      int64_t gap = 0;
      if (previous) {
        int64_t spokenUntil = 0;
        if (__builtin_add_overflow(previous->end(), skipped, &spokenUntil) ||
            __builtin_sub_overflow(word->start(), spokenUntil, &gap)) {
          gap = 0;
        }
        gap = std::max<int64_t>(gap, 0);
        // A pause after an article or the like is no place to break.
        if (gap >= 1 && gap <= 999 && previous->isStrongStartWord() &&
            !qbtext::hasPausingOrStoppingPunctuation(previous->nameCaption())) {
          gap = 0;
        }
      }
      word->setLayoutGapBeforeMs(gap);
      previous = word;
      skipped = 0;
      ++sourceIndex;
    } else if (previous) {
      int64_t duration = 0;
      if (__builtin_sub_overflow(word->end(), word->start(), &duration) || duration < 0) duration = 0;
      if (__builtin_add_overflow(skipped, duration, &skipped)) skipped = std::numeric_limits<int64_t>::max();
    }
  }
}

void QBCaptionsManager::prepareCaptionSourceWordsForEditedWords(std::span<const QBWordPtr> words) {
  SourcePreparationKey now = currentSourcePreparationKey();
  if (!preparedSourceKey_ || words.empty() || !preparedSourceKey_->sameSourceAs(now)) {
    prepareCaptionSourceWordsForLayout();
    return;
  }
  // An override made or removed over the edited words moves them in or out of the source: the
  // window's preparation takes that in like any other change of membership.
  std::vector<SourcePreparationKey::Override> changed;
  auto addMissing = [&changed](const std::vector<SourcePreparationKey::Override>& from,
                               const std::vector<SourcePreparationKey::Override>& in) {
    for (const SourcePreparationKey::Override& entry : from)
      if (std::find(in.begin(), in.end(), entry) == in.end()) changed.push_back(entry);
  };
  addMissing(preparedSourceKey_->overrides, now.overrides);
  addMissing(now.overrides, preparedSourceKey_->overrides);
  const bool placed = std::all_of(changed.begin(), changed.end(),
                                  [](const SourcePreparationKey::Override& entry) { return entry.words > 0; });
  if (!placed || !prepareCaptionSourceWordsIncrementally(words, changed, now.anyOverridden)) {
    prepareCaptionSourceWordsForLayout();
    return;
  }
  *preparedSourceKey_ = std::move(now);
}

bool QBCaptionsManager::prepareCaptionSourceWordsIncrementally(
    std::span<const QBWordPtr> words, std::span<const SourcePreparationKey::Override> changedOverrides,
    bool anyOverridden) {
  // The transcript as its own source holds every word: once words are overridden the source must
  // be a list of its own, which the full preparation makes.
  if (!changedOverrides.empty() && sourceIsTranscript_ && anyOverridden) return false;
  const std::vector<QBWordPtr>& transcript = transcriptWords();
  // The windows below are found by start time; a transcript out of time order is prepared whole.
  if (!sortedByStart(transcript)) return false;
  const std::vector<QBSpeakerRangePtr>& ranges = speakerRanges();
  const QBFilePtr& file = ad_.currentFile();
  const QString language = file ? file->language() : QString();
  const QString wordsMode = file ? file->wordsMode() : QString();
  const bool clean = wordsMode == QLatin1String("clean");
  const bool hasOverrides = ad_.captionWordsOverrides() && !ad_.captionWordsOverrides()->empty();

  // The window: from the start of the first edited word's speaker range to the start of the range
  // after the last one's (the open ends of the transcript before the first and after the last).
  int64_t earliest = std::numeric_limits<int64_t>::max();
  int64_t latest = std::numeric_limits<int64_t>::min();
  for (const QBWordPtr& word : words) {
    if (!word) continue;
    earliest = std::min(earliest, word->start());
    latest = std::max(latest, word->start());
  }
  if (earliest > latest) return false;
  auto rangeIndexAt = [&ranges](int64_t time) -> int64_t {
    const auto it = std::partition_point(ranges.begin(), ranges.end(),
                                         [time](const QBSpeakerRangePtr& r) { return r->start() <= time; });
    return static_cast<int64_t>(it - ranges.begin()) - 1;
  };
  const int64_t firstRange = rangeIndexAt(earliest);
  const int64_t lastRange = rangeIndexAt(latest);
  const int64_t windowStart = firstRange < 0 ? std::numeric_limits<int64_t>::min() : ranges[size_t(firstRange)]->start();
  const int64_t windowEnd = size_t(lastRange + 1) < ranges.size() ? ranges[size_t(lastRange + 1)]->start()
                                                                  : std::numeric_limits<int64_t>::max();
  const size_t a = firstWordStartingAtOrAfter(transcript, windowStart);
  const size_t b = windowEnd == std::numeric_limits<int64_t>::max() ? transcript.size()
                                                                    : firstWordStartingAtOrAfter(transcript, windowEnd);
  const std::span<const QBWordPtr> window(transcript.data() + a, b - a);
  for (const SourcePreparationKey::Override& entry : changedOverrides)
    if (entry.firstStart < windowStart || entry.lastStart >= windowEnd) return false;

  // The source word before the window, and its place in the transcript (found before any
  // membership changes: the words outside the window keep theirs).
  QBWordPtr previous;
  size_t previousAt = 0;
  for (size_t t = a; t > 0; --t) {
    if (isSourceWord(*transcript[t - 1])) {
      previous = transcript[t - 1];
      previousAt = t - 1;
      break;
    }
  }
  QBWordPtr following;
  for (size_t t = b; t < transcript.size(); ++t) {
    if (isSourceWord(*transcript[t])) {
      following = transcript[t];
      break;
    }
  }

  // Caption and clean texts of the window's ranges. The clean transcript restarts at every range,
  // so the window's part of it is what the whole would give there. The word before the window is
  // given its caption text again too: its Lyrics rule reads the group of the window's first word.
  std::vector<QBWordPtr> cleanWindow;
  if (clean) cleanWindow = captionwords::createCleanTranscriptData(window, ranges, language);
  captionwords::assignNameCaptionForWordsInRange(transcript, a > 0 ? a - 1 : 0, b, ranges, wordsMode);

  // Membership: a snapshot of source words has the window's part replaced.
  size_t sourceFrom = 0;
  size_t sourceCount = 0;
  if (sourceIsTranscript_) {
    sourceFrom = a;
    sourceCount = b - a;
  } else {
    std::vector<QBWordPtr> members;
    for (const QBWordPtr& word : clean ? std::span<const QBWordPtr>(cleanWindow) : window) {
      if (!hasOverrides || !word->isOverridden()) members.push_back(word);
    }
    auto indexOf = [this](const QBWordPtr& word) {
      return static_cast<size_t>(std::find(ownSourceWords_.begin(), ownSourceWords_.end(), word) -
                                 ownSourceWords_.begin());
    };
    const size_t from = previous ? indexOf(previous) + 1 : 0;
    const size_t until = following ? indexOf(following) : ownSourceWords_.size();
    if (from > ownSourceWords_.size() || until > ownSourceWords_.size() || from > until) return false;
    for (size_t i = from; i < until; ++i) sourceWordSet_.erase(ownSourceWords_[i].get());
    for (const QBWordPtr& word : members) sourceWordSet_.insert(word.get());
    ownSourceWords_.erase(ownSourceWords_.begin() + std::ptrdiff_t(from), ownSourceWords_.begin() + std::ptrdiff_t(until));
    ownSourceWords_.insert(ownSourceWords_.begin() + std::ptrdiff_t(from), members.begin(), members.end());
    sourceFrom = from;
    sourceCount = members.size();
  }
  const std::vector<QBWordPtr>& source = sourceWords();

  // Start-word flags of the window's source words and of the one before (whose text was set again).
  const size_t flagsFrom = previous ? sourceFrom - 1 : sourceFrom;
  for (size_t i = flagsFrom; i < sourceFrom + sourceCount; ++i) {
    const QBWordPtr& word = source[i];
    const uint32_t bits = startWordClassificationForText(word->nameCaption());
    word->setIsStartWord(bits != 0);
    word->setIsStrongStartWord((bits & kStrongStartWord) != 0);
    word->setIsUnitOpenerStartWord((bits & kUnitOpener) != 0);
  }

  // Silences from the window's first source word to the one after it; break weights from the one
  // before the window (its weight reads the next silence) to the one after.
  const size_t after = sourceFrom + sourceCount;  // the source word after the window, if any
  assignLayoutGaps(previous ? previousAt + 1 : a, sourceFrom, after + 1, previous);
  const size_t weightsFrom = sourceFrom > 0 ? sourceFrom - 1 : 0;
  captionwords::calculateBreakWeightsForWordsInRange(source, weightsFrom, std::min(after + 1, source.size()));
  lastPreparationIncremental_ = true;
  return true;
}
