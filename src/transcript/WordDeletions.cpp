/*
 * Decides what a deletion does without changing a record: planDeleteWords fills a plan from the
 * live words and ranges, and deletePunctuation works out new texts and keeps the old ones beside
 * them. The planner settles the early outcomes first, then finds the neighbours of the deleted
 * words, decides breaks, range changes and the capital, and derives the table rows from the
 * result. It reads the lists as they are before the deletion, so the deleted words are still in
 * them and have to be stepped over.
 */
#include "transcript/WordDeletions.h"

#include "model/QBSpeakerRange.h"
#include "model/QBText.h"
#include "model/QBWord.h"
#include "transcript/SpeakerRangeEdits.h"
#include "transcript/WordCapitals.h"
#include "transcript/WordCase.h"

#include <algorithm>

namespace worddeletions {

namespace edits = speakerrangeedits;

namespace {

// The index of a live word, found by its start (the list is in start order); -1 when not live.
qint64 indexOfWord(const WordList& words, const QBWordPtr& word) {
  // Finds the first word with this start, then walks over words sharing it until the object itself
  // comes up. With starts 0, 500, 500, 900 the second word at 500 is reached at index 1 and found
  // at index 2.
  auto at = std::lower_bound(words.begin(), words.end(), word->start(),
                             [](const QBWordPtr& w, qint64 start) { return w->start() < start; });
  while (at != words.end() && (*at)->start() == word->start() && *at != word) ++at;
  // A word not found by its start is looked for in the whole list before it counts as not live.
  if (at == words.end() || *at != word) at = std::find(words.begin(), words.end(), word);
  return at == words.end() ? -1 : qint64(at - words.begin());
}

bool contains(const WordList& words, const QBWordPtr& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Keeps the order of first addition. The planner can reach the same word or range by two routes,
// for example `next` and the first word of a joined range.
template <typename T>
void appendOnce(std::vector<T>& list, const T& value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

}  // namespace

DeleteWordsPlan planDeleteWords(const DeleteWordsInputs& in) {
  DeleteWordsPlan plan;
  const WordList& deleted = in.deleted;
  if (!in.words || !in.ranges || deleted.empty() ||
      std::any_of(deleted.begin(), deleted.end(), [](const QBWordPtr& w) { return !w; }))
    return plan;
  // Tested before the words are looked up, so one overridden word among them decides the outcome
  // for the whole set.
  if (const auto overridden =
          std::find_if(deleted.begin(), deleted.end(), [](const QBWordPtr& w) { return w->isOverridden(); });
      overridden != deleted.end()) {
    plan.outcome = DeleteWordsPlan::Outcome::ReopenOverride;
    plan.overriddenWord = *overridden;
    return plan;
  }

  const WordList& words = *in.words;
  const std::vector<QBSpeakerRangePtr>& ranges = *in.ranges;
  const QBWordPtr& first = deleted.front();
  const QBWordPtr& last = deleted.back();
  const qint64 firstIndex = indexOfWord(words, first);
  const qint64 lastIndex = indexOfWord(words, last);
  // Only the two ends are looked up; the words between them are not checked for being live.
  if (firstIndex < 0 || lastIndex < 0) return plan;

  const QBSpeakerRangePtr range = edits::speakerRangeAtTime(ranges, first->start());
  const QBSpeakerRangePtr lastRange = edits::speakerRangeAtTime(ranges, last->start());
  // Compares the same objects in the same order, so one word more or less makes it an ordinary
  // deletion.
  if (range && lastRange == range && edits::wordsInSpeakerRange(words, range, ranges) == deleted) {
    plan.outcome = DeleteWordsPlan::Outcome::DeleteSpeakerRange;
    plan.range = range;
    return plan;
  }

  plan.outcome = DeleteWordsPlan::Outcome::Delete;
  plan.range = range;
  const qint64 i = edits::indexOfRange(ranges, range);
  plan.rangeIndex = i;
  // The word before is taken from whatever range it lies in, while `next` counts only inside the
  // range of the last deleted word.
  const QBWordPtr previous = firstIndex > 0 ? words[size_t(firstIndex - 1)] : nullptr;
  if (lastIndex + 1 < qint64(words.size())) {
    const QBWordPtr& after = words[size_t(lastIndex + 1)];
    if (edits::speakerRangeAtTime(ranges, after->start()) == lastRange) plan.next = after;
  }
  const QBWordPtr& next = plan.next;

  // A paragraph that began on a deleted word begins on the word after them.
  const bool carriesBreak =
      std::any_of(deleted.begin(), deleted.end(), [](const QBWordPtr& w) { return w->newParagraph(); });
  if (carriesBreak && next && !next->newParagraph()) plan.paragraphBreakWords.push_back(next);

  // The capital of the next word: first lowered when the deleted words ended a sentence before it.
  const bool nextMayTakeCapital = next && wordcapitals::canUppercaseFirstWords({next});
  // Deleting "there." from "hello there. Now" leaves "hello" before "Now", which then no longer
  // starts a sentence. The branches below can withdraw this.
  bool lowercase = next && qbtext::hasStoppingPunctuation(last->name()) &&
                   wordcase::canLowercaseWord(next, last, in.language);
  bool uppercase = false;

  if (range && range->start() == first->start()) {
    // The deletion began its range: the range starts at its first remaining word, or goes.
    const qint64 end = edits::endTimeForSpeakerRange(range, ranges);
    // The window opens at the end of the last deleted word, which steps over the deleted ones. If
    // they run from 1000 to 1900 in a range ending at 5000, the search covers 1900 to 5000, and a
    // word at 1950 becomes the new start.
    const auto [remainingFirst, remainingEnd] =
        edits::wordIndexesInTimes(words, std::max(range->start(), last->end()), end);
    if (remainingFirst < remainingEnd) {
      plan.originalRangeStart = range->start();
      plan.newRangeStart = words[remainingFirst]->start();
    } else {
      std::vector<qint64> removedIndexes;
      if (i > 0 && i + 1 < qint64(ranges.size()) && ranges[size_t(i - 1)]->speaker() == ranges[size_t(i + 1)]->speaker()) {
        // The ranges on either side belong to one speaker: the earlier one takes the later one's
        // words, which begin a paragraph after a long enough silence.
        const QBSpeakerRangePtr& before = ranges[size_t(i - 1)];
        const QBSpeakerRangePtr& after = ranges[size_t(i + 1)];
        const auto [beforeFirst, beforeEnd] = edits::wordIndexesInTimes(words, before->start(), range->start());
        const auto [afterFirst, afterEnd] =
            edits::wordIndexesInTimes(words, after->start(), edits::endTimeForSpeakerRange(after, ranges));
        QBWordPtr lastBefore = beforeFirst < beforeEnd ? words[beforeEnd - 1] : nullptr;
        QBWordPtr firstAfter;
        // The deletion may reach into the later range, so its first word that stays is the one to
        // test.
        for (size_t k = afterFirst; k < afterEnd && !firstAfter; ++k)
          if (!contains(deleted, words[k])) firstAfter = words[k];
        // The gap is measured across the deleted words: from an end at 4000, a start at 4750 gives
        // 750 and a new paragraph, while 4749 does not.
        if (lastBefore && firstAfter && firstAfter->start() - lastBefore->end() >= kMergeParagraphGapMs &&
            !firstAfter->newParagraph())
          appendOnce(plan.paragraphBreakWords, firstAfter);
        removedIndexes.push_back(i + 1);
        plan.rowHeightsToDrop.push_back(before);
      }
      // The emptied range goes in either case, and the sort puts it ahead of the later range added
      // above. For i = 3 with a join, ranges 3 and 4 go, and with them rows 6 to 9.
      removedIndexes.push_back(i);
      if (i > 0) appendOnce(plan.rowHeightsToDrop, ranges[size_t(i - 1)]);
      std::sort(removedIndexes.begin(), removedIndexes.end());
      for (qint64 j : removedIndexes) {
        plan.removedRanges.push_back(ranges[size_t(j)]);
        plan.rowsToRemove.push_back(2 * j);
        plan.rowsToRemove.push_back(2 * j + 1);
        plan.rowHeightsToDrop.push_back(ranges[size_t(j)]);
      }
    }
    // The next word now opens the range, so it may gain a capital but must not lose one.
    lowercase = false;
    uppercase = nextMayTakeCapital;
  } else if (previous && !previous->name().isEmpty() && qbtext::hasStoppingPunctuation(previous->name())) {
    // A sentence ended before the deleted words: the next word starts it now.
    lowercase = false;
    uppercase = nextMayTakeCapital;
  }
  // German nouns keep their capitals.
  if (in.language == QLatin1String("de")) lowercase = false;
  // Wherever `uppercase` is set, `lowercase` has been cleared, so the two do not compete here.
  plan.nextCase = lowercase ? NextWordCase::Lowercase : uppercase ? NextWordCase::Uppercase : NextWordCase::Keep;

  if (i >= 0) {
    if (plan.removedRanges.empty()) {
      plan.rowsToReload.push_back(2 * i + 1);
      appendOnce(plan.rowHeightsToDrop, range);
    } else if (plan.removedRanges.size() == 2) {
      // The range before takes over words, so its words row changes: for i = 3 that is row 5. A
      // single removed range passes no words on and needs no reload here.
      plan.rowsToReload.push_back(2 * i - 1);
      appendOnce(plan.rowHeightsToDrop, ranges[size_t(i - 1)]);
    }
  }
  // Deleted words in later ranges (a set no selection makes): their rows are drawn again too, at
  // the indexes the ranges have once the removed ones are gone.
  for (const QBWordPtr& word : deleted) {
    const QBSpeakerRangePtr holder = edits::speakerRangeAtTime(ranges, word->start());
    if (!holder || holder == range ||
        std::find(plan.removedRanges.begin(), plan.removedRanges.end(), holder) != plan.removedRanges.end() ||
        std::find(plan.otherRangesWithDeletedWords.begin(), plan.otherRangesWithDeletedWords.end(), holder) !=
            plan.otherRangesWithDeletedWords.end())
      continue;
    plan.otherRangesWithDeletedWords.push_back(holder);
    const qint64 k = edits::indexOfRange(ranges, holder);
    // With ranges 1 and 2 removed, a holder at index 4 moves to index 2, and its words row is 5.
    const qint64 removedBefore = std::count_if(plan.removedRanges.begin(), plan.removedRanges.end(),
                                               [&](const QBSpeakerRangePtr& r) { return r->start() < holder->start(); });
    plan.rowsToReload.push_back(2 * (k - removedBefore) + 1);
    appendOnce(plan.rowHeightsToDrop, holder);
  }
  return plan;
}

// Adds one entry to `originalNames` for every word, changed or not, because undo matches them to
// the words by position. "Stop." and "Now," become "Stop" and "now".
PunctuationDeletion deletePunctuation(const WordList& words) {
  PunctuationDeletion out;
  out.originalNames.reserve(words.size());
  bool sentenceEnded = false;
  for (const QBWordPtr& word : words) {
    // An empty word does not reset `sentenceEnded`, so a sentence end before it still reaches the
    // next word with a text.
    if (!word || word->name().isEmpty()) {
      out.originalNames.emplace_back();
      continue;
    }
    const QString& stored = word->name();
    QString text = stored;
    if (sentenceEnded) {
      // A character outside the basic plane takes two UTF-16 units, so the cut follows the code
      // point and does not split the pair.
      const qsizetype units = qbtext::codePointAt(text, 0).units;
      text = text.left(units).toLower() + text.mid(units);
    }
    // Read from the stored text, since the trimmed one has lost the mark that ends the sentence.
    sentenceEnded = qbtext::hasStoppingPunctuation(stored);
    const QString trimmed = qbtext::trimWhitespaceAndPunctuation(text);
    // Compared with the stored text, so a word that was only lower-cased counts as changed too.
    if (trimmed == stored) {
      out.originalNames.emplace_back();
      continue;
    }
    out.originalNames.emplace_back(stored);
    out.changes.push_back({word, trimmed});
  }
  return out;
}

// The null tests come first because the later ones read both words.
bool nextWordLosesCapital(const QBWordPtr& last, const QBWordPtr& next, bool sameRange, const QString& language) {
  return last && next && sameRange && !last->name().isEmpty() && language != QLatin1String("de") &&
         qbtext::hasStoppingPunctuation(last->name()) && wordcase::canLowercaseWord(next, last, language);
}

}  // namespace worddeletions
