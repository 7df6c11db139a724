#pragma once

#include "state/StateTypes.h"
#include "platform/clouddb/Value.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// The speaker-range edits as pure functions: records in, a change set out. Nothing here touches
// the shared state, the database, undo or a widget; SpeakersController applies what comes out, and
// undo and redo replay the inverse change set through the same apply step.
namespace speakerrangeedits {

// What happens to one range.
struct RangeChange {
  enum class Kind {
    Create,     // a new range: its whole node is written, it joins the live ranges
    Revive,     // a tombstone made live again
    Tombstone,  // a live range made a tombstone
    Reassign,   // a live range takes another speaker
    Move,       // a live range starts at another time
  };
  RangeChange() = default;
  RangeChange(QBSpeakerRangePtr changed, Kind changeKind, QBSpeakerPtr before = nullptr, QBSpeakerPtr after = nullptr)
      : range(std::move(changed)), kind(changeKind), speakerBefore(std::move(before)), speakerAfter(std::move(after)) {}
  QBSpeakerRangePtr range;
  Kind kind = Kind::Create;
  // Reassign only: the speaker before and after.
  QBSpeakerPtr speakerBefore;
  QBSpeakerPtr speakerAfter;
  // Move only: the start before and after.
  qint64 startBefore = 0;
  qint64 startAfter = 0;
};

// One word's text and paragraph flag before and after, found again by uuid when applied.
struct WordChange {
  WordChange() = default;
  WordChange(QString word, QString nameWas, QString nameIs, bool paragraphWas, bool paragraphIs,
             bool verbatimWas = false, bool verbatimIs = false)
      : uuid(std::move(word)),
        nameBefore(std::move(nameWas)),
        nameAfter(std::move(nameIs)),
        newParagraphBefore(paragraphWas),
        newParagraphAfter(paragraphIs),
        verbatimOnlyBefore(verbatimWas),
        verbatimOnlyAfter(verbatimIs) {}
  QString uuid;
  QString nameBefore;
  QString nameAfter;
  bool newParagraphBefore = false;
  bool newParagraphAfter = false;
  bool verbatimOnlyBefore = false;
  bool verbatimOnlyAfter = false;
};

struct ChangeSet {
  std::vector<RangeChange> ranges;
  std::vector<WordChange> words;
  // Words leaving the transcript (tombstoned) and words coming back, each in time order.
  WordList removedWords;
  WordList restoredWords;
  // Where the player goes when the change is replayed by undo or redo (-1: nowhere).
  qint64 locateTo = -1;
  // Where the inverse sends the player, when not where this change does (-1: the same place).
  qint64 inverseLocateTo = -1;
  // The player is left alone when it already stands exactly at `locateTo`.
  bool locateOnlyWhenElsewhere = false;

