#pragma once

#include "state/StateTypes.h"
#include "transcript/WordEditsHoming.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

// Times for the words a committed word edit changed, as pure functions over plain word values.
// The caller copies the edit's words in, looks neighbours up for it, and writes back what comes
// out; nothing here touches a live word, the database or a widget.
namespace wordedits {

inline constexpr qint64 kDefaultTimePerCharacter = 54;  // ms, when the speech gives no usable median
inline constexpr qint64 kMinimumWordDuration = 90;      // ms, floor of every placed word
inline constexpr qint64 kMinimumTimePerCharacter = 4;   // ms, the tightest pace the fit check allows
inline constexpr qint64 kSlackThreshold = 200;          // ms, below it a run is squeezed into its window

// A word as the timing reads and writes it.
struct TimedWord {
  QString uuid;      // identity: a kept old word has the same uuid in the old and the new words
  qint64 start = 0;  // media ms
  qint64 end = 0;
  QString name;         // stored text; null for a word the edit made
  QString namePending;  // the text the edit gives the word (for a word taken in: its name)
  QString nameWithoutPunctuation;  // of `name`
  QString nameCaption;             // set to the final name in captions mode
  qint64 status = 0;
  bool lockTiming = false;
  bool newParagraph = false;
  qint64 newParagraphPendingChange = 0;  // 1 start a paragraph, -1 remove it, 0 no change
  // Set by the caller for the words of the edit: the word is one of the selected (old) words.
  bool isOld = false;
  // Where the word comes from, for the caller to find it again: for the new words handed in, their
  // index in `TimingInput::newWords`; for a word the timing took in, its index in the transcript.
  qint64 source = -1;
  bool takenIn = false;
};

// One transcript word as the rate reads it.
struct RateSample {
  qint64 start = 0;
  qint64 end = 0;
  qint64 nameLength = 0;       // UTF-16 code units of the name
  qint64 cleanNameLength = 0;  // of nameWithoutPunctuation
  qint64 status = 0;
};

// The middle value of the sorted list; the truncated average of the two middle values for an even
// count; 0 for none.
qint64 median(std::vector<qint64> values);
// Milliseconds per character of the speech in one speaker range, from the words starting in it
// (any order): 54 unless more than ten of them have a name over two characters and a status below 2;
// then the median of duration / clean length over those lasting 11 ms or more with a clean text,
// when above 0.
qint64 timePerCharacter(const std::vector<RateSample>& wordsStartingInRange);
// The samples of the words of `words` (sorted by start) whose start lies in [rangeStart, rangeEnd).
std::vector<RateSample> rateSamples(const WordList& words, qint64 rangeStart, qint64 rangeEnd);

struct TimingInput {
  std::vector<TimedWord> oldWords;  // O: the selected words, in order
  std::vector<TimedWord> newWords;  // N: what they become, in order (kept old words with isOld)
  // Equal counts and the very same words in the same order: no time changes at all.
  bool pureTextChange = false;
  bool selectionExtendedToPreviousWord = false;
  // The first old word started its speaker range.
  bool firstWordStartedRange = false;
  qint64 rate = kDefaultTimePerCharacter;  // from timePerCharacter
  qint64 duration = 0;                     // of the open file, ms
  bool captionsMode = false;               // nameCaption follows the name
  // Starts of the live speaker ranges, ascending: a word lies in the last range starting at or
  // before its start.
  std::vector<qint64> rangeStarts;
  // The transcript around the edit: the index of the word right before the first old word and
  // right after the last (-1 for none), and a word of the transcript by index (a word outside the
  // transcript has no value).
  qint64 beforeIndex = -1;
  qint64 afterIndex = -1;
  std::function<std::optional<TimedWord>(qint64 index)> transcriptWord;
};

struct TimingResult {
  // false: the edit could not be placed, or (finalCheckFailed) a word of the new words lasts under
  // 90 ms; the words then hold the times found, for the log.
  bool fits = false;
  bool finalCheckFailed = false;
  bool usedFitAll = false;
  qint64 rate = kDefaultTimePerCharacter;  // in force at the end
  qint64 takenInBefore = 0;                // k
  // The seek word's index in the widened `newWords` (-1: none chosen here), set when the edit was
  // widened without the extended flag: the first new word as handed in (index takenInBefore).
  qint64 seekWordIndex = -1;
  // The widened O and N with their final times, texts, statuses and paragraph flags. Words taken
  // in carry `takenIn` and their transcript index as `source`.
  std::vector<TimedWord> oldWords;
  std::vector<TimedWord> newWords;
  // For the failure alert and log of a widening that found no room.
  qint64 availableTimeStart = 0;
  qint64 availableTimeEnd = 0;
  qint64 availableGap = 0;
  qint64 totalCharacters = 0;
};

// The whole timing: fit check, widening, per-run or fit-all placement and the final 90 ms check
// over every word of the (widened) new words.
TimingResult timeEditedWords(const TimingInput& input);

// The index of the range holding `time` among ascending starts (-1 before the first).
qint64 rangeIndexAtTime(const std::vector<qint64>& rangeStarts, qint64 time);

// The timing as the commit runs it on live words.
struct LiveTimingInput {
  const WordList* words = nullptr;  // the transcript, sorted by start
  // The word right before the first old word and right after the last, in `words` (-1: none).
  qint64 beforeIndex = -1;
  qint64 afterIndex = -1;
  std::vector<qint64> rangeStarts;  // of the live speaker ranges, ascending
  qint64 duration = 0;
  bool pureTextChange = false;
  bool selectionExtendedToPreviousWord = false;
  bool firstWordStartedRange = false;
  bool captionsMode = false;
};

struct LiveTimingOutcome {
  bool fits = false;
  bool finalCheckFailed = false;
  bool usedFitAll = false;
  qint64 rate = kDefaultTimePerCharacter;
  qint64 takenInBefore = 0;
  QBWordPtr seekWord;  // set when a widening chose it
  // The caption records of the words taken in, with their page and times before the edit, in
  // transcript order: those before go in front of the edit's records, those after behind.
  std::vector<CaptionRecord> recordsTakenInBefore;
  std::vector<CaptionRecord> recordsTakenInAfter;
  qint64 availableTimeStart = 0;
  qint64 availableTimeEnd = 0;
  qint64 availableGap = 0;
  qint64 totalCharacters = 0;
};

// Times the edit on live words: the rate from the first old word's speaker range, then
// timeEditedWords. When the words fit, or fail only the final check, O and N are widened in place
// by the words taken in and every word of N gets its times, text (setName), caption text, status,
// paragraph flag and lock; with a failed final check they hold the times that failed, for the log,
// and the caller puts them back. When the edit cannot be placed no word is changed.
LiveTimingOutcome timeEditedWords(WordList& oldWords, WordList& newWords, const LiveTimingInput& input);

}  // namespace wordedits
