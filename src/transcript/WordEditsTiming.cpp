/*
 * Gives the words of an edit start and end times that fit between their neighbours. Timing::run
 * works on copies: it checks each run of unlocked words against its gap, widens the edit with
 * neighbouring words when even the minimum durations do not fit, then places the words run by run
 * or all in one window. The live overload of timeEditedWords copies QBWord values in, estimates
 * the time per character from the first old word's speaker range, and writes the result back.
 * Range starts and transcript words must be sorted by start, because both are searched by
 * bisection.
 */
#include "transcript/WordEditsTiming.h"

#include "model/QBText.h"
#include "model/QBWord.h"

#include <algorithm>
#include <limits>

namespace wordedits {

namespace {

qint64 characters(const QString& text) { return text.size(); }
qint64 wantedDuration(qint64 characterCount, qint64 rate) {
  return std::max(kMinimumWordDuration, characterCount * rate);
}
qint64 minimumDuration(qint64 characterCount) {
  return std::max(kMinimumWordDuration, kMinimumTimePerCharacter * characterCount);
}

// A pending change overrides the stored flag: 1 starts a paragraph, -1 removes one, and any other
// value leaves newParagraph to decide.
bool startsParagraph(const TimedWord& word) {
  return word.newParagraphPendingChange == 1 || (word.newParagraph && word.newParagraphPendingChange != -1);
}

// The word's final text, caption text and paragraph flag.
void placeText(TimedWord& word, bool captionsMode) {
  // Running this twice on a word gives the same result, which timeRuns relies on: it places a
  // run's first word early and again in its loops.
  word.name = word.namePending;
  if (captionsMode) word.nameCaption = word.name;
  if (word.newParagraphPendingChange == -1) word.newParagraph = false;
  if (word.newParagraphPendingChange == 1) word.newParagraph = true;
}

// Returns words.size() when no locked word follows, so the result serves as an exclusive run end.
qint64 nextLocked(const std::vector<TimedWord>& words, size_t from) {
  size_t j = from;
  while (j < words.size() && !words[j].lockTiming) ++j;
  return qint64(j);
}

// One timing call: the edit's words, its neighbours and the window the changed words must fit in.
class Timing {
 public:
  // in_ is a reference, so the input must outlive this object. The ranges come from the old words
  // before any widening and stay the yardstick while neighbours are added.
  explicit Timing(const TimingInput& in) : in_(in) {
    result_.oldWords = in.oldWords;
    result_.newWords = in.newWords;
    result_.rate = in.rate;
    before_ = neighbour(in.beforeIndex);
    after_ = neighbour(in.afterIndex);
    if (!in.oldWords.empty()) {
      firstOldStart_ = in.oldWords.front().start;
      firstRange_ = rangeIndexAtTime(in.rangeStarts, in.oldWords.front().start);
      lastOldRange_ = rangeIndexAtTime(in.rangeStarts, in.oldWords.back().start);
    }
  }

  // Can run only once, as it moves result_ out. A pure text change skips the fit check because its
  // times stay as they are.
  TimingResult run() {
    bool fitAll = false;
    if (!in_.pureTextChange) {
      switch (checkFit()) {
        case Fit::Runs: break;
        case Fit::All: fitAll = true; break;
        case Fit::None: return std::move(result_);
      }
    }
    if (fitAll)
      timeAll();
    else
      timeRuns();
    result_.usedFitAll = fitAll;
    const auto& placed = result_.newWords;
    // Locked words and pure text changes are checked too, so this can fail on times that came in
    // with the input.
    const bool tooShort = std::any_of(placed.begin(), placed.end(), [](const TimedWord& w) {
      return w.end - w.start < kMinimumWordDuration;
    });
    result_.finalCheckFailed = tooShort;
    result_.fits = !tooShort;
    return std::move(result_);
  }

 private:
  enum class Fit { Runs, All, None };

