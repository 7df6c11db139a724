#pragma once

#include "app/state/StateTypes.h"
#include "platform/clouddb/Value.h"

#include <QString>
#include <functional>
#include <map>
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
  };
  QBSpeakerRangePtr range;
  Kind kind = Kind::Create;
};

// One word's text and paragraph flag before and after, found again by uuid when applied.
struct WordChange {
  QString uuid;
  QString nameBefore;
  QString nameAfter;
  bool newParagraphBefore = false;
  bool newParagraphAfter = false;
};

struct ChangeSet {
  std::vector<RangeChange> ranges;
  std::vector<WordChange> words;
  // Where the player goes when the change is replayed by undo or redo (-1: nowhere).
  qint64 locateTo = -1;

  bool isEmpty() const { return ranges.empty() && words.empty(); }
  // The change that puts everything back: created and revived ranges become tombstones, tombstones
  // come back, and each word takes its earlier text and flag.
  ChangeSet inverse() const;
  // The one multi-path update of the transcript node (transcripts/<file>) that stores the change:
  // speaker_ranges/<uuid> set to {"speaker", "start"} for a new range, speaker_ranges/<uuid>/deleted
  // for the others, words/<uuid>/name and words/<uuid>/new_paragraph where they change.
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

// Cancelling it: the saved words get their texts and paragraph flags back, the pending ranges that
// are live become tombstones.
ChangeSet planCancelPending(const PendingInputs& in);

}  // namespace speakerrangeedits
