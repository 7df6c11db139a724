#pragma once

#include "model/QBModelFwd.h"
#include "platform/clouddb/Value.h"
#include "timeline/AddWordsRules.h"
#include "transcript/SpeakerRangeEdits.h"

#include <QString>

#include <functional>
#include <map>
#include <vector>

// Adding typed words over selected milliseconds as a pure edit: the new word records, timed by
// their weights, and the speaker range changes that give them their speaker, as one plan. Nothing
// here touches the shared state, the database or undo: the caller writes `databaseValues()` in one
// multi-path update of the transcript node, applies the range changes, and undo and redo replay
// `undoChanges()` and its inverse through the speaker ranges' apply step.
namespace addwords {

struct AddInputs {
  QString text;
  int64_t startMs = 0;
  int64_t endMs = 0;
  // The pop-up's choice; "Lyrics" comes as a listed choice of the lyrics speaker.
  int tag = TagListedSpeaker;
  QBSpeakerPtr chosen;
  // The speaker made when "New Speaker" was picked in the open popover, or none.
  QBSpeakerPtr precreatedSpeaker;
  // Makes a speaker for "New Speaker" when none was made before (none: nothing is added).
  std::function<QBSpeakerPtr()> makeNewSpeaker;
  std::function<QString()> newUUID;
  // The live ranges, by start; the words around the selection (none when there is none).
  std::vector<QBSpeakerRangePtr> ranges;
  QBWordPtr previousWord;
  QBWordPtr nextWord;
};

struct AddPlan {
  RangeCase rangeCase = RangeCase::Nothing;
  // The new words in time order: status "created by the user", no paragraph, group or flags.
  WordList words;
  // Created island and tail ranges, or the next range moved to the selection's start.
  speakerrangeedits::ChangeSet rangeChanges;
  // The range that receives the words.
  QBSpeakerRangePtr receivingRange;
  // The speaker made for this add (cases of "New Speaker"), or none.
  QBSpeakerPtr newSpeaker;

  bool isEmpty() const { return words.empty(); }
  // The update of the transcript node: each word's "end", "name", "new_paragraph" (false), "start"
  // and "status" (3), with "group_id", "favorite" and "verbatim_only" removed; the ranges as their
  // change set writes them (a new range set whole, a moved range's "start").
  std::map<QString, clouddb::Value> databaseValues() const;
  // What undo applies: the words leave the transcript, created ranges become tombstones and a
  // moved range starts where it did; its inverse is the redo.
  speakerrangeedits::ChangeSet undoChanges() const;
};

// The range live at a time: the latest that starts at or before it; none before the first.
QBSpeakerRangePtr rangeAtTime(const std::vector<QBSpeakerRangePtr>& ranges, int64_t milliseconds);

// Empty when the selection is empty, the text holds no word or no range can take the words.
AddPlan planAddWords(const AddInputs& in);

}  // namespace addwords