  std::optional<TimedWord> neighbour(qint64 index) const {
    if (index < 0 || !in_.transcriptWord) return std::nullopt;
    return in_.transcriptWord(index);
  }
  bool inFirstRange(const TimedWord& word) const {
    return firstRange_ && rangeIndexAtTime(in_.rangeStarts, word.start) == *firstRange_;
  }
  bool inLastOldRange(const TimedWord& word) const {
    return lastOldRange_ && rangeIndexAtTime(in_.rangeStarts, word.start) == *lastOldRange_;
  }
  qint64 windowStart() const { return before_ ? before_->end : 0; }
  qint64 windowEnd() const { return after_ ? after_->start : in_.duration; }

  Fit checkFit() {
    auto& n = result_.newWords;
    size_t i = 0;
    while (i < n.size()) {
      if (n[i].lockTiming) {
        ++i;
        continue;
      }
      const size_t j = size_t(nextLocked(n, i));
      qint64 c = 0, m = 0, w = 0;
      for (size_t x = i; x < j; ++x) {
        const qint64 len = characters(n[x].namePending);
        c += len;
        m += minimumDuration(len);
        w += wantedDuration(len, result_.rate);
      }
      const qint64 start = i > 0 ? n[i - 1].end : windowStart();
      const qint64 end = j < n.size() ? n[j].start : windowEnd();
      const qint64 gap = end - start;
      // The minimum is tested as well because timeRuns can lower the rate to squeeze a run into
      // its gap.
      if (w <= gap || m <= gap) {
        i = j;
        continue;
      }
      // The run does not fit even at the tightest pace: the edit's locked words give up their
      // times and the whole edit is one window.
      for (auto& word : n) {
        if (!word.lockTiming) continue;
        word.lockTiming = false;
        const qint64 len = characters(word.namePending);
        c += len;
        m += minimumDuration(len);
      }
      // With the locks gone, timeRuns sees the whole edit as one run between its neighbours.
      if (windowEnd() - windowStart() >= m) return Fit::Runs;
      return widen(c, m);
    }
    return Fit::Runs;
  }

  // Takes neighbouring words into the edit, alternately before and after while both lie in the
  // first word's speaker range, until the window holds the minimum durations.
  Fit widen(qint64 c, qint64 m) {
    auto& o = result_.oldWords;
    auto& n = result_.newWords;
    qint64 start = windowStart();
    qint64 end = windowEnd();
    const auto fail = [&] {
      result_.availableTimeStart = start;
      result_.availableTimeEnd = end;
      result_.availableGap = end - start;
      result_.totalCharacters = c;
      return Fit::None;
    };
    if (!in_.selectionExtendedToPreviousWord) seekWord_ = true;

    qint64 beforeIndex = before_ ? in_.beforeIndex : -1;
    qint64 afterIndex = after_ ? in_.afterIndex : -1;
    enum class Side { Before, After, None };
    Side side = Side::None;
    if (before_ && after_) {
      // The longer neighbour gives up time first. On equal lengths the word after is chosen,
      // provided it lies in the last old word's range.
      if (before_->end - before_->start > after_->end - after_->start)
        side = Side::Before;
      else
        side = !inLastOldRange(*after_) ? Side::Before : Side::After;
    } else if (before_) {
      side = Side::Before;
    } else if (after_ && inLastOldRange(*after_)) {
      side = Side::After;
    }
    if (side == Side::None) return fail();

    const auto candidate = [&](qint64 index) { return neighbour(index); };
    const auto candidateInRange = [&](qint64 index) {
      const auto word = candidate(index);
      return word && inFirstRange(*word);
    };
    while (side != Side::None) {
      const qint64 index = side == Side::Before ? beforeIndex : afterIndex;
      auto taken = candidate(index);
      if (!taken) break;
      // A taken-in word brings no text change: its pending text is set to the current one so that
      // placeText leaves the name as it is. Its source is a transcript index.
      taken->namePending = taken->name;
      taken->lockTiming = false;
      taken->isOld = true;
      taken->takenIn = true;
      taken->source = index;
      const qint64 len = characters(taken->name);
      c += len;
      m += minimumDuration(len);
      if (side == Side::Before) {
        start = taken->start;
        o.insert(o.begin(), *taken);
        n.insert(n.begin(), std::move(*taken));
        ++result_.takenInBefore;
        beforeIndex = index - 1;
        if (candidateInRange(afterIndex)) {
          side = Side::After;
        } else {
          // An index of -1 closes this side for good, since neighbour returns nothing for it.
          afterIndex = -1;
          if (candidateInRange(beforeIndex)) {
            side = Side::Before;
          } else {
            beforeIndex = -1;
            side = Side::None;
          }
        }
      } else {
        end = taken->end;
        o.push_back(*taken);
        n.push_back(std::move(*taken));
        afterIndex = index + 1;
        if (candidateInRange(beforeIndex)) {
          side = Side::Before;
        } else {
          beforeIndex = -1;
          side = candidate(afterIndex) ? Side::After : Side::None;
        }
      }
      if (end - start >= m) break;
    }
    // Words put in front shift the edit, so its own first word now sits at takenInBefore: after
    // two such words, at index 2.
    if (seekWord_) result_.seekWordIndex = result_.takenInBefore;
    const qint64 gap = end - start;
    if (gap < m) return fail();
    // Every text of the window may be empty: each word then takes the floor.
    fitAllRate_ = c > 0 ? gap / c : 0;
    fitAllStart_ = start;
    fitAllEnd_ = end;
    return Fit::All;
  }

