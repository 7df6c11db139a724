#pragma once

#include "state/StateTypes.h"

#include <QString>

#include <optional>
#include <vector>

// What deleting words and deleting their punctuation do, decided from the records alone: which
// words and ranges go, which breaks and starts move, which rows change and what happens to the
// capital of the word after the deleted ones. Nothing here touches the shared state, the database,
// undo or a view; WordDeleteCommands applies the plans.
namespace worddeletions {

// What the capital of the word after the deleted words becomes.
enum class NextWordCase { Keep, Lowercase, Uppercase };

struct DeleteWordsInputs {
  const WordList* words = nullptr;                       // the live words, by start
  const std::vector<QBSpeakerRangePtr>* ranges = nullptr;  // the live ranges, by start
  WordList deleted;                                      // the words to delete, by start
  QString language;
};

struct DeleteWordsPlan {
  enum class Outcome {
    Nothing,             // no words, or the first or last of them not live
    ReopenOverride,      // a word lies under a words override: its editor opens instead
    DeleteSpeakerRange,  // exactly the words of one range: the range's own deletion takes over
    Delete,
  };
  Outcome outcome = Outcome::Nothing;
  QBWordPtr overriddenWord;
  // The range of the first deleted word and its index among the live ranges (-1: none).
  QBSpeakerRangePtr range;
  qint64 rangeIndex = -1;
  // The word after the last deleted one, when it lies in the last one's range.
  QBWordPtr next;
  // The words that gain a paragraph break, in the order they gain it: the break carried from a
  // deleted word to `next`, then the first word of a range joined to its same-speaker
  // predecessor after a long enough silence. Only words without a break before.
  WordList paragraphBreakWords;
  // The deletion began its range and words remain: the range starts at the first of them.
  qint64 newRangeStart = -1;
  qint64 originalRangeStart = -1;  // the start it had; -1 when it does not move
  // Ranges left without words (and the same-speaker range after one, whose words join the range
  // before), by start; the speakers are consolidated afterwards.
  std::vector<QBSpeakerRangePtr> removedRanges;
  // Table rows (speaker range k: rows 2k and 2k+1, indexes before the deletion) to remove and to
  // reload, and the ranges whose cached row heights are dropped.
  std::vector<qint64> rowsToRemove;
  std::vector<qint64> rowsToReload;
  std::vector<QBSpeakerRangePtr> rowHeightsToDrop;
  // Ranges after the first one that held deleted words; their words rows are reloaded too.
  std::vector<QBSpeakerRangePtr> otherRangesWithDeletedWords;
  NextWordCase nextCase = NextWordCase::Keep;
};

// The silence (ms) before the first word of a range that joins its same-speaker predecessor from
// which that word starts a paragraph.
inline constexpr qint64 kMergeParagraphGapMs = 750;

DeleteWordsPlan planDeleteWords(const DeleteWordsInputs& in);

// Deleting the punctuation at both ends of words: per word, in order, the text undo puts back
// (nullopt for a word left as it is or without a text), and the changes to make. A word after one
// whose text ended a sentence has its first character lower-cased, in every language and for
// every word.
struct PunctuationDeletion {
  std::vector<std::optional<QString>> originalNames;
  struct Change {
    QBWordPtr word;
    QString after;
  };
  std::vector<Change> changes;
  bool changed() const { return !changes.empty(); }
};

PunctuationDeletion deletePunctuation(const WordList& words);

// May the word after the last of the words lose its sentence capital when the last one's
// punctuation goes: the last word has a text ending a sentence, `next` lies in the same range
// (`sameRange`) and may be lower-cased after it; never in German.
bool nextWordLosesCapital(const QBWordPtr& last, const QBWordPtr& next, bool sameRange, const QString& language);

}  // namespace worddeletions
