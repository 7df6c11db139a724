/*
 * Derives the texts and marks that caption layout reads from the transcript's words, writing them
 * into the shared word objects. The path is name to nameClean (in the "clean" mode), then to
 * nameCaption, then to the break marks, and each step reads what the one before it stored. Words
 * and speaker ranges are walked side by side with an index that moves only forward, so both must
 * be sorted by start time. The forms for a part of the words read neighbours from the whole span,
 * which keeps groups and gaps right at the edges of the part.
 */
#include "captions/CaptionWordText.h"

#include <algorithm>
#include <limits>

#include "captions/CaptionTextHelpers.h"
#include "model/QBSpeaker.h"
#include "model/QBText.h"

namespace captionwords {

int64_t getEndTimeForSpeakerRange(const QBSpeakerRangePtr& range, Ranges ranges) {
  constexpr int64_t kNoEnd = std::numeric_limits<int64_t>::max();
  // The last range is recognised before the search, so the loop can read the entry after each
  // index without running past the end.
  if (ranges.empty() || !range || ranges.back() == range) return kNoEnd;
  for (size_t i = 0; i + 1 < ranges.size(); ++i) {
    if (ranges[i] == range) return ranges[i + 1]->start();
  }
  return kNoEnd;
}

WordList createCleanTranscriptData(Words words, Ranges ranges, const QString& language) {
  WordList kept;
  if (ranges.empty() || words.empty()) return kept;

  // A range ends where the next one starts; the last has no end. Reading the next start by index
  // keeps the walk linear in the number of ranges.
  auto endOfRange = [&](size_t index) {
    return index + 1 < ranges.size() ? ranges[index + 1]->start() : std::numeric_limits<int64_t>::max();
  };
  size_t rangeIndex = 0;
  int64_t rangeStart = ranges[0]->start();
  int64_t rangeEnd = endOfRange(0);
  QBWordPtr previousKept;
  bool capitaliseNext = false;
  bool keptInRange = false;

  for (size_t i = 0; i < words.size(); ++i) {
    const QBWordPtr& word = words[i];
    // A loop, because several ranges may begin between two words: with ranges at 0, 1000 and 2000,
    // a word at 2500 moves on twice. The state is cleared on each step, so neither a moved full
    // stop nor a pending capital passes from one range to the next.
    while (word->start() >= rangeEnd && rangeIndex + 1 < ranges.size()) {
      ++rangeIndex;
      rangeStart = ranges[rangeIndex]->start();
      rangeEnd = endOfRange(rangeIndex);
      previousKept.reset();
      capitaliseNext = false;
      keptInRange = false;
    }
    if (word->start() < rangeStart) continue;  // before the first range: neither visited nor kept

    // Starting again from the name discards the repairs of an earlier run, so full stops do not
    // pile up. It comes before the verbatim-only test, so dropped words get a current clean text
    // as well.
    word->setNameClean(word->name());

    if (word->verbatimOnly()) {
      // This test has to come first: until a word has been kept in the range, `previousKept` is
      // null and the tests below would dereference it. A dropped word that matches none of the
      // three cases leaves a pending capital as it is.
      if (!keptInRange) {
        capitaliseNext = true;
      } else if (qbtext::hasStoppingPunctuation(previousKept->nameClean())) {
        capitaliseNext = true;
      } else if (qbtext::hasStoppingPunctuation(word->name())) {
        // The dropped word's sentence end moves onto the kept word before it.
        previousKept->setNameClean(previousKept->nameClean() + QLatin1Char('.'));
        capitaliseNext = true;
      }
      continue;
    }

    QString text = word->nameClean();
    // A comma before a dropped word would be left hanging. "Well, um. so" with "um." dropped
    // becomes "Well" here, then "Well." when "um." is visited, and "so" becomes "So". A next word
    // in another range leaves the comma alone.
    if (text.endsWith(QLatin1Char(',')) && i + 1 < words.size()) {
      const QBWordPtr& next = words[i + 1];
      if (next->verbatimOnly() && next->start() >= rangeStart && next->start() < rangeEnd) text.chop(1);
    }
    // A clitic is kept as it is and the capital stays pending for the word after it: at the start
    // of a Dutch sentence "'s avonds" becomes "'s Avonds".
    if (capitaliseNext && !captiontext::isDutchApostropheClitic(text, language)) {
      // The capital goes to the first character after any leading punctuation, as an opening quote
      // cannot carry it. A word of punctuation alone stays unchanged but still uses up the pending
      // capital.
      const QString leading = qbtext::extractLeadingPunctuation(text);
      const QString rest = text.mid(leading.size());
      if (!rest.isEmpty()) text = leading + captiontext::nameUppercasingFirstCharacter(rest, false, language);
      capitaliseNext = false;
    }
    word->setNameClean(text);
    kept.push_back(word);
    previousKept = word;
    keptInRange = true;
  }
  return kept;
}

bool isInsideGroupAtIndex(int64_t i, Words words) {
  const auto count = static_cast<int64_t>(words.size());
  // The last word has no successor, so it is outside a group by this test, and a group can be
  // broken after its final word.
  if (i < 0 || i >= count - 1) return false;
  const QString a = words[size_t(i)]->groupId();
  const QString b = words[size_t(i + 1)]->groupId();
  return !a.isEmpty() && !b.isEmpty() && a == b;
}

bool isNonFinalRepeatAtIndex(int64_t i, Words words) {
  const auto count = static_cast<int64_t>(words.size());
  if (i < 0 || i >= count - 1) return false;
  // Compares caption texts, so nameCaption has to be assigned before this is asked. Texts that are
  // empty after trimming do not count as repeats.
  const QString a = captiontext::trimmedWordText(words[size_t(i)]->nameCaption());
  const QString b = captiontext::trimmedWordText(words[size_t(i + 1)]->nameCaption());
  return !a.isEmpty() && !b.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

void updateNameCaptionForWords(Words words, Words allWords, Ranges ranges,
                               const QString& wordsMode, const QString& language) {
  // Called for its effect on nameClean; the returned list is not needed. It takes `allWords`
  // because a word's repair depends on its neighbours and its range, which a part of the
  // transcript would cut off.
  if (wordsMode == QLatin1String("clean")) createCleanTranscriptData(allWords, ranges, language);
  assignNameCaptionForWords(words, ranges, wordsMode);
}

void assignNameCaptionForWords(Words words, Ranges ranges, const QString& wordsMode) {
  assignNameCaptionForWordsInRange(words, 0, words.size(), ranges, wordsMode);
}

void assignNameCaptionForWordsInRange(Words words, size_t first, size_t last, Ranges ranges,
                                      const QString& wordsMode) {
  last = std::min(last, words.size());
  if (wordsMode == QLatin1String("clean")) {
    for (size_t i = first; i < last; ++i) {
      const QBWordPtr& word = words[i];
      const QString clean = word->nameClean();
      // Only a null clean text falls back to the name; one that is empty but not null is used as
      // it is.
      word->setNameCaption(clean.isNull() ? word->name() : clean);
    }
  } else {
    for (size_t i = first; i < last; ++i) words[i]->setNameCaption(words[i]->name());
  }
  // The Lyrics rules edit the caption text just assigned, so they have to run after it.
  applyLyricsNameCaptionRulesForWordsInRange(words, first, last, ranges);
}

void applyLyricsNameCaptionRulesForWords(Words words, Ranges ranges) {
  applyLyricsNameCaptionRulesForWordsInRange(words, 0, words.size(), ranges);
}

void applyLyricsNameCaptionRulesForWordsInRange(Words words, size_t first, size_t last, Ranges ranges) {
  last = std::min(last, words.size());
  // Starts from the first range even when `first` is not 0; the first word visited then catches up
  // over the earlier ranges. `next` stays 0 for words before the first range, which have no
  // speaker.
  size_t next = 0;  // the range after the pointer; the pointer stands before the first range
  for (size_t i = first; i < last; ++i) {
    const QBWordPtr& word = words[i];
    while (next < ranges.size() && ranges[next]->start() <= word->start()) ++next;
    if (next == 0) continue;
    const QBSpeakerPtr speaker = ranges[next - 1]->speaker();
    if (!speaker || !speaker->isLyrics()) continue;
    QString text = word->nameCaption();
    // Inside a group the full stop stays, except on the group's last word. Below, "love..."
    // becomes "love", while a text of full stops alone keeps one so that it does not end up empty.
    if (!qbtext::hasStoppingPunctuation(text) || isInsideGroupAtIndex(int64_t(i), words)) continue;
    while (text.size() >= 2 && text.endsWith(QLatin1Char('.'))) text.chop(1);
    word->setNameCaption(text);
  }
}

QString lyricsNoteString(const QString& lyricsFormat) {
  return lyricsFormat.startsWith(QLatin1String("double")) ? QStringLiteral("\u266B") : QStringLiteral("\u266A");
}

bool lyricsTextIsItalic(const QString& lyricsFormat) { return lyricsFormat.endsWith(QLatin1String("Italic")); }

QString defaultLyricsSpeakerName(const QString& language, const QStringList& languageCodes,
                                 const QStringList& lyricsNames) {
  // An unknown language gives index -1. The upper check covers a list of names shorter than the
  // list of codes.
  const qsizetype index = languageCodes.indexOf(language);
  if (index >= 0 && index < lyricsNames.size()) return lyricsNames.at(index);
  return QStringLiteral("Lyrics");
}

void calculateBreakWeightsForWords(Words words) { calculateBreakWeightsForWordsInRange(words, 0, words.size()); }

void calculateBreakWeightsForWordsInRange(Words words, size_t first, size_t last) {
  // `count` is the length of the whole span and `end` that of the part, so the last word of a part
  // still sees the gap after it.
  const auto count = static_cast<int64_t>(words.size());
  const auto end = static_cast<int64_t>(std::min(last, words.size()));
  for (auto i = static_cast<int64_t>(first); i < end; ++i) {
    const QBWordPtr& word = words[size_t(i)];
    const QString text = word->nameCaption();
    // Inside a group neither the sentence mark nor a punctuation weight is given. In "no, no,
    // well" the first comma earns nothing, because the same word follows, and the second earns 50.
    const bool inGroup = isInsideGroupAtIndex(i, words);
    const bool sentenceBreak = !inGroup && qbtext::hasStoppingPunctuation(text);
    word->setLayoutSentenceBreak(sentenceBreak);
    int64_t weight = 0;
    if (sentenceBreak) {
      weight = kSentenceBreakWeight;
    } else if (!inGroup && qbtext::hasPausingPunctuation(text) && !isNonFinalRepeatAtIndex(i, words)) {
      weight = kPausingBreakWeight;
    }
    if (i < count - 1) {
      // The silence is stored on the following word, so the gaps must be set before this runs. It
      // adds 1 for each full 100 ms from 400 ms on: a sentence end before 650 ms of silence weighs
      // 100 + 6 = 106, and 399 ms adds nothing. The gap counts inside groups too.
      const int64_t gap = words[size_t(i + 1)]->layoutGapBeforeMs();
      if (gap >= kGapWeightThresholdMs) weight += gap / 100;
    }
    word->setLayoutBreakWeight(weight);
  }
}

}  // namespace captionwords