  void timeAll() {
    auto& n = result_.newWords;
    result_.rate = fitAllRate_;
    qint64 running = fitAllStart_;
    const qint64 count = qint64(n.size());
    for (qint64 x = 0; x < count; ++x) {
      TimedWord& word = n[size_t(x)];
      placeText(word, in_.captionsMode);
      word.start = running;
      // The last word runs to the window's end and takes up what the rounded-down rate leaves
      // over. Earlier words hold back one floor for each word still to come, so with three to
      // come, three floors stay free.
      if (x == count - 1) {
        word.end = fitAllEnd_;
      } else {
        const qint64 room = fitAllEnd_ - kMinimumWordDuration * (count - 1 - x) - word.start;
        word.end = word.start + std::max(kMinimumWordDuration, std::min(characters(word.name) * fitAllRate_, room));
      }
      running = word.end;
    }
  }

  // The start of the speaker range the first old word lies in now (its kept copy's times when the
  // edit kept it); nothing when it lies in no range.
  std::optional<qint64> firstWordRangeStartNow() const {
    if (result_.oldWords.empty()) return std::nullopt;
    const TimedWord& first = in_.oldWords.front();
    qint64 start = first.start;
    for (const auto& word : result_.newWords) {
      if (!word.takenIn && word.uuid == first.uuid) {
        start = word.start;
        break;
      }
    }
    const qint64 range = rangeIndexAtTime(in_.rangeStarts, start);
    if (range < 0) return std::nullopt;
    return in_.rangeStarts[size_t(range)];
  }