  bool isEmpty() const { return ranges.empty() && words.empty() && removedWords.empty() && restoredWords.empty(); }
  // The change that puts everything back: created and revived ranges become tombstones, tombstones
  // come back, reassigned ranges take their earlier speaker, removed words come back (and the
  // other way round), and each word takes its earlier text and flags.
  ChangeSet inverse() const;
  // Appends `later`, to be applied after this change (its locate wins when it has one).
  void append(const ChangeSet& later);
  // The one multi-path update of the transcript node (transcripts/<file>) that stores the change:
  // speaker_ranges/<uuid> set to {"speaker", "start"} for a new range, speaker_ranges/<uuid>/deleted
  // for revived and tombstoned ones, speaker_ranges/<uuid>/speaker for a reassigned one,
  // words/<uuid>/deleted for removed and restored words, and words/<uuid>/name,
  // words/<uuid>/new_paragraph and words/<uuid>/verbatim_only (the key removed when cleared) where
  // they change.
  std::map<QString, clouddb::Value> databaseValues() const;
};

// A word's text as the last word before a new speaker turn: a sentence ending is made unless the
// text is empty, already ends a sentence or ends with an em dash; a final ",", ";" or ":" becomes
// ".", anything else gets "." appended.
QString nameEndingSentenceAtSpeakerBoundary(const QString& name);

// A copy holding only what an edit may change of a word: uuid, text and paragraph flag.
QBWordPtr savedWord(const QBWordPtr& word);

// The range that holds `time`: the last one starting at or before it (none before the first).
QBSpeakerRangePtr speakerRangeAtTime(const std::vector<QBSpeakerRangePtr>& ranges, qint64 time);
qint64 indexOfRange(const std::vector<QBSpeakerRangePtr>& ranges, const QBSpeakerRangePtr& range);
// The end of a range within `ranges`: the next range's start; the largest 64-bit value for the last
// range, a range not in the list, or an empty list.
qint64 endTimeForSpeakerRange(const QBSpeakerRangePtr& range, const std::vector<QBSpeakerRangePtr>& ranges);
// Sorts by start; ranges with equal starts keep their order.
void sortRangesByStart(std::vector<QBSpeakerRangePtr>& ranges);
// The words whose start lies in [start, end), found by binary search on start (`words` in time order).
std::pair<size_t, size_t> wordIndexesInTimes(const WordList& words, qint64 start, qint64 end);
// The words of a range within `ranges`: from its start up to the next range's start.
WordList wordsInSpeakerRange(const WordList& words, const QBSpeakerRangePtr& range,
                             const std::vector<QBSpeakerRangePtr>& ranges);

// The gap from an earlier turn's last word to the next turn's first word from which the join of
// the two turns keeps a paragraph break there.
inline constexpr qint64 kJoinParagraphGapMs = 750;

// Adding a range at the current word.
struct AddInputs {
  const WordList* words = nullptr;
  const std::vector<QBSpeakerRangePtr>* ranges = nullptr;
  QBWordPtr currentWord;
  qint64 currentWordIndex = -1;
  bool multipleWordsSelected = false;
  bool autoSelect = false;
  QString language;
  std::function<QString()> newUUID;
};

struct AddPlan {
  enum class Outcome {
    Refused,                // nothing happens
    MoveNextRangeStart,     // the next range has the previous speaker: its start moves back instead
    Added,
  };
  Outcome outcome = Outcome::Refused;
  bool autoSelected = false;
  QBSpeakerRangePtr splitRange;  // the range the current word was in
  QBSpeakerRangePtr range;       // the new range
  ChangeSet changes;
  // The pending state's copies of the word before the new range (none when its text did not
  // change) and of the word taking the capital.
  QBWordPtr originalPreviousWord;
  QBWordPtr originalCurrentWord;
};

AddPlan planAddSpeakerRange(const AddInputs& in);

// The pending state of an addition (or insertion) whose speaker is still to be chosen.
struct PendingInputs {
  const WordList* words = nullptr;
  const std::vector<QBSpeakerRangePtr>* ranges = nullptr;
  QBSpeakerRangePtr newRange;
  QBSpeakerRangePtr tailRange;
  QBWordPtr originalPreviousWord;
  QBWordPtr originalCurrentWord;
  QBWordPtr originalLastWord;
  QBWordPtr originalNextWord;
};

// Inserting ranges for the selected words: a head range at the first selected word (unless it starts
// its range) and a tail range with the old speaker at the word after the last (when that word is in
// the same range). Auto-selected, the head takes the previous range's speaker at once; without a
// head that becomes a move of the range's start to the tail word.
struct InsertInputs {
  const WordList* words = nullptr;
  const std::vector<QBSpeakerRangePtr>* ranges = nullptr;
  WordList selected;  // in time order; the current word alone without a selection
  bool autoSelect = false;
  QString language;
  std::function<QString()> newUUID;
};

struct InsertPlan {
  enum class Outcome {
    Refused,         // nothing happens
    MoveRangeStart,  // the split range's start moves to `tailWord` instead
    Inserted,
  };
  Outcome outcome = Outcome::Refused;
  bool autoSelected = false;
  QBSpeakerRangePtr splitRange;  // the range of the first selected word
  QBSpeakerRangePtr head;        // none when the selection starts its range
  QBSpeakerRangePtr tail;        // none when no word of the range follows the selection
  QBWordPtr tailWord;
  ChangeSet changes;
  // The pending state's copies: the word before the head (only when its text changed), the word
  // taking the head's capital, the last selected word (only when its text changed) and the word
  // taking the tail's capital.
  QBWordPtr originalPreviousWord;
  QBWordPtr originalCurrentWord;
  QBWordPtr originalLastWord;
  QBWordPtr originalNextWord;
};

InsertPlan planInsertSpeakerRanges(const InsertInputs& in);

// Moving a live range's start to a word: the words between the two starts change range, the word
// before the new start ends its sentence (texts of two characters or more) and the new first word
// (or the word taking its capital) gets one. A move that would give words to a Lyrics range is
// refused. Replayed, the change puts the player on the 20 ms grid at the new first word; its
// inverse at the word that started the range before.
struct MoveStartInputs {
  const WordList* words = nullptr;
  const std::vector<QBSpeakerRangePtr>* ranges = nullptr;
  QBSpeakerRangePtr range;
  QBWordPtr word;
  QString language;
};

struct MoveStartPlan {
  bool refused = true;
  ChangeSet changes;
  QBSpeakerRangePtr previous;  // the range before the moved one, if any
};

MoveStartPlan planMoveRangeStart(const MoveStartInputs& in);

// Merging speaker `merged` into `target`: every range of `merged` takes `target` in list order, and
// each range of `target` that then follows another range of `target` becomes a tombstone, the
// highest index first; no paragraph breaks are added. Empty when `merged` has no range.
struct MergePlan {
  ChangeSet changes;
  std::vector<QBSpeakerRangePtr> changedRanges;  // the ranges of `merged`, in list order
  std::vector<QBSpeakerRangePtr> joinedRanges;   // the tombstoned ranges, highest index first
};

MergePlan planMergeSpeaker(const std::vector<QBSpeakerRangePtr>& ranges, const QBSpeakerPtr& merged,
                           const QBSpeakerPtr& target);

// Where the current word's highlight stands in the visible part of the transcript, from the
// highlight's top in its text view, the text view's top in its row, the row's top in the table
// and the scroll offset: 3 points above the highlight, truncated toward zero; none outside
// [0, visibleHeight).
std::optional<qint64> relativePositionOfHighlight(double highlightY, double textViewY, double rowY, double scrollY,
                                                  double visibleHeight);

// Cancelling it: the saved words get their texts and paragraph flags back, the pending ranges that
// are live become tombstones.
ChangeSet planCancelPending(const PendingInputs& in);

// Giving a live range another speaker. A neighbour that then has the same speaker is joined into
// it: the later of the two becomes a tombstone, and the first word of the later one starts a
// paragraph when it starts kJoinParagraphGapMs or more after the earlier one's last word ends. A
// change to the Lyrics speaker clears the verbatim-only flag of the words of the range that is
// left.
struct SpeakerChangeInputs {
  const WordList* words = nullptr;
  const std::vector<QBSpeakerRangePtr>* ranges = nullptr;
  QBSpeakerRangePtr range;
  QBSpeakerPtr speaker;
};

struct SpeakerChangePlan {
  bool refused = true;  // a range not live, no speaker, or a speaker without uuid
  ChangeSet changes;
  QBSpeakerRangePtr surviving;                   // the range left holding the words
  std::vector<QBSpeakerRangePtr> removedRanges;  // the ranges joined away, in order
};

SpeakerChangePlan planChangeSpeaker(const SpeakerChangeInputs& in);

// Deleting a live range with its words. The two ranges around it are joined when they have the
// same speaker (the later one becomes a tombstone, with the paragraph rule of the join counted
// from the earlier one's own last word).
struct DeleteRangeInputs {
  const WordList* words = nullptr;
  const std::vector<QBSpeakerRangePtr>* ranges = nullptr;
  QBSpeakerRangePtr range;
};

struct DeleteRangePlan {
  // Refused: the file's only range, a range not live, a range without words or with a word a
  // caption words override covers.
  bool refused = true;
  ChangeSet changes;
  WordList words;  // the range's words, in time order
};

DeleteRangePlan planDeleteSpeakerRange(const DeleteRangeInputs& in);

// Removing every range but the first: tombstones from the last back to the second; the words are
// left as they are and all fall into the first range.
ChangeSet planRemoveSpeakerRanges(const std::vector<QBSpeakerRangePtr>& ranges);

}  // namespace speakerrangeedits