  void timeRuns() {
    auto& n = result_.newWords;
    const bool pure = in_.pureTextChange;
    const qint64 size = qint64(n.size());
    qint64 i = 0;
    while (i < size) {
      TimedWord& first = n[size_t(i)];
      if (first.lockTiming) {
        if (first.namePending != first.name) {
          // Must be compared before placeText overwrites name. A text that differs only in what
          // the stripping removes keeps its status.
          if (qbtext::stripPunctuationSymbolsAndWhitespace(first.namePending) != first.nameWithoutPunctuation)
            first.status = QBWordStatusChanged;
        }
        placeText(first, in_.captionsMode);
        ++i;
        continue;
      }
      const qint64 j = nextLocked(n, size_t(i));
      qint64 c = 0, w = 0;
      for (qint64 x = i; x < j; ++x) {
        const qint64 len = characters(n[size_t(x)].namePending);
        c += len;
        w += wantedDuration(len, result_.rate);
      }
      qint64 e = j < size ? n[size_t(j)].start : windowEnd();

      // A kept word whose text grew or shrank first takes its wanted duration where it stands.
      if (first.isOld && !pure && first.namePending.size() != first.name.size()) {
        // These times are provisional, as the loops below set start and end again. Until then
        // firstWordRangeStartNow reads the start, and the end may be compared with the next word's
        // start.
        const qint64 wanted = wantedDuration(characters(first.namePending), result_.rate);
        if (first.end < wanted - (first.end - first.start))
          first.end = first.start + wanted;
        else
          first.start = first.end - wanted;
      }
      placeText(first, in_.captionsMode);

      qint64 s = i > 0 ? n[size_t(i - 1)].end : windowStart();
      // The edit keeps its old start when the wanted durations fit from there. With an old start
      // of 1000, a window from 800 and a run end of 2000, a wanted total of 900 starts at 1000,
      // while 1100 starts at 800.
      if (i == 0 && firstOldStart_ && w <= e - *firstOldStart_) s = *firstOldStart_;
      const qint64 gap = e - s;
      const qint64 slack = gap - w;

      const bool squeezed = c > 0 && slack < kSlackThreshold;
      // split is the first word packed against the run's end: j packs none, i packs the whole run,
      // and a value between leaves the free time as a pause before that word.
      qint64 split = j;
      if (squeezed) {
        // A gap of 900 for 20 characters gives 45 each. The new rate is stored in result_, so it
        // also applies to the runs that follow.
        result_.rate = gap / c;
      } else {
        if (i == 0 && in_.firstWordStartedRange && slack > kSlackThreshold) split = i;
        if (slack >= kSlackThreshold) {
          const auto rangeStart = firstWordRangeStartNow();
          if (rangeStart && e == *rangeStart) {
            split = i;
          } else if (j < size) {
            // Begins after the first word, whose name placeText has already filled in. A null name
            // further on packs the whole run against the locked word that ends it.
            for (qint64 x = i + 1; x < j; ++x)
              if (n[size_t(x)].name.isNull()) split = i;
          }
        }
        if (!pure) {
          // A paragraph start overrides the choices above. In a run of words 0 to 3 with a
          // paragraph at word 2, words 0 and 1 follow the start while 2 and 3 are packed against
          // the end. A start found at x == j belongs to the word after the run and leaves the run
          // unpacked.
          for (qint64 x = std::max<qint64>(i, 1); x <= j; ++x) {
            const bool paragraph = x < size ? startsParagraph(n[size_t(x)]) : (after_ && after_->newParagraph);
            if (paragraph) {
              split = x;
              break;
            }
          }
        }
      }
      const qint64 rate = result_.rate;

      // Words from the split on are packed against the run's end.
      for (qint64 x = j - 1; x >= split; --x) {
        TimedWord& word = n[size_t(x)];
        if (!pure) {
          const qint64 d = std::max(kMinimumWordDuration,
                                    std::min(characters(word.namePending) * rate, e - s - kMinimumWordDuration * (x - i)));
          word.end = e;
          word.start = e - d;
          e = word.start;
        }
        placeText(word, in_.captionsMode);
      }
      // Words before it follow the word before them.
      for (qint64 x = i; x < split; ++x) {
        TimedWord& word = n[size_t(x)];
        const bool hadName = !word.name.isNull();
        placeText(word, in_.captionsMode);
        if (pure) continue;
        word.start = s;
        // Only the last word of an unpacked run can be stretched to e. In a squeezed run it takes
        // the rounding remainder; at the edit's end, a word that touched the next transcript word
        // goes on touching it.
        const bool endsAtRunEnd =
            x == j - 1 && (squeezed || (j == size && hadName && after_ && word.end == after_->start));
        if (endsAtRunEnd) {
          word.end = e;
        } else {
          const qint64 d = std::max(kMinimumWordDuration,
                                    std::min(characters(word.name) * rate, e - kMinimumWordDuration * (split - 1 - x) - s));
          word.end = s + d;
        }
        s = word.end;
      }
      i = j;
    }
  }

  const TimingInput& in_;
  TimingResult result_;
  std::optional<TimedWord> before_;
  std::optional<TimedWord> after_;
  std::optional<qint64> firstOldStart_;
  // Speaker ranges of the first and last old word (by index; -1 before the first range); none
  // without old words.
  std::optional<qint64> firstRange_;
  std::optional<qint64> lastOldRange_;
  bool seekWord_ = false;
  qint64 fitAllRate_ = 0;
  qint64 fitAllStart_ = 0;
  qint64 fitAllEnd_ = 0;
};

}  // namespace

qint64 median(std::vector<qint64> values) {
  // Zero for an empty list makes timePerCharacter fall back to the default. An even count rounds
  // down: 3, 5, 8 and 10 give 6.
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  if (values.size() % 2 == 1) return values[mid];
  return (values[mid - 1] + values[mid]) / 2;
}

qint64 timePerCharacter(const std::vector<RateSample>& wordsStartingInRange) {
  qint64 matching = 0;
  std::vector<qint64> values;
  for (const auto& word : wordsStartingInRange) {
    if (word.nameLength <= 2 || word.status >= 2) continue;
    // Counted before the duration test, so matching may exceed the number of values. At least 11
    // matching words are needed for a measured rate.
    ++matching;
    if (word.end - word.start >= 11 && word.cleanNameLength > 0)
      values.push_back((word.end - word.start) / word.cleanNameLength);
  }
  if (matching <= 10) return kDefaultTimePerCharacter;
  const qint64 m = median(std::move(values));
  return m > 0 ? m : kDefaultTimePerCharacter;
}

std::vector<RateSample> rateSamples(const WordList& words, qint64 rangeStart, qint64 rangeEnd) {
  // A word belongs to the range by its start alone, even when it ends past rangeEnd.
  auto it = std::lower_bound(words.begin(), words.end(), rangeStart,
                             [](const QBWordPtr& word, qint64 time) { return word->start() < time; });
  std::vector<RateSample> samples;
  for (; it != words.end() && (*it)->start() < rangeEnd; ++it) {
    const QBWord& word = **it;
    samples.push_back({word.start(), word.end(), word.name().size(), word.nameWithoutPunctuation().size(), word.status()});
  }
  return samples;
}

TimingResult timeEditedWords(const TimingInput& input) { return Timing(input).run(); }

namespace {

TimedWord timedWord(const QBWord& word) {
  TimedWord w;
  w.uuid = word.uuid();
  w.start = word.start();
  w.end = word.end();
  w.name = word.name();
  w.namePending = word.namePending();
  w.nameWithoutPunctuation = word.nameWithoutPunctuation();
  w.nameCaption = word.nameCaption();
  w.status = word.status();
  w.lockTiming = word.lockTiming();
  w.newParagraph = word.newParagraph();
  w.newParagraphPendingChange = word.newParagraphPendingChange();
  return w;
}

void writeBack(QBWord& word, const TimedWord& timed) {
  word.setStart(timed.start);
  word.setEnd(timed.end);
  // QString compares a null and an empty string as equal, so the null test keeps that difference,
  // which timeRuns reads from name.
  if (word.name() != timed.name || word.name().isNull() != timed.name.isNull()) word.setName(timed.name);
  word.setNamePending(timed.namePending);
  word.setNameCaption(timed.nameCaption);
  word.setStatus(timed.status);
  word.setLockTiming(timed.lockTiming);
  word.setNewParagraph(timed.newParagraph);
}

}  // namespace

LiveTimingOutcome timeEditedWords(WordList& oldWords, WordList& newWords, const LiveTimingInput& input) {
  static const WordList kNoWords;
  const WordList& words = input.words ? *input.words : kNoWords;
  TimingInput in;
  in.pureTextChange = input.pureTextChange;
  in.selectionExtendedToPreviousWord = input.selectionExtendedToPreviousWord;
  in.firstWordStartedRange = input.firstWordStartedRange;
  in.duration = input.duration;
  in.captionsMode = input.captionsMode;
  in.rangeStarts = input.rangeStarts;
  in.beforeIndex = input.beforeIndex;
  in.afterIndex = input.afterIndex;
  in.transcriptWord = [&words](qint64 index) -> std::optional<TimedWord> {
    if (index < 0 || index >= qint64(words.size())) return std::nullopt;
    return timedWord(*words[size_t(index)]);
  };
  for (const auto& word : oldWords) {
    in.oldWords.push_back(timedWord(*word));
    in.oldWords.back().isOld = true;
  }
  for (size_t x = 0; x < newWords.size(); ++x) {
    in.newWords.push_back(timedWord(*newWords[x]));
    TimedWord& w = in.newWords.back();
    w.isOld = std::find(oldWords.begin(), oldWords.end(), newWords[x]) != oldWords.end();
    // Here source is an index into newWords, but for a taken-in word it is a transcript index;
    // takenIn tells the two apart.
    w.source = qint64(x);
  }
  if (!oldWords.empty()) {
    const qint64 range = rangeIndexAtTime(input.rangeStarts, oldWords.front()->start());
    if (range >= 0) {
      // The last range has no following start, so it is left open-ended.
      const qint64 rangeEnd = size_t(range + 1) < input.rangeStarts.size() ? input.rangeStarts[size_t(range + 1)]
                                                                            : std::numeric_limits<qint64>::max();
      in.rate = timePerCharacter(rateSamples(words, input.rangeStarts[size_t(range)], rangeEnd));
    }
  }

  const TimingResult result = timeEditedWords(in);
  LiveTimingOutcome outcome;
  outcome.fits = result.fits;
  outcome.finalCheckFailed = result.finalCheckFailed;
  outcome.usedFitAll = result.usedFitAll;
  outcome.rate = result.rate;
  outcome.availableTimeStart = result.availableTimeStart;
  outcome.availableTimeEnd = result.availableTimeEnd;
  outcome.availableGap = result.availableGap;
  outcome.totalCharacters = result.totalCharacters;
  // When nothing fits, the lists and live words stay untouched. A failed final check goes on and
  // writes its times to the live words, so a caller that refuses the edit has to restore them.
  if (!result.fits && !result.finalCheckFailed) return outcome;

  outcome.takenInBefore = result.takenInBefore;
  WordList widenedOld;
  WordList widenedNew;
  for (size_t x = 0; x < result.newWords.size(); ++x) {
    const TimedWord& timed = result.newWords[x];
    const QBWordPtr& word = timed.takenIn ? words[size_t(timed.source)] : newWords[size_t(timed.source)];
    if (timed.takenIn) {
      auto& records = qint64(x) < result.takenInBefore ? outcome.recordsTakenInBefore : outcome.recordsTakenInAfter;
      // The times must be read here, before writeBack replaces them on the same live word.
      records.push_back({word->captionPage(), word->start(), word->end(), timed.source});
      if (qint64(x) < result.takenInBefore) widenedOld.push_back(word);
    }
    widenedNew.push_back(word);
  }
  // Built from oldWords rather than from the result, because old words the edit dropped are not in
  // newWords.
  widenedOld.insert(widenedOld.end(), oldWords.begin(), oldWords.end());
  for (const auto& record : outcome.recordsTakenInAfter) widenedOld.push_back(words[size_t(record.wordIndex)]);
  for (size_t x = 0; x < result.newWords.size(); ++x) writeBack(*widenedNew[x], result.newWords[x]);
  if (result.seekWordIndex >= 0) outcome.seekWord = widenedNew[size_t(result.seekWordIndex)];
  oldWords = std::move(widenedOld);
  newWords = std::move(widenedNew);
  return outcome;
}

qint64 rangeIndexAtTime(const std::vector<qint64>& rangeStarts, qint64 time) {
  // upper_bound puts a start time into its own range: for starts 0, 1000 and 2500, times 1000 and
  // 2499 both give 1. A time before the first start gives -1.
  const auto it = std::upper_bound(rangeStarts.begin(), rangeStarts.end(), time);
  return qint64(it - rangeStarts.begin()) - 1;
}

}  // namespace wordedits
